// The document store: texts and their edits, the bounds on them, the cached rendering and
// metadata, and the overlay of open configuration, sidecar and stub buffers.
#include "cli/lsp_store.hpp"

#include <algorithm>
#include <utility>

#include "quillane_ast/file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::cli::lsp {
namespace {

namespace fs = std::filesystem;

// Whether a change to `file` can change what is read for `document`: `quillane.toml`
// counts for every source in its directory and below, a sidecar or a stub for the sources
// beside it. Any file in the directory chain is taken, which covers both. In their lexically
// normal forms the chain's directories are the document's text up to each separator (the
// root "/", or the empty path of a relative one, last), so the file's directory is compared
// with one prefix, however deep the document lies.
bool can_affect(const fs::path& file, const fs::path& document) {
  const std::optional<fs::path> directory = parent_directory(file.lexically_normal());
  if (!directory) {
    return false;
  }
  const std::string& dir = directory->native();
  const fs::path normal = document.lexically_normal();
  std::string_view text = normal.native();
  while (text.size() > 1 && text.back() == '/') {
    text.remove_suffix(1);
  }
  if (dir.empty()) {
    return !text.empty() && text.front() != '/';
  }
  if (dir == "/") {
    return text.size() > 1 && text.front() == '/';
  }
  return text.size() > dir.size() + 1 && text.starts_with(dir) && text[dir.size()] == '/';
}

}  // namespace

DocumentStore::DocumentStore(const LanguageServerOptions& options, Outbox& outbox)
    : options_(options),
      outbox_(outbox),
      debounce_(options.debounce_milliseconds),
      overlay_(disk_file_system()),
      engine_(latex::RenderOptions{true, true}, overlay_) {
  engine_.explain(true);
}

bool DocumentStore::settings_changed(const std::string& uri, const std::string& diagnostics) {
  const auto last = settings_published_.find(uri);
  if (last == settings_published_.end() ? diagnostics == "[]" : last->second == diagnostics) {
    return false;
  }
  settings_published_[uri] = diagnostics;
  return true;
}

bool DocumentStore::open(const std::string& uri, std::int64_t version, const std::string& text) {
  if (documents_.size() >= options_.max_documents && documents_.count(uri) == 0) {
    outbox_.show_message(1, "quillane: " + std::to_string(options_.max_documents) +
                                " documents are open already; " + uri + " is not checked");
    return false;
  }
  OpenDocument& document = documents_[uri];
  document.path = uri_path(uri);
  document.name = document.path ? path_text(*document.path) : uri;
  // A `.pyi` stub is still checked as Python, as it always was; configuration is not.
  document.python = !document.name.ends_with(".toml");
  // Only the files the loaders read stand in for theirs: `quillane.toml`, a sidecar, a stub.
  const std::string file = document.path ? path_text(document.path->filename()) : std::string();
  document.overlaid = document.path && (file == "quillane.toml" ||
                                        file.ends_with(".quillane.toml") || file.ends_with(".pyi"));
  document.version = version;
  set_text(document, text);
  return true;
}

OpenDocument* DocumentStore::find(std::string_view uri) {
  const auto it = documents_.find(uri);
  return it == documents_.end() ? nullptr : &it->second;
}

OpenDocument* DocumentStore::checkable(std::string_view uri) {
  OpenDocument* document = find(uri);
  return document != nullptr && document->python && !document->too_large ? document : nullptr;
}

void DocumentStore::replace(OpenDocument& document, const std::string& text) {
  set_text(document, text);
}

void DocumentStore::replace(OpenDocument& document, ClientPosition start, ClientPosition end,
                            const std::string& text, PositionEncoding encoding) {
  if (document.too_large) {
    return;  // the text is gone; only a whole new text brings it back
  }
  const std::uint64_t from = offset_of(document.text, start, encoding);
  const std::uint64_t to = offset_of(document.text, end, encoding);
  std::optional<std::string> edited = replace_range(document.text.text(), from, std::max(from, to),
                                                    text, options_.max_document_bytes);
  if (!edited) {
    mark_too_large(document);
    return;
  }
  document.text = ast::SourceFile(document.name, std::move(*edited));
  changed(document);
}

void DocumentStore::apply(OpenDocument& document, const std::vector<TextChange>& changes,
                          PositionEncoding encoding) {
  if (apply_in_one_pass(document, changes, encoding)) {
    return;
  }
  for (const TextChange& change : changes) {
    if (change.range) {
      replace(document, change.range->first, change.range->second, *change.text, encoding);
    } else {
      replace(document, *change.text);
    }
  }
}

// Ranges that each end before the previous one starts (the order editors send several
// cursors' edits in) leave every later range where it was in the text before the batch, so
// all are found in that text and the new one is written once. Any other batch, a position
// that is clamped or splits a character, or a text that would outgrow the bound on the way
// is left to the edits one by one, which say what they always said.
bool DocumentStore::apply_in_one_pass(OpenDocument& document,
                                      const std::vector<TextChange>& changes,
                                      PositionEncoding encoding) {
  if (changes.size() < 2 || document.too_large) {
    return false;
  }
  const ast::SourceFile& before = document.text;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(changes.size());
  std::uint64_t size = before.text().size();
  std::uint64_t next_end = size;  // each range ends at or before the previous one's start
  for (const TextChange& change : changes) {
    if (!change.range) {
      return false;
    }
    const auto [start, end] = *change.range;
    const std::uint64_t from = offset_of(before, start, encoding);
    const std::uint64_t to = offset_of(before, end, encoding);
    if (client_position(before, from, encoding) != start ||
        client_position(before, to, encoding) != end) {
      return false;
    }
    const std::uint64_t until = std::max(from, to);
    if (until > next_end) {
      return false;
    }
    size = size - (until - from) + change.text->size();
    if (size > options_.max_document_bytes) {
      return false;
    }
    spans.emplace_back(from, until);
    next_end = from;
  }
  std::string after;
  after.reserve(size);
  const std::string_view text = before.text();
  std::uint64_t copied = 0;
  for (std::size_t k = changes.size(); k-- > 0;) {
    after.append(text.substr(copied, spans[k].first - copied));
    after.append(*changes[k].text);
    copied = spans[k].second;
  }
  after.append(text.substr(copied));
  document.text = ast::SourceFile(document.name, std::move(after));
  changed(document);
  return true;
}

bool DocumentStore::close(const std::string& uri) {
  const auto it = documents_.find(uri);
  if (it == documents_.end()) {
    return false;
  }
  const OpenDocument closed = std::move(it->second);
  documents_.erase(it);
  if (closed.overlaid) {
    update_overlay(closed, false);
  }
  return true;
}

void DocumentStore::invalidate_all() {
  for (auto& [uri, document] : documents_) {
    invalidate(document);
  }
}

void DocumentStore::set_text(OpenDocument& document, std::string text) {
  if (text.size() > options_.max_document_bytes) {
    mark_too_large(document);
    return;
  }
  document.too_large = false;
  document.text = ast::SourceFile(document.name, std::move(text));
  changed(document);
}

void DocumentStore::mark_too_large(OpenDocument& document) {
  if (!document.too_large) {
    outbox_.show_message(2, "quillane: " + document.name + " is larger than " +
                                std::to_string(options_.max_document_bytes) +
                                " bytes; it is not checked until a smaller text replaces it");
  }
  document.too_large = true;
  document.text = ast::SourceFile(document.name, "");
  changed(document);
}

void DocumentStore::changed(OpenDocument& document) {
  invalidate(document);
  if (document.overlaid) {
    // Without its text, the file on disk counts again.
    update_overlay(document, !document.too_large);
  }
}

void DocumentStore::invalidate(OpenDocument& document) {
  document.rendered.reset();
  document.index.reset();
  // A configuration buffer's own problems are published as a document's diagnostics are.
  if (document.python || document.overlaid) {
    document.due = Clock::now() + debounce_;
  }
}

void DocumentStore::update_overlay(const OpenDocument& document, bool present) {
  if (present) {
    overlay_.set(*document.path, document.text.text());
  } else {
    overlay_.erase(*document.path);
  }
  for (auto& [uri, other] : documents_) {
    if (&other != &document && other.python && other.path &&
        can_affect(*document.path, *other.path)) {
      invalidate(other);
    }
  }
}

const markdown::RenderedDocument& DocumentStore::rendered(OpenDocument& document) {
  document.rendered_at = ++renderings_asked_;
  if (document.rendered) {
    return *document.rendered;
  }
  document.rendered = engine_.render_source(document.path, document.name, document.text.text());
  // The others' renderings, the most recently asked for first, while their texts fit.
  std::vector<OpenDocument*> kept;
  for (auto& [uri, other] : documents_) {
    if (other.rendered && &other != &document) {
      kept.push_back(&other);
    }
  }
  std::sort(kept.begin(), kept.end(), [](const OpenDocument* a, const OpenDocument* b) {
    return a->rendered_at > b->rendered_at;
  });
  std::uint64_t bytes = document.text.text().size();
  for (OpenDocument* other : kept) {
    bytes += other->text.text().size();
    if (bytes > options_.max_document_bytes) {
      other->rendered.reset();
    }
  }
  return *document.rendered;
}

const metadata::MetadataIndex& DocumentStore::metadata(OpenDocument& document) {
  if (!document.index) {
    document.index =
        metadata::load_metadata_for_path(document.path, document.text.text(), overlay_);
  }
  return *document.index;
}

std::optional<Clock::time_point> DocumentStore::earliest_due() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [uri, document] : documents_) {
    if (document.due && (!earliest || *document.due < *earliest)) {
      earliest = document.due;
    }
  }
  return earliest;
}

std::vector<std::string> DocumentStore::due_by(Clock::time_point now) const {
  std::vector<std::string> due;
  for (const auto& [uri, document] : documents_) {
    if (document.due && *document.due <= now) {
      due.push_back(uri);
    }
  }
  return due;
}

}  // namespace quillane::cli::lsp
