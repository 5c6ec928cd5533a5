// `quillane/render`: the rendered document as `render --format json` prints it, written
// into the response without building it as a JSON value first.
#include <sstream>

#include "cli/json_output.hpp"
#include "cli/lsp_features.hpp"

namespace quillane::cli::lsp {

std::string render_response(const json& id, const markdown::RenderedDocument& document) {
  std::ostringstream body;
  body << R"({"id":)" << dump_json(id) << R"(,"jsonrpc":"2.0","result":)";
  write_document_json(body, document);
  body << '}';
  return body.str();
}

}  // namespace quillane::cli::lsp
