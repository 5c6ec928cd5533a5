// Checks of the sidecar's tables and of the LaTeX every metadata layer holds, each problem
// located in its file.
#include "quillane_metadata/checks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "quillane_ast/suggest.hpp"
#include "quillane_metadata/index.hpp"
#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/toml_document.hpp"

namespace quillane::metadata {
namespace {

// The name a control character has, for the message that explains where it came from.
std::optional<std::string_view> escape_name(char c) {
  switch (c) {
  case '\t':
    return "a tab (\"\\t\")";
  case '\b':
    return "a backspace (\"\\b\")";
  case '\f':
    return "a form feed (\"\\f\")";
  case '\n':
    return "a line break (\"\\n\")";
  case '\r':
    return "a carriage return (\"\\r\")";
  default:
    // The cast keeps bytes of 0x80 and above out: where plain char is signed, the bytes of a UTF-8
    // letter such as "é" are negative and would pass for control characters.
    return static_cast<unsigned char>(c) < 0x20
               ? std::optional<std::string_view>("a control character")
               : std::nullopt;
  }
}

// How a sidecar entry's value is read.
enum class Kind : std::uint8_t {
  // Latex, Text and Keyword all demand a string, but only Latex has its content looked at, by
  // latex_problem.
  Latex,
  Text,
  Boolean,
  Dialect,
  Argument,
  Keyword,
  Kinds,
  Start,
  Purpose
};

// One key that a nested table may hold, with the rule check_value applies to its value.
struct Field {
  std::string_view name;
  Kind kind;
};

// The size has to match the rows: a larger one would add a field with an empty name, which
// names_of would offer as a suggestion.
constexpr std::array<Field, 5> function_fields = {{
    {"latex", Kind::Latex},
    {"text", Kind::Text},
    {"equation", Kind::Dialect},
    {"argument", Kind::Argument},
    {"keyword", Kind::Keyword},
}};

constexpr std::array<Field, 2> big_operator_fields = {{
    {"kind", Kind::Kinds},
    {"start", Kind::Start},
}};

// The tables an unknown one is matched against and listed with. [calls] is read as well
// but left out of both, so that what the check says of every other mistake stays as it was.
constexpr std::array<std::string_view, 7> sidecar_tables = {
    "symbols", "functions", "modules", "constants", "big_operators", "calls", "units"};

// Appended only when no table name is close to the one written. The list is spelled out by hand,
// so a table added to sidecar_tables has to be added here too.
constexpr std::string_view sidecar_tables_listed =
    "; a sidecar has the tables [symbols], [functions.\"NAME\"], [modules], [constants], "
    "[big_operators.\"NAME\"], [calls] and [units]";

std::string in_quotes(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// The views point at the string literals of the constexpr tables, so they stay valid after the
// vector is gone.
template <std::size_t N>
std::vector<std::string_view> names_of(const std::array<Field, N>& fields) {
  std::vector<std::string_view> names;
  names.reserve(N);
  for (const Field& field : fields) {
    names.push_back(field.name);
  }
  return names;
}

// Gives an empty string when nothing is close, so callers can append it unconditionally; run also
// tests it for emptiness to choose the full list of tables instead.
std::string did_you_mean(std::string_view written, const std::vector<std::string_view>& names) {
  const std::optional<std::string_view> near = closest(written, names);
  return near ? "; did you mean " + in_quotes(*near) + "?" : "";
}

// Walks one parsed sidecar from tables to entries to fields, with every finding passing through
// report into problems_. An object serves for one run, since run moves that list out.
class SidecarChecker {
 public:
  SidecarChecker(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

  SettingProblems run() {
    std::variant<toml::table, TomlError> document = read_toml_document(text_);
    // Without a parsed document there is nothing to walk, so a syntax error is the only problem
    // returned.
    if (const auto* error = std::get_if<TomlError>(&document)) {
      problems_.push_back(toml_error_problem(file_, *error));
      return std::move(problems_);
    }
    for (const auto& [key, node] : std::get<toml::table>(document)) {
      const std::string_view name = key.str();
      const toml::table* table = node.as_table();
      // The name is tested before the type, so a misspelled key with a plain value is called
      // unknown rather than told to become a table.
      if (std::find(sidecar_tables.begin(), sidecar_tables.end(), name) == sidecar_tables.end()) {
        const std::string near = did_you_mean(
            name, std::vector<std::string_view>(sidecar_tables.begin(), sidecar_tables.end()));
        // A table foo reads "unknown table [foo] in a sidecar", a plain foo = 1 reads "unknown key
        // "foo" in a sidecar"; then comes either the suggestion or the list of tables, not both.
        report(key, "unknown " + std::string(table != nullptr ? "table [" : "key \"") +
                        std::string(name) + (table != nullptr ? "]" : "\"") + " in a sidecar" +
                        (near.empty() ? std::string(sidecar_tables_listed) : near));
        continue;
      }
      if (table == nullptr) {
        report(key,
               in_quotes(name) + " is a table: write [" + std::string(name) + "] above its keys");
        continue;
      }
      check_table(name, *table);
    }
    // The reader keeps keys in order of their names: the problems go in the file's order.
    std::stable_sort(
        problems_.begin(), problems_.end(),
        [](const SettingProblem& a, const SettingProblem& b) { return a.offset < b.offset; });
    // A member is not moved implicitly on return, so without std::move the whole list would be
    // copied.
    return std::move(problems_);
  }

 private:
  // Expects a name from sidecar_tables. Those not named in the first three branches are taken to
  // hold one nested table per entry, so a new flat table needs a branch of its own here.
  void check_table(std::string_view name, const toml::table& table) {
    for (const auto& [key, node] : table) {
      const std::string_view entry = key.str();
      if (name == "symbols" || name == "constants" || name == "units") {
        check_value(key, node, Kind::Latex, "the LaTeX of " + in_quotes(entry));
      } else if (name == "modules") {
        check_value(key, node, Kind::Boolean, in_quotes(entry) + " in [modules]");
      } else if (name == "calls") {
        check_value(key, node, Kind::Purpose, in_quotes(entry) + " in [calls]");
      } else if (const toml::table* fields = node.as_table()) {
        check_entry(name, entry, *fields);
      } else {
        // With f = "x" directly under [functions], the advice is to write [functions."f"] above
        // its keys.
        report(key, "[" + std::string(name) + "] holds a table per name: write [" +
                        std::string(name) + ".\"" + std::string(entry) + "\"] above its keys");
      }
    }
  }

  // The size of the field table is deduced, which lets functions and big operators share this code
  // though their tables differ in length.
  template <std::size_t N>
  void check_fields(std::string_view table, std::string_view entry, const toml::table& fields,
                    const std::array<Field, N>& known) {
    for (const auto& [key, node] : fields) {
      const std::string_view name = key.str();
      const auto field = std::find_if(known.begin(), known.end(),
                                      [name](const Field& f) { return f.name == name; });
      if (field == known.end()) {
        report(key, "unknown key " + in_quotes(key.str()) + " in [" + std::string(table) + ".\"" +
                        std::string(entry) + "\"]" + did_you_mean(key.str(), names_of(known)));
        continue;
      }
      // Only a function's "latex" has the kind Latex in these field tables, so the last argument
      // turns on the template rules for that key alone.
      check_value(key, node, field->kind, in_quotes(key.str()) + " of " + in_quotes(entry),
                  field->kind == Kind::Latex);
    }
  }

  void check_entry(std::string_view table, std::string_view entry, const toml::table& fields) {
    if (table == "functions") {
      check_fields(table, entry, fields, function_fields);
      // Only the presence of "equation" counts here. If its value is wrong, check_choice has
      // already reported that, and a second message about "argument" or "keyword" would add
      // nothing.
      if (fields.get("equation") == nullptr) {
        for (const std::string_view only : {"argument", "keyword"}) {
          if (const toml::node* node = fields.get(only)) {
            report(*node, in_quotes(only) + " of " + in_quotes(entry) +
                              " says which argument is an equation string, and is read only "
                              "with equation = \"operator\" or \"units\"");
          }
        }
      }
    } else {
      check_fields(table, entry, fields, big_operator_fields);
    }
  }

  // `what` names the value in messages; a function's LaTeX is a template.
  template <typename Located>
  void check_value(const Located& key, const toml::node& node, Kind kind, const std::string& what,
                   bool is_template = false) {
    switch (kind) {
    case Kind::Latex:
    case Kind::Text:
    case Kind::Keyword:
      if (const toml::value<std::string>* text = node.as_string()) {
        if (kind == Kind::Latex) {
          // latex_problem returns the rest of a sentence, beginning with its verb, so the name of
          // the value goes in front.
          if (const std::optional<std::string> problem = latex_problem(text->get(), is_template)) {
            report(node, what + " " + *problem);
          }
        }
      } else {
        report(node, what + " takes a string");
      }
      return;
    case Kind::Boolean:
      if (!node.is_boolean()) {
        report(node, what + " takes true or false");
      }
      return;
    case Kind::Argument:
      // The null test has to come first, as the other two read through the pointer. 0 and 255
      // pass; -1, 256 and the float 1.0 are reported, the last because as_integer gives null for
      // it.
      if (const toml::value<std::int64_t>* number = node.as_integer();
          number == nullptr || number->get() < 0 || number->get() > 255) {
        report(node, what + " takes a position from 0 to 255");
      }
      return;
    case Kind::Dialect:
      check_choice(node, what, {"operator", "units"});
      return;
    case Kind::Kinds:
      check_choice(node, what, {"sum", "product"});
      return;
    case Kind::Start:
      check_choice(node, what, {"none", "keyword", "positional"});
      return;
    case Kind::Purpose:
      check_choice(node, what,
                   {call_purpose_name(CallPurpose::Plotting),
                    call_purpose_name(CallPurpose::Logging), call_purpose_name(CallPurpose::Io)});
      return;
    }
    (void)key;
  }

  // Accepts a string equal to one of the choices, case included; everything else, a value of
  // another type too, gets one message listing them.
  void check_choice(const toml::node& node, const std::string& what,
                    const std::vector<std::string_view>& choices) {
    const toml::value<std::string>* text = node.as_string();
    if (text != nullptr &&
        std::find(choices.begin(), choices.end(), text->get()) != choices.end()) {
      return;
    }
    std::string listed;
    for (std::size_t k = 0; k < choices.size(); ++k) {
      // Three choices become "none", "keyword" or "positional": nothing before the first, a comma
      // before the second, and " or " once k + 1 reaches the size. Two choices get only the " or
      // ".
      listed += (k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ") + in_quotes(choices[k]);
    }
    // A value that is no string has no text to quote or to compare, so its message ends after the
    // list.
    report(node, what + " takes " + listed +
                     (text != nullptr
                          ? ", not " + in_quotes(text->get()) + did_you_mean(text->get(), choices)
                          : std::string()));
  }

  // Takes a key or a node, since both know their source position: a wrong name is located at the
  // key, a wrong value at the value.
  template <typename Located>
  void report(const Located& located, std::string message) {
    problems_.push_back(problem_at(file_, text_, located.source().begin, std::move(message)));
  }

  std::string file_;
  // A view of the caller's text, which must outlive the checker: it is parsed in run and read
  // again for each problem's offset.
  std::string_view text_;
  SettingProblems problems_;
};

}  // namespace

std::string toml_error_message(std::string_view message) {
  // toml++ says "Error while parsing string: unknown escape sequence '\m'".
  std::string_view reason = message;
  // Only the first ": " ends the prefix, so colons within the reason survive. A message of another
  // form is kept whole.
  if (const std::size_t colon = reason.find(": ");
      reason.starts_with("Error while parsing") && colon != std::string_view::npos) {
    reason.remove_prefix(colon + 2);
  }
  std::string text = "not valid TOML, so the whole file is passed over: " + std::string(reason);
  // An unknown escape is what LaTeX in double quotes typically leads to, hence the hint about
  // single quotes.
  if (reason.find("escape sequence") != std::string_view::npos) {
    text += "; LaTeX belongs in a literal string, in single quotes: '\\mathrm{g}'";
  }
  return text;
}

// An Error, where problem_at gives a Warning: here the whole file is lost, there a single entry is
// at fault.
SettingProblem toml_error_problem(const std::string& file, const TomlError& error) {
  return SettingProblem{file,         error.offset,    error.line,
                        error.column, Severity::Error, toml_error_message(error.message)};
}

SettingProblem problem_at(const std::string& file, std::string_view text,
                          const toml::source_position& position, std::string message) {
  return SettingProblem{file,
                        offset_at(text, position),
                        static_cast<std::uint32_t>(position.line),
                        static_cast<std::uint32_t>(position.column),
                        Severity::Warning,
                        std::move(message)};
}

// Reports the first problem only, control characters before braces. With `is_template`, doubled
// braces and numbered places are read as such; otherwise each unescaped brace counts by itself.
std::optional<std::string> latex_problem(std::string_view latex, bool is_template) {
  // In a basic string "\theta" arrives as a tab followed by "heta", so a control character is the
  // trace of a lost backslash.
  for (const char c : latex) {
    if (const std::optional<std::string_view> name = escape_name(c)) {
      return "holds " + std::string(*name) +
             ", which a basic string in double quotes makes of a backslash; LaTeX belongs in a "
             "literal string, in single quotes: '\\theta'";
    }
  }
  // Signed, because a stray "}" takes it to -1, which the test at the end of each step relies on.
  std::int64_t depth = 0;
  for (std::size_t k = 0; k < latex.size(); ++k) {
    const char c = latex[k];
    if (c == '\\') {
      ++k;  // \{ and \} are no braces, \\ no escape
      continue;
    }
    // In the template \frac{{{0}}}{{2}} the first pair opens a brace, {0} is skipped as a place,
    // and the next pair closes it; {{2}} opens and closes another, and the depth ends at 0.
    if (is_template && (c == '{' || c == '}') && k + 1 < latex.size() && latex[k + 1] == c) {
      ++k;  // {{ and }} stand for one brace, which the LaTeX pairs
      depth += c == '{' ? 1 : -1;
    } else if (c == '{') {
      if (is_template) {
        std::size_t end = k + 1;
        while (end < latex.size() && latex[end] >= '0' && latex[end] <= '9') {
          ++end;
        }
        // At least one digit and a closing brace are required; {n} or {} fails this and is counted
        // as ordinary braces.
        if (end > k + 1 && end < latex.size() && latex[end] == '}') {
          k = end;  // {0}: an argument's place
          continue;
        }
      }
      ++depth;
    } else if (c == '}') {
      --depth;
    }
    // Tested at every step and not just at the end, since "}{" would otherwise balance out to 0.
    if (depth < 0) {
      return std::string("has a \"}\" that closes no \"{\"");
    }
  }
  // Outside a template "{{a" ends at depth 2 and gives: has 2 "{" never closed.
  if (depth > 0) {
    return "has " + std::string(depth == 1 ? "a \"{\"" : std::to_string(depth) + " \"{\"") +
           " never closed";
  }
  return std::nullopt;
}

SettingProblems check_sidecar_text(const std::string& file, std::string_view text) {
  return SidecarChecker(file, text).run();
}

SettingProblems check_inline_text(const std::string& file, std::string_view text) {
  SettingProblems problems;
  // Where each line begins, for the entries' lines.
  std::vector<std::uint64_t> starts{0};
  // For "a\nb" the starts are 0 and 2, so line n begins at starts[n - 1].
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n') {
      starts.push_back(k + 1);
    }
  }
  // Lines count from 1. A line outside the text falls back to offset 0, which keeps the lookup
  // within the vector, while the problem still carries the line as given.
  const auto at_line = [&](std::uint32_t line, std::string message) {
    const std::uint64_t offset = line >= 1 && line <= starts.size() ? starts[line - 1] : 0;
    problems.push_back(
        SettingProblem{file, offset, line, 1, Severity::Warning, std::move(message)});
  };
  const MetadataIndex index = extract_inline_metadata(text, Layer::Inline);
  // A symbol's LaTeX is taken literally, a function's further down as a template, so "{{" opens
  // two braces here and one there.
  for (const auto& [name, symbol] : index.symbols()) {
    if (const std::optional<std::string> problem = latex_problem(symbol.latex, false)) {
      at_line(symbol.origin.line, "the LaTeX of " + in_quotes(name) + " " + *problem);
    }
  }
  for (const auto& [name, function] : index.functions()) {
    if (!function.latex_template) {
      continue;
    }
    if (const std::optional<std::string> problem = latex_problem(*function.latex_template, true)) {
      at_line(function.origin.line, "the LaTeX of " + in_quotes(name) + " " + *problem);
    }
  }
  // render_as(equation=...) of a dialect nobody knows leaves no equation behind.
  std::uint32_t line = 0;
  // The bound includes text.size(), so the last line is read even when it is empty; begin then
  // becomes size + 1 and the loop ends.
  for (std::size_t begin = 0; begin <= text.size();) {
    ++line;
    // Without a further line break find returns npos, which min brings back to the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    const std::string_view row = text.substr(begin, end - begin);
    if (const std::optional<std::string_view> arguments = call_argument_text(row, "render_as")) {
      // Only a dialect that was read as a string and is not known is reported; a call without one
      // passes silently.
      if (const std::optional<std::string> dialect = keyword_string(*arguments, "equation");
          dialect && !equation_dialect_named(*dialect)) {
        at_line(line, "render_as(equation=" + in_quotes(*dialect) +
                          ") names no dialect: \"operator\" or \"units\"" +
                          did_you_mean(*dialect, {"operator", "units"}));
      }
    }
    begin = end + 1;
  }
  // The three scans each append their own findings, so they are merged by offset here. All offsets
  // are line starts, and the stable sort keeps symbols before functions before dialects on the
  // same line.
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const SettingProblem& a, const SettingProblem& b) { return a.offset < b.offset; });
  return problems;
}

}  // namespace quillane::metadata
