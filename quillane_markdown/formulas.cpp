// Object plumbing, read from a statement's text: the value after the assignment's "=" is
// classified by its shape (string, constant, container display, call without arithmetic,
// look-up with a default), any name with metadata keeps the statement, and a call the index
// knows to plot, log or do I/O leaves it out whatever it holds.
#include "quillane_markdown/formulas.hpp"

#include <algorithm>
#include <string>

#include "quillane_ast/scanner.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::markdown {
namespace {

bool is_name_byte(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || is_ascii_letter(c) || (c >= '0' && c <= '9') ||
         c == '_';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

bool is_prefix_letter(char c) {
  return c == 'r' || c == 'R' || c == 'b' || c == 'B' || c == 'u' || c == 'U' || c == 'f' ||
         c == 'F';
}

// Past the string literal whose quote is at `at`, or npos when it does not close.
std::size_t string_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  const std::string triple(3, quote);
  const bool is_triple = text.substr(at, 3) == triple;
  std::size_t k = at + (is_triple ? 3 : 1);
  while (k < text.size()) {
    if (text[k] == '\\') {
      k += 2;
    } else if (is_triple ? text.substr(k, 3) == triple : text[k] == quote) {
      return k + (is_triple ? 3 : 1);
    } else {
      ++k;
    }
  }
  return std::string_view::npos;
}

// Calls `visit(i)` for every byte outside string literals until it returns true (the
// position is returned) or a string does not close (npos).
template <typename Visit>
std::size_t find_code_byte(std::string_view text, Visit&& visit) {
  std::size_t k = 0;
  while (k < text.size()) {
    if (is_quote(text[k])) {
      k = string_end(text, k);
      if (k == std::string_view::npos) {
        return k;
      }
      continue;
    }
    if (visit(k)) {
      return k;
    }
    ++k;
  }
  return std::string_view::npos;
}

// The bracket that closes the one at `open`, or npos.
std::size_t matching_close(std::string_view text, std::size_t open) {
  std::int64_t depth = 0;
  const std::size_t close = find_code_byte(text.substr(open), [&](std::size_t i) {
    const char c = text[open + i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      return --depth == 0;
    }
    return false;
  });
  return close == std::string_view::npos ? close : open + close;
}

// The statement as one line: comments left out, each line break (a backslash before it
// included) read as a space; line breaks inside a string stay.
std::string logical_line(std::string_view statement) {
  std::string line;
  line.reserve(statement.size());
  std::size_t k = 0;
  while (k < statement.size()) {
    const char c = statement[k];
    if (is_quote(c)) {
      const std::size_t end = string_end(statement, k);
      const std::size_t stop = end == std::string_view::npos ? statement.size() : end;
      line.append(statement.substr(k, stop - k));
      k = stop;
    } else if (c == '#') {
      k = std::min(statement.find('\n', k), statement.size());
    } else if (c == '\\' && k + 1 < statement.size() && statement[k + 1] == '\n') {
      line += ' ';
      k += 2;
    } else {
      line += c == '\n' ? ' ' : c;
      ++k;
    }
  }
  return line;
}

// One or more string literals side by side, each with up to two prefix letters.
bool is_string(std::string_view value) {
  std::size_t k = 0;
  bool any = false;
  while (k < value.size()) {
    if (value[k] == ' ' || value[k] == '\t') {
      ++k;
      continue;
    }
    std::size_t quote = k;
    while (quote < value.size() && quote - k < 2 && is_prefix_letter(value[quote])) {
      ++quote;
    }
    if (quote == value.size() || !is_quote(value[quote])) {
      return false;
    }
    k = string_end(value, quote);
    if (k == std::string_view::npos) {
      return false;
    }
    any = true;
  }
  return any;
}

// Calls `visit(piece)` for each piece of `text` between commas outside strings and
// brackets, trimmed.
template <typename Visit>
void for_each_item(std::string_view text, Visit&& visit) {
  std::size_t begin = 0;
  find_at_top_level(text, [&](std::size_t i) {
    if (text[i] == ',') {
      visit(trim(text.substr(begin, i - begin)));
      begin = i + 1;
    }
    return false;
  });
  visit(trim(text.substr(begin)));
}

// A number literal, with a sign or without.
bool is_number(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    text = trim(text.substr(1));
  }
  return !text.empty() && (is_digit(text.front()) || text.front() == '.') &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return is_name_byte(c) || c == '.' || c == '+' || c == '-'; });
}

bool has_top_level_comma(std::string_view text) {
  return find_at_top_level(text, [&](std::size_t i) { return text[i] == ','; }) !=
         std::string_view::npos;
}

// A list, dict or set display (comprehensions too), or a tuple with or without parentheses;
// numbers separated by commas (`C11, C12 = 168.4, 121.4`) are parameters, no display.
bool is_container(std::string_view value) {
  if (value.empty()) {
    return false;
  }
  if (value.front() == '[' || value.front() == '{') {
    return true;
  }
  if (has_top_level_comma(value)) {
    bool numbers = true;
    for_each_item(value, [&](std::string_view item) { numbers = numbers && is_number(item); });
    return !numbers;
  }
  if (value.front() == '(' && matching_close(value, 0) == value.size() - 1) {
    const std::string_view inner = trim(value.substr(1, value.size() - 2));
    return inner.empty() || has_top_level_comma(inner);
  }
  return false;
}

// The value without parentheses around it that only group it (`("long.csv")`); a tuple's
// parentheses stay.
std::string_view unwrap_parentheses(std::string_view value) {
  while (value.size() >= 2 && value.front() == '(' &&
         matching_close(value, 0) == value.size() - 1) {
    const std::string_view inner = trim(value.substr(1, value.size() - 2));
    if (inner.empty() || has_top_level_comma(inner)) {
      break;
    }
    value = inner;
  }
  return value;
}

// What a chain of calls is: a dotted name followed by calls, attributes and subscripts,
// one call at least (`plt.figure()`, `np.loadtxt('run.csv').T`, `axs[0].plot(t, y)`).
struct CallChain {
  bool called = false;
  // A call in it is made for plotting, logging or I/O, and its function has no template.
  bool purposed = false;
};

CallChain read_call_chain(std::string_view value, const metadata::MetadataIndex& index) {
  std::size_t k = 0;
  while (k < value.size() && (is_name_byte(value[k]) || value[k] == '.')) {
    ++k;
  }
  if (k == 0 || is_digit(value.front())) {
    return {};
  }
  CallChain chain;
  // The function a call at `k` calls: the dotted name before the first call, or the
  // attribute before a later one (`fig.add_subplot` in `plt.figure().add_subplot(111)`).
  std::string_view callee = value.substr(0, k);
  while (k < value.size()) {
    if (value[k] == '(' || value[k] == '[') {
      const std::size_t close = matching_close(value, k);
      if (close == std::string_view::npos) {
        return {};
      }
      if (value[k] == '(') {
        chain.called = true;
        chain.purposed = chain.purposed || (!callee.empty() && index.function(callee) == nullptr &&
                                            index.call_purpose(callee).has_value());
      }
      callee = {};
      k = close + 1;
    } else if (value[k] == '.') {
      const std::size_t dot = k;
      ++k;
      while (k < value.size() && is_name_byte(value[k])) {
        ++k;
      }
      callee = value.substr(dot, k - dot);
    } else {
      return {};
    }
  }
  return chain.called ? chain : CallChain{};
}

// A list or tuple display of numbers, nested or not (`[0.01, 0.1, 1.0]`, `((1, 0), (0, 1))`):
// the parameters a script computes at.
bool is_number_display(std::string_view value) {
  if (value.size() < 2 || (value.front() != '[' && value.front() != '(') ||
      matching_close(value, 0) != value.size() - 1) {
    return false;
  }
  bool any = false;
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= value.size(); ++k) {
    const char c = k < value.size() ? value[k] : ',';
    if (c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || c == ' ' || c == '\t') {
      if (k > begin) {
        if (!is_number(value.substr(begin, k - begin))) {
          return false;
        }
        any = true;
      }
      begin = k + 1;
    }
  }
  return any;
}

// Whether the keyword `word` starts at `i` of `text`, as a whole word.
bool keyword_at(std::string_view text, std::size_t i, std::string_view word) {
  return text.substr(i, word.size()) == word && (i == 0 || !is_name_byte(text[i - 1])) &&
         (i + word.size() == text.size() || !is_name_byte(text[i + word.size()]));
}

// A configuration look-up with a default: a conditional whose test asks whether a key is in
// a table (`nml["nstep"] if "nstep" in nml else defaults["nstep"]`).
bool is_lookup_with_default(std::string_view value) {
  const std::size_t if_at =
      find_at_top_level(value, [&](std::size_t i) { return keyword_at(value, i, "if"); });
  if (if_at == std::string_view::npos) {
    return false;
  }
  const std::string_view rest = value.substr(if_at + 2);
  const std::size_t else_at =
      find_at_top_level(rest, [&](std::size_t i) { return keyword_at(rest, i, "else"); });
  if (else_at == std::string_view::npos) {
    return false;
  }
  const std::string_view test = trim(rest.substr(0, else_at));
  std::size_t quote = 0;
  while (quote < test.size() && quote < 2 && is_prefix_letter(test[quote])) {
    ++quote;
  }
  if (quote == test.size() || !is_quote(test[quote])) {
    return false;
  }
  const std::size_t key_end = string_end(test, quote);
  if (key_end == std::string_view::npos) {
    return false;
  }
  std::string_view membership = trim(test.substr(key_end));
  if (keyword_at(membership, 0, "not")) {
    membership = trim(membership.substr(3));
  }
  return keyword_at(membership, 0, "in");
}

// An operator of arithmetic outside strings; the sign of a number's exponent (1e-5) is none.
bool has_arithmetic(std::string_view text) {
  return find_code_byte(text, [&](std::size_t i) {
           const char c = text[i];
           if (c == '+' || c == '-') {
             return !(i >= 2 && (text[i - 1] == 'e' || text[i - 1] == 'E') &&
                      (is_digit(text[i - 2]) || text[i - 2] == '.'));
           }
           return c == '*' || c == '/' || c == '%' || c == '@';
         }) != std::string_view::npos;
}

// Whether a name or dotted name in the statement has metadata.
bool mentions_metadata(std::string_view statement, const metadata::MetadataIndex& index) {
  bool found = false;
  std::size_t run_start = std::string_view::npos;
  const auto end_run = [&](std::size_t end) {
    if (run_start == std::string_view::npos) {
      return;
    }
    const std::string_view name = statement.substr(run_start, end - run_start);
    const std::string_view head = name.substr(0, name.find('.'));
    if (!is_digit(name.front()) &&
        (index.symbol(name) != nullptr || index.symbol(head) != nullptr ||
         index.function(name) != nullptr)) {
      found = true;
    }
    run_start = std::string_view::npos;
  };
  find_code_byte(statement, [&](std::size_t i) {
    if (is_name_byte(statement[i]) ||
        (statement[i] == '.' && run_start != std::string_view::npos)) {
      if (run_start == std::string_view::npos) {
        run_start = i;
      }
      // A run that a string literal follows is cut there (its prefix letters are no name).
      if (i + 1 == statement.size() || is_quote(statement[i + 1])) {
        end_run(i + 1);
      }
    } else {
      end_run(i);
    }
    return found;
  });
  return found;
}

}  // namespace

bool is_plumbing(std::string_view statement, const metadata::MetadataIndex& index) {
  const std::string joined = logical_line(statement);
  const std::string_view code = trim(joined);
  const std::size_t eq = ast::find_assignment(code);
  if (eq == std::string_view::npos) {
    return false;
  }
  // An update with an arithmetic operator (`v -= v.mean(axis=0)`) is a formula.
  if (eq > 0 && std::string_view("+-*/%@").find(code[eq - 1]) != std::string_view::npos) {
    return false;
  }
  const std::string_view value = unwrap_parentheses(trim(code.substr(eq + 1)));
  const CallChain chain = read_call_chain(value, index);
  // What plots, logs or writes is plumbing whatever it computes on the way.
  if (chain.purposed) {
    return true;
  }
  const bool plumbing =
      value == "None" || value == "True" || value == "False" || is_string(value) ||
      (!has_arithmetic(value) && (chain.called || is_lookup_with_default(value) ||
                                  (is_container(value) && !is_number_display(value))));
  return plumbing && !mentions_metadata(code, index);
}

}  // namespace quillane::markdown
