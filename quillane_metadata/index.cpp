// The metadata index and its built-in layer: call templates, and what the names of math,
// cmath, NumPy and the other usual numerical libraries mean.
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

namespace {

// `key` against object + "." + attribute, as std::string_view::compare orders them.
int compare_dotted(std::string_view key, const DottedName& name) {
  const std::string_view head = key.substr(0, name.object.size());
  if (const int order = head.compare(name.object); order != 0) {
    return order;
  }
  key.remove_prefix(head.size());
  if (const int order = key.substr(0, 1).compare("."); order != 0) {
    return order;
  }
  return key.substr(1).compare(name.attribute);
}

}  // namespace

bool KeyOrder::operator()(std::string_view a, const DottedName& b) const {
  return compare_dotted(a, b) < 0;
}

bool KeyOrder::operator()(const DottedName& a, std::string_view b) const {
  return compare_dotted(b, a) > 0;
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
  // The usual aliases of numerical code count as modules even where a block is drawn
  // without its imports.
  for (const std::string_view module :
       {"np", "numpy", "math", "cmath", "scipy", "sp", "sympy", "plt", "torch", "jnp", "jax"}) {
    index.insert(ModuleMetadata{std::string(module), true});
  }
  struct Constant {
    std::string_view name;
    std::string_view latex;
  };
  static constexpr Constant constants[] = {
      {"np.pi", R"(\pi)"},
      {"numpy.pi", R"(\pi)"},
      {"math.pi", R"(\pi)"},
      {"cmath.pi", R"(\pi)"},
      {"np.e", R"(\mathrm{e})"},
      {"numpy.e", R"(\mathrm{e})"},
      {"math.e", R"(\mathrm{e})"},
      {"cmath.e", R"(\mathrm{e})"},
      {"np.inf", R"(\infty)"},
      {"numpy.inf", R"(\infty)"},
      {"math.inf", R"(\infty)"},
      {"cmath.inf", R"(\infty)"},
      // The name `from numpy import inf` or `from math import inf` binds.
      {"inf", R"(\infty)"},
  };
  for (const Constant& constant : constants) {
    index.insert(ConstantMetadata{std::string(constant.name), std::string(constant.latex)});
  }
  // Python's sum(iterable, /, start=0), math.prod(iterable, *, start=1) and math.fsum;
  // NumPy's sum and prod take no start.
  struct Operator {
    std::string_view name;
    BigOperatorKind kind;
    StartArgument start;
  };
  static constexpr Operator operators[] = {
      {"sum", BigOperatorKind::Sum, StartArgument::Positional},
      {"fsum", BigOperatorKind::Sum, StartArgument::None},
      {"math.fsum", BigOperatorKind::Sum, StartArgument::None},
      {"np.sum", BigOperatorKind::Sum, StartArgument::None},
      {"numpy.sum", BigOperatorKind::Sum, StartArgument::None},
      {"prod", BigOperatorKind::Product, StartArgument::Keyword},
      {"math.prod", BigOperatorKind::Product, StartArgument::Keyword},
      {"np.prod", BigOperatorKind::Product, StartArgument::None},
      {"numpy.prod", BigOperatorKind::Product, StartArgument::None},
  };
  for (const Operator& entry : operators) {
    index.insert(BigOperatorMetadata{std::string(entry.name), entry.kind, entry.start});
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

bool MetadataIndex::is_module(std::string_view name) const {
  const auto it = modules_.find(name);
  return it != modules_.end() && it->second.module;
}

const ConstantMetadata* MetadataIndex::constant(const DottedName& name) const {
  const auto it = constants_.find(name);
  return it == constants_.end() ? nullptr : &it->second;
}

const ConstantMetadata* MetadataIndex::constant(std::string_view name) const {
  const auto it = constants_.find(name);
  return it == constants_.end() ? nullptr : &it->second;
}

const BigOperatorMetadata* MetadataIndex::big_operator(std::string_view qualified_name) const {
  const auto it = big_operators_.find(qualified_name);
  return it == big_operators_.end() ? nullptr : &it->second;
}

void MetadataIndex::insert(SymbolMetadata entry) {
  std::string key = entry.name;
  symbols_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(FunctionMetadata entry) {
  std::string key = entry.qualified_name;
  functions_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(ModuleMetadata entry) {
  std::string key = entry.name;
  modules_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(ConstantMetadata entry) {
  std::string key = entry.name;
  constants_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(BigOperatorMetadata entry) {
  std::string key = entry.qualified_name;
  big_operators_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::merge(MetadataIndex other) {
  for (auto& [key, entry] : other.symbols_) {
    symbols_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.functions_) {
    functions_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.modules_) {
    modules_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.constants_) {
    constants_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.big_operators_) {
    big_operators_.insert_or_assign(key, std::move(entry));
  }
}

}  // namespace quillane::metadata
