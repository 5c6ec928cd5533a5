// Metadata loading: the built-in entries, then the sidecar "STEM.quillane.toml"
// (read with toml++), the ".pyi" stub and the source, each read by the inline scanner.
// A layer that cannot be read or parsed, or is not a regular file, is passed over in
// silence.
#include "quillane_metadata/loader.hpp"

#include "quillane_ast/text.hpp"
#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/toml_document.hpp"

namespace quillane::metadata {
namespace {

namespace fs = std::filesystem;

// The line a key is written on, as toml++ recorded it (one-based).
std::uint32_t line_of(const toml::key& key) {
  return static_cast<std::uint32_t>(key.source().begin.line);
}

// "sum" and "product"; "none", "keyword" and "positional". Any other value is no entry.
std::optional<BigOperatorKind> big_operator_kind(std::string_view text) {
  if (text == "sum") {
    return BigOperatorKind::Sum;
  }
  if (text == "product") {
    return BigOperatorKind::Product;
  }
  return std::nullopt;
}

std::optional<StartArgument> start_argument(std::string_view text) {
  if (text == "none") {
    return StartArgument::None;
  }
  if (text == "keyword") {
    return StartArgument::Keyword;
  }
  if (text == "positional") {
    return StartArgument::Positional;
  }
  return std::nullopt;
}

// [modules] name = true | false, [constants] "np.pi" = '\pi', [units] mV = 'mV',
// [big_operators."np.sum"] kind = "sum", start = "none", and
// [calls] "ax.plot" = "plotting" | "logging" | "io".
void extract_library_knowledge(const toml::table& document, MetadataIndex& index) {
  if (const toml::table* modules = document["modules"].as_table()) {
    for (const auto& [key, value] : *modules) {
      if (const toml::value<bool>* module = value.as_boolean()) {
        index.insert(ModuleMetadata{std::string(key.str()), module->get()});
      }
    }
  }
  if (const toml::table* constants = document["constants"].as_table()) {
    for (const auto& [key, value] : *constants) {
      if (const toml::value<std::string>* latex = value.as_string()) {
        index.insert(ConstantMetadata{std::string(key.str()), latex->get()});
      }
    }
  }
  if (const toml::table* units = document["units"].as_table()) {
    for (const auto& [key, value] : *units) {
      if (const toml::value<std::string>* latex = value.as_string()) {
        index.insert(UnitMetadata{std::string(key.str()), latex->get()});
      }
    }
  }
  if (const toml::table* operators = document["big_operators"].as_table()) {
    for (const auto& [key, value] : *operators) {
      const toml::table* entry = value.as_table();
      if (entry == nullptr) {
        continue;
      }
      // A missing start is none; a kind or start of another type or value makes no entry.
      std::optional<BigOperatorKind> drawn;
      if (const toml::value<std::string>* kind = (*entry)["kind"].as_string()) {
        drawn = big_operator_kind(kind->get());
      }
      std::optional<StartArgument> taken = StartArgument::None;
      if (const toml::node* start = entry->get("start")) {
        const toml::value<std::string>* text = start->as_string();
        taken = text != nullptr ? start_argument(text->get()) : std::nullopt;
      }
      if (drawn && taken) {
        index.insert(BigOperatorMetadata{std::string(key.str()), *drawn, *taken});
      }
    }
  }
  if (const toml::table* calls = document["calls"].as_table()) {
    for (const auto& [key, value] : *calls) {
      const toml::value<std::string>* name = value.as_string();
      if (const std::optional<CallPurpose> purpose =
              name != nullptr ? call_purpose_named(name->get()) : std::nullopt) {
        index.insert(CallPurposeMetadata{std::string(key.str()), *purpose});
      }
    }
  }
}

}  // namespace

// "model.py" has the stem "model", "archive.tar.py" "archive.tar", ".hidden" itself.
// Bytes of the stem that are not UTF-8 become U+FFFD in the sidecar's name.
std::optional<fs::path> sidecar_path(const fs::path& source) {
  const fs::path name = source.filename();
  if (name.empty() || name == "." || name == "..") {
    return std::nullopt;
  }
  return source.parent_path() / (path_text(name.stem()) + ".quillane.toml");
}

fs::path stub_path(const fs::path& source) {
  fs::path stub = source;
  stub.replace_extension("pyi");
  return stub;
}

MetadataIndex extract_sidecar_metadata(std::string_view text, const fs::path& file) {
  MetadataIndex index;
  const std::optional<toml::table> document = parse_toml_document(text);
  if (!document) {
    return index;
  }
  if (const toml::table* symbols = (*document)["symbols"].as_table()) {
    for (const auto& [key, value] : *symbols) {
      if (const toml::value<std::string>* latex = value.as_string()) {
        index.insert(SymbolMetadata{std::string(key.str()), latex->get(), std::nullopt,
                                    std::nullopt, ByteRange{0, 0},
                                    EntryOrigin{Layer::Sidecar, file, line_of(key)}});
      }
    }
  }
  if (const toml::table* functions = (*document)["functions"].as_table()) {
    for (const auto& [key, value] : *functions) {
      const toml::table* entry = value.as_table();
      if (entry == nullptr) {
        continue;
      }
      std::optional<std::string> latex;
      std::optional<std::string> text_template;
      if (const toml::value<std::string>* found = (*entry)["latex"].as_string()) {
        latex = found->get();
      }
      if (const toml::value<std::string>* found = (*entry)["text"].as_string()) {
        text_template = found->get();
      }
      // equation = "operator" | "units", with argument = N or keyword = "K": which argument
      // is an equation string. An unknown dialect or a wrong type leaves no equation.
      std::optional<EquationArgument> equation;
      if (const toml::value<std::string>* found = (*entry)["equation"].as_string()) {
        if (const std::optional<EquationDialect> dialect = equation_dialect_named(found->get())) {
          equation = EquationArgument{*dialect};
        }
      }
      if (equation) {
        if (const toml::value<std::int64_t>* position = (*entry)["argument"].as_integer();
            position != nullptr && position->get() >= 0 && position->get() < 256) {
          equation->position = static_cast<std::size_t>(position->get());
        }
        if (const toml::value<std::string>* keyword = (*entry)["keyword"].as_string()) {
          equation->keyword = keyword->get();
        }
      }
      if (latex || text_template || equation) {
        index.insert(
            FunctionMetadata{std::string(key.str()), std::move(latex), std::move(text_template),
                             std::nullopt, FunctionKind::Template,
                             EntryOrigin{Layer::Sidecar, file, line_of(key)}, std::move(equation)});
      }
    }
  }
  extract_library_knowledge(*document, index);
  return index;
}

MetadataIndex load_metadata_for_path(const std::optional<std::filesystem::path>& path,
                                     std::string_view source, const FileSystem& files) {
  MetadataIndex index = MetadataIndex::with_builtins();
  if (path) {
    // Layers are read only from regular files: a FIFO would block the read, and a device
    // such as /dev/zero never ends.
    if (const std::optional<fs::path> sidecar = sidecar_path(*path)) {
      if (const ReadResult file = files.read_regular_text(*sidecar); file.ok()) {
        index.merge(extract_sidecar_metadata(file.text, *sidecar));
      }
    }
    // A source that is itself a stub is simply read twice.
    const fs::path stub = stub_path(*path);
    if (const ReadResult file = files.read_regular_text(stub); file.ok()) {
      index.merge(extract_inline_metadata(file.text, Layer::Stub, stub));
    }
  }
  index.merge(extract_inline_metadata(source));
  return index;
}

}  // namespace quillane::metadata
