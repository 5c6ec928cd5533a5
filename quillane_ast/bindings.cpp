// The names a source binds: its text cut into Python tokens (names, operators, and strings
// and numbers as opaque tokens), one logical line at a time; each line is read for loop and
// comprehension targets, parameters and `:=`, then statement by statement for assignments.
#include "quillane_ast/bindings.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "quillane_ast/text.hpp"

namespace quillane::ast {
namespace {

enum class TokenKind : std::uint8_t { Name, Operator, Literal };

struct Token {
  TokenKind kind = TokenKind::Literal;
  std::string_view text;
  /// Brackets open around the token; an opening or closing bracket counts only those around it.
  std::uint32_t depth = 0;
};

// The operators whose length matters to the reading, longest first.
constexpr std::array<std::string_view, 24> long_operators = {
    "**=", "//=", ">>=", "<<=", "...", "==", "!=", "<=", ">=", ":=", "+=", "-=",
    "*=",  "/=",  "%=",  "&=",  "|=",  "^=", "@=", "->", "**", "//", "<<", ">>",
};

// The keywords that open a compound statement, whose header ends at its ":".
constexpr std::array<std::string_view, 14> compound_keywords = {
    "async",   "case", "class", "def",   "elif", "else",  "except",
    "finally", "for",  "if",    "match", "try",  "while", "with",
};

bool is_name_start(char c) {
  return is_ascii_letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}

bool is_opening(const Token& token) {
  return token.kind == TokenKind::Operator &&
         (token.text == "(" || token.text == "[" || token.text == "{");
}

// x += 1 and x **= 2 rebind x; ==, !=, <= and >= compare, := is handled apart.
bool is_augmented(std::string_view op) {
  return op.size() >= 2 && op.back() == '=' && op != "==" && op != "!=" && op != "<=" &&
         op != ">=" && op != ":=";
}

// A string prefix (r, b, f, u and their pairs, in either case) before a quote.
bool is_string_prefix(std::string_view name) {
  return name.size() <= 2 && std::all_of(name.begin(), name.end(), [](char c) {
           return c == 'r' || c == 'R' || c == 'b' || c == 'B' || c == 'f' || c == 'F' ||
                  c == 'u' || c == 'U';
         });
}

class Collector {
 public:
  explicit Collector(std::string_view text) : text_(text) {}
  /// Counts the uses of `names` as it reads, instead of collecting bindings.
  Collector(std::string_view text, const std::vector<std::string_view>& names)
      : text_(text), counting_(true), counts_(names.size(), 0) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      counted_.emplace(names[k], k);
    }
  }

  std::vector<std::size_t> count() {
    while (pos_ < text_.size()) {
      step();
    }
    return std::move(counts_);
  }

  std::vector<Binding> run() {
    while (pos_ < text_.size()) {
      step();
    }
    end_line();
    return std::move(bindings_);
  }

 private:
  enum class Walk : std::uint8_t {
    Targets,     // names a target list binds: bare, in tuples and lists, starred
    Parameters,  // the names that open each parameter of a function
    Lambda,      // the same for a lambda, which ends where another lambda begins
  };

  void step() {
    const char c = text_[pos_];
    if (c == '\n' || c == '\r') {
      ++pos_;
      if (depth_ == 0) {
        end_line();
      }
      return;
    }
    if (c == ' ' || c == '\t' || c == '\f') {
      ++pos_;
      return;
    }
    if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') {
        ++pos_;
      }
      return;
    }
    if (c == '\\') {
      // A line-ending backslash joins the lines.
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '\r') {
        ++pos_;
      }
      if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
      }
      return;
    }
    const std::size_t start = pos_;
    if (c == '"' || c == '\'') {
      skip_string();
      push(TokenKind::Literal, start);
      return;
    }
    if (is_name_start(c)) {
      while (pos_ < text_.size() && is_name_char(text_[pos_])) {
        ++pos_;
      }
      if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'') &&
          is_string_prefix(text_.substr(start, pos_ - start))) {
        skip_string();
        push(TokenKind::Literal, start);
        return;
      }
      push(TokenKind::Name, start);
      return;
    }
    if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
      while (pos_ < text_.size() && (is_name_char(text_[pos_]) || text_[pos_] == '.')) {
        ++pos_;
      }
      push(TokenKind::Literal, start);
      return;
    }
    const std::string_view rest = text_.substr(pos_);
    const auto op = std::find_if(long_operators.begin(), long_operators.end(),
                                 [&](std::string_view o) { return rest.starts_with(o); });
    pos_ += op != long_operators.end() ? op->size() : 1;
    if (c == ')' || c == ']' || c == '}') {
      depth_ = depth_ > 0 ? depth_ - 1 : 0;
    }
    push(TokenKind::Operator, start);
    if (c == '(' || c == '[' || c == '{') {
      ++depth_;
    }
  }

  // Skips the string whose quote is at pos_; an unterminated one ends with its line, or
  // with the file when it is triple-quoted.
  void skip_string() {
    const char quote = text_[pos_];
    const std::string_view rest = text_.substr(pos_);
    const std::size_t width = rest.size() >= 3 && rest[1] == quote && rest[2] == quote ? 3 : 1;
    const std::string_view delimiter = rest.substr(0, width);
    pos_ += width;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\') {
        pos_ += 2;
      } else if (text_.substr(pos_).starts_with(delimiter)) {
        pos_ += width;
        return;
      } else if (width == 1 && (c == '\n' || c == '\r')) {
        return;
      } else {
        ++pos_;
      }
    }
    pos_ = text_.size();
  }

  void push(TokenKind kind, std::size_t start) {
    const std::string_view text = text_.substr(start, pos_ - start);
    if (counting_) {
      if (kind == TokenKind::Name && !after_dot_) {
        if (const auto found = counted_.find(text); found != counted_.end()) {
          ++counts_[found->second];
        }
      }
      after_dot_ = kind == TokenKind::Operator && text == ".";
      return;
    }
    line_.push_back(Token{kind, text, depth_});
  }

  bool is_op(std::size_t k, std::string_view op) const {
    return k < line_.size() && line_[k].kind == TokenKind::Operator && line_[k].text == op;
  }

  bool is_word(std::size_t k, std::string_view word) const {
    return k < line_.size() && line_[k].kind == TokenKind::Name && line_[k].text == word;
  }

  void end_line() {
    if (!line_.empty()) {
      match_brackets();
      read_heads();
      std::size_t start = 0;
      for (std::size_t k = 0; k <= line_.size(); ++k) {
        if (k == line_.size() || (line_[k].depth == 0 && is_op(k, ";"))) {
          read_statement(start, k);
          start = k + 1;
        }
      }
    }
    line_.clear();
  }

  // match_[k]: for an opening bracket, its closing one (or the line's end); else k.
  void match_brackets() {
    match_.resize(line_.size());
    open_.clear();
    for (std::size_t k = 0; k < line_.size(); ++k) {
      match_[k] = k;
      if (is_opening(line_[k])) {
        match_[k] = line_.size();
        open_.push_back(k);
      } else if (line_[k].kind == TokenKind::Operator && !open_.empty() &&
                 (line_[k].text == ")" || line_[k].text == "]" || line_[k].text == "}")) {
        match_[open_.back()] = k;
        open_.pop_back();
      }
    }
  }

  // Loop and comprehension targets (for ... in), lambda and function parameters, and `:=`.
  // A `for` waits for the `in` at its depth, a `lambda` for the `:` at its depth.
  void read_heads() {
    fors_.clear();
    lambdas_.clear();
    for (std::size_t k = 0; k < line_.size(); ++k) {
      const Token& token = line_[k];
      const auto outlived = [&](std::size_t head) { return line_[head].depth > token.depth; };
      while (!fors_.empty() && outlived(fors_.back())) {
        fors_.pop_back();
      }
      while (!lambdas_.empty() && outlived(lambdas_.back())) {
        lambdas_.pop_back();
      }
      if (token.kind == TokenKind::Name) {
        if (token.text == "for") {
          fors_.push_back(k);
        } else if (token.text == "lambda") {
          lambdas_.push_back(k);
        } else if (token.text == "in" && !fors_.empty() &&
                   line_[fors_.back()].depth == token.depth) {
          walk(fors_.back() + 1, k, Walk::Targets, {});
          fors_.pop_back();
        } else if (token.text == "def" && is_op(k + 2, "(") &&
                   line_[k + 1].kind == TokenKind::Name) {
          walk(k + 3, match_[k + 2], Walk::Parameters, {});
        }
      } else if (token.text == ":" && !lambdas_.empty() &&
                 line_[lambdas_.back()].depth == token.depth) {
        walk(lambdas_.back() + 1, k, Walk::Lambda, {});
        lambdas_.pop_back();
      } else if (token.text == ":=" && k > 0 && line_[k - 1].kind == TokenKind::Name) {
        bind(line_[k - 1].text, {});
      }
    }
  }

  // One simple statement, after the headers of the compound statements it follows
  // (if x: y = 1): the target lists before each top-level "=", or before an augmented
  // operator; an annotated target ends at its ":".
  void read_statement(std::size_t lo, std::size_t hi) {
    while (lo < hi && line_[lo].kind == TokenKind::Name &&
           std::find(compound_keywords.begin(), compound_keywords.end(), line_[lo].text) !=
               compound_keywords.end()) {
      std::size_t colon = lo + 1;
      while (colon < hi && !(line_[colon].depth == 0 && is_op(colon, ":"))) {
        ++colon;
      }
      if (colon == hi) {
        break;  // match = 3 and case = 1 are assignments
      }
      lo = colon + 1;
    }
    std::size_t last_equals = hi;
    for (std::size_t k = lo; k < hi; ++k) {
      if (line_[k].depth != 0 || line_[k].kind != TokenKind::Operator) {
        continue;
      }
      if (line_[k].text == "=") {
        last_equals = k;
      } else if (is_augmented(line_[k].text)) {
        walk(lo, k, Walk::Targets, {});
        return;
      }
    }
    if (last_equals == hi) {
      return;
    }
    const std::string alias = dotted_name(last_equals + 1, hi);
    std::size_t start = lo;
    for (std::size_t k = lo; k <= last_equals; ++k) {
      if (line_[k].depth != 0 || !is_op(k, "=")) {
        continue;
      }
      std::size_t end = k;
      if (start == lo) {
        for (std::size_t j = lo; j < k; ++j) {
          if (line_[j].depth == 0 && is_op(j, ":")) {
            end = j;
            break;
          }
        }
      }
      walk(start, end, Walk::Targets, alias);
      start = k + 1;
    }
  }

  // The text of tokens lo..hi when they are one dotted name with at least one dot (np.pi);
  // empty otherwise.
  std::string dotted_name(std::size_t lo, std::size_t hi) const {
    if (hi < lo + 3 || (hi - lo) % 2 == 0) {
      return {};
    }
    std::string name;
    for (std::size_t k = lo; k < hi; ++k) {
      const bool even = (k - lo) % 2 == 0;
      if (even ? line_[k].kind != TokenKind::Name : !is_op(k, ".")) {
        return {};
      }
      name += line_[k].text;
    }
    return name;
  }

  // Binds the names of tokens lo..hi that `how` reads as bound. A bracket that is not a
  // tuple or a list of targets (a call's, a subscript's, a default's) is passed over whole,
  // and a walk stops at a keyword that opens a clause of its own, so that every token is
  // read by a bounded number of walks.
  void walk(std::size_t lo, std::size_t hi, Walk how, const std::string& alias) {
    hi = std::min(hi, line_.size());
    const std::uint32_t base = lo < hi ? line_[lo].depth : 0;
    const auto before = [&](std::size_t k) -> const Token* {
      return k > lo ? &line_[k - 1] : nullptr;
    };
    const auto opens_item = [&](const Token* previous) {
      return previous == nullptr ||
             (previous->kind == TokenKind::Operator &&
              (previous->text == "," || previous->text == "(" || previous->text == "[" ||
               previous->text == "*" || previous->text == "**"));
    };
    std::size_t k = lo;
    while (k < hi) {
      const Token& token = line_[k];
      if (is_opening(token)) {
        const bool grouping = how == Walk::Targets && token.text != "{" && opens_item(before(k));
        k = grouping ? k + 1 : match_[k] + 1;
        continue;
      }
      if (token.kind != TokenKind::Name) {
        ++k;
        continue;
      }
      if (how != Walk::Parameters &&
          (token.text == "for" || token.text == "lambda" || token.text == "in")) {
        return;
      }
      const Token* next = k + 1 < hi ? &line_[k + 1] : nullptr;
      const bool ends_item =
          next == nullptr || (next->kind == TokenKind::Operator &&
                              (next->text == "," || next->text == ")" || next->text == "]" ||
                               (how != Walk::Targets && (next->text == "=" || next->text == ":"))));
      if (opens_item(before(k)) && ends_item && (how == Walk::Targets || token.depth == base)) {
        bind(token.text, alias);
      }
      ++k;
    }
  }

  void bind(std::string_view name, const std::string& alias) {
    bindings_.push_back(Binding{std::string(name), alias});
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t depth_ = 0;
  std::vector<Token> line_;  // the logical line being read
  std::vector<std::size_t> match_;
  std::vector<std::size_t> open_;
  std::vector<std::size_t> fors_;
  std::vector<std::size_t> lambdas_;
  std::vector<Binding> bindings_;
  bool counting_ = false;
  std::unordered_map<std::string_view, std::size_t> counted_;  // name → its place in counts_
  std::vector<std::size_t> counts_;
  bool after_dot_ = false;
};

}  // namespace

std::vector<Binding> source_bindings(const SourceFile& source) {
  return Collector(source.text()).run();
}

std::vector<std::size_t> count_name_uses(const SourceFile& source,
                                         const std::vector<std::string_view>& names) {
  return Collector(source.text(), names).count();
}

}  // namespace quillane::ast
