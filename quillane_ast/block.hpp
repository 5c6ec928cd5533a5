// The renderable blocks the scanner finds: Markdown prose, math statements, image calls
// and the headers of the functions, loops and branches whose bodies a document draws, each
// with its byte span and per-block option overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillane::ast {

/// Per-block overrides; unset leaves the configured value in force.
struct BlockOptions {
  std::optional<bool> auto_name_subscript;
  std::optional<bool> auto_name_symbol;
  friend bool operator==(const BlockOptions&, const BlockOptions&) = default;
};

struct MarkdownBlock {
  std::string text;
  /// A comment's one-line title over the code after it: the document leaves it out when
  /// nothing after it is drawn before the next prose.
  bool title = false;
  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

struct MathBlock {
  /// The statement text. For a function's value, the function's head and its returned
  /// expression as an equation: "f(x, t) = -x**3" for "return -x**3" in "def f(x, t):".
  std::string source;
  /// A function's value: `return EXPR`, or a piecewise function's branches as one
  /// conditional expression.
  bool function_value = false;
  /// Read in the extended language whatever the project's language is: a piecewise
  /// function's conditional expression.
  bool extended = false;
  /// A call whose argument is an equation string (its function's metadata says so): drawn as
  /// that equation.
  bool equation = false;
  friend bool operator==(const MathBlock&, const MathBlock&) = default;
};

struct ImageBlock {
  std::string src;
  std::string alt;
  std::optional<std::string> title;    // never empty when present
  std::optional<std::string> caption;  // never empty when present
  friend bool operator==(const ImageBlock&, const ImageBlock&) = default;
};

/// The compound statements whose bodies a document can draw.
enum class ScopeKind : std::uint8_t { Function, Class, For, While, If, Elif, Else, With };

/// The header of a function, class, loop, branch or `with` block whose body is drawn.
struct HeaderBlock {
  ScopeKind kind = ScopeKind::Function;
  /// The header between its keyword and its colon, comments removed, lines joined by
  /// spaces: "i in range(n)", "t < tf", "f(x, t)".
  std::string text;
  /// A function's or class's name; empty for the others.
  std::string name;
  /// A function's parameters as names (annotations, defaults and stars removed; the first
  /// parameter of a method left out).
  std::vector<std::string> parameters;
  /// For an elif or else: the first byte of the header it follows in its chain, if drawn.
  std::optional<std::uint64_t> follows = std::nullopt;
  friend bool operator==(const HeaderBlock&, const HeaderBlock&) = default;
};

/// Where a block inside a drawn body belongs: its innermost header's kind, name (the
/// header's text for a loop or branch), first line and first byte.
struct ScopeRef {
  ScopeKind kind = ScopeKind::Function;
  std::string name;
  std::uint64_t line = 0;
  std::uint64_t start_offset = 0;
  friend bool operator==(const ScopeRef&, const ScopeRef&) = default;
};

struct RenderableBlock {
  std::variant<MarkdownBlock, MathBlock, ImageBlock, HeaderBlock> kind;
  /// Where the first line begins, after its leading white space.
  std::uint64_t start_offset = 0;
  /// Where the line after the last line begins, or the text length.
  std::uint64_t end_offset = 0;
  /// Zero-based index of the first line.
  std::uint64_t line = 0;
  BlockOptions options;
  /// For a math statement continued on later lines (open brackets, a string, a trailing
  /// backslash): where the line after its last line begins. The block itself stays its
  /// first line; this only tells how far the statement's source reaches.
  std::optional<std::uint64_t> statement_end = std::nullopt;
  /// How many drawn loops, branches and `with` blocks enclose the block (functions and
  /// classes do not count: their headers are headings).
  std::uint32_t depth = 0;
  /// The innermost drawn header around the block; none at module level.
  std::optional<ScopeRef> scope = std::nullopt;

  friend bool operator==(const RenderableBlock&, const RenderableBlock&) = default;
};

}  // namespace quillane::ast
