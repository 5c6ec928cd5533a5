// Loading the metadata of one source: built-in entries, then the sidecar
// "STEM.quillane.toml", the ".pyi" stub and the source itself, later layers winning.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quillane_ast/file_system.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::metadata {

/// Only what the sidecar TOML text declares; an empty index when it does not parse. The
/// entries' origin names `file` and the line of each key.
MetadataIndex extract_sidecar_metadata(std::string_view text,
                                       const std::filesystem::path& file = {});

/// Where the sidecar of `source` is ("model.py" has "model.quillane.toml"); nothing for a
/// path with no file name.
std::optional<std::filesystem::path> sidecar_path(const std::filesystem::path& source);

/// Where the stub of `source` is ("model.pyi").
std::filesystem::path stub_path(const std::filesystem::path& source);

/// Never fails: missing, unreadable or malformed layers, and layers that are not regular
/// files (links followed), contribute nothing. The sidecar and the stub are read from
/// `files`.
MetadataIndex load_metadata_for_path(const std::optional<std::filesystem::path>& path,
                                     std::string_view source,
                                     const FileSystem& files = disk_file_system());

}  // namespace quillane::metadata
