// Loading the metadata of one source: built-in entries, then the sidecar
// "STEM.quillane.toml", the ".pyi" stub and the source itself, later layers winning.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quillane_metadata/index.hpp"

namespace quillane::metadata {

/// Only what the sidecar TOML text declares; an empty index when it does not parse.
MetadataIndex extract_sidecar_metadata(std::string_view text);

/// Never fails: missing, unreadable or malformed layers, and layers that are not regular
/// files (links followed), contribute nothing.
MetadataIndex load_metadata_for_path(const std::optional<std::filesystem::path>& path,
                                     std::string_view source);

}  // namespace quillane::metadata
