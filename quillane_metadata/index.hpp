// The metadata index: how names and calls are typeset, and what the numerical libraries'
// names mean (modules, constants, sums and products). Built once per file from the built-in
// entries and the sidecar, stub, inline and import layers, then only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillane_ast/diagnostic.hpp"

namespace quillane::metadata {

enum class Variance : std::uint8_t { Covariant, Contravariant, Unspecified };

/// The member's name, as in JSON.
std::string_view variance_name(Variance variance);

struct TensorIndex {
  std::string name;
  Variance variance = Variance::Covariant;
  friend bool operator==(const TensorIndex&, const TensorIndex&) = default;
};

struct TensorMetadata {
  std::string latex;
  std::vector<TensorIndex> indices;
  friend bool operator==(const TensorMetadata&, const TensorMetadata&) = default;
};

/// The layers an index is built from, in the order they are applied (later ones win).
enum class Layer : std::uint8_t { BuiltIn, Sidecar, Stub, Inline };

/// Where an entry was declared, as its loader knew it. Not part of the entry's value:
/// entries that typeset alike compare equal wherever they were declared.
struct EntryOrigin {
  Layer layer = Layer::BuiltIn;
  /// The sidecar or the stub read; empty for the built-ins and the source itself.
  std::filesystem::path file;
  /// One-based; 0 for the built-ins.
  std::uint32_t line = 0;
  /// Where an entry came from is not part of what it says: entries that typeset alike are
  /// equal wherever they were declared (a layer that repeats another changes nothing).
  friend bool operator==(const EntryOrigin&, const EntryOrigin&) { return true; }
};

struct SymbolMetadata {
  std::string name;
  std::string latex;
  std::optional<std::string> text;
  std::optional<TensorMetadata> tensor;
  /// Where the entry was declared; 0..0 for sidecar entries.
  ByteRange source_range;
  EntryOrigin origin = {};
  friend bool operator==(const SymbolMetadata&, const SymbolMetadata&) = default;
};

enum class FunctionKind : std::uint8_t { Template, PrefixOperator, InfixOperator, SpecialForm };

/// The member's name, as in JSON.
std::string_view function_kind_name(FunctionKind kind);

/// The notation of an equation written as a string for a framework to parse.
enum class EquationDialect : std::uint8_t {
  /// An expression with one top-level "=", derivatives and vector operators as calls:
  /// "dt(b) - kappa*lap(b) = -u@grad(b)".
  Operator,
  /// Lines "LHS = RHS : UNIT (flags)", "dX/dt" a time derivative; "name : UNIT" declares.
  Units,
};

/// The dialect's name, as in the sidecar: "operator", "units".
std::string_view equation_dialect_name(EquationDialect dialect);

/// The dialect of that name; nothing for any other text.
std::optional<EquationDialect> equation_dialect_named(std::string_view name);

/// Which argument of a call is an equation string: the keyword's, else the one at `position`.
struct EquationArgument {
  EquationDialect dialect = EquationDialect::Operator;
  std::size_t position = 0;
  std::optional<std::string> keyword = std::nullopt;
  friend bool operator==(const EquationArgument&, const EquationArgument&) = default;
};

/// In words, for listings: "units equation in argument 1 or model=".
std::string describe_equation_argument(const EquationArgument& argument);

struct FunctionMetadata {
  std::string qualified_name;
  /// "{0}", "{1}", ... stand for arguments; "{{" and "}}" for literal braces.
  std::optional<std::string> latex_template;
  std::optional<std::string> text_template;
  /// Absent means 100 to the renderer.
  std::optional<std::uint8_t> precedence;
  FunctionKind kind = FunctionKind::Template;
  EntryOrigin origin = {};
  /// The call's statement is drawn as the equation in this argument.
  std::optional<EquationArgument> equation = std::nullopt;
  friend bool operator==(const FunctionMetadata&, const FunctionMetadata&) = default;
};

/// A name that is, or is declared not to be, a module: in the extended language an attribute
/// of a module is drawn by its own name (np.linspace), that of any other object keeps it.
struct ModuleMetadata {
  std::string name;
  bool module = true;
  friend bool operator==(const ModuleMetadata&, const ModuleMetadata&) = default;
};

/// A unit's name (a sidecar's [units] mV = 'mV') and its upright LaTeX, which the textbook
/// style draws inside \mathrm{} after a number.
struct UnitMetadata {
  std::string name;
  std::string latex;
  friend bool operator==(const UnitMetadata&, const UnitMetadata&) = default;
};

/// A library constant ("np.pi", or a bare name such as "inf") and the symbol the textbook
/// style draws it as.
struct ConstantMetadata {
  std::string name;
  std::string latex;
  friend bool operator==(const ConstantMetadata&, const ConstantMetadata&) = default;
};

/// What a call over a generator stands for in the extended language.
enum class BigOperatorKind : std::uint8_t { Sum, Product };

/// How a sum or product takes a start value, drawn before the operator.
enum class StartArgument : std::uint8_t {
  None,        ///< it takes none (np.sum)
  Keyword,     ///< only as start= (math.prod)
  Positional,  ///< as the second argument or as start= (sum)
};

/// What the extended language draws a call of a sum or product as.
struct BigOperator {
  BigOperatorKind kind = BigOperatorKind::Sum;
  StartArgument start = StartArgument::None;
  friend bool operator==(const BigOperator&, const BigOperator&) = default;
};

struct BigOperatorMetadata {
  std::string qualified_name;
  BigOperatorKind kind = BigOperatorKind::Sum;
  StartArgument start = StartArgument::None;
  friend bool operator==(const BigOperatorMetadata&, const BigOperatorMetadata&) = default;
};

/// What a call is made for when it makes no mathematics: a statement that keeps its result is
/// object plumbing, whatever its arguments hold.
enum class CallPurpose : std::uint8_t { Plotting, Logging, Io };

/// The purpose's name, as in the sidecar: "plotting", "logging", "io".
std::string_view call_purpose_name(CallPurpose purpose);

/// The purpose of that name; nothing for any other text.
std::optional<CallPurpose> call_purpose_named(std::string_view name);

/// A call by its dotted name (`np.savetxt`, `print`), or by ".NAME" a method of any object
/// (`.plot` for `ax.plot`, `.info` for `logger.info`), and what it is made for.
struct CallPurposeMetadata {
  std::string name;
  CallPurpose purpose = CallPurpose::Io;
  friend bool operator==(const CallPurposeMetadata&, const CallPurposeMetadata&) = default;
};

/// An attribute of a name, looked up without joining the two: {"np", "pi"} finds "np.pi".
struct DottedName {
  std::string_view object;
  std::string_view attribute;
};

/// The order of keys, with dotted names compared as if joined by ".".
struct KeyOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
  bool operator()(std::string_view a, const DottedName& b) const;
  bool operator()(const DottedName& a, std::string_view b) const;
};

/// Keys are exact byte strings. The maps iterate in key order, so every listing is stable.
/// Library knowledge (modules, constants, big operators, call purposes) of the built-in layer is a
/// static table below the entries of the other layers, so that building an index costs nothing for
/// it.
class MetadataIndex {
 public:
  using SymbolMap = std::map<std::string, SymbolMetadata, std::less<>>;
  using FunctionMap = std::map<std::string, FunctionMetadata, std::less<>>;
  using ModuleMap = std::map<std::string, ModuleMetadata, std::less<>>;
  using ConstantMap = std::map<std::string, ConstantMetadata, KeyOrder>;
  using BigOperatorMap = std::map<std::string, BigOperatorMetadata, std::less<>>;
  using CallPurposeMap = std::map<std::string, CallPurposeMetadata, std::less<>>;
  using UnitMap = std::map<std::string, UnitMetadata, std::less<>>;

  /// No symbols; the 17 built-in function templates and the built-in library knowledge: the
  /// usual module aliases, the constants of math, cmath and NumPy, their sums and products,
  /// and the calls of plotting, logging and I/O.
  static MetadataIndex with_builtins();

  const SymbolMetadata* symbol(std::string_view name) const;
  const FunctionMetadata* function(std::string_view qualified_name) const;
  /// Whether `name` is a module: declared so by the last layer that mentions it.
  bool is_module(std::string_view name) const;
  /// The LaTeX of the constant `object.attribute`, or of a bare name; nothing for any other.
  /// Valid as long as the index.
  std::optional<std::string_view> constant(const DottedName& name) const;
  std::optional<std::string_view> constant(std::string_view name) const;
  std::optional<BigOperator> big_operator(std::string_view qualified_name) const;
  /// What the call of `dotted_name` is made for: its own entry, else, for an attribute
  /// (`ax.plot`), the entry ".NAME" of its last name; nothing for a call of mathematics.
  std::optional<CallPurpose> call_purpose(std::string_view dotted_name) const;
  /// The upright LaTeX of the unit `name` (mV, umolar, second), inside \mathrm{}: the layered
  /// entry, else the built-in one; nothing for any other name. Valid as long as the index.
  std::optional<std::string_view> unit(std::string_view name) const;
  /// Whether `name` is a constant's own name: bare (inf), or as the attribute of a module
  /// (pi, from np.pi), which is how `from numpy import pi` binds it.
  bool names_constant(std::string_view name) const;
  /// Whether the source binds `name`, a constant's or a unit's name, otherwise than to that
  /// constant (pi = 0, for pi in ..., mV = 1e-3): then the textbook style draws it as a variable.
  bool is_bound(std::string_view name) const;
  /// Whether the document draws `name` as written, underscores escaped, because the naming
  /// rules would draw it as they draw another of its names. A fact of one document.
  bool drawn_as_written(std::string_view name) const {
    return !as_written_.empty() && as_written_.find(name) != as_written_.end();
  }

  /// Stores under `entry.name`, replacing any entry with that key whole.
  void insert(SymbolMetadata entry);
  /// Stores under `entry.qualified_name`, replacing any entry with that key whole.
  void insert(FunctionMetadata entry);
  /// Stores under `entry.name`, replacing any entry with that key whole.
  void insert(ModuleMetadata entry);
  /// Stores under `entry.name`, replacing any entry with that key whole.
  void insert(ConstantMetadata entry);
  /// Stores under `entry.qualified_name`, replacing any entry with that key whole.
  void insert(BigOperatorMetadata entry);
  /// Stores under `entry.name`, replacing any entry with that key whole.
  void insert(CallPurposeMetadata entry);
  void insert(UnitMetadata entry);
  /// Records that the source binds `name` as a variable.
  void bind(std::string name);
  /// Marks `name` as drawn as written in this document.
  void draw_as_written(std::string name) { as_written_.insert(std::move(name)); }
  /// Inserts every entry of `other`; same-key entries are replaced whole. The built-in library
  /// table stays below every entry, whichever index brought it.
  void merge(MetadataIndex other);

  const SymbolMap& symbols() const { return symbols_; }
  const FunctionMap& functions() const { return functions_; }

  friend bool operator==(const MetadataIndex&, const MetadataIndex&) = default;

 private:
  SymbolMap symbols_;
  FunctionMap functions_;
  // Library knowledge of the layers above the built-in one.
  ModuleMap modules_;
  ConstantMap constants_;
  BigOperatorMap big_operators_;
  CallPurposeMap call_purposes_;
  UnitMap units_;
  bool builtin_library_ = false;
  // The constants' and units' names the source binds as variables: the last layer, set by
  // the engine.
  std::set<std::string, std::less<>> bound_;
  // Names the document draws as written (drawn_as_written).
  std::set<std::string, std::less<>> as_written_;
};

}  // namespace quillane::metadata
