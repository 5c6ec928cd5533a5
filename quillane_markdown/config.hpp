// The project configuration: "quillane.toml" in the source's directory or above
// sets the naming and drawing options for a run. Forgiving: problems leave the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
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

/// What a key of the file sets, one member of `ProjectConfig` each.
enum class Setting : std::uint8_t {
  Syntax,
  Style,
  Multiplication,
  AutoNameSubscript,
  AutoNameSymbol,
  Group,
  Comments,
  Unsupported,
  Statements,
  Functions,
  Loops,
  Figures,
  EquationStrings,
  EquationLabels,
  FrontMatter,
  Values,
  Precision,
};
inline constexpr std::size_t setting_count = 17;

/// One setting as it is in force: its table and name, its value as the file writes it
/// (`quoted` for a string), and the line of the file that set it (0: the default).
struct SettingInForce {
  std::string table;
  std::string name;
  std::string value;
  bool quoted = false;
  std::uint32_t line = 0;
};

/// The settings a file is drawn with: the configuration file the search found, if any, each
/// setting with where it came from, and the file's problems.
struct SettingsInForce {
  std::optional<std::filesystem::path> file;
  ProjectConfig config;
  std::vector<SettingInForce> settings;
  SettingProblems problems;
};

/// The same search; reads the file found and checks it.
SettingsInForce settings_in_force(const latex::RenderOptions& defaults,
                                  const std::optional<std::filesystem::path>& path,
                                  const FileSystem& files = disk_file_system());

/// `[document] exclude` of the configuration a file is drawn with: the globs, and the folder
/// of the quillane.toml that holds them, which they are read from.
struct Exclusions {
  std::filesystem::path directory;
  std::vector<std::string> globs;
};

/// The exclusions in force for `path`; nothing without a quillane.toml, or when it has none.
std::optional<Exclusions> load_exclusions(const std::filesystem::path& path,
                                          const FileSystem& files = disk_file_system());

/// Whether a glob of `exclusions` names `path`: a glob with a "/" matches the path from their
/// folder (its "*" crosses folders), one without matches the file's name or a folder's.
bool excludes(const Exclusions& exclusions, const std::filesystem::path& path);

/// `[check] severity` of the project file: the severity each named diagnostic code is
/// reported with by the located forms of `check` and the language server, nothing for
/// "off" (the code is not reported).
using CheckSeverities = std::map<std::string, std::optional<Severity>, std::less<>>;

/// The `[check] severity` of the project file found for `path`; empty when there is none,
/// and values of another type or choice are passed over (`check_config_text` tells them).
CheckSeverities load_check_severities(const std::filesystem::path& path,
                                      const FileSystem& files = disk_file_system());

/// The problems of a quillane.toml's text, named `file` in them: TOML syntax (an error: the
/// file is passed over), unknown tables and keys (with the name meant where one is close),
/// values of another type or outside their set. Every valid key and value gives none.
SettingProblems check_config_text(const std::string& file, std::string_view text);

/// The same search and naming and drawing keys, `[render] syntax` and the `[document]`
/// table; a key with
/// another type or an unknown value leaves its default. Never fails and prints nothing.
ProjectConfig load_project(const latex::RenderOptions& defaults,
                           const std::optional<std::filesystem::path>& path,
                           const FileSystem& files = disk_file_system());

}  // namespace quillane::markdown
