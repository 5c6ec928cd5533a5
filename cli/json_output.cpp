// JSON forms of the rendered document and the metadata index (nlohmann ordered_json).
#include "cli/json_output.hpp"

#include <nlohmann/json.hpp>

namespace quillane::cli {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json position_json(const Position& position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json range_json(const Range& range) {
  return Json{{"start", position_json(range.start)}, {"end", position_json(range.end)}};
}

Json diagnostics_json(const Diagnostics& diagnostics) {
  Json array = Json::array();
  for (const Diagnostic& d : diagnostics) {
    array.push_back(Json{{"code", d.code},
                         {"message", d.message},
                         {"range", Json{{"start", d.range.start}, {"end", d.range.end}}},
                         {"severity", severity_name(d.severity)}});
  }
  return array;
}

// Appends a member without looking its name up: the index's keys are unique already, and
// the ordered object's own insertion searches every member, which is quadratic in total.
void append_member(Json& object, const std::string& name, Json value) {
  object.get_ref<Json::object_t&>().Json::object_t::Container::emplace_back(name, std::move(value));
}

std::string dump(const Json& json) {
  // Replacing invalid UTF-8 instead of throwing: writing can never fail.
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string document_json(const markdown::RenderedDocument& document) {
  Json blocks = Json::array();
  for (const markdown::RenderedBlock& block : document.blocks) {
    blocks.push_back(Json{{"kind", block.kind},
                          {"range", range_json(block.range)},
                          {"markdown", block.markdown},
                          {"latex", optional_value(block.latex)},
                          {"diagnostics", diagnostics_json(block.diagnostics)}});
  }
  return dump(Json{{"kind", document.kind},
                   {"range", range_json(document.range)},
                   {"markdown", document.markdown},
                   {"blocks", std::move(blocks)},
                   {"diagnostics", diagnostics_json(document.diagnostics)}});
}

std::string index_json(const metadata::MetadataIndex& index) {
  Json symbols = Json::object();
  for (const auto& [key, symbol] : index.symbols()) {
    Json tensor = nullptr;
    if (symbol.tensor) {
      Json indices = Json::array();
      for (const metadata::TensorIndex& tensor_index : symbol.tensor->indices) {
        indices.push_back(Json{{"name", tensor_index.name},
                               {"variance", metadata::variance_name(tensor_index.variance)}});
      }
      tensor = Json{{"latex", symbol.tensor->latex}, {"indices", std::move(indices)}};
    }
    append_member(symbols, key,
                  Json{{"name", symbol.name},
                       {"latex", symbol.latex},
                       {"text", optional_value(symbol.text)},
                       {"tensor", std::move(tensor)},
                       {"source_range", Json{{"start", symbol.source_range.start},
                                             {"end", symbol.source_range.end}}}});
  }
  Json functions = Json::object();
  for (const auto& [key, function] : index.functions()) {
    append_member(functions, key,
                  Json{{"qualified_name", function.qualified_name},
                       {"latex_template", optional_value(function.latex_template)},
                       {"text_template", optional_value(function.text_template)},
                       {"precedence", optional_value(function.precedence)},
                       {"kind", metadata::function_kind_name(function.kind)}});
  }
  return dump(Json{{"symbols", std::move(symbols)}, {"functions", std::move(functions)}});
}

}  // namespace quillane::cli
