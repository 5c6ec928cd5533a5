// Diagnostics: findings about the input, carried as data beside every result.
// Shared by every stage of the pipeline; the command line picks the exit status.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

/// A pair of byte offsets into a text (the unchanged source for diagnostics).
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// From the most severe; `Hint` is given only by a project's `[check] severity`.
enum class Severity : std::uint8_t { Error, Warning, Information, Hint };

/// The member's name: "Error", "Warning", "Information" or "Hint".
std::string_view severity_name(Severity severity);

struct Diagnostic {
  std::string code;
  std::string message;
  ByteRange range;
  Severity severity = Severity::Error;
  /// The byte of the source the message is about, when that is not the range's start: where
  /// Python's parser stopped, for a syntax error.
  std::optional<std::uint64_t> offset = {};
  /// The message in plain words, with what to do where there is something, for the located
  /// forms of `check` and the language server; absent where `message` says it plainly.
  std::optional<std::string> plain = {};
  /// Said already by an earlier diagnostic of the same statement (its `plain` covers this
  /// one): the located forms and the language server report one per statement.
  bool folded = false;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

using Diagnostics = std::vector<Diagnostic>;

/// A mistake in the settings a file is drawn with: in `quillane.toml`, a sidecar, a stub or a
/// directive of the source. Where it is: the file as the search named it, the byte offset in
/// it, the one-based line and column (in characters).
struct SettingProblem {
  std::string file;
  std::uint64_t offset = 0;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  Severity severity = Severity::Warning;
  std::string message;
  friend bool operator==(const SettingProblem&, const SettingProblem&) = default;
};

using SettingProblems = std::vector<SettingProblem>;

namespace codes {
inline constexpr std::string_view syntax = "quillane::syntax";
inline constexpr std::string_view unsupported = "quillane::unsupported";
inline constexpr std::string_view template_arity = "quillane::template-arity";
inline constexpr std::string_view tensor_index = "quillane::tensor-index";
inline constexpr std::string_view empty = "quillane::empty";
inline constexpr std::string_view name_collision = "quillane::name-collision";
inline constexpr std::string_view equation_string = "quillane::equation-string";
inline constexpr std::string_view config = "quillane::config";
/// The language server's, for a document too large to check.
inline constexpr std::string_view too_large = "quillane::too-large";
/// Every code, as `[check] severity` in quillane.toml may name them.
inline constexpr std::array<std::string_view, 9> all = {
    syntax,         unsupported,     template_arity, tensor_index, empty,
    name_collision, equation_string, config,         too_large};
}  // namespace codes

}  // namespace quillane
