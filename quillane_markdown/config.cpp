// Project configuration: finds "quillane.toml" in the source's directory or above
// (walking lexical parents, so a relative path never leaves the current directory),
// then applies its naming and drawing keys over the engine's defaults and reads the document
// table. Problems leave the defaults. One table of keys (`keys`) drives the reading, the
// check of a file's keys and values, and the listing of the settings in force.
#include "quillane_markdown/config.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string_view>
#include <utility>

#include "quillane_ast/file.hpp"
#include "quillane_ast/suggest.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_metadata/checks.hpp"
#include "quillane_metadata/toml_document.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> booleans = {"false", "true"};
// `[document] exclude`, the one key that takes an array: globs of the files a tree leaves out.
constexpr std::string_view exclude_key = "exclude";
constexpr std::array<std::string_view, 2> syntaxes = {"core", "extended"};
constexpr std::array<std::string_view, 2> styles = {"plain", "textbook"};
constexpr std::array<std::string_view, 3> multiplications = {"juxtapose", "cdot", "times"};
constexpr std::array<std::string_view, 3> unsupported_forms = {"text", "code", "omit"};
constexpr std::array<std::string_view, 2> statement_selections = {"all", "formulas"};
// `[check] severity`: a table of diagnostic codes, each taking one of these.
constexpr std::array<std::string_view, 5> check_levels = {"error", "warning", "information", "hint",
                                                          "off"};
constexpr std::array<std::string_view, 3> value_forms = {"none", "result", "steps"};
// `[document] precision`, the one key that takes an integer: significant digits, 1 to 17.
constexpr std::array<std::string_view, 1> digits = {"an integer from 1 to 17"};
constexpr std::int64_t most_digits = 17;

// What one key sets, by the position of its value among its choices (false, true for a
// boolean), and reads back.
void set(ProjectConfig& config, Setting setting, std::size_t value) {
  const bool on = value == 1;
  switch (setting) {
  case Setting::Syntax:
    config.syntax = value == 1 ? Syntax::Extended : Syntax::Core;
    break;
  case Setting::Style:
    config.render.style = value == 1 ? latex::Style::Textbook : latex::Style::Plain;
    break;
  case Setting::Multiplication:
    config.render.multiplication = value == 2   ? latex::Multiplication::Times
                                   : value == 1 ? latex::Multiplication::Cdot
                                                : latex::Multiplication::Juxtapose;
    break;
  case Setting::AutoNameSubscript:
    config.render.auto_name_subscript = on;
    break;
  case Setting::AutoNameSymbol:
    config.render.auto_name_symbol = on;
    break;
  case Setting::Group:
    config.document.group = on;
    break;
  case Setting::Comments:
    config.document.comments = on;
    break;
  case Setting::Unsupported:
    config.document.unsupported = value == 2   ? UnsupportedForm::Omit
                                  : value == 1 ? UnsupportedForm::Code
                                               : UnsupportedForm::Text;
    break;
  case Setting::Statements:
    config.document.statements =
        value == 1 ? StatementSelection::Formulas : StatementSelection::All;
    break;
  case Setting::Functions:
    config.document.functions = on;
    break;
  case Setting::Loops:
    config.document.loops = on;
    break;
  case Setting::Figures:
    config.document.figures = on;
    break;
  case Setting::EquationStrings:
    config.document.equation_strings = on;
    break;
  case Setting::EquationLabels:
    config.document.equation_labels = on;
    break;
  case Setting::FrontMatter:
    config.document.front_matter = on;
    break;
  case Setting::Values:
    config.document.values = value == 2   ? ValueForm::Steps
                             : value == 1 ? ValueForm::Result
                                          : ValueForm::None;
    break;
  case Setting::Precision:
    config.document.precision = static_cast<int>(value);
    break;
  }
}

std::size_t get(const ProjectConfig& config, Setting setting) {
  switch (setting) {
  case Setting::Syntax:
    return config.syntax == Syntax::Extended ? 1 : 0;
  case Setting::Style:
    return config.render.style == latex::Style::Textbook ? 1 : 0;
  case Setting::Multiplication:
    return static_cast<std::size_t>(config.render.multiplication);
  case Setting::AutoNameSubscript:
    return config.render.auto_name_subscript ? 1 : 0;
  case Setting::AutoNameSymbol:
    return config.render.auto_name_symbol ? 1 : 0;
  case Setting::Group:
    return config.document.group ? 1 : 0;
  case Setting::Comments:
    return config.document.comments ? 1 : 0;
  case Setting::Unsupported:
    return static_cast<std::size_t>(config.document.unsupported);
  case Setting::Statements:
    return static_cast<std::size_t>(config.document.statements);
  case Setting::Functions:
    return config.document.functions ? 1 : 0;
  case Setting::Loops:
    return config.document.loops ? 1 : 0;
  case Setting::Figures:
    return config.document.figures ? 1 : 0;
  case Setting::EquationStrings:
    return config.document.equation_strings ? 1 : 0;
  case Setting::EquationLabels:
    return config.document.equation_labels ? 1 : 0;
  case Setting::FrontMatter:
    return config.document.front_matter ? 1 : 0;
  case Setting::Values:
    return static_cast<std::size_t>(config.document.values);
  case Setting::Precision:
    return static_cast<std::size_t>(config.document.precision);
  }
  return 0;
}

// One key of the file: the table it stands in ("" at the top), its name, its values
// (`booleans` for a boolean) and the settings it sets. Read in this order, so that later
// keys win: the render table over the top level, its specific keys over its auto_name.
struct Key {
  std::string_view table;
  std::string_view name;
  std::span<const std::string_view> choices;
  std::array<std::optional<Setting>, 2> sets;
  /// A table of diagnostic codes, each taking one of `choices` (`[check] severity`).
  bool per_code = false;
};

constexpr std::array<Key, 22> keys = {{
    {"", "auto_name", booleans, {Setting::AutoNameSubscript, Setting::AutoNameSymbol}},
    {"auto_name", "subscript", booleans, {Setting::AutoNameSubscript, std::nullopt}},
    {"auto_name", "symbol", booleans, {Setting::AutoNameSymbol, std::nullopt}},
    {"render", "auto_name", booleans, {Setting::AutoNameSubscript, Setting::AutoNameSymbol}},
    {"render", "auto_name_subscript", booleans, {Setting::AutoNameSubscript, std::nullopt}},
    {"render", "auto_name_symbol", booleans, {Setting::AutoNameSymbol, std::nullopt}},
    {"render", "style", styles, {Setting::Style, std::nullopt}},
    {"render", "multiplication", multiplications, {Setting::Multiplication, std::nullopt}},
    {"render", "syntax", syntaxes, {Setting::Syntax, std::nullopt}},
    {"document", "group", booleans, {Setting::Group, std::nullopt}},
    {"document", "comments", booleans, {Setting::Comments, std::nullopt}},
    {"document", "unsupported", unsupported_forms, {Setting::Unsupported, std::nullopt}},
    {"document", "statements", statement_selections, {Setting::Statements, std::nullopt}},
    {"document", "functions", booleans, {Setting::Functions, std::nullopt}},
    {"document", "loops", booleans, {Setting::Loops, std::nullopt}},
    {"document", "figures", booleans, {Setting::Figures, std::nullopt}},
    {"document", "equation_strings", booleans, {Setting::EquationStrings, std::nullopt}},
    {"document", "equation_labels", booleans, {Setting::EquationLabels, std::nullopt}},
    {"document", "front_matter", booleans, {Setting::FrontMatter, std::nullopt}},
    {"document", "values", value_forms, {Setting::Values, std::nullopt}},
    {"document", "precision", digits, {Setting::Precision, std::nullopt}},
    {"check", "severity", check_levels, {std::nullopt, std::nullopt}, true},
}};

// How the settings are listed: their table, their name and their values.
struct Shown {
  Setting setting;
  std::string_view table;
  std::string_view name;
  std::span<const std::string_view> choices;
};

constexpr std::array<Shown, setting_count> shown = {{
    {Setting::Syntax, "render", "syntax", syntaxes},
    {Setting::Style, "render", "style", styles},
    {Setting::Multiplication, "render", "multiplication", multiplications},
    {Setting::AutoNameSubscript, "render", "auto_name_subscript", booleans},
    {Setting::AutoNameSymbol, "render", "auto_name_symbol", booleans},
    {Setting::Group, "document", "group", booleans},
    {Setting::Comments, "document", "comments", booleans},
    {Setting::Unsupported, "document", "unsupported", unsupported_forms},
    {Setting::Statements, "document", "statements", statement_selections},
    {Setting::Functions, "document", "functions", booleans},
    {Setting::Loops, "document", "loops", booleans},
    {Setting::Figures, "document", "figures", booleans},
    {Setting::EquationStrings, "document", "equation_strings", booleans},
    {Setting::EquationLabels, "document", "equation_labels", booleans},
    {Setting::FrontMatter, "document", "front_matter", booleans},
    {Setting::Values, "document", "values", value_forms},
    {Setting::Precision, "document", "precision", digits},
}};

bool is_boolean(const Key& key) {
  return key.choices.data() == booleans.data();
}

bool is_integer(std::span<const std::string_view> choices) {
  return choices.data() == digits.data();
}

// The position of the node's value among the key's choices, or nothing for another type or
// an unknown value.
std::optional<std::size_t> value_of(const Key& key, const toml::node& node) {
  if (is_boolean(key)) {
    const toml::value<bool>* value = node.as_boolean();
    return value != nullptr ? std::optional<std::size_t>(value->get() ? 1 : 0) : std::nullopt;
  }
  if (is_integer(key.choices)) {
    const toml::value<std::int64_t>* value = node.as_integer();
    return value != nullptr && value->get() >= 1 && value->get() <= most_digits
               ? std::optional<std::size_t>(static_cast<std::size_t>(value->get()))
               : std::nullopt;
  }
  const toml::value<std::string>* value = node.as_string();
  if (value == nullptr) {
    return std::nullopt;
  }
  const auto found = std::find(key.choices.begin(), key.choices.end(), value->get());
  return found != key.choices.end()
             ? std::optional<std::size_t>(static_cast<std::size_t>(found - key.choices.begin()))
             : std::nullopt;
}

// The table a key stands in, when the document has it as a table.
const toml::table* table_of(const toml::table& document, std::string_view table) {
  return table.empty() ? &document : document[table].as_table();
}

// Applies every key the document sets with a value of its own type and choices; the line of
// the key that set each setting last goes to `lines`, when asked.
void apply(const toml::table& document, ProjectConfig& config,
           std::array<std::uint32_t, setting_count>* lines) {
  for (const Key& key : keys) {
    const toml::table* table = table_of(document, key.table);
    const toml::node* node = table != nullptr ? table->get(key.name) : nullptr;
    const std::optional<std::size_t> value = node != nullptr ? value_of(key, *node) : std::nullopt;
    if (!value) {
      continue;
    }
    for (const std::optional<Setting>& setting : key.sets) {
      if (setting) {
        set(config, *setting, *value);
        if (lines != nullptr) {
          (*lines)[static_cast<std::size_t>(*setting)] =
              static_cast<std::uint32_t>(node->source().begin.line);
        }
      }
    }
  }
}

std::string value_text(const Key& key, const toml::node& node) {
  if (const toml::value<std::string>* text = node.as_string()) {
    return "the string \"" + text->get() + "\"";
  }
  switch (node.type()) {
  case toml::node_type::boolean:
    return "a boolean";
  case toml::node_type::integer:
  case toml::node_type::floating_point:
    return "a number";
  case toml::node_type::table:
    return "a table";
  case toml::node_type::array:
    return "an array";
  default:
    return is_boolean(key) ? "a value of another type" : "a date or time";
  }
}

// "a, b or c", each in quotes when `quote`.
std::string listed(std::span<const std::string_view> names, bool quote) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    text += (k == 0                  ? ""
             : k + 1 == names.size() ? " or "
                                     : ", ") +
            (quote ? "\"" + std::string(names[k]) + "\"" : std::string(names[k]));
  }
  return text;
}

// A key's values as the file writes them: true or false, or strings.
std::string choices_text(std::span<const std::string_view> choices) {
  if (is_integer(choices)) {
    return std::string(choices.front());
  }
  return choices.data() == booleans.data() ? "true or false" : listed(choices, true);
}

std::string table_text(std::string_view table) {
  return table.empty() ? "at the top level" : "in [" + std::string(table) + "]";
}

// The names a table may hold: its keys, and the tables inside it.
std::vector<std::string_view> names_in(std::string_view table) {
  std::vector<std::string_view> names;
  for (const Key& key : keys) {
    if (key.table == table) {
      names.push_back(key.name);
    }
  }
  if (table.empty()) {
    names.insert(names.end(), {"render", "document", "check"});
  }
  if (table == "document") {
    names.push_back(exclude_key);
  }
  return names;
}

// The globs of `[document] exclude`, when the document has it as an array of strings.
std::optional<std::vector<std::string>> exclude_of(const toml::table& document) {
  const toml::table* table = document["document"].as_table();
  const toml::array* array = table != nullptr ? (*table)[exclude_key].as_array() : nullptr;
  if (array == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> globs;
  for (const toml::node& element : *array) {
    const toml::value<std::string>* glob = element.as_string();
    if (glob == nullptr) {
      return std::nullopt;
    }
    globs.push_back(glob->get());
  }
  return globs;
}

// The table that has a key of this name, when it is not `table`: "style" belongs in [render].
std::optional<std::string_view> home_of(std::string_view name, std::string_view table) {
  for (const Key& key : keys) {
    if (key.name == name && key.table != table && key.table != "auto_name") {
      return key.table;
    }
  }
  return std::nullopt;
}

class Checker {
 public:
  Checker(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

  SettingProblems run() {
    std::variant<toml::table, metadata::TomlError> document = metadata::read_toml_document(text_);
    if (const auto* error = std::get_if<metadata::TomlError>(&document)) {
      problems_.push_back(metadata::toml_error_problem(file_, *error));
      return std::move(problems_);
    }
    check_table(std::get<toml::table>(document), "");
    // The reader keeps keys in order of their names: the problems go in the file's order.
    std::stable_sort(
        problems_.begin(), problems_.end(),
        [](const SettingProblem& a, const SettingProblem& b) { return a.offset < b.offset; });
    return std::move(problems_);
  }

 private:
  void check_table(const toml::table& table, std::string_view name) {
    for (const auto& [key_name, node] : table) {
      const std::string_view key = key_name.str();
      const auto found = std::find_if(
          keys.begin(), keys.end(), [&](const Key& k) { return k.table == name && k.name == key; });
      const bool table_here =
          name.empty() && (key == "render" || key == "document" || key == "check" ||
                           (key == "auto_name" && node.is_table()));
      if (table_here) {
        if (const toml::table* inner = node.as_table()) {
          check_table(*inner, key);
        } else {
          report(key_name, "\"" + std::string(key) + "\" is a table: write [" + std::string(key) +
                               "] above its keys");
        }
        continue;
      }
      if (name == "document" && key == exclude_key) {
        const toml::array* array = node.as_array();
        if (array == nullptr || !array->is_homogeneous(toml::node_type::string)) {
          report(node,
                 "\"exclude\" in [document] takes an array of globs in quotes, such as "
                 "[\"build/*\", \"scratch_*.py\"]");
        }
        continue;
      }
      if (found == keys.end()) {
        report(key_name, unknown_key(key, name));
        continue;
      }
      if (found->per_code) {
        check_per_code(*found, node);
        continue;
      }
      if (!value_of(*found, node)) {
        report(node, bad_value(*found, node));
      }
    }
  }

  // `[check] severity`: a table whose keys are diagnostic codes, each with a level.
  void check_per_code(const Key& key, const toml::node& node) {
    const toml::table* codes = node.as_table();
    if (codes == nullptr) {
      report(node, "\"" + std::string(key.name) + "\" " + table_text(key.table) +
                       " takes a table of diagnostic codes, such as [check.severity] with "
                       "\"quillane::unsupported\" = \"hint\"");
      return;
    }
    for (const auto& [code_name, level] : *codes) {
      const std::string_view code = code_name.str();
      if (std::find(codes::all.begin(), codes::all.end(), code) == codes::all.end()) {
        const std::optional<std::string_view> near =
            closest(code, std::vector<std::string_view>(codes::all.begin(), codes::all.end()));
        report(code_name, "unknown diagnostic code \"" + std::string(code) + "\" in [" +
                              std::string(key.table) + "." + std::string(key.name) + "]" +
                              (near ? "; did you mean \"" + std::string(*near) + "\"?"
                                    : "; the codes are " + listed(codes::all, true)));
        continue;
      }
      if (!value_of(key, level)) {
        std::string message = "\"" + std::string(code) + "\" in [" + std::string(key.table) + "." +
                              std::string(key.name) + "] takes " + choices_text(key.choices) +
                              ", not " + value_text(key, level);
        if (const toml::value<std::string>* text = level.as_string()) {
          if (const std::optional<std::string_view> near =
                  closest(text->get(),
                          std::vector<std::string_view>(key.choices.begin(), key.choices.end()))) {
            message += "; did you mean \"" + std::string(*near) + "\"?";
          }
        }
        report(level, std::move(message));
      }
    }
  }

  std::string unknown_key(std::string_view key, std::string_view table) const {
    const bool is_table_name = text_of_header(key);
    std::string message = std::string(is_table_name ? "unknown table [" : "unknown key \"") +
                          std::string(key) + (is_table_name ? "]" : "\"") +
                          (is_table_name ? "" : " " + table_text(table));
    if (const std::optional<std::string_view> home = home_of(key, table)) {
      return message + "; \"" + std::string(key) + "\" belongs " + table_text(*home);
    }
    if (const std::optional<std::string_view> near = closest(key, names_in(table))) {
      const bool near_table =
          table.empty() && (*near == "render" || *near == "document" || *near == "check");
      return message + "; did you mean " +
             (near_table ? "[" + std::string(*near) + "]" : "\"" + std::string(*near) + "\"") + "?";
    }
    const std::vector<std::string_view> names = names_in(table);
    return message + "; " + table_text(table) + " a file takes " + listed(names, false);
  }

  // Whether `key` is written as a table header in the file: [name] at a line's start.
  bool text_of_header(std::string_view key) const {
    const std::string header = "[" + std::string(key) + "]";
    for (std::size_t at = text_.find(header); at != std::string_view::npos;
         at = text_.find(header, at + 1)) {
      if (at == 0 || text_[at - 1] == '\n') {
        return true;
      }
    }
    return false;
  }

  static std::string bad_value(const Key& key, const toml::node& node) {
    std::string message = "\"" + std::string(key.name) + "\" " + table_text(key.table) + " takes " +
                          choices_text(key.choices) + ", not " + value_text(key, node);
    if (is_boolean(key)) {
      if (const toml::value<std::string>* text = node.as_string();
          text != nullptr && (text->get() == "true" || text->get() == "false")) {
        message += "; write it without quotes";
      }
      return message;
    }
    if (const toml::value<std::string>* text = node.as_string();
        text != nullptr && !is_integer(key.choices)) {
      if (const std::optional<std::string_view> near = closest(
              text->get(), std::vector<std::string_view>(key.choices.begin(), key.choices.end()))) {
        message += "; did you mean \"" + std::string(*near) + "\"?";
      }
    }
    return message;
  }

  template <typename Located>
  void report(const Located& located, std::string message) {
    problems_.push_back(
        metadata::problem_at(file_, text_, located.source().begin, std::move(message)));
  }

  std::string file_;
  std::string_view text_;
  SettingProblems problems_;
};

// The search's file for `path`, or nothing: the first quillane.toml in its directory or above.
std::optional<fs::path> find_config(const std::optional<fs::path>& path, const FileSystem& files) {
  if (!path) {
    return std::nullopt;
  }
  // A file whose path is longer than the system's limit cannot be opened: the directories
  // too deep for one are passed over by cutting the text at its separators, in one pass,
  // so that a path of thousands of segments costs its length.
  constexpr std::size_t path_limit = PATH_MAX - 1;
  const std::string_view whole = path->native();
  std::size_t end = whole.size();
  while (end > 1) {
    std::size_t name_end = end;
    while (name_end > 1 && whole[name_end - 1] == '/') {
      --name_end;
    }
    std::size_t parent_end = whole.rfind('/', name_end - 1);
    if (parent_end == std::string_view::npos) {
      break;
    }
    while (parent_end > 0 && whole[parent_end - 1] == '/') {
      --parent_end;
    }
    // The directory's candidate is its text, a separator and the file's name.
    if (parent_end == 0 ||
        parent_end + 1 + std::string_view(config_file_name).size() <= path_limit) {
      break;
    }
    end = parent_end;
  }
  const fs::path first = end == whole.size() ? *path : fs::path(whole.substr(0, end));
  // The parent of a bare name is the empty path (the current directory), which has no
  // parent itself, so a relative walk ends there; an absolute one ends at the root.
  for (std::optional<fs::path> dir = parent_directory(first); dir; dir = parent_directory(*dir)) {
    const fs::path candidate = *dir / config_file_name;
    if (files.is_regular_file(candidate)) {
      return candidate;  // the first file found ends the search
    }
  }
  return std::nullopt;
}

ProjectConfig read_config(const latex::RenderOptions& defaults, const fs::path& file,
                          const FileSystem& files,
                          std::array<std::uint32_t, setting_count>* lines = nullptr) {
  ProjectConfig config{defaults, {}};
  const ReadResult text =
      files.read_regular_text(file);  // never waits on a file swapped for a FIFO
  if (!text.ok()) {
    return config;
  }
  // Malformed documents (syntax, duplicate keys, keys nested too deep) give the defaults.
  if (const std::optional<toml::table> document = metadata::parse_toml_document(text.text)) {
    apply(*document, config, lines);
  }
  return config;
}

}  // namespace

std::optional<Exclusions> load_exclusions(const std::filesystem::path& path,
                                          const FileSystem& files) {
  const std::optional<fs::path> file = find_config(path, files);
  if (!file) {
    return std::nullopt;
  }
  const ReadResult text = files.read_regular_text(*file);
  if (!text.ok()) {
    return std::nullopt;
  }
  const std::optional<toml::table> document = metadata::parse_toml_document(text.text);
  std::optional<std::vector<std::string>> globs = document ? exclude_of(*document) : std::nullopt;
  if (!globs || globs->empty()) {
    return std::nullopt;
  }
  return Exclusions{file->parent_path(), std::move(*globs)};
}

CheckSeverities load_check_severities(const std::filesystem::path& path, const FileSystem& files) {
  CheckSeverities severities;
  const std::optional<fs::path> file = find_config(path, files);
  const ReadResult text = file ? files.read_regular_text(*file) : ReadResult{};
  const std::optional<toml::table> document =
      file && text.ok() ? metadata::parse_toml_document(text.text) : std::nullopt;
  const toml::table* check = document ? (*document)["check"].as_table() : nullptr;
  const toml::table* codes = check != nullptr ? (*check)["severity"].as_table() : nullptr;
  if (codes == nullptr) {
    return severities;
  }
  const Key& key = keys.back();  // [check] severity, the last key
  for (const auto& [code, level] : *codes) {
    const std::optional<std::size_t> value = value_of(key, level);
    if (value && std::find(codes::all.begin(), codes::all.end(), code.str()) != codes::all.end()) {
      severities.emplace(std::string(code.str()),
                         *value == 4 ? std::nullopt : std::optional(static_cast<Severity>(*value)));
    }
  }
  return severities;
}

bool excludes(const Exclusions& exclusions, const std::filesystem::path& path) {
  const fs::path relative = path.lexically_normal().lexically_relative(
      exclusions.directory.empty() ? fs::path(".") : exclusions.directory.lexically_normal());
  const std::string text = relative.generic_string();
  for (const std::string& glob : exclusions.globs) {
    // A glob with a "/" is matched against the path from the file's folder ("*" crosses
    // folders); one without against the file's name and the name of each folder above it.
    if (glob.find('/') != std::string::npos) {
      if (::fnmatch(glob.c_str(), text.c_str(), 0) == 0) {
        return true;
      }
      continue;
    }
    for (const fs::path& part : relative) {
      if (::fnmatch(glob.c_str(), part.c_str(), 0) == 0) {
        return true;
      }
    }
  }
  return false;
}

SettingProblems check_config_text(const std::string& file, std::string_view text) {
  return Checker(file, text).run();
}

latex::RenderOptions load_project_config(const latex::RenderOptions& defaults,
                                         const std::optional<std::filesystem::path>& path,
                                         const FileSystem& files) {
  return load_project(defaults, path, files).render;
}

ProjectConfig load_project(const latex::RenderOptions& defaults,
                           const std::optional<std::filesystem::path>& path,
                           const FileSystem& files) {
  const std::optional<fs::path> file = find_config(path, files);
  return file ? read_config(defaults, *file, files) : ProjectConfig{defaults, {}};
}

SettingsInForce settings_in_force(const latex::RenderOptions& defaults,
                                  const std::optional<std::filesystem::path>& path,
                                  const FileSystem& files) {
  SettingsInForce found;
  found.file = find_config(path, files);
  std::array<std::uint32_t, setting_count> lines{};
  found.config =
      found.file ? read_config(defaults, *found.file, files, &lines) : ProjectConfig{defaults, {}};
  for (const Shown& setting : shown) {
    const std::size_t value = get(found.config, setting.setting);
    const std::uint32_t line = lines[static_cast<std::size_t>(setting.setting)];
    const bool integer = is_integer(setting.choices);
    found.settings.push_back(
        SettingInForce{std::string(setting.table), std::string(setting.name),
                       integer ? std::to_string(value) : std::string(setting.choices[value]),
                       !integer && setting.choices.data() != booleans.data(), line});
  }
  if (found.file) {
    if (const ReadResult text = files.read_regular_text(*found.file); text.ok()) {
      found.problems = check_config_text(path_text(*found.file), text.text);
    }
  }
  return found;
}

}  // namespace quillane::markdown
