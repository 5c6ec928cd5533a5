// The project configuration: "quillane.toml" in the source's directory or above
// sets the naming and drawing options for a run. Forgiving: problems leave the defaults.
#pragma once

#include <filesystem>
#include <optional>

#include "quillane_ast/file_system.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_latex/options.hpp"
#include "quillane_markdown/layout.hpp"

namespace quillane::markdown {

inline constexpr const char* config_file_name = "quillane.toml";

/// Never fails and prints nothing; reads `files` afresh on every call.
latex::RenderOptions load_project_config(const latex::RenderOptions& defaults,
                                         const std::optional<std::filesystem::path>& path,
                                         const FileSystem& files = disk_file_system());

/// Everything the project file sets.
struct ProjectConfig {
  latex::RenderOptions render;
  DocumentOptions document;
  /// The math language statements are read in: `[render] syntax`.
  Syntax syntax = Syntax::Core;
  friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

/// The same search and naming and drawing keys, `[render] syntax` and the `[document]`
/// table; a key with
/// another type or an unknown value leaves its default. Never fails and prints nothing.
ProjectConfig load_project(const latex::RenderOptions& defaults,
                           const std::optional<std::filesystem::path>& path,
                           const FileSystem& files = disk_file_system());

}  // namespace quillane::markdown
