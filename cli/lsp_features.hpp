// The language server's features, one file each: they read the document store and
// answer one request (or publish one notification). The caller has published the
// document's due diagnostics before it asks for an answer.
#pragma once

#include <filesystem>
#include <string>

#include "cli/lsp_protocol.hpp"
#include "cli/lsp_store.hpp"

namespace quillane::cli::lsp {

/// `textDocument/publishDiagnostics` for the document's current text (lsp_diagnostics.cpp).
void publish_diagnostics(Outbox& outbox, DocumentStore& store, const std::string& uri,
                         OpenDocument& document, PositionEncoding encoding);
/// Clears the diagnostics of a closed document.
void publish_no_diagnostics(Outbox& outbox, const std::string& uri);

/// The formula under `position` and the metadata entry of the name there, with where
/// the entry was declared; null when there is neither, and for words in prose and
/// comments (lsp_hover.cpp). With `text_first`, a formula's Unicode approximation is its
/// first line, for clients that draw no mathematics.
json hover(DocumentStore& store, OpenDocument& document, ClientPosition position,
           PositionEncoding encoding, bool text_first);

/// The name under `offset` (with `dotted`, the dotted name it is part of); empty if none.
std::string_view name_at(std::string_view text, std::uint64_t offset, bool dotted);
/// Whether `offset` lies in code: neither in prose, nor in a string or a comment of its
/// line. A word there is no name, and another server's hover is left to show.
bool in_code(const markdown::RenderedDocument& rendered, const ast::SourceFile& text,
             std::uint64_t offset);

/// Where the metadata entry of the name or call under `position` is declared: the
/// sidecar's key, the stub's line, the decorator or annotation in the document; null for
/// built-in entries and names without one (lsp_definition.cpp).
json definition(DocumentStore& store, OpenDocument& document, ClientPosition position,
                PositionEncoding encoding);

/// The quick fixes for `params` of `textDocument/codeAction`: leave a statement that is
/// not drawn out, draw the project in the extended language, add a sidecar entry for the
/// name in a formula; each a workspace edit, files created only when `create_files`
/// (lsp_actions.cpp); with `preview`, on a math line the `quillane.preview` command too.
json code_actions(DocumentStore& store, OpenDocument& document, const json& params,
                  PositionEncoding encoding, bool create_files, bool preview);

/// Where the preview of `document` is written in `directory`: its stem and a hash of its
/// name (lsp_preview.cpp).
std::filesystem::path preview_path(const std::filesystem::path& directory,
                                   const OpenDocument& document);
/// Writes `markdown` to `file` as `render` prints it (with a line feed after it), through a
/// temporary renamed over it; false on failure.
bool write_preview(const std::filesystem::path& file, const std::string& markdown);

/// The outline: headings of the prose, nesting the statements under them, each named by
/// its target (lsp_symbols.cpp).
json document_symbols(DocumentStore& store, OpenDocument& document, PositionEncoding encoding);

/// The response to `quillane/render`: the document of `render --format json`, written
/// into it as it is (lsp_render.cpp).
std::string render_response(const json& id, const markdown::RenderedDocument& document);

}  // namespace quillane::cli::lsp
