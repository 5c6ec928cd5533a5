// Tokenizer and precedence-climbing parser for one side of a math statement.
// Lowering calls parse_expression; rejected text becomes Unsupported plus one diagnostic.
#include "quillane_ir/parser.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "quillane_ast/text.hpp"
#include "quillane_ir/grammar.hpp"

namespace quillane::ir {
namespace {

constexpr std::array<std::string_view, 34> kind_names = {
    "Name",     "Number",  "Str",       "Plus",     "Minus",  "Star",   "Slash",  "Pow",   "At",
    "LParen",   "RParen",  "LBracket",  "RBracket", "Dot",    "Comma",  "Colon",  "EqEq",  "Eof",
    "FloorDiv", "Percent", "Tilde",     "LShift",   "RShift", "Amp",    "Pipe",   "Caret", "Less",
    "LessEq",   "Greater", "GreaterEq", "NotEq",    "LBrace", "RBrace", "Assign",
};

std::string_view kind_name(TokenKind kind) {
  return kind_names[static_cast<std::size_t>(kind)];
}

// How each kind of token is written, for messages in plain words.
constexpr std::array<std::string_view, 34> kind_spellings = {
    "", "",   "",  "+", "-",  "*",  "/", "**", "@", "(", ")",  "[", "]",  ".",  ",", ":", "==",
    "", "//", "%", "~", "<<", ">>", "&", "|",  "^", "<", "<=", ">", ">=", "!=", "{", "}", "=",
};

// Separators and the "other" categories (controls, format, unassigned, private use) are
// escaped; everything else, U+FFFD for invalid bytes included, is written as it is.
bool is_printable(char32_t c) {
  if (c == ' ') {
    return true;
  }
  switch (u_charType(static_cast<UChar32>(c))) {
  case U_CONTROL_CHAR:
  case U_FORMAT_CHAR:
  case U_UNASSIGNED:
  case U_PRIVATE_USE_CHAR:
  case U_SURROGATE:
  case U_SPACE_SEPARATOR:
  case U_LINE_SEPARATOR:
  case U_PARAGRAPH_SEPARATOR:
    return false;
  default:
    return true;
  }
}

void append_hex(std::string& out, char32_t c) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::array<char, 8> buffer{};
  std::size_t count = 0;
  do {
    buffer[count++] = digits[c & 0xFu];
    c >>= 4;
  } while (c != 0);
  while (count > 0) {
    out.push_back(buffer[--count]);
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\0':
      out += "\\0";
      break;
    default:
      if (is_printable(c)) {
        append_utf8(out, c);
      } else {
        out += "\\u{";
        append_hex(out, c);
        out.push_back('}');
      }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

struct Scan {
  std::vector<Token> tokens;
  std::optional<std::string> error;  // the tokenizer's failure message
  std::string_view near;             // the text it could not read; empty for a string left open
};

std::optional<TokenKind> single_char_kind(char ch) {
  switch (ch) {
  case '(':
    return TokenKind::LParen;
  case ')':
    return TokenKind::RParen;
  case '+':
    return TokenKind::Plus;
  case '-':
    return TokenKind::Minus;
  case '/':
    return TokenKind::Slash;
  case ',':
    return TokenKind::Comma;
  case '.':
    return TokenKind::Dot;
  case ':':
    return TokenKind::Colon;
  case '@':
    return TokenKind::At;
  case '[':
    return TokenKind::LBracket;
  case ']':
    return TokenKind::RBracket;
  default:
    return std::nullopt;
  }
}

bool is_ascii_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Reads the string literal whose opening quote is at `pos`; leaves `pos` past the closing
// quote. Characters are decoded one by one, so invalid bytes become U+FFFD.
std::optional<std::string> scan_string(std::string_view text, std::size_t& pos, bool raw = false) {
  const char quote = text[pos++];
  std::string value;
  while (pos < text.size()) {
    const char ch = text[pos];
    if (ch == quote) {
      ++pos;
      return value;
    }
    if (ch == '\\' && raw && pos + 1 < text.size()) {
      // A raw string keeps its backslashes; one still keeps the quote after it open.
      value.push_back('\\');
      ++pos;
      append_utf8(value, decode_utf8(text, pos));
      continue;
    }
    if (ch == '\\') {
      ++pos;
      if (pos == text.size()) {
        value.push_back('\\');  // a final backslash stands for itself
        break;
      }
    }
    append_utf8(value, decode_utf8(text, pos));
  }
  return std::nullopt;
}

bool is_number_part(char ch) {
  return is_ascii_digit(ch) || is_ascii_letter(ch) || ch == '_';
}

// A Python number literal as written, from `pos`: digits with "_" separators, a fraction,
// an exponent, a "j" suffix; or a "0x", "0o", "0b" literal.
std::size_t scan_number(std::string_view text, std::size_t pos) {
  const auto digits = [&] {
    while (pos < text.size() && (is_ascii_digit(text[pos]) || text[pos] == '_')) {
      ++pos;
    }
  };
  if (text[pos] == '0' && pos + 1 < text.size() &&
      std::string_view("xXoObB").find(text[pos + 1]) != std::string_view::npos) {
    pos += 2;
    while (pos < text.size() && is_number_part(text[pos])) {
      ++pos;
    }
    return pos;
  }
  digits();
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    digits();
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t after = pos + 1;
    if (after < text.size() && (text[after] == '+' || text[after] == '-')) {
      ++after;
    }
    if (after < text.size() && is_ascii_digit(text[after])) {
      pos = after;
      digits();
    }
  }
  if (pos < text.size() && (text[pos] == 'j' || text[pos] == 'J')) {
    ++pos;
  }
  return pos;
}

// The extended language's operators beyond the core ones, longest first; nothing for a
// byte that begins none.
std::optional<std::pair<TokenKind, std::size_t>> extended_operator(std::string_view rest) {
  constexpr std::array<std::pair<std::string_view, TokenKind>, 16> operators = {{
      {"//", TokenKind::FloorDiv},
      {"<<", TokenKind::LShift},
      {">>", TokenKind::RShift},
      {"<=", TokenKind::LessEq},
      {">=", TokenKind::GreaterEq},
      {"!=", TokenKind::NotEq},
      {"==", TokenKind::EqEq},
      {"%", TokenKind::Percent},
      {"~", TokenKind::Tilde},
      {"&", TokenKind::Amp},
      {"|", TokenKind::Pipe},
      {"^", TokenKind::Caret},
      {"<", TokenKind::Less},
      {">", TokenKind::Greater},
      {"{", TokenKind::LBrace},
      {"}", TokenKind::RBrace},
  }};
  for (const auto& [text, kind] : operators) {
    if (rest.starts_with(text)) {
      return std::pair{kind, text.size()};
    }
  }
  if (rest.starts_with("=")) {
    return std::pair{TokenKind::Assign, std::size_t{1}};
  }
  return std::nullopt;
}

// The length of a string prefix (r, u, b, rb, br in any case) directly before a quote, or 0.
std::size_t string_prefix(std::string_view rest) {
  std::size_t n = 0;
  while (n < 2 && n < rest.size() &&
         std::string_view("rRuUbB").find(rest[n]) != std::string_view::npos) {
    ++n;
  }
  return n > 0 && n < rest.size() && (rest[n] == '"' || rest[n] == '\'') ? n : 0;
}

// The tokens only the extended language reads at `pos`; false when none begins there.
bool scan_extended(std::string_view text, std::size_t& pos, Scan& result) {
  const char ch = text[pos];
  if (is_ascii_digit(ch) || (ch == '.' && pos + 1 < text.size() && is_ascii_digit(text[pos + 1]))) {
    const std::size_t end = scan_number(text, pos);
    result.tokens.push_back({TokenKind::Number, std::string(text.substr(pos, end - pos))});
    pos = end;
    return true;
  }
  if (const std::size_t prefix = string_prefix(text.substr(pos)); prefix > 0) {
    const std::string_view letters = text.substr(pos, prefix);
    pos += prefix;
    std::optional<std::string> value =
        scan_string(text, pos, letters.find_first_of("rR") != std::string_view::npos);
    if (!value) {
      result.error = "unterminated string literal";
    } else {
      result.tokens.push_back({TokenKind::Str, std::move(*value)});
    }
    return true;
  }
  if (ch == '*' || ch == '/' || ch == '=' || ch == '<' || ch == '>' || ch == '!' || ch == '%' ||
      ch == '~' || ch == '&' || ch == '|' || ch == '^' || ch == '{' || ch == '}') {
    if (const auto op = extended_operator(text.substr(pos));
        op && !(ch == '/' && op->second == 1)) {
      result.tokens.push_back({op->first, {}});
      pos += op->second;
      return true;
    }
  }
  return false;
}

Scan scan(std::string_view text, Syntax syntax) {
  Scan result;
  std::size_t pos = 0;
  while (pos < text.size() && !result.error) {
    const char ch = text[pos];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r') {
      ++pos;
      continue;
    }
    if (syntax == Syntax::Extended && scan_extended(text, pos, result)) {
      continue;
    }
    if (ch == '"' || ch == '\'') {
      std::optional<std::string> value = scan_string(text, pos);
      if (!value) {
        result.error = "unterminated string literal";
        break;
      }
      result.tokens.push_back({TokenKind::Str, std::move(*value)});
      continue;
    }
    if (const std::optional<TokenKind> kind = single_char_kind(ch)) {
      result.tokens.push_back({*kind, {}});
      ++pos;
      continue;
    }
    const bool doubled = pos + 1 < text.size() && text[pos + 1] == ch;
    if (ch == '*') {
      result.tokens.push_back({doubled ? TokenKind::Pow : TokenKind::Star, {}});
      pos += doubled ? 2 : 1;
      continue;
    }
    if (ch == '=' && doubled) {
      result.tokens.push_back({TokenKind::EqEq, {}});
      pos += 2;
      continue;
    }
    if (is_ascii_digit(ch)) {
      const std::size_t start = pos;
      while (pos < text.size() && (is_ascii_digit(text[pos]) || text[pos] == '.')) {
        ++pos;
      }
      result.tokens.push_back({TokenKind::Number, std::string(text.substr(start, pos - start))});
      continue;
    }
    std::size_t next = pos;
    const char32_t first = decode_utf8(text, next);
    if (first == U'_' || is_alphabetic(first)) {
      const std::size_t start = pos;
      pos = next;
      while (pos < text.size()) {
        std::size_t after = pos;
        const char32_t c = decode_utf8(text, after);
        if (c != U'_' && !is_alphabetic(c) && !is_numeric(c)) {
          break;
        }
        pos = after;
      }
      result.tokens.push_back({TokenKind::Name, std::string(text.substr(start, pos - start))});
      continue;
    }
    result.error = "unsupported token near " + debug_quote(text.substr(pos));
    result.near = text.substr(pos, next - pos);  // the character it does not know
    break;
  }
  if (result.error) {
    // The rest of the text is not tokenized; the failure travels on as a name.
    result.tokens.push_back({TokenKind::Name, "__unsupported_" + *result.error});
  }
  result.tokens.push_back({TokenKind::Eof, {}});
  return result;
}

// The row of the infix operator `token` begins in `syntax`, by token kind; "and" and "or"
// are names.
constexpr std::uint8_t no_row = 0xFF;
constexpr std::array<std::uint8_t, kind_names.size()> infix_rows = [] {
  std::array<std::uint8_t, kind_names.size()> rows{};
  rows.fill(no_row);
  for (std::size_t i = 0; i < grammar::infix_operators.size(); ++i) {
    const grammar::InfixRow& row = grammar::infix_operators[i];
    if (row.word.empty()) {
      rows[static_cast<std::size_t>(row.token)] = static_cast<std::uint8_t>(i);
    }
  }
  return rows;
}();

const grammar::InfixRow* infix_row(const Token& token, Syntax syntax) {
  const grammar::InfixRow* found = nullptr;
  if (token.kind == TokenKind::Name) {
    for (const grammar::InfixRow& row : grammar::infix_operators) {
      if (!row.word.empty() && row.word == token.text) {
        found = &row;
      }
    }
  } else if (const std::uint8_t row = infix_rows[static_cast<std::size_t>(token.kind)];
             row != no_row) {
    found = &grammar::infix_operators[row];
  }
  return found != nullptr && (found->core || syntax == Syntax::Extended) ? found : nullptr;
}

constexpr std::uint8_t comparison_power = grammar::binding_power(grammar::Level::Comparison);
constexpr std::uint8_t conditional_power = grammar::binding_power(grammar::Level::Conditional);
constexpr std::uint8_t or_power = grammar::binding_power(grammar::Level::Or);
constexpr std::uint8_t product_power = grammar::binding_power(grammar::Level::Product);
// The operand of a sign, `~` or the right operand of `**`: a power or tighter.
constexpr std::uint8_t unary_power = grammar::binding_power(grammar::Level::Unary);

// Python's keywords, which the extended language never reads as names.
bool is_keyword(std::string_view text) {
  constexpr std::array<std::string_view, 32> keywords = {
      "and",    "as",   "assert", "async",  "await",  "break",   "class",    "continue",
      "def",    "del",  "elif",   "else",   "except", "finally", "for",      "from",
      "global", "if",   "import", "in",     "is",     "lambda",  "nonlocal", "not",
      "or",     "pass", "raise",  "return", "try",    "while",   "with",     "yield",
  };
  return std::find(keywords.begin(), keywords.end(), text) != keywords.end();
}

bool is_word(const Token& token, std::string_view word) {
  return token.kind == TokenKind::Name && token.text == word;
}

// The comparison a token begins ("not" begins "not in"), if any.
std::optional<CompareOperator> comparison_of(const Token& token, const Token& next) {
  switch (token.kind) {
  case TokenKind::Less:
    return CompareOperator::Lt;
  case TokenKind::LessEq:
    return CompareOperator::LtE;
  case TokenKind::Greater:
    return CompareOperator::Gt;
  case TokenKind::GreaterEq:
    return CompareOperator::GtE;
  case TokenKind::EqEq:
    return CompareOperator::Eq;
  case TokenKind::NotEq:
    return CompareOperator::NotEq;
  case TokenKind::Name:
    if (token.text == "in") {
      return CompareOperator::In;
    }
    if (token.text == "not" && is_word(next, "in")) {
      return CompareOperator::NotIn;
    }
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

// The text of a slice bound: a name or a number as written; nothing for anything else,
// which a slice cannot draw without losing it.
std::optional<std::string> bound_text(const Expr& expr) {
  if (const auto* name = std::get_if<Name>(&expr.node)) {
    return name->id;
  }
  if (const auto* number = std::get_if<Number>(&expr.node)) {
    return number->text;
  }
  return std::nullopt;
}

// A parsed subtree with its nesting height: the levels a recursive walk descends.
// The left operand of an infix operator other than `**` adds no level, since
// left-associative chains (a + b + c ...) are walked in a loop downstream.
struct Built {
  ExprPtr expr;
  int height = 0;
};

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, Syntax syntax) : tokens_(tokens), syntax_(syntax) {}

  const Token& peek() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }
  const Token& peek_next() const { return pos_ + 1 < tokens_.size() ? tokens_[pos_ + 1] : eof_; }

  /// A null expression on failure; the message is then in error().
  Built parse_expr(std::uint8_t min_bp);

  /// A whole side: an expression, or in the extended language also a bare tuple.
  Built parse_side();

  const std::string& error() const { return error_; }
  /// The token the parse stopped at, when the failure is about one.
  const std::optional<Token>& found() const { return found_; }

 private:
  const Token& advance() {
    const Token& token = peek();
    if (pos_ < tokens_.size()) {
      ++pos_;
    }
    return token;
  }

  Built fail(std::string message) {
    error_ = std::move(message);
    found_.reset();
    return {};
  }

  // "expected WHAT, found TOKEN": the failure is about the token.
  Built fail_found(std::string_view expected, const Token& token) {
    fail("expected " + std::string(expected) + ", found " + token_debug(token));
    found_ = token;
    return {};
  }

  // Both the parser's own recursion and the height of the tree it builds are bounded:
  // the first protects this stack, the second the stack of every later recursive walk.
  bool too_deep(int levels) {
    if (levels <= max_nesting_depth) {
      return false;
    }
    fail("expression nests too deeply (more than " + std::to_string(max_nesting_depth) +
         " levels)");
    return true;
  }

  // The language is tested only where the two differ: the forms and operators the extended
  // language adds, the core language's signs and slice bounds.
  bool extended() const { return syntax_ == Syntax::Extended; }

  Built parse_operand(std::uint8_t min_bp);
  Built parse_infix(Built left, const grammar::InfixRow& row);
  Built parse_comparisons(Built left);
  Built parse_conditional(Built body);
  Built parse_display(TokenKind close, ContainerKind kind);
  Built parse_comprehension(ContainerKind kind, Built element, Built value, TokenKind close);
  Built parse_target();
  std::optional<int> parse_items(TokenKind close, std::vector<ExprPtr>& items);
  std::optional<bool> item_end(TokenKind close);
  Built parse_subscript_item();
  Built parse_core_slice(Built lower);
  Built parse_optional(bool absent);
  Built bare_tuple(Built first, std::uint8_t min_bp);
  bool expect(TokenKind kind);

  const std::vector<Token>& tokens_;
  Syntax syntax_;
  const Token eof_{};
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
  std::optional<Token> found_;
};

Built Parser::parse_expr(std::uint8_t min_bp) {
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
  } guard(depth_);
  if (too_deep(depth_)) {
    return {};
  }

  Built left = parse_operand(min_bp);
  while (true) {
    if (left.expr == nullptr || too_deep(left.height)) {
      return {};
    }
    const Token& token = peek();
    const TokenKind kind = token.kind;
    if (kind == TokenKind::LParen || kind == TokenKind::LBracket) {
      advance();
      std::vector<ExprPtr> items;
      const std::optional<int> height =
          parse_items(kind == TokenKind::LParen ? TokenKind::RParen : TokenKind::RBracket, items);
      if (!height) {
        return {};
      }
      const int node_height = std::max(left.height, *height) + 1;
      if (kind == TokenKind::LParen) {
        left = {make_expr(Call{std::move(left.expr), std::move(items)}), node_height};
      } else {
        left = {make_expr(Subscript{std::move(left.expr), std::move(items)}), node_height};
      }
    } else if (kind == TokenKind::Dot) {
      advance();
      const Token& attr = advance();
      if (attr.kind != TokenKind::Name) {
        return fail("expected attribute name after dot");
      }
      left = {make_expr(Attribute{std::move(left.expr), attr.text}), left.height + 1};
    } else if (kind == TokenKind::Pow) {
      // `**` binds whatever min_bp is and is right-associative: -x**2 is -(x**2).
      advance();
      Built right = parse_expr(unary_power);
      if (right.expr == nullptr) {
        return {};
      }
      left = {make_expr(BinOp{Operator::Pow, std::move(left.expr), std::move(right.expr)}),
              std::max(left.height, right.height) + 1};
    } else if (extended() && is_word(token, "is")) {
      return fail("the operator \"is\" is not supported");
    } else if (extended() && comparison_of(token, peek_next())) {
      // The core language reads "==" alone, as an infix operator of the table.
      if (comparison_power < min_bp) {
        return left;
      }
      left = parse_comparisons(std::move(left));
    } else if (extended() && is_word(token, "if")) {
      if (conditional_power < min_bp) {
        return left;
      }
      left = parse_conditional(std::move(left));
    } else {
      const grammar::InfixRow* row = infix_row(token, syntax_);
      if (row == nullptr || grammar::binding_power(row->level) < min_bp) {
        return left;
      }
      left = parse_infix(std::move(left), *row);
    }
  }
}

// The right operand of a left-associative operator of the table, and the node.
Built Parser::parse_infix(Built left, const grammar::InfixRow& row) {
  advance();
  Built right = parse_expr(grammar::binding_power(row.level) + 1);
  if (right.expr == nullptr) {
    return {};
  }
  // Chains of the operators rendered in loops add no level on their left.
  const int height =
      row.chain ? std::max(left.height, right.height + 1) : std::max(left.height, right.height) + 1;
  if (row.form == grammar::Form::Equation) {
    return {make_expr(Equal{std::move(left.expr), std::move(right.expr)}), height};
  }
  return {make_expr(BinOp{row.op, std::move(left.expr), std::move(right.expr)}), height};
}

Built Parser::parse_operand(std::uint8_t min_bp) {
  const Token& token = advance();
  std::optional<UnaryOperator> prefix;
  switch (token.kind) {
  case TokenKind::Name:
    if (extended() && token.text == "not") {
      prefix = UnaryOperator::Not;
      break;
    }
    if (extended() && is_keyword(token.text)) {
      return fail_found("expression", token);
    }
    return {make_expr(Name{token.text}), 1};
  case TokenKind::Number:
    return {make_expr(Number{token.text}), 1};
  case TokenKind::Str:
    return {make_expr(Str{token.text}), 1};
  case TokenKind::Plus:
    prefix = UnaryOperator::Plus;
    break;
  case TokenKind::Minus:
    prefix = UnaryOperator::Minus;
    break;
  case TokenKind::Tilde:
    prefix = UnaryOperator::Invert;
    break;
  case TokenKind::LParen:
    return parse_display(TokenKind::RParen, ContainerKind::Tuple);
  case TokenKind::LBracket:
    if (extended()) {
      return parse_display(TokenKind::RBracket, ContainerKind::List);
    }
    return fail_found("expression", token);
  case TokenKind::LBrace:
    return parse_display(TokenKind::RBrace, ContainerKind::Set);
  default:
    return fail_found("expression", token);
  }
  // A sign takes in only powers: -x // 2 is (-x) // 2, as in Python. The core language's
  // sign also takes in products, -x * y being -(x * y), but never more than the operator
  // before it allows: r**-2 * G is (r**-2) * G and a / -b * c is (a / -b) * c.
  std::uint8_t operand_power = grammar::binding_power(grammar::prefix_level(*prefix));
  if (!extended()) {
    operand_power = product_power;
  }
  Built operand = parse_expr(std::max(operand_power, min_bp));
  if (operand.expr == nullptr) {
    return {};
  }
  return {make_expr(UnaryOp{*prefix, std::move(operand.expr)}), operand.height + 1};
}

// After an item of a call or a subscript: true when `close` (with an optional trailing
// comma) ends the items, false when a comma leads to the next, nothing on failure.
std::optional<bool> Parser::item_end(TokenKind close) {
  const Token& next = advance();
  if (next.kind == close) {
    return true;
  }
  if (next.kind != TokenKind::Comma) {
    fail_found(close == TokenKind::RParen ? "comma or right paren" : "comma or right bracket",
               next);
    return std::nullopt;
  }
  if (peek().kind == close) {
    advance();
    return true;
  }
  return false;
}

// The items of a call or a subscript after its opening token: expressions separated by
// commas, an optional trailing comma, then `close`; in the extended language also keyword
// arguments, a generator as the only argument, and slices.
// Returns the items' greatest height, or nothing on failure.
std::optional<int> Parser::parse_items(TokenKind close, std::vector<ExprPtr>& items) {
  int height = 0;
  if (peek().kind == close) {
    advance();
    return height;
  }
  while (true) {
    Built item;
    // Only the extended language has the token "=" inside a side.
    if (close == TokenKind::RParen && peek().kind == TokenKind::Name &&
        peek_next().kind == TokenKind::Assign) {
      std::string name = advance().text;
      advance();
      Built value = parse_expr(0);
      if (value.expr == nullptr) {
        return std::nullopt;
      }
      item = {make_expr(Keyword{std::move(name), std::move(value.expr)}), value.height + 1};
    } else if (close == TokenKind::RBracket) {
      item = parse_subscript_item();
    } else {
      item = parse_expr(0);
      if (extended() && item.expr != nullptr && items.empty() && is_word(peek(), "for")) {
        item = parse_comprehension(ContainerKind::Tuple, std::move(item), {}, close);
        if (item.expr == nullptr) {
          return std::nullopt;
        }
        items.push_back(std::move(item.expr));
        return item.height;
      }
    }
    if (item.expr == nullptr) {
      return std::nullopt;
    }
    height = std::max(height, item.height);
    items.push_back(std::move(item.expr));
    const std::optional<bool> closed = item_end(close);
    if (!closed) {
      return std::nullopt;
    }
    if (*closed) {
      return height;
    }
  }
}

// A chain of comparisons after its first operand: a < b <= c is one node, as in Python;
// a chain of "==" alone is the core language's chain of equations.
Built Parser::parse_comparisons(Built left) {
  std::vector<CompareOperator> ops;
  std::vector<ExprPtr> comparators;
  int height = left.height;
  while (const std::optional<CompareOperator> op = comparison_of(peek(), peek_next())) {
    advance();
    if (*op == CompareOperator::NotIn) {
      advance();
    }
    Built right = parse_expr(comparison_power + 1);
    if (right.expr == nullptr) {
      return {};
    }
    height = std::max(height, right.height);
    ops.push_back(*op);
    comparators.push_back(std::move(right.expr));
  }
  if (is_word(peek(), "is")) {
    return fail("the operator \"is\" is not supported");
  }
  if (std::all_of(ops.begin(), ops.end(),
                  [](CompareOperator op) { return op == CompareOperator::Eq; })) {
    ExprPtr chain = std::move(left.expr);
    for (ExprPtr& comparator : comparators) {
      chain = make_expr(Equal{std::move(chain), std::move(comparator)});
    }
    return {std::move(chain), height + 1};
  }
  return {make_expr(Compare{std::move(left.expr), std::move(ops), std::move(comparators)}),
          height + 1};
}

Built Parser::parse_conditional(Built body) {
  advance();  // "if"
  Built test = parse_expr(or_power);
  if (test.expr == nullptr) {
    return {};
  }
  if (!is_word(peek(), "else")) {
    return fail_found("else", peek());
  }
  advance();
  Built orelse = parse_expr(conditional_power);
  if (orelse.expr == nullptr) {
    return {};
  }
  const int height = std::max({body.height, test.height, orelse.height}) + 1;
  return {
      make_expr(Conditional{std::move(body.expr), std::move(test.expr), std::move(orelse.expr)}),
      height};
}

bool Parser::expect(TokenKind kind) {
  const Token& token = advance();
  if (token.kind == kind) {
    return true;
  }
  fail_found(kind_name(kind), token);
  return false;
}

// A bracketed expression after its opening bracket. The core language reads "(" as
// parentheses alone; the extended one also reads a tuple or a generator, "[" a list and
// "{" a set or a dict.
Built Parser::parse_display(TokenKind close, ContainerKind kind) {
  if (extended() && peek().kind == close) {
    advance();
    return {make_expr(Container{kind == ContainerKind::Set ? ContainerKind::Dict : kind, {}}), 1};
  }
  Built first = parse_expr(0);
  if (first.expr == nullptr) {
    return {};
  }
  const bool dict = kind == ContainerKind::Set && peek().kind == TokenKind::Colon;
  Built value;
  if (dict) {
    advance();
    value = parse_expr(0);
    if (value.expr == nullptr) {
      return {};
    }
    kind = ContainerKind::Dict;
  }
  if (extended() && is_word(peek(), "for")) {
    return parse_comprehension(kind, std::move(first), std::move(value), close);
  }
  if (kind == ContainerKind::Tuple && peek().kind == TokenKind::RParen) {
    advance();
    return {make_expr(Paren{std::move(first.expr)}), first.height + 1};
  }
  int height = std::max(first.height, value.height);
  std::vector<ExprPtr> items;
  items.push_back(std::move(first.expr));
  if (dict) {
    items.push_back(std::move(value.expr));
  }
  while (extended() && peek().kind == TokenKind::Comma) {
    advance();
    if (peek().kind == close) {
      break;
    }
    Built item = parse_expr(0);
    if (item.expr == nullptr) {
      return {};
    }
    height = std::max(height, item.height);
    items.push_back(std::move(item.expr));
    if (dict) {
      if (!expect(TokenKind::Colon)) {
        return {};
      }
      Built entry = parse_expr(0);
      if (entry.expr == nullptr) {
        return {};
      }
      height = std::max(height, entry.height);
      items.push_back(std::move(entry.expr));
    }
  }
  if (!expect(close)) {
    return {};
  }
  return {make_expr(Container{kind, std::move(items)}), height + 1};
}

Built Parser::parse_comprehension(ContainerKind kind, Built element, Built value, TokenKind close) {
  std::vector<ForClause> clauses;
  int height = std::max(element.height, value.height);
  while (is_word(peek(), "for")) {
    advance();
    Built target = parse_target();
    if (target.expr == nullptr) {
      return {};
    }
    if (!is_word(peek(), "in")) {
      return fail_found("in", peek());
    }
    advance();
    Built iter = parse_expr(or_power);
    if (iter.expr == nullptr) {
      return {};
    }
    height = std::max({height, target.height, iter.height});
    ForClause clause{std::move(target.expr), std::move(iter.expr), {}};
    while (is_word(peek(), "if")) {
      advance();
      Built condition = parse_expr(or_power);
      if (condition.expr == nullptr) {
        return {};
      }
      height = std::max(height, condition.height);
      clause.conditions.push_back(std::move(condition.expr));
    }
    clauses.push_back(std::move(clause));
  }
  if (!expect(close)) {
    return {};
  }
  return {make_expr(Comprehension{kind, std::move(element.expr), std::move(value.expr),
                                  std::move(clauses)}),
          height + 1};
}

// The items after `first` when a comma follows it: a tuple without brackets, which ends
// at the end of the text or before "in".
Built Parser::bare_tuple(Built first, std::uint8_t min_bp) {
  if (!extended() || first.expr == nullptr || peek().kind != TokenKind::Comma) {
    return first;
  }
  int height = first.height;
  std::vector<ExprPtr> items;
  items.push_back(std::move(first.expr));
  while (peek().kind == TokenKind::Comma) {
    advance();
    if (peek().kind == TokenKind::Eof || is_word(peek(), "in")) {
      break;
    }
    Built item = parse_expr(min_bp);
    if (item.expr == nullptr) {
      return {};
    }
    height = std::max(height, item.height);
    items.push_back(std::move(item.expr));
  }
  return {make_expr(Container{ContainerKind::Tuple, std::move(items)}), height + 1};
}

// The target of a "for" clause: names, subscripts or a tuple of them, stopping before "in".
Built Parser::parse_target() {
  return bare_tuple(parse_expr(comparison_power + 1), comparison_power + 1);
}

Built Parser::parse_side() {
  return bare_tuple(parse_expr(0), 0);
}

Built Parser::parse_optional(bool absent) {
  return absent ? Built{} : parse_expr(0);
}

// One item of a subscript: an expression, or a slice. The extended language reads a Slice
// with any of its three parts; the core language reads "lower:upper" as a Number holding the
// bounds' texts, which must be names or numbers, and has no step.
Built Parser::parse_subscript_item() {
  if (!extended()) {
    return parse_core_slice(parse_expr(0));
  }
  const auto bound_absent = [&] {
    const TokenKind kind = peek().kind;
    return kind == TokenKind::Colon || kind == TokenKind::RBracket || kind == TokenKind::Comma;
  };
  Built lower = parse_optional(peek().kind == TokenKind::Colon);
  if (!error_.empty() || peek().kind != TokenKind::Colon) {
    return lower;
  }
  advance();
  Built upper = parse_optional(bound_absent());
  Built step;
  if (error_.empty() && peek().kind == TokenKind::Colon) {
    advance();
    step = parse_optional(bound_absent());
  }
  if (!error_.empty()) {
    return {};
  }
  const int height = std::max({lower.height, upper.height, step.height}) + 1;
  return {make_expr(Slice{std::move(lower.expr), std::move(upper.expr), std::move(step.expr)}),
          height};
}

Built Parser::parse_core_slice(Built lower) {
  if (lower.expr == nullptr || peek().kind != TokenKind::Colon) {
    return lower;
  }
  advance();
  std::optional<std::string> slice = bound_text(*lower.expr);
  const TokenKind after = peek().kind;
  if (slice && after != TokenKind::RBracket && after != TokenKind::Comma) {
    const Built upper = parse_expr(0);
    if (upper.expr == nullptr) {
      return {};
    }
    const std::optional<std::string> upper_text = bound_text(*upper.expr);
    slice = upper_text ? *slice + ":" + *upper_text : std::optional<std::string>();
  } else if (slice) {
    *slice += ':';
  }
  if (!slice) {
    return fail("slice bounds must be names or numbers");
  }
  return {make_expr(Number{std::move(*slice)}), 1};
}

}  // namespace

std::vector<Token> tokenize(std::string_view text, Syntax syntax) {
  return scan(text, syntax).tokens;
}

std::string token_debug(const Token& token) {
  std::string out(kind_name(token.kind));
  if (token.kind == TokenKind::Name || token.kind == TokenKind::Number ||
      token.kind == TokenKind::Str) {
    out += '(';
    out += debug_quote(token.text);
    out += ')';
  }
  return out;
}

namespace {

// `text` as a message quotes code on one line, in backticks: white space runs become one
// space, other control characters "?", invalid UTF-8 U+FFFD; cut after `limit` bytes with
// "...".
std::string code_text(std::string_view text, std::size_t limit) {
  text = trim(text);
  std::string flat;
  flat.reserve(std::min(text.size(), limit) + 4);
  bool space = false;
  bool cut = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      space = true;
      continue;
    }
    // A whole character, or nothing of it: the bytes its lead byte announces.
    const std::size_t width = utf8_sequence_length(byte);
    if (flat.size() + (space ? 1 : 0) + width > limit) {
      cut = true;
      break;
    }
    if (space) {
      flat += ' ';
      space = false;
    }
    flat += byte < 0x20U || byte == 0x7FU ? '?' : c;
  }
  return "`" + to_valid_utf8(flat) + (cut ? "...`" : "`");
}

// Why a side is not read, in plain words: what stands where the reading stopped.
std::string plain_reason(const Scan& scanned, const std::optional<Token>& found,
                         const std::string& message) {
  const bool tokenizer =
      scanned.error &&
      (!found || (found->kind == TokenKind::Name && found->text.starts_with("__unsupported_")));
  if (tokenizer) {
    return scanned.near.empty() ? "a string is not closed"
                                : "cannot read " + code_text(scanned.near, 8);
  }
  if (!found) {
    return message;
  }
  if (found->kind == TokenKind::Eof) {
    return "it ends where more should follow";
  }
  const std::string_view spelling = kind_spellings[static_cast<std::size_t>(found->kind)];
  return "unexpected " + code_text(spelling.empty() ? found->text : spelling, 30);
}

}  // namespace

std::string not_drawn(std::string_view side_text, std::string_view reason) {
  return code_text(side_text, 60) + " is not drawn: " + std::string(reason);
}

ExprPtr parse_expression(std::string_view side_text, std::uint64_t span_start,
                         std::uint64_t span_end, Diagnostics& diagnostics, Syntax syntax) {
  const Scan scanned = scan(side_text, syntax);
  Parser parser(scanned.tokens, syntax);
  ExprPtr expr = parser.parse_side().expr;
  std::string message;
  std::optional<Token> found = parser.found();
  if (expr == nullptr) {
    message = parser.error();
  } else if (parser.peek().kind != TokenKind::Eof) {
    // A trailing ",", ")" or "]" is rejected too: "a, b" is a tuple, not the name a.
    message = "unexpected token " + token_debug(parser.peek());
    found = parser.peek();
  } else if (scanned.error) {
    // The parse succeeded around the failure name ("a + $"): the tokenizer's own
    // message is the one that explains the side.
    message = *scanned.error;
    found.reset();
  } else {
    return expr;
  }
  std::string plain = not_drawn(side_text, plain_reason(scanned, found, message));
  Diagnostic diagnostic{std::string(codes::unsupported), std::move(message),
                        ByteRange{span_start, span_end}, Severity::Warning};
  diagnostic.plain = std::move(plain);
  diagnostics.push_back(std::move(diagnostic));
  return make_expr(Unsupported{std::string(side_text)});
}

}  // namespace quillane::ir
