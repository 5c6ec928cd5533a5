// Project configuration: finds "quillane.toml" in the source's directory or above
// (walking lexical parents, so a relative path never leaves the current directory),
// then applies its naming and drawing keys over the engine's defaults and reads the document
// table. Problems leave the defaults.
#include "quillane_markdown/config.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "quillane_ast/file.hpp"
#include "quillane_metadata/toml_document.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;
using latex::RenderOptions;

void set_if_boolean(toml::node_view<const toml::node> node, bool& option) {
  if (const toml::value<bool>* value = node.as_boolean()) {
    option = value->get();
  }
}

// A string key counts only with one of its known values; anything else leaves the option.
template <typename Option, std::size_t N>
void set_if_known(toml::node_view<const toml::node> node,
                  const std::array<std::pair<std::string_view, Option>, N>& values,
                  Option& option) {
  const toml::value<std::string>* value = node.as_string();
  if (value == nullptr) {
    return;
  }
  for (const auto& [name, known] : values) {
    if (value->get() == name) {
      option = known;
    }
  }
}

constexpr std::array<std::pair<std::string_view, latex::Style>, 2> styles = {{
    {"plain", latex::Style::Plain},
    {"textbook", latex::Style::Textbook},
}};

constexpr std::array<std::pair<std::string_view, latex::Multiplication>, 3> multiplications = {{
    {"juxtapose", latex::Multiplication::Juxtapose},
    {"cdot", latex::Multiplication::Cdot},
    {"times", latex::Multiplication::Times},
}};

constexpr std::array<std::pair<std::string_view, UnsupportedForm>, 3> unsupported_forms = {{
    {"text", UnsupportedForm::Text},
    {"code", UnsupportedForm::Code},
    {"omit", UnsupportedForm::Omit},
}};

constexpr std::array<std::pair<std::string_view, StatementSelection>, 2> statement_selections = {{
    {"all", StatementSelection::All},
    {"formulas", StatementSelection::Formulas},
}};

constexpr std::array<std::pair<std::string_view, Syntax>, 2> syntaxes = {{
    {"core", Syntax::Core},
    {"extended", Syntax::Extended},
}};

void set_both_if_boolean(toml::node_view<const toml::node> node, RenderOptions& options) {
  set_if_boolean(node, options.auto_name_subscript);
  set_if_boolean(node, options.auto_name_symbol);
}

ProjectConfig read_config(const RenderOptions& defaults, const fs::path& file,
                          const FileSystem& files) {
  const ReadResult text =
      files.read_regular_text(file);  // never waits on a file swapped for a FIFO
  if (!text.ok()) {
    return ProjectConfig{defaults, {}};
  }
  // Malformed documents (syntax, duplicate keys, keys nested too deep) give the defaults.
  const std::optional<toml::table> document = metadata::parse_toml_document(text.text);
  if (!document) {
    return ProjectConfig{defaults, {}};
  }
  // Each key counts only with its own type; later keys override earlier ones, so the
  // render table wins over the top level and its specific keys over its auto_name.
  RenderOptions options = defaults;
  Syntax syntax = Syntax::Core;
  const toml::node_view<const toml::node> auto_name = (*document)["auto_name"];
  if (const toml::table* parts = auto_name.as_table()) {
    set_if_boolean((*parts)["subscript"], options.auto_name_subscript);
    set_if_boolean((*parts)["symbol"], options.auto_name_symbol);
  } else {
    set_both_if_boolean(auto_name, options);
  }
  if (const toml::table* render = (*document)["render"].as_table()) {
    set_both_if_boolean((*render)["auto_name"], options);
    set_if_boolean((*render)["auto_name_subscript"], options.auto_name_subscript);
    set_if_boolean((*render)["auto_name_symbol"], options.auto_name_symbol);
    set_if_known((*render)["style"], styles, options.style);
    set_if_known((*render)["multiplication"], multiplications, options.multiplication);
    set_if_known((*render)["syntax"], syntaxes, syntax);
  }
  DocumentOptions layout;
  if (const toml::table* table = (*document)["document"].as_table()) {
    set_if_boolean((*table)["group"], layout.group);
    set_if_boolean((*table)["comments"], layout.comments);
    set_if_known((*table)["unsupported"], unsupported_forms, layout.unsupported);
    set_if_known((*table)["statements"], statement_selections, layout.statements);
    set_if_boolean((*table)["functions"], layout.functions);
    set_if_boolean((*table)["loops"], layout.loops);
    set_if_boolean((*table)["figures"], layout.figures);
    set_if_boolean((*table)["equation_strings"], layout.equation_strings);
  }
  return ProjectConfig{options, layout, syntax};
}

}  // namespace

latex::RenderOptions load_project_config(const latex::RenderOptions& defaults,
                                         const std::optional<std::filesystem::path>& path,
                                         const FileSystem& files) {
  return load_project(defaults, path, files).render;
}

ProjectConfig load_project(const latex::RenderOptions& defaults,
                           const std::optional<std::filesystem::path>& path,
                           const FileSystem& files) {
  if (!path) {
    return ProjectConfig{defaults, {}};
  }
  // The parent of a bare name is the empty path (the current directory), which has no
  // parent itself, so a relative walk ends there; an absolute one ends at the root.
  for (std::optional<fs::path> dir = parent_directory(*path); dir; dir = parent_directory(*dir)) {
    const fs::path candidate = *dir / config_file_name;
    if (files.is_regular_file(candidate)) {
      return read_config(defaults, candidate, files);  // the first file found ends the search
    }
  }
  return ProjectConfig{defaults, {}};
}

}  // namespace quillane::markdown
