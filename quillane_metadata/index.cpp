// The metadata index and its built-in call templates.
#include "quillane_metadata/index.hpp"

#include <utility>

namespace quillane::metadata {

std::string_view variance_name(Variance variance) {
  switch (variance) {
  case Variance::Covariant:
    return "Covariant";
  case Variance::Contravariant:
    return "Contravariant";
  case Variance::Unspecified:
    return "Unspecified";
  }
  return "Unspecified";
}

std::string_view function_kind_name(FunctionKind kind) {
  switch (kind) {
  case FunctionKind::Template:
    return "Template";
  case FunctionKind::PrefixOperator:
    return "PrefixOperator";
  case FunctionKind::InfixOperator:
    return "InfixOperator";
  case FunctionKind::SpecialForm:
    return "SpecialForm";
  }
  return "Template";
}

MetadataIndex MetadataIndex::with_builtins() {
  struct Builtin {
    std::string_view name;
    std::string_view latex;
  };
  static constexpr Builtin builtins[] = {
      {"abs", R"(\left|{0}\right|)"},
      {"sqrt", R"(\sqrt{{{0}}})"},
      {"math.sqrt", R"(\sqrt{{{0}}})"},
      {"np.sqrt", R"(\sqrt{{{0}}})"},
      {"sin", R"(\sin\left({0}\right))"},
      {"math.sin", R"(\sin\left({0}\right))"},
      {"np.sin", R"(\sin\left({0}\right))"},
      {"cos", R"(\cos\left({0}\right))"},
      {"math.cos", R"(\cos\left({0}\right))"},
      {"np.cos", R"(\cos\left({0}\right))"},
      {"exp", R"(e^{{{0}}})"},
      {"math.exp", R"(e^{{{0}}})"},
      {"np.exp", R"(e^{{{0}}})"},
      {"log", R"(\log\left({0}\right))"},
      {"math.log", R"(\log\left({0}\right))"},
      {"np.log", R"(\log\left({0}\right))"},
      {"np.linalg.norm", R"(\left\|{0}\right\|)"},
  };
  MetadataIndex index;
  for (const Builtin& builtin : builtins) {
    index.insert(FunctionMetadata{std::string(builtin.name), std::string(builtin.latex),
                                  std::nullopt, std::nullopt, FunctionKind::Template});
  }
  return index;
}

const SymbolMetadata* MetadataIndex::symbol(std::string_view name) const {
  const auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : &it->second;
}

const FunctionMetadata* MetadataIndex::function(std::string_view qualified_name) const {
  const auto it = functions_.find(qualified_name);
  return it == functions_.end() ? nullptr : &it->second;
}

void MetadataIndex::insert(SymbolMetadata entry) {
  std::string key = entry.name;
  symbols_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(FunctionMetadata entry) {
  std::string key = entry.qualified_name;
  functions_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::merge(MetadataIndex other) {
  for (auto& [key, entry] : other.symbols_) {
    symbols_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.functions_) {
    functions_.insert_or_assign(key, std::move(entry));
  }
}

}  // namespace quillane::metadata
