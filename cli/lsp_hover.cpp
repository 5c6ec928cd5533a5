// Hover: the formula of the statement under the cursor with its diagnostics, and the
// metadata entry of the name there with where it was declared, as its loader recorded it.
#include <algorithm>
#include <optional>
#include <string_view>

#include "cli/lsp_features.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_latex/unicode.hpp"

namespace quillane::cli::lsp {
namespace {

// The "from:" line of a symbol: this file and its line, or the stub or sidecar by name.
std::string symbol_origin(const metadata::EntryOrigin& origin) {
  // Only an inline entry leaves the switch, so the line after it can rely on `origin.line`
  // counting in the open document. A stub or sidecar is named without its folder.
  switch (origin.layer) {
  case metadata::Layer::BuiltIn:
    return "\n- from: the built-in entries";
  case metadata::Layer::Sidecar:
  case metadata::Layer::Stub:
    return "\n- from: " + path_text(origin.file.filename());
  case metadata::Layer::Inline:
    break;
  }
  return "\n- from: this file, line " + std::to_string(origin.line);
}

// The "from:" line of a function, worded as it always was: a stub's and a sidecar's
// templates share one line naming both files.
std::string function_origin(const metadata::EntryOrigin& origin,
                            const std::optional<std::filesystem::path>& document) {
  switch (origin.layer) {
  case metadata::Layer::BuiltIn:
    return "\n- from: the built-in templates";
  case metadata::Layer::Inline:
    return "\n- from: this file";
  case metadata::Layer::Sidecar:
  case metadata::Layer::Stub:
    break;
  }
  // The file names below are derived from the document's path, so a document without one gets an
  // entry with no "from:" line.
  if (!document) {
    return {};
  }
  // Only the last part of the path is shown: `/work/model.py` gives "model.pyi or
  // model.quillane.toml".
  std::filesystem::path stub = *document;
  stub.replace_extension("pyi");
  return "\n- from: " + path_text(stub.filename()) + " or " + path_text(document->stem()) +
         ".quillane.toml";
}

// Tries the dotted name first and falls back to the bare one, so `np.sqrt` finds an entry of its
// own before one for `sqrt`. The heading shows the entry's qualified name, which may be longer
// than the word under the cursor.
std::optional<std::string> function_entry(const metadata::MetadataIndex& index,
                                          const std::optional<std::filesystem::path>& document,
                                          std::string_view dotted, std::string_view name) {
  const metadata::FunctionMetadata* function = index.function(dotted);
  if (function == nullptr) {
    function = index.function(name);
  }
  if (function == nullptr) {
    return std::nullopt;
  }
  std::string entry = "`" + function->qualified_name + "` is a function with metadata (" +
                      std::string(metadata::function_kind_name(function->kind)) + ")";
  if (function->latex_template) {
    entry += "\n\n- LaTeX: `" + *function->latex_template + "`";
  }
  if (function->text_template) {
    entry += "\n- text: " + *function->text_template;
  }
  if (function->equation) {
    entry += "\n- takes an " + metadata::describe_equation_argument(*function->equation);
  }
  return entry + function_origin(function->origin, document);
}

// The metadata entry of the name under `offset`, if it has one: a symbol's, or else the
// template of the function the (dotted) name calls.
std::optional<std::string> symbol_entry(DocumentStore& store, OpenDocument& document,
                                        std::uint64_t offset) {
  const std::string& text = document.text.text();
  // A view into the document's text, valid only while that text stays unchanged.
  const std::string_view name = name_at(text, offset, false);
  if (name.empty()) {
    return std::nullopt;
  }
  const metadata::MetadataIndex& index = store.metadata(document);
  const metadata::SymbolMetadata* symbol = index.symbol(name);
  // A symbol wins over a function of the same name. Symbols are looked up by the bare name alone;
  // the dotted one is worked out only for the function lookup.
  if (symbol == nullptr) {
    return function_entry(index, document.path, name_at(text, offset, true), name);
  }
  std::string entry = "`" + symbol->name + "` is drawn as $" + symbol->latex + "$\n\n- LaTeX: `" +
                      symbol->latex + "`";
  if (symbol->text) {
    entry += "\n- text: " + *symbol->text;
  }
  if (symbol->tensor) {
    entry += "\n- tensor: `" + symbol->tensor->latex + "`";
  }
  return entry + symbol_origin(symbol->origin);
}

}  // namespace

// Widens from `offset` in both directions while the bytes belong to a name. In `np.sqrt(x)` offset
// 4 gives `sqrt`, or `np.sqrt` when `dotted`. Bytes from 0x80 up count as name bytes, so a UTF-8
// letter is never cut in two. Digits count too, so a number comes back like a name.
std::string_view name_at(std::string_view text, std::uint64_t offset, bool dotted) {
  const auto name_byte = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    return c == '_' || c >= 0x80U || (c >= '0' && c <= '9') ||
           is_ascii_letter(static_cast<char>(c)) || (dotted && c == '.');
  };
  // The clamp keeps `text[i]` and `substr` in range. An offset just past a name still finds it: in
  // `x = rate`, offset 8 walks back to 4 and gives `rate`.
  std::size_t start = std::min<std::size_t>(offset, text.size());
  std::size_t end = start;
  while (start > 0 && name_byte(start - 1)) {
    --start;
  }
  while (end < text.size() && name_byte(end)) {
    ++end;
  }
  return text.substr(start, end - start);
}

bool in_code(const markdown::RenderedDocument& rendered, const ast::SourceFile& text,
             std::uint64_t offset) {
  const bool in_prose =
      std::any_of(rendered.blocks.begin(), rendered.blocks.end(), [&](const auto& block) {
        return block.kind == "markdown" && offset >= block.span.start && offset < block.span.end;
      });
  // The end of the text is refused here because the last line of this function reads the byte at
  // `offset`.
  if (in_prose || offset >= text.text().size()) {
    return false;
  }
  const std::vector<std::uint64_t>& starts = text.line_starts();
  const auto line = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1;
  QuoteTracker quotes;
  for (std::uint64_t i = starts[static_cast<std::size_t>(line)]; i < offset; ++i) {
    // `is_code` is asked before the `#` test so that the tracker sees each byte of the line in
    // order; the other way round it would be fed only the `#` characters. A `#` inside a string
    // therefore starts no comment.
    if (quotes.is_code(text.text()[i]) && text.text()[i] == '#') {
      return false;
    }
  }
  return quotes.is_code(text.text()[offset]);
}

json hover(DocumentStore& store, OpenDocument& document, ClientPosition position,
           PositionEncoding encoding, bool text_first) {
  const std::uint64_t offset = offset_of(document.text, position, encoding);
  std::string contents;
  std::optional<ByteRange> span;
  const markdown::RenderedDocument& rendered = store.rendered(document);
  for (const markdown::RenderedBlock& block : rendered.blocks) {
    // Spans are half-open, so an offset equal to `end` belongs to whatever follows the block.
    if (block.kind != "math" || offset < block.span.start || offset >= block.span.end) {
      continue;
    }
    const std::string formula = block.latex.value_or("");
    if (text_first) {
      contents = latex::unicode_approximation(formula) + "\n\n";
    }
    contents += "$$\n" + formula + "\n$$";
    for (const Diagnostic& d : block.diagnostics) {
      if (!d.folded) {  // one per statement, in plain words, as published
        contents += "\n\n" + std::string(severity_name(d.severity)) + "[" + d.code +
                    "]: " + d.plain.value_or(d.message);
      }
    }
    // The shown range stops before the line break, though the test above uses the full span, so a
    // cursor on the line break still gets the formula.
    span = ByteRange{block.span.start,
                     before_line_break(document.text.text(), block.span.start, block.span.end)};
    break;
  }
  if (!in_code(rendered, document.text, offset)) {
    // prose and comments: a formula's hover alone
  } else if (const std::optional<std::string> entry = symbol_entry(store, document, offset)) {
    // The rule is drawn only between two parts; a name outside a formula's block shows its entry
    // alone.
    contents += (contents.empty() ? "" : "\n\n---\n\n") + *entry;
  }
  if (contents.empty()) {
    return nullptr;
  }
  json result{{"contents", {{"kind", "markdown"}, {"value", contents}}}};
  // Only a formula sets a range. The protocol lets a hover leave it out, as happens for a name's
  // entry alone.
  if (span) {
    result["range"] = range_json(document.text, span->start, span->end, encoding);
  }
  return result;
}

}  // namespace quillane::cli::lsp
