// The metadata index: how names and calls are typeset. Built once per file from
// the built-in entries and the sidecar, stub and inline layers, then only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

struct FunctionMetadata {
  std::string qualified_name;
  /// "{0}", "{1}", ... stand for arguments; "{{" and "}}" for literal braces.
  std::optional<std::string> latex_template;
  std::optional<std::string> text_template;
  /// Absent means 100 to the renderer.
  std::optional<std::uint8_t> precedence;
  FunctionKind kind = FunctionKind::Template;
  EntryOrigin origin = {};
  friend bool operator==(const FunctionMetadata&, const FunctionMetadata&) = default;
};

/// Keys are exact byte strings. The maps iterate in key order, so every listing is stable.
class MetadataIndex {
 public:
  using SymbolMap = std::map<std::string, SymbolMetadata, std::less<>>;
  using FunctionMap = std::map<std::string, FunctionMetadata, std::less<>>;

  /// No symbols and the 17 built-in function templates.
  static MetadataIndex with_builtins();

  const SymbolMetadata* symbol(std::string_view name) const;
  const FunctionMetadata* function(std::string_view qualified_name) const;

  /// Stores under `entry.name`, replacing any entry with that key whole.
  void insert(SymbolMetadata entry);
  /// Stores under `entry.qualified_name`, replacing any entry with that key whole.
  void insert(FunctionMetadata entry);
  /// Inserts every entry of `other`; same-key entries are replaced whole.
  void merge(MetadataIndex other);

  const SymbolMap& symbols() const { return symbols_; }
  const FunctionMap& functions() const { return functions_; }

  friend bool operator==(const MetadataIndex&, const MetadataIndex&) = default;

 private:
  SymbolMap symbols_;
  FunctionMap functions_;
};

}  // namespace quillane::metadata
