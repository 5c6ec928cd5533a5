// The renderable blocks the scanner finds: Markdown prose, math statements and
// image calls, each with its byte span and per-block option overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillane::ast {

/// Per-block overrides; unset leaves the configured value in force.
struct BlockOptions {
  std::optional<bool> auto_name_subscript;
  std::optional<bool> auto_name_symbol;
  friend bool operator==(const BlockOptions&, const BlockOptions&) = default;
};

struct MarkdownBlock {
  std::string text;
  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

struct MathBlock {
  /// The statement text.
  std::string source;
  friend bool operator==(const MathBlock&, const MathBlock&) = default;
};

struct ImageBlock {
  std::string src;
  std::string alt;
  std::optional<std::string> title;    // never empty when present
  std::optional<std::string> caption;  // never empty when present
  friend bool operator==(const ImageBlock&, const ImageBlock&) = default;
};

struct RenderableBlock {
  std::variant<MarkdownBlock, MathBlock, ImageBlock> kind;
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

  friend bool operator==(const RenderableBlock&, const RenderableBlock&) = default;
};

}  // namespace quillane::ast
