// Publishing diagnostics: the rendering's diagnostics placed as `check` places them
// (`diagnostic_offsets`), or the one warning of a document too large to check.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/check_report.hpp"
#include "cli/lsp_features.hpp"

namespace quillane::cli::lsp {
namespace {

constexpr std::string_view too_large_code = "quillane::too-large";

void publish(Outbox& outbox, const std::string& uri, const json& version, json diagnostics) {
  json params{{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (!version.is_null()) {
    params["version"] = version;
  }
  outbox.notification("textDocument/publishDiagnostics", std::move(params));
}

}  // namespace

void publish_diagnostics(Outbox& outbox, DocumentStore& store, const std::string& uri,
                         OpenDocument& document, PositionEncoding encoding) {
  document.due.reset();
  json diagnostics = json::array();
  if (document.too_large) {
    diagnostics.push_back(
        {{"range", range_json(document.text, 0, 0, encoding)},
         {"severity", lsp_severity(Severity::Warning)},
         {"code", too_large_code},
         {"source", "quillane"},
         {"message", "the document is larger than " + std::to_string(store.max_document_bytes()) +
                         " bytes and is not checked"}});
    publish(outbox, uri, document.version, std::move(diagnostics));
    return;
  }
  const Diagnostics& found = store.rendered(document).diagnostics;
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
  publish(outbox, uri, document.version, std::move(diagnostics));
}

void publish_no_diagnostics(Outbox& outbox, const std::string& uri) {
  publish(outbox, uri, nullptr, json::array());
}

}  // namespace quillane::cli::lsp
