// The line index and the offset/position conversions of a source text.
#include "quillane_ast/source_file.hpp"

#include <algorithm>
#include <cstring>

namespace quillane::ast {

SourceFile::SourceFile(std::string path, std::string text)
    : path_(std::move(path)), text_(std::move(text)) {
  line_starts_.push_back(0);
  const char* begin = text_.data();
  const char* end = begin + text_.size();
  // Each step moves one past the feed just found. After a final feed the length left is zero, so
  // memchr returns null and the loop ends: "ab\n" gives {0, 3}, an empty last line.
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p) {
    line_starts_.push_back(static_cast<std::uint64_t>(p - begin) + 1);
  }
}

std::uint64_t SourceFile::line_end(std::size_t line) const {
  // The last line has no following entry, so the text length closes it.
  return line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
}

std::string_view SourceFile::line_span(std::size_t line) const {
  const std::uint64_t begin = line_starts_[line];
  return std::string_view(text_).substr(begin, line_end(line) - begin);
}

Position SourceFile::position_at(std::uint64_t offset) const {
  offset = std::min<std::uint64_t>(offset, text_.size());
  // The last entry not greater than the offset: a line feed belongs to the line it ends.
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const auto line = static_cast<std::size_t>(it - line_starts_.begin()) - 1;
  return Position{static_cast<std::uint32_t>(line),
                  static_cast<std::uint32_t>(offset - line_starts_[line])};
}

Range SourceFile::range(std::uint64_t start, std::uint64_t end) const {
  return Range{position_at(start), position_at(end)};
}

std::uint64_t SourceFile::offset_at(std::uint32_t line, std::uint32_t character) const {
  if (line >= line_starts_.size()) {
    return text_.size();
  }
  const std::uint64_t begin = line_starts_[line];
  // The sum is taken in 64 bits, so a huge character cannot wrap round before it is cut to the
  // line's end.
  return std::min<std::uint64_t>(begin + character, line_end(line));
}

}  // namespace quillane::ast
