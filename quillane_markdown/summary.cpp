// Titles and first sentences of pages.
#include "quillane_markdown/summary.hpp"

#include <algorithm>

#include "quillane_ast/text.hpp"

namespace quillane::markdown {

// Draws a title and an opening sentence from the first block of a rendered document, and quotes
// text for YAML. summarize_page first checks that the block is Markdown whose source does not
// start with "#", then takes the title from first_heading and joins the lines of the first
// paragraph itself. Both scan line by line over byte offsets and treat the end of the text as the
// end of a line. An empty field in the result means that nothing was found.
std::optional<Heading> first_heading(std::string_view markdown) {
  for (std::size_t begin = 0; begin < markdown.size();) {
    const std::size_t end = std::min(markdown.find('\n', begin), markdown.size());
    const std::string_view line = markdown.substr(begin, end - begin);
    std::size_t hashes = 0;
    while (hashes < line.size() && hashes < 6 && line[hashes] == '#') {
      ++hashes;
    }
    if (hashes > 0 && hashes < line.size() && line[hashes] == ' ') {
      std::string_view text = trim(line.substr(hashes));
      while (!text.empty() && text.back() == '#') {
        text.remove_suffix(1);  // a closing sequence of "#"
      }
      return Heading{std::string(trim(text)), begin, std::min(end + 1, markdown.size())};
    }
    begin = end + 1;
  }
  return std::nullopt;
}

std::string yaml_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
    }
    // The cast keeps UTF-8 bytes from 0x80 up out of the test: as negative chars they would count
    // as below 0x20 and turn into spaces.
    quoted += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return quoted + "\"";
}

PageSummary summarize_page(std::string_view source, const RenderedDocument& document) {
  PageSummary summary;
  if (document.blocks.empty()) {
    return summary;
  }
  // The module docstring, if anything, is the first block; comment prose begins with "#".
  const RenderedBlock& first = document.blocks.front();
  // The bounds test must come before the index into `source` on the next line.
  if (first.kind != "markdown" || first.span.start >= source.size() ||
      source[first.span.start] == '#') {
    return summary;
  }
  const std::string_view markdown = first.markdown;
  if (const std::optional<Heading> heading = first_heading(markdown)) {
    summary.title = heading->text;
  }
  // The first paragraph that is no heading, on one line.
  std::string paragraph;
  for (std::size_t begin = 0; begin <= markdown.size();) {
    const std::size_t end = std::min(markdown.find('\n', begin), markdown.size());
    const std::string_view line = trim(markdown.substr(begin, end - begin));
    // Advanced before the tests below, since `continue` would otherwise read the same line
    // forever.
    begin = end + 1;
    if (line.empty() || line.front() == '#') {
      if (!paragraph.empty()) {
        break;
      }
      continue;
    }
    paragraph += (paragraph.empty() ? "" : " ") + std::string(line);
  }
  const std::size_t stop = paragraph.find(". ");
  // The +1 keeps the period: in "Ab c. De" the find gives 4 and five characters are kept.
  summary.sentence = stop == std::string::npos ? paragraph : paragraph.substr(0, stop + 1);
  return summary;
}

}  // namespace quillane::markdown
