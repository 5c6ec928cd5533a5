// Go to definition: the line that declares the metadata entry of the name or call under the
// cursor, as its loader recorded it (`EntryOrigin`).
#include <string_view>

#include "cli/lsp_features.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::cli::lsp {
namespace {

const metadata::EntryOrigin* origin_of(const metadata::MetadataIndex& index, std::string_view name,
                                       std::string_view dotted) {
  if (const metadata::SymbolMetadata* symbol = index.symbol(name)) {
    return &symbol->origin;
  }
  const metadata::FunctionMetadata* function = index.function(dotted);
  if (function == nullptr) {
    function = index.function(name);
  }
  return function != nullptr ? &function->origin : nullptr;
}

}  // namespace

json definition(DocumentStore& store, OpenDocument& document, ClientPosition position,
                PositionEncoding encoding) {
  const std::uint64_t offset = offset_of(document.text, position, encoding);
  const std::string& text = document.text.text();
  const std::string_view name = name_at(text, offset, false);
  if (name.empty() || !in_code(store.rendered(document), document.text, offset)) {
    return nullptr;
  }
  const metadata::EntryOrigin* origin =
      origin_of(store.metadata(document), name, name_at(text, offset, true));
  if (origin == nullptr || origin->layer == metadata::Layer::BuiltIn || origin->line == 0) {
    return nullptr;
  }
  if (origin->layer == metadata::Layer::Inline) {
    if (!document.path) {
      return nullptr;
    }
    // In the document itself: the line as the buffer has it.
    const std::uint64_t start = origin->line <= document.text.line_count()
                                    ? document.text.line_starts()[origin->line - 1]
                                    : text.size();
    return json{{"uri", path_uri(path_text(*document.path))},
                {"range", range_json(document.text, start, start, encoding)}};
  }
  // In the sidecar or the stub: line and character count alike in both encodings at a
  // line's start.
  const json place{{"line", origin->line - 1}, {"character", 0}};
  return json{{"uri", path_uri(path_text(origin->file))},
              {"range", {{"start", place}, {"end", place}}}};
}

}  // namespace quillane::cli::lsp
