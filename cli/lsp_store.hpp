// The language server's document store: the open buffers with their versions and line
// index, the rendering and metadata of each made when first needed, the overlay that
// lets the loaders read unsaved configuration, sidecars and stubs, and when each
// document's diagnostics are due.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/lsp_document.hpp"
#include "cli/lsp_protocol.hpp"
#include "cli/lsp_server.hpp"
#include "quillane_ast/file_system.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_markdown/document.hpp"
#include "quillane_markdown/engine.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::cli::lsp {

using Clock = std::chrono::steady_clock;

struct OpenDocument {
  std::optional<std::filesystem::path> path;
  std::string name;  // the path as text, or the URI
  ast::SourceFile text{"", ""};
  std::int64_t version = 0;
  bool too_large = false;
  /// Checked as Python; a `.toml` buffer only stands in for its file.
  bool python = true;
  /// Its text stands in for the file at `path` when metadata and configuration are read
  /// (`quillane.toml`, sidecars, stubs).
  bool overlaid = false;
  /// When its diagnostics are due; unset once published for the current text.
  std::optional<Clock::time_point> due;
  /// The rendering of the current text, made when first needed; dropped when the renderings
  /// kept for other documents come before it (`DocumentStore::rendered`).
  std::optional<markdown::RenderedDocument> rendered;
  std::uint64_t rendered_at = 0;  // when it was last asked for, in renderings asked for
  std::optional<metadata::MetadataIndex> index;
  /// The settings files whose problems this document's last publication reported.
  std::vector<std::string> settings_uris;
};

/// One of a `didChange`'s changes: the whole text, or the client's range of it.
struct TextChange {
  std::optional<std::pair<ClientPosition, ClientPosition>> range;
  const std::string* text = nullptr;
};

class DocumentStore {
 public:
  DocumentStore(const LanguageServerOptions& options, Outbox& outbox);

  void set_debounce(std::chrono::milliseconds debounce) { debounce_ = debounce; }

  /// Opens (or reopens) `uri`; false when too many documents are open (the client is told).
  bool open(const std::string& uri, std::int64_t version, const std::string& text);
  /// The open document `uri`, or nullptr.
  OpenDocument* find(std::string_view uri);
  /// Replaces the whole text, or the client's range `start..end` of it.
  void replace(OpenDocument& document, const std::string& text);
  void replace(OpenDocument& document, ClientPosition start, ClientPosition end,
               const std::string& text, PositionEncoding encoding);
  /// Applies one notification's changes in order, as `replace` would one by one; a batch of
  /// ranges that each end before the one before it starts is applied in one pass.
  void apply(OpenDocument& document, const std::vector<TextChange>& changes,
             PositionEncoding encoding);
  /// Forgets `uri`; false when it was not open.
  bool close(const std::string& uri);
  /// Drops every rendering and index and makes every Python document due: the files
  /// they were read from may have changed.
  void invalidate_all();

  /// The open Python document `uri` that can be checked, or nullptr.
  OpenDocument* checkable(std::string_view uri);
  /// The document's rendering, made again when it is not kept. Renderings are kept for the
  /// documents last asked about while their texts add up to no more than the document bound
  /// (a rendering takes some 30 times its text), the one asked for always.
  const markdown::RenderedDocument& rendered(OpenDocument& document);
  const metadata::MetadataIndex& metadata(OpenDocument& document);

  std::optional<Clock::time_point> earliest_due() const;
  /// The URIs whose diagnostics are due by `now`, in order.
  std::vector<std::string> due_by(Clock::time_point now) const;

  std::uint64_t max_document_bytes() const { return options_.max_document_bytes; }

  /// What the store's loaders read: the disk under the open configuration buffers.
  const FileSystem& files() const { return overlay_; }

  /// Records `diagnostics` as published for the settings file `uri`; false when they are what
  /// was published last (nothing to send). Nothing published counts as an empty list.
  bool settings_changed(const std::string& uri, const std::string& diagnostics);

 private:
  bool apply_in_one_pass(OpenDocument& document, const std::vector<TextChange>& changes,
                         PositionEncoding encoding);
  void set_text(OpenDocument& document, std::string text);
  void mark_too_large(OpenDocument& document);
  void changed(OpenDocument& document);
  void invalidate(OpenDocument& document);
  /// Puts an overlaid document's text in front of its file (or takes it away) and makes
  /// the Python documents it can affect due again.
  void update_overlay(const OpenDocument& document, bool present);

  LanguageServerOptions options_;
  Outbox& outbox_;
  std::chrono::milliseconds debounce_;
  OverlayFileSystem overlay_;
  markdown::RenderEngine engine_;
  std::map<std::string, OpenDocument, std::less<>> documents_;
  std::uint64_t renderings_asked_ = 0;
  /// The last diagnostics published for each settings file, as sent.
  std::map<std::string, std::string, std::less<>> settings_published_;
};

}  // namespace quillane::cli::lsp
