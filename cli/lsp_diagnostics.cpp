// Publishing diagnostics: the rendering's diagnostics placed as `check` places them
// (`diagnostic_offsets`), or the one warning of a document too large to check.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/check_report.hpp"
#include "cli/lsp_features.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_metadata/checks.hpp"

namespace quillane::cli::lsp {
namespace {

constexpr std::string_view too_large_code = codes::too_large;

// Each diagnostic as loud as the project's `[check] severity` says: with its severity, or
// left out.
json quieted(json diagnostics, const markdown::CheckSeverities& severities) {
  if (severities.empty()) {
    return diagnostics;
  }
  json kept = json::array();
  for (json& diagnostic : diagnostics) {
    const auto found = severities.find(diagnostic["code"].get_ref<const std::string&>());
    if (found == severities.end()) {
      kept.push_back(std::move(diagnostic));
    } else if (found->second) {
      diagnostic["severity"] = lsp_severity(*found->second);
      kept.push_back(std::move(diagnostic));
    }
  }
  return kept;
}

// The `[check] severity` the document is checked with.
markdown::CheckSeverities severities_of(DocumentStore& store, const OpenDocument& document) {
  return document.path ? markdown::load_check_severities(*document.path, store.files())
                       : markdown::CheckSeverities{};
}

void publish(Outbox& outbox, const std::string& uri, const json& version, json diagnostics) {
  json params{{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  // The protocol types `version` as an optional integer, so a null one is left out rather than
  // sent as null.
  if (!version.is_null()) {
    params["version"] = version;
  }
  outbox.notification("textDocument/publishDiagnostics", std::move(params));
}

// A settings problem as a diagnostic of `text`, the file it is in.
json problem_json(const ast::SourceFile& text, const SettingProblem& problem,
                  PositionEncoding encoding) {
  return {{"range", range_json(text, problem.offset, problem.offset, encoding)},
          {"severity", lsp_severity(problem.severity)},
          {"code", codes::config},
          {"source", "quillane"},
          {"message", problem.message}};
}

// Publishes `diagnostics` for the settings file `uri` unless they are what it has already.
void publish_settings(Outbox& outbox, DocumentStore& store, const std::string& uri,
                      json diagnostics) {
  if (store.settings_changed(uri, diagnostics.dump())) {
    publish(outbox, uri, nullptr, std::move(diagnostics));
  }
}

// The problems a Python document's settings have in other files (quillane.toml, the sidecar,
// the stub), published on those files, and cleared on the files it reported before.
void publish_settings_files(Outbox& outbox, DocumentStore& store, OpenDocument& document,
                            const SettingProblems& problems,
                            const markdown::CheckSeverities& severities,
                            PositionEncoding encoding) {
  std::vector<std::string> uris;
  for (std::size_t k = 0; k < problems.size();) {
    const std::string& file = problems[k].file;
    std::size_t end = k;
    while (end < problems.size() && problems[end].file == file) {
      ++end;
    }
    if (file != document.name && !file.empty() && file.front() == '/') {
      const ReadResult read = store.files().read_regular_text(file);
      const ast::SourceFile text(file, read.ok() ? read.text : std::string());
      json diagnostics = json::array();
      for (std::size_t j = k; j < end; ++j) {
        diagnostics.push_back(problem_json(text, problems[j], encoding));
      }
      uris.push_back(path_uri(file));
      publish_settings(outbox, store, uris.back(), quieted(std::move(diagnostics), severities));
    }
    k = end;
  }
  for (const std::string& before : document.settings_uris) {
    if (std::find(uris.begin(), uris.end(), before) == uris.end() &&
        store.find(before) == nullptr) {
      publish_settings(outbox, store, before, json::array());
    }
  }
  document.settings_uris = std::move(uris);
}

// The problems of an open configuration buffer (quillane.toml or a sidecar), from its text.
void publish_settings_buffer(Outbox& outbox, DocumentStore& store, const std::string& uri,
                             const OpenDocument& document, PositionEncoding encoding) {
  json diagnostics = json::array();
  if (!document.too_large && document.path) {
    const std::string name = path_text(document.path->filename());
    const SettingProblems problems =
        name == markdown::config_file_name
            ? markdown::check_config_text(document.name, document.text.text())
            : metadata::check_sidecar_text(document.name, document.text.text());
    for (const SettingProblem& problem : problems) {
      diagnostics.push_back(problem_json(document.text, problem, encoding));
    }
  }
  // As loud as the documents drawn with it publish its problems.
  publish_settings(outbox, store, uri,
                   quieted(std::move(diagnostics), severities_of(store, document)));
}

}  // namespace

void publish_diagnostics(Outbox& outbox, DocumentStore& store, const std::string& uri,
                         OpenDocument& document, PositionEncoding encoding) {
  document.due.reset();
  if (!document.python) {
    publish_settings_buffer(outbox, store, uri, document, encoding);
    return;
  }
  json diagnostics = json::array();
  if (document.too_large) {
    diagnostics.push_back(
        {{"range", range_json(document.text, 0, 0, encoding)},
         {"severity", lsp_severity(Severity::Warning)},
         {"code", too_large_code},
         {"source", "quillane"},
         {"message", "the document is larger than " + std::to_string(store.max_document_bytes()) +
                         " bytes and is not checked"}});
    publish(outbox, uri, document.version,
            quieted(std::move(diagnostics), severities_of(store, document)));
    return;
  }
  const markdown::RenderedDocument& rendered = store.rendered(document);
  const Diagnostics& found = rendered.diagnostics;
  const std::vector<std::uint64_t> offsets = diagnostic_offsets(document.text, found);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const Diagnostic& d = found[i];
    if (d.folded) {
      continue;  // one diagnostic per statement
    }
    const std::uint64_t end = is_located_syntax_error(d)
                                  ? offsets[i]
                                  : before_line_break(document.text.text(), offsets[i],
                                                      std::max(offsets[i], d.range.end));
    diagnostics.push_back({{"range", range_json(document.text, offsets[i], end, encoding)},
                           {"severity", lsp_severity(d.severity)},
                           {"code", d.code},
                           {"source", "quillane"},
                           {"message", d.plain.value_or(d.message)}});
  }
  // The mistakes of its own settings (directives, inline metadata) with the document's; those
  // of the files it is drawn with on those files.
  for (const SettingProblem& problem : rendered.settings) {
    if (problem.file == document.name) {
      diagnostics.push_back(problem_json(document.text, problem, encoding));
    }
  }
  const markdown::CheckSeverities severities = severities_of(store, document);
  publish(outbox, uri, document.version, quieted(std::move(diagnostics), severities));
  publish_settings_files(outbox, store, document, rendered.settings, severities, encoding);
}

void publish_no_diagnostics(Outbox& outbox, const std::string& uri) {
  publish(outbox, uri, nullptr, json::array());
}

}  // namespace quillane::cli::lsp
