// One source text with its line index: the single authority for converting
// between byte offsets and zero-based line/character positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

/// Zero-based line and zero-based character counted in bytes from the line start.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

namespace ast {

/// Immutable after construction. Only the line feed separates lines; a carriage
/// return is an ordinary byte of its line.
class SourceFile {
 public:
  SourceFile(std::string path, std::string text);

  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }
  /// 0, then one past every line feed; never empty.
  const std::vector<std::uint64_t>& line_starts() const { return line_starts_; }
  std::size_t line_count() const { return line_starts_.size(); }

  /// Bytes of line `line` including its line feed. Requires line < line_count().
  std::string_view line_span(std::size_t line) const;
  /// Offset where the line after `line` begins, or the text length.
  std::uint64_t line_end(std::size_t line) const;

  /// Each offset is clamped to the text and converted on its own.
  Range range(std::uint64_t start, std::uint64_t end) const;
  Position position_at(std::uint64_t offset) const;
  /// A line past the end gives the text length; a character past the line's end
  /// lands at the start of the next line.
  std::uint64_t offset_at(std::uint32_t line, std::uint32_t character) const;

 private:
  std::string path_;
  std::string text_;
  std::vector<std::uint64_t> line_starts_;
};

}  // namespace ast
}  // namespace quillane
