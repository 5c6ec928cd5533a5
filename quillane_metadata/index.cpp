// The metadata index and its built-in layer: call templates, and what the names of math,
// cmath, NumPy and the other usual numerical libraries mean, and which of their calls plot,
// log or read and write files.
#include "quillane_metadata/index.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace quillane::metadata {

std::string_view variance_name(Variance variance) {
  // Without a default case a compiler can warn when a new enumerator is not named here. The return
  // after the switch covers a value outside the enumerators.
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

std::string_view equation_dialect_name(EquationDialect dialect) {
  return dialect == EquationDialect::Units ? "units" : "operator";
}

std::string describe_equation_argument(const EquationArgument& argument) {
  // The position is written as stored, with no shift to counting from one: a Units argument at
  // position 0 with the keyword eqs gives "units equation in argument 0 or eqs=".
  std::string text = std::string(equation_dialect_name(argument.dialect)) +
                     " equation in argument " + std::to_string(argument.position);
  if (argument.keyword) {
    text += " or " + *argument.keyword + "=";
  }
  return text;
}

std::optional<EquationDialect> equation_dialect_named(std::string_view name) {
  // Reads the names back through `equation_dialect_name`, so the two directions cannot disagree. A
  // dialect missing from this list is never found by name.
  for (const EquationDialect dialect : {EquationDialect::Operator, EquationDialect::Units}) {
    if (name == equation_dialect_name(dialect)) {
      return dialect;
    }
  }
  return std::nullopt;
}

std::string_view call_purpose_name(CallPurpose purpose) {
  switch (purpose) {
  case CallPurpose::Plotting:
    return "plotting";
  case CallPurpose::Logging:
    return "logging";
  case CallPurpose::Io:
    return "io";
  }
  return "io";
}

std::optional<CallPurpose> call_purpose_named(std::string_view name) {
  // The comparison is exact: "io" is found, "IO" gives nullopt. A new purpose has to be added here
  // as well as in `call_purpose_name`, or its name will not be recognised.
  for (const CallPurpose purpose : {CallPurpose::Plotting, CallPurpose::Logging, CallPurpose::Io}) {
    if (name == call_purpose_name(purpose)) {
      return purpose;
    }
  }
  return std::nullopt;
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
  // Compares the object, the dot and the attribute in turn, so that no joined string is built.
  // `substr` stops at the end of a short key: "n" against np.e compares "n" with "np" and comes
  // out smaller, as it would against the whole text.
  const std::string_view head = key.substr(0, name.object.size());
  if (const int order = head.compare(name.object); order != 0) {
    return order;
  }
  key.remove_prefix(head.size());
  // A key that ends with the object leaves nothing here, and the empty text sorts before the dot:
  // "np" comes before np.e. For "np2" the comparison is "2" with ".", which puts it after.
  if (const int order = key.substr(0, 1).compare("."); order != 0) {
    return order;
  }
  // The key is known to start with a dot here, so `substr(1)` stays within it; "np." leaves an
  // empty text to compare.
  return key.substr(1).compare(name.attribute);
}

// The built-in library knowledge, each table sorted by name.
struct BuiltinModule {
  std::string_view name;
};

// The usual aliases of numerical code count as modules even where a block is drawn without
// its imports.
constexpr std::array<BuiltinModule, 11> builtin_modules = {{
    {"cmath"},
    {"jax"},
    {"jnp"},
    {"math"},
    {"np"},
    {"numpy"},
    {"plt"},
    {"scipy"},
    {"sp"},
    {"sympy"},
    {"torch"},
}};

// `latex` is complete as it stands. Of the names without a module only inf is listed, so a bare e
// or pi is no built-in constant by itself.
struct BuiltinConstant {
  std::string_view name;
  std::string_view latex;
};

constexpr std::array<BuiltinConstant, 13> builtin_constants = {{
    {"cmath.e", R"(\mathrm{e})"},
    {"cmath.inf", R"(\infty)"},
    {"cmath.pi", R"(\pi)"},
    // The name `from numpy import inf` or `from math import inf` binds.
    {"inf", R"(\infty)"},
    {"math.e", R"(\mathrm{e})"},
    {"math.inf", R"(\infty)"},
    {"math.pi", R"(\pi)"},
    {"np.e", R"(\mathrm{e})"},
    {"np.inf", R"(\infty)"},
    {"np.pi", R"(\pi)"},
    {"numpy.e", R"(\mathrm{e})"},
    {"numpy.inf", R"(\infty)"},
    {"numpy.pi", R"(\pi)"},
}};

// The unit names of unit libraries and of the SI, drawn upright after a number in the
// textbook style (-70. * mV is -70\,\mathrm{mV}): the LaTeX inside \mathrm{}. Names of one
// letter (m, s, K) are left out, since they are far more often a mass or a time.
struct BuiltinUnit {
  std::string_view name;
  std::string_view latex;
};

// The order is by byte, so digits come before capitals and capitals before small letters: cm, cm2,
// cmeter, and mV, mW, mamp. Several spellings may share one drawing, as ml and mL do.
constexpr std::array<BuiltinUnit, 109> builtin_units = {{
    {"GHz", R"(GHz)"},      {"Gohm", R"(G\Omega)"},  {"Hz", R"(Hz)"},
    {"MHz", R"(MHz)"},      {"MPa", R"(MPa)"},       {"MW", R"(MW)"},
    {"Mohm", R"(M\Omega)"}, {"Pa", R"(Pa)"},         {"amp", R"(A)"},
    {"ampere", R"(A)"},     {"atm", R"(atm)"},       {"candela", R"(cd)"},
    {"cm", R"(cm)"},        {"cm2", R"(cm^{2})"},    {"cmeter", R"(cm)"},
    {"coulomb", R"(C)"},    {"eV", R"(eV)"},         {"farad", R"(F)"},
    {"gram", R"(g)"},       {"hertz", R"(Hz)"},      {"hour", R"(h)"},
    {"joule", R"(J)"},      {"kHz", R"(kHz)"},       {"kJ", R"(kJ)"},
    {"kPa", R"(kPa)"},      {"kV", R"(kV)"},         {"kW", R"(kW)"},
    {"kelvin", R"(K)"},     {"kg", R"(kg)"},         {"khertz", R"(kHz)"},
    {"kilogram", R"(kg)"},  {"km", R"(km)"},         {"kmeter", R"(km)"},
    {"kohm", R"(k\Omega)"}, {"kvolt", R"(kV)"},      {"liter", R"(L)"},
    {"litre", R"(L)"},      {"mA", R"(mA)"},         {"mL", R"(mL)"},
    {"mM", R"(mM)"},        {"mS", R"(mS)"},         {"mV", R"(mV)"},
    {"mW", R"(mW)"},        {"mamp", R"(mA)"},       {"meter", R"(m)"},
    {"metre", R"(m)"},      {"mfarad", R"(mF)"},     {"mg", R"(mg)"},
    {"minute", R"(min)"},   {"ml", R"(mL)"},         {"mm", R"(mm)"},
    {"mm2", R"(mm^{2})"},   {"mmeter", R"(mm)"},     {"mmol", R"(mmol)"},
    {"mmolar", R"(mM)"},    {"mmole", R"(mmol)"},    {"mol", R"(mol)"},
    {"molar", R"(M)"},      {"mole", R"(mol)"},      {"ms", R"(ms)"},
    {"msecond", R"(ms)"},   {"msiemens", R"(mS)"},   {"mvolt", R"(mV)"},
    {"nA", R"(nA)"},        {"nF", R"(nF)"},         {"nM", R"(nM)"},
    {"nS", R"(nS)"},        {"namp", R"(nA)"},       {"newton", R"(N)"},
    {"nfarad", R"(nF)"},    {"nm", R"(nm)"},         {"nmeter", R"(nm)"},
    {"nmolar", R"(nM)"},    {"ns", R"(ns)"},         {"nsecond", R"(ns)"},
    {"nsiemens", R"(nS)"},  {"ohm", R"(\Omega)"},    {"pA", R"(pA)"},
    {"pF", R"(pF)"},        {"pS", R"(pS)"},         {"pamp", R"(pA)"},
    {"pascal", R"(Pa)"},    {"pfarad", R"(pF)"},     {"psiemens", R"(pS)"},
    {"radian", R"(rad)"},   {"second", R"(s)"},      {"siemens", R"(S)"},
    {"steradian", R"(sr)"}, {"tesla", R"(T)"},       {"uA", R"(\mu A)"},
    {"uF", R"(\mu F)"},     {"uM", R"(\mu M)"},      {"uS", R"(\mu S)"},
    {"uV", R"(\mu V)"},     {"uamp", R"(\mu A)"},    {"ufarad", R"(\mu F)"},
    {"um", R"(\mu m)"},     {"um2", R"(\mu m^{2})"}, {"umeter", R"(\mu m)"},
    {"umol", R"(\mu mol)"}, {"umolar", R"(\mu M)"},  {"umole", R"(\mu mol)"},
    {"us", R"(\mu s)"},     {"usecond", R"(\mu s)"}, {"usiemens", R"(\mu S)"},
    {"uvolt", R"(\mu V)"},  {"volt", R"(V)"},        {"watt", R"(W)"},
    {"weber", R"(Wb)"},
}};

struct BuiltinBigOperator {
  std::string_view name;
  BigOperator drawing;
};

// Python's sum(iterable, /, start=0), math.prod(iterable, *, start=1) and math.fsum;
// NumPy's sum and prod take no start.
constexpr std::array<BuiltinBigOperator, 9> builtin_big_operators = {{
    {"fsum", {BigOperatorKind::Sum, StartArgument::None}},
    {"math.fsum", {BigOperatorKind::Sum, StartArgument::None}},
    {"math.prod", {BigOperatorKind::Product, StartArgument::Keyword}},
    {"np.prod", {BigOperatorKind::Product, StartArgument::None}},
    {"np.sum", {BigOperatorKind::Sum, StartArgument::None}},
    {"numpy.prod", {BigOperatorKind::Product, StartArgument::None}},
    {"numpy.sum", {BigOperatorKind::Sum, StartArgument::None}},
    {"prod", {BigOperatorKind::Product, StartArgument::Keyword}},
    {"sum", {BigOperatorKind::Sum, StartArgument::Positional}},
}};

struct BuiltinCallPurpose {
  std::string_view name;
  CallPurpose purpose;
};

// Calls made for their effect: drawing with Matplotlib (pyplot, figures and axes alike),
// logging, and reading or writing files. ".NAME" is the method of any object.
constexpr std::array<BuiltinCallPurpose, 70> builtin_call_purposes = {{
    {".add_axes", CallPurpose::Plotting},
    {".add_subplot", CallPurpose::Plotting},
    {".annotate", CallPurpose::Plotting},
    {".axhline", CallPurpose::Plotting},
    {".axvline", CallPurpose::Plotting},
    {".bar", CallPurpose::Plotting},
    {".barh", CallPurpose::Plotting},
    {".cla", CallPurpose::Plotting},
    {".clabel", CallPurpose::Plotting},
    {".clf", CallPurpose::Plotting},
    {".colorbar", CallPurpose::Plotting},
    {".contour", CallPurpose::Plotting},
    {".contourf", CallPurpose::Plotting},
    {".critical", CallPurpose::Logging},
    {".debug", CallPurpose::Logging},
    {".dump", CallPurpose::Io},
    {".errorbar", CallPurpose::Plotting},
    {".exception", CallPurpose::Logging},
    {".figure", CallPurpose::Plotting},
    {".fill_between", CallPurpose::Plotting},
    {".genfromtxt", CallPurpose::Io},
    {".hist", CallPurpose::Plotting},
    {".imshow", CallPurpose::Plotting},
    {".info", CallPurpose::Logging},
    {".legend", CallPurpose::Plotting},
    {".load", CallPurpose::Io},
    {".loadtxt", CallPurpose::Io},
    {".loglog", CallPurpose::Plotting},
    {".pcolormesh", CallPurpose::Plotting},
    {".plot", CallPurpose::Plotting},
    {".plot_surface", CallPurpose::Plotting},
    {".quiver", CallPurpose::Plotting},
    {".read", CallPurpose::Io},
    {".read_csv", CallPurpose::Io},
    {".readlines", CallPurpose::Io},
    {".save", CallPurpose::Io},
    {".savefig", CallPurpose::Plotting},
    {".savetxt", CallPurpose::Io},
    {".savez", CallPurpose::Io},
    {".savez_compressed", CallPurpose::Io},
    {".scatter", CallPurpose::Plotting},
    {".semilogx", CallPurpose::Plotting},
    {".semilogy", CallPurpose::Plotting},
    {".set_title", CallPurpose::Plotting},
    {".set_xlabel", CallPurpose::Plotting},
    {".set_xlim", CallPurpose::Plotting},
    {".set_ylabel", CallPurpose::Plotting},
    {".set_ylim", CallPurpose::Plotting},
    {".show", CallPurpose::Plotting},
    {".streamplot", CallPurpose::Plotting},
    {".subplot", CallPurpose::Plotting},
    {".subplots", CallPurpose::Plotting},
    {".suptitle", CallPurpose::Plotting},
    {".text", CallPurpose::Plotting},
    {".tight_layout", CallPurpose::Plotting},
    {".title", CallPurpose::Plotting},
    {".to_csv", CallPurpose::Io},
    {".tofile", CallPurpose::Io},
    {".twinx", CallPurpose::Plotting},
    {".warning", CallPurpose::Logging},
    {".write", CallPurpose::Io},
    {".xlabel", CallPurpose::Plotting},
    {".xlim", CallPurpose::Plotting},
    {".ylabel", CallPurpose::Plotting},
    {".ylim", CallPurpose::Plotting},
    {"input", CallPurpose::Io},
    {"logging.basicConfig", CallPurpose::Logging},
    {"logging.getLogger", CallPurpose::Logging},
    {"open", CallPurpose::Io},
    {"print", CallPurpose::Io},
}};

// True when no name is smaller than the one before it; equal neighbours pass, so a duplicate name
// is not caught. An array size larger than its list is caught: the entries left over have empty
// names, which sort before the names ahead of them.
template <typename Entry, std::size_t N>
constexpr bool sorted_by_name(const std::array<Entry, N>& table) {
  return std::is_sorted(table.begin(), table.end(),
                        [](const Entry& a, const Entry& b) { return a.name < b.name; });
}
// `find_builtin` searches by halves and could miss entries of an unsorted table without any sign,
// so an entry put in the wrong place stops the build.
static_assert(sorted_by_name(builtin_modules) && sorted_by_name(builtin_constants) &&
              sorted_by_name(builtin_big_operators) && sorted_by_name(builtin_call_purposes) &&
              sorted_by_name(builtin_units));

// The entry of a sorted table whose name is `key`, by binary search; nullptr when none is.
template <typename Entry, std::size_t N, typename Key>
const Entry* find_builtin(const std::array<Entry, N>& table, const Key& key) {
  const KeyOrder order;
  const auto it =
      std::lower_bound(table.begin(), table.end(), key,
                       [&](const Entry& entry, const Key& k) { return order(entry.name, k); });
  // `lower_bound` stops at the first name not below the key, which need not be equal to it: "npx"
  // among the modules stops at "numpy". The second test, with the arguments the other way round,
  // rejects that. The end has to be ruled out before `it` is read.
  return it != table.end() && !order(key, it->name) ? &*it : nullptr;
}

}  // namespace

bool KeyOrder::operator()(std::string_view a, const DottedName& b) const {
  return compare_dotted(a, b) < 0;
}

bool KeyOrder::operator()(const DottedName& a, std::string_view b) const {
  // `compare_dotted` takes the plain text first, so the arguments are swapped and the sign is read
  // the other way: a is below b when b is above a. `find_builtin` compares in both directions and
  // so needs both overloads.
  return compare_dotted(b, a) > 0;
}

MetadataIndex MetadataIndex::with_builtins() {
  // `latex` is a template: {{ and }} give one brace each and {0} the argument, so e^{{{0}}} with x
  // becomes e^{x}.
  struct Builtin {
    std::string_view name;
    std::string_view latex;
  };
  // Sorted by name, so that each entry goes in at the end of the map without a search.
  static constexpr std::array<Builtin, 17> builtins = {{
      {"abs", R"(\left|{0}\right|)"},
      {"cos", R"(\cos\left({0}\right))"},
      {"exp", R"(e^{{{0}}})"},
      {"log", R"(\log\left({0}\right))"},
      {"math.cos", R"(\cos\left({0}\right))"},
      {"math.exp", R"(e^{{{0}}})"},
      {"math.log", R"(\log\left({0}\right))"},
      {"math.sin", R"(\sin\left({0}\right))"},
      {"math.sqrt", R"(\sqrt{{{0}}})"},
      {"np.cos", R"(\cos\left({0}\right))"},
      {"np.exp", R"(e^{{{0}}})"},
      {"np.linalg.norm", R"(\left\|{0}\right\|)"},
      {"np.log", R"(\log\left({0}\right))"},
      {"np.sin", R"(\sin\left({0}\right))"},
      {"np.sqrt", R"(\sqrt{{{0}}})"},
      {"sin", R"(\sin\left({0}\right))"},
      {"sqrt", R"(\sqrt{{{0}}})"},
  }};
  static_assert(sorted_by_name(builtins));
  MetadataIndex index;
  for (const Builtin& builtin : builtins) {
    // The first tuple lets the map build its string key in place from the view. The second only
    // refers to the temporary `FunctionMetadata`, which lives until the end of this statement,
    // when the map has already built its entry from it.
    index.functions_.emplace_hint(
        index.functions_.end(), std::piecewise_construct, std::forward_as_tuple(builtin.name),
        std::forward_as_tuple(FunctionMetadata{std::string(builtin.name),
                                               std::string(builtin.latex), std::nullopt,
                                               std::nullopt, FunctionKind::Template}));
  }
  // Only the functions are copied into a map. Modules, constants, big operators, call purposes and
  // units stay in the tables above, and this flag lets the lookups fall back on them; without it
  // an index answers only from its own entries.
  index.builtin_library_ = true;
  return index;
}

const SymbolMetadata* MetadataIndex::symbol(std::string_view name) const {
  const auto it = symbols_.find(name);
  // The pointer leads into this index's own map, so it must not outlive the index, and a later
  // `insert` under that name changes the entry it points to. There are no built-in symbols to fall
  // back on.
  return it == symbols_.end() ? nullptr : &it->second;
}

const FunctionMetadata* MetadataIndex::function(std::string_view qualified_name) const {
  // No table is asked after the map, since `with_builtins` has already placed the built-in
  // functions in it.
  const auto it = functions_.find(qualified_name);
  return it == functions_.end() ? nullptr : &it->second;
}

bool MetadataIndex::is_module(std::string_view name) const {
  // An entry of the index decides even when it says no: np entered with `module` false hides the
  // built-in np.
  if (const auto it = modules_.find(name); it != modules_.end()) {
    return it->second.module;
  }
  return builtin_library_ && find_builtin(builtin_modules, name) != nullptr;
}

namespace {

// A constant's LaTeX: the layered entry, else the built-in one. `Key` is a whole name or an
// object and its attribute, both ordered by `KeyOrder`.
template <typename Key>
std::optional<std::string_view> find_constant(const MetadataIndex::ConstantMap& constants,
                                              bool builtin_library, const Key& name) {
  // The caller gets a view, not a copy, so an answer from the map must not be kept past a change
  // to that entry or the end of the index. The built-in texts are literals and last as long as the
  // program.
  if (const auto it = constants.find(name); it != constants.end()) {
    return it->second.latex;
  }
  const BuiltinConstant* builtin =
      builtin_library ? find_builtin(builtin_constants, name) : nullptr;
  return builtin != nullptr ? std::optional<std::string_view>(builtin->latex) : std::nullopt;
}

}  // namespace

std::optional<std::string_view> MetadataIndex::constant(const DottedName& name) const {
  return find_constant(constants_, builtin_library_, name);
}

std::optional<std::string_view> MetadataIndex::constant(std::string_view name) const {
  return find_constant(constants_, builtin_library_, name);
}

std::optional<BigOperator> MetadataIndex::big_operator(std::string_view qualified_name) const {
  if (const auto it = big_operators_.find(qualified_name); it != big_operators_.end()) {
    return BigOperator{it->second.kind, it->second.start};
  }
  const BuiltinBigOperator* builtin =
      builtin_library_ ? find_builtin(builtin_big_operators, qualified_name) : nullptr;
  return builtin != nullptr ? std::optional<BigOperator>(builtin->drawing) : std::nullopt;
}

std::optional<CallPurpose> MetadataIndex::call_purpose(std::string_view dotted_name) const {
  const auto find = [&](std::string_view key) -> std::optional<CallPurpose> {
    if (const auto it = call_purposes_.find(key); it != call_purposes_.end()) {
      return it->second.purpose;
    }
    const BuiltinCallPurpose* builtin =
        builtin_library_ ? find_builtin(builtin_call_purposes, key) : nullptr;
    return builtin != nullptr ? std::optional<CallPurpose>(builtin->purpose) : std::nullopt;
  };
  // The whole name goes first, and through both sources: the built-in "logging.getLogger" wins
  // over an own entry ".getLogger".
  if (const std::optional<CallPurpose> purpose = find(dotted_name)) {
    return purpose;
  }
  // The second key runs from the last dot to the end, dot included: "fig.ax.plot" is tried as
  // ".plot" and found as plotting. A name without a dot, such as "print", has no second key, and
  // one whose last dot is at the start, such as ".dump", has been tried already.
  const std::size_t dot = dotted_name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::nullopt : find(dotted_name.substr(dot));
}

std::optional<std::string_view> MetadataIndex::unit(std::string_view name) const {
  if (const auto it = units_.find(name); it != units_.end()) {
    return it->second.latex;
  }
  const BuiltinUnit* builtin = builtin_library_ ? find_builtin(builtin_units, name) : nullptr;
  return builtin != nullptr ? std::optional<std::string_view>(builtin->latex) : std::nullopt;
}

// Answers whether `name` is a constant by itself or the last part of one: "pi" counts through
// np.pi, although `constant` finds no built-in entry for a bare "pi".
bool MetadataIndex::names_constant(std::string_view name) const {
  if (constant(name)) {
    return true;
  }
  const auto attribute_of = [&](std::string_view key) {
    // The length test comes first because it keeps the index below from going under zero. For "pi"
    // and "np.pi" the character at 5 - 2 - 1 = 2 is the dot; in a key such as "np.api" the ending
    // fits, but the character before it is "a".
    return key.size() > name.size() && key.ends_with(name) &&
           key[key.size() - name.size() - 1] == '.';
  };
  // The keys are tried one after another, since an order by the beginning of a name does not help
  // to find an ending. The built-in table counts only if the index has that layer.
  return std::any_of(constants_.begin(), constants_.end(),
                     [&](const auto& entry) { return attribute_of(entry.first); }) ||
         (builtin_library_ &&
          std::any_of(builtin_constants.begin(), builtin_constants.end(),
                      [&](const BuiltinConstant& entry) { return attribute_of(entry.name); }));
}

bool MetadataIndex::is_bound(std::string_view name) const {
  // The test for empty only saves the search. The lookups above do not consult `bound_`, so a
  // bound name can still be found as a module or a constant.
  return !bound_.empty() && bound_.find(name) != bound_.end();
}

void MetadataIndex::bind(std::string name) {
  bound_.insert(std::move(name));
}

void MetadataIndex::insert(SymbolMetadata entry) {
  // The key is a copy because the entry keeps its own name; moving the name out would leave the
  // stored entry without it. The copy has to be taken before the entry is moved from.
  std::string key = entry.name;
  symbols_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(FunctionMetadata entry) {
  std::string key = entry.qualified_name;
  // A later entry replaces an earlier one as a whole: fields it leaves unset are not filled from
  // the old entry, so inserting abs drops the built-in template.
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

void MetadataIndex::insert(CallPurposeMetadata entry) {
  std::string key = entry.name;
  call_purposes_.insert_or_assign(std::move(key), std::move(entry));
}

void MetadataIndex::insert(UnitMetadata entry) {
  std::string key = entry.name;
  units_.insert_or_assign(std::move(key), std::move(entry));
}

// Lays `other` over this index: on the same name its entry wins. To let a user's templates
// override the built-in ones, the built-in index has to be the one merged into, not the argument.
void MetadataIndex::merge(MetadataIndex other) {
  for (auto& [key, entry] : other.symbols_) {
    // A map's key is const and so is copied, while the entry can be moved, as `other` was taken by
    // value.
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
  for (auto& [key, entry] : other.call_purposes_) {
    call_purposes_.insert_or_assign(key, std::move(entry));
  }
  for (auto& [key, entry] : other.units_) {
    units_.insert_or_assign(key, std::move(entry));
  }
  // Bound names are joined, not overridden: a name bound in either index is bound afterwards.
  bound_.merge(other.bound_);
  // One index with the built-in layer is enough for the result to have it, whichever side it comes
  // from.
  builtin_library_ = builtin_library_ || other.builtin_library_;
  as_written_.merge(other.as_written_);
}

}  // namespace quillane::metadata
