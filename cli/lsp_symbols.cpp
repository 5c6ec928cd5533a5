// The outline (`textDocument/documentSymbol`): the Markdown headings of the prose blocks,
// found where they are written in the source, and the statements nested under them.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/lsp_features.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::cli::lsp {
namespace {

constexpr int symbol_kind_string = 15;
constexpr int symbol_kind_variable = 13;
constexpr int symbol_kind_class = 5;
constexpr int symbol_kind_method = 6;
constexpr int symbol_kind_function = 12;
constexpr int symbol_kind_object = 19;  // a loop, branch or with block

// One symbol of the outline, in byte offsets; children nest by heading level.
struct OutlineItem {
  int level = 0;  // 1 to 6 for headings, 7 for statements
  std::string name;
  std::optional<std::string> detail;
  int kind = symbol_kind_variable;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t selection_start = 0;
  std::uint64_t selection_end = 0;
  std::vector<OutlineItem> children;
};

// The title of an ATX heading line ("## Title ##"), or nullopt.
std::optional<std::pair<int, std::string_view>> heading(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && indent < 3 && line[indent] == ' ') {
    ++indent;
  }
  line.remove_prefix(indent);
  int level = 0;
  while (static_cast<std::size_t>(level) < line.size() &&
         line[static_cast<std::size_t>(level)] == '#') {
    ++level;
  }
  if (level == 0 || level > 6) {
    return std::nullopt;
  }
  line.remove_prefix(static_cast<std::size_t>(level));
  if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
    return std::nullopt;
  }
  std::string_view title = trim(line);
  // A closing run of "#" goes when a space precedes it.
  const std::size_t closing = title.find_last_not_of('#');
  if (closing == std::string_view::npos) {
    title = {};
  } else if (closing + 1 < title.size() && (title[closing] == ' ' || title[closing] == '\t')) {
    title = trim(title.substr(0, closing + 1));
  }
  if (title.empty()) {
    return std::nullopt;
  }
  return std::pair{level, title};
}

// What a statement assigns or equates: the left side of its first top-level "=" or "=="
// (augmented operators and an annotation dropped); the first line when it has none.
std::string_view statement_target(std::string_view statement) {
  const std::size_t equals = find_at_top_level(statement, [&](std::size_t i) {
    if (statement[i] != '=') {
      return false;
    }
    const char before = i == 0 ? ' ' : statement[i - 1];
    return before != '<' && before != '>' && before != '!';
  });
  if (equals == std::string_view::npos) {
    return trim(statement.substr(0, statement.find('\n')));
  }
  std::string_view target = trim(statement.substr(0, equals));
  while (!target.empty() &&
         std::string_view("+-*/%@&|^").find(target.back()) != std::string_view::npos) {
    target.remove_suffix(1);
  }
  const std::size_t colon =
      find_at_top_level(target, [&](std::size_t i) { return target[i] == ':'; });
  return trim(target.substr(0, colon));
}

// Where the heading `title` is written in `span` (a block's source) from `from` on: an
// occurrence that only "#" marks and white space precede on its line.
std::size_t heading_in_source(std::string_view span, std::string_view title, std::size_t from) {
  for (std::size_t at = span.find(title, from); at != std::string_view::npos;
       at = span.find(title, at + 1)) {
    const std::size_t line_start =
        span.rfind('\n', at) == std::string_view::npos ? 0 : span.rfind('\n', at) + 1;
    const std::string_view before = trim(span.substr(line_start, at - line_start));
    if (!before.empty() && before.back() == '#') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Nests `items` (in source order) under the headings before them.
std::vector<OutlineItem> nest(std::vector<OutlineItem> items) {
  std::vector<OutlineItem> roots;
  std::vector<OutlineItem*> open;  // the chain of headings the next item may go under
  for (OutlineItem& item : items) {
    while (!open.empty() && open.back()->level >= item.level) {
      open.pop_back();
    }
    std::vector<OutlineItem>& siblings = open.empty() ? roots : open.back()->children;
    siblings.push_back(std::move(item));
    if (siblings.back().level < 7) {
      open.push_back(&siblings.back());
    }
  }
  return roots;
}

json symbol_json(const ast::SourceFile& source, const OutlineItem& item,
                 PositionEncoding encoding) {
  json symbol{
      {"name", item.name},
      {"kind", item.kind},
      {"range", range_json(source, item.start, item.end, encoding)},
      {"selectionRange", range_json(source, item.selection_start, item.selection_end, encoding)}};
  if (item.detail) {
    symbol["detail"] = *item.detail;
  }
  if (!item.children.empty()) {
    json children = json::array();
    for (const OutlineItem& child : item.children) {
      children.push_back(symbol_json(source, child, encoding));
    }
    symbol["children"] = std::move(children);
  }
  return symbol;
}

// The outline item of a drawn body's header: its first line up to the header's colon.
OutlineItem header_item(const markdown::RenderedBlock& block, const ast::SourceFile& source) {
  const std::uint64_t start = block.span.start;
  const std::uint64_t line_end = before_line_break(source.text(), start, block.span.end);
  std::string_view line = std::string_view(source.text()).substr(start, line_end - start);
  line =
      trim(line.substr(0, find_at_top_level(line, [&](std::size_t i) { return line[i] == ':'; })));
  int kind = symbol_kind_object;
  if (block.kind == "class") {
    kind = symbol_kind_class;
  } else if (block.kind == "function") {
    kind = block.scope && block.scope->kind == ast::ScopeKind::Class ? symbol_kind_method
                                                                     : symbol_kind_function;
  }
  return OutlineItem{7,
                     std::string(line.empty() ? block.kind : line),
                     block.markdown,
                     kind,
                     start,
                     line_end,
                     start,
                     line_end,
                     {}};
}

// Moves each item of a drawn body under its header, innermost first; the items left are
// those at module level, in order. `owners[k]` is the header item of item k, if any.
std::vector<OutlineItem> nest_bodies(std::vector<OutlineItem> items,
                                     const std::vector<std::optional<std::size_t>>& owners) {
  // Backwards, so that an item's children are all in place (in reverse) when it is moved.
  std::vector<OutlineItem> top;
  for (std::size_t k = items.size(); k-- > 0;) {
    OutlineItem& item = items[k];
    std::reverse(item.children.begin(), item.children.end());
    if (owners[k]) {
      OutlineItem& owner = items[*owners[k]];
      owner.end = std::max(owner.end, item.end);
      owner.children.push_back(std::move(item));
    } else {
      top.push_back(std::move(item));
    }
  }
  std::reverse(top.begin(), top.end());
  return top;
}

}  // namespace

json document_symbols(DocumentStore& store, OpenDocument& document, PositionEncoding encoding) {
  const markdown::RenderedDocument& outline_source = store.rendered(document);
  const ast::SourceFile& source = document.text;
  std::vector<OutlineItem> items;
  // Blocks of drawn bodies nest under their headers (by the header's first byte).
  std::vector<std::optional<std::size_t>> owners;
  std::unordered_map<std::uint64_t, std::size_t> headers;
  const auto owner_of = [&](const markdown::RenderedBlock& block) -> std::optional<std::size_t> {
    if (!block.scope) {
      return std::nullopt;
    }
    const auto found = headers.find(block.scope->start_offset);
    return found == headers.end() ? std::nullopt : std::optional(found->second);
  };
  for (const markdown::RenderedBlock& block : outline_source.blocks) {
    const std::uint64_t start = block.span.start;
    const std::uint64_t end = block.span.end;
    const std::string_view span = std::string_view(source.text()).substr(start, end - start);
    owners.resize(items.size(), std::nullopt);
    if (block.kind != "math" && block.kind != "markdown" && block.kind != "image") {
      if (!block.markdown.empty()) {
        owners.push_back(owner_of(block));
        headers.emplace(start, items.size());
        items.push_back(header_item(block, source));
      }
      continue;
    }
    if (block.kind == "math") {
      owners.push_back(owner_of(block));
      std::string_view target = statement_target(span);
      if (target.empty()) {
        target = "(statement)";
      }
      const std::size_t at = span.find(target);
      const std::uint64_t selection = at == std::string_view::npos ? start : start + at;
      items.push_back(OutlineItem{7,
                                  std::string(target),
                                  block.latex,
                                  symbol_kind_variable,
                                  start,
                                  before_line_break(source.text(), start, end),
                                  selection,
                                  at == std::string_view::npos ? start : selection + target.size(),
                                  {}});
      continue;
    }
    if (block.kind != "markdown") {
      continue;
    }
    std::string_view lines = block.markdown;
    std::size_t searched = 0;  // headings are found in the source in order
    bool fenced = false;       // inside a fenced code block, "#" starts no heading
    while (!lines.empty()) {
      const std::size_t eol = lines.find('\n');
      const std::string_view line = lines.substr(0, eol);
      lines = eol == std::string_view::npos ? std::string_view() : lines.substr(eol + 1);
      if (trim(line).starts_with("```") || trim(line).starts_with("~~~")) {
        fenced = !fenced;
      }
      const auto found = fenced ? std::nullopt : heading(line);
      if (!found) {
        continue;
      }
      const auto [level, title] = *found;
      const std::size_t at = heading_in_source(span, title, searched);
      std::uint64_t line_start = start;
      std::uint64_t line_end = end;
      std::uint64_t title_start = start;
      std::uint64_t title_end = end;
      if (at != std::string_view::npos) {
        searched = at + title.size();
        title_start = start + at;
        title_end = title_start + title.size();
        const Position position = source.position_at(title_start);
        line_start = source.line_starts()[position.line];
        line_end = before_line_break(source.text(), line_start, source.line_end(position.line));
      }
      items.push_back(OutlineItem{level,
                                  std::string(title),
                                  std::nullopt,
                                  symbol_kind_string,
                                  line_start,
                                  line_end,
                                  title_start,
                                  title_end,
                                  {}});
    }
  }
  owners.resize(items.size(), std::nullopt);
  items = nest_bodies(std::move(items), owners);
  // A heading's section runs to the next heading of its level or above.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].level == 7) {
      continue;
    }
    items[i].end = source.text().size();
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[j].level <= items[i].level) {
        items[i].end = std::max(items[j].start, items[i].selection_end);
        break;
      }
    }
  }
  json symbols = json::array();
  for (const OutlineItem& item : nest(std::move(items))) {
    symbols.push_back(symbol_json(source, item, encoding));
  }
  return symbols;
}

}  // namespace quillane::cli::lsp
