// What a page is about, read from the Markdown of its module docstring: its title (the first
// heading) and its first sentence, for front matter and for the index of a tree of pages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quillane_markdown/document.hpp"

namespace quillane::markdown {

/// The first ATX heading of `markdown` ("# Title", up to six "#", a closing run of "#" left
/// out): its text and the bytes of its line, the line feed included.
struct Heading {
  std::string text;
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<Heading> first_heading(std::string_view markdown);

/// `text` as a YAML double-quoted scalar.
std::string yaml_quoted(std::string_view text);

/// A page's title (the module docstring's first heading; empty without one) and its first
/// sentence (the docstring's first paragraph that is no heading, up to its first ". ", on one
/// line). `source` is the text the document was drawn from.
struct PageSummary {
  std::string title;
  std::string sentence;
};
PageSummary summarize_page(std::string_view source, const RenderedDocument& document);

}  // namespace quillane::markdown
