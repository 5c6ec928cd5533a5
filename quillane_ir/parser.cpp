// Tokenizer and precedence-climbing parser for one side of a math statement.
// Lowering calls parse_expression; rejected text becomes Unsupported plus one diagnostic.
#include "quillane_ir/parser.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "quillane_ast/text.hpp"

namespace quillane::ir {
namespace {

constexpr std::array<std::string_view, 18> kind_names = {
    "Name",   "Number", "Str",      "Plus",     "Minus", "Star",  "Slash", "Pow",  "At",
    "LParen", "RParen", "LBracket", "RBracket", "Dot",   "Comma", "Colon", "EqEq", "Eof",
};

std::string_view kind_name(TokenKind kind) {
  return kind_names[static_cast<std::size_t>(kind)];
}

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
std::optional<std::string> scan_string(std::string_view text, std::size_t& pos) {
  const char quote = text[pos++];
  std::string value;
  while (pos < text.size()) {
    const char ch = text[pos];
    if (ch == quote) {
      ++pos;
      return value;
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

Scan scan(std::string_view text) {
  Scan result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char ch = text[pos];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r') {
      ++pos;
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
    break;
  }
  if (result.error) {
    // The rest of the text is not tokenized; the failure travels on as a name.
    result.tokens.push_back({TokenKind::Name, "__unsupported_" + *result.error});
  }
  result.tokens.push_back({TokenKind::Eof, {}});
  return result;
}

struct BindingPower {
  std::uint8_t left;
  std::uint8_t right;
};

// The infix operators other than `**`, which binds whatever the context.
std::optional<BindingPower> infix_power(TokenKind kind) {
  switch (kind) {
  case TokenKind::EqEq:
    return BindingPower{1, 2};
  case TokenKind::Plus:
  case TokenKind::Minus:
    return BindingPower{3, 4};
  case TokenKind::Star:
  case TokenKind::Slash:
  case TokenKind::At:
    return BindingPower{5, 6};
  default:
    return std::nullopt;
  }
}

ExprPtr make_infix(TokenKind kind, ExprPtr left, ExprPtr right) {
  switch (kind) {
  case TokenKind::EqEq:
    return make_expr(Equal{std::move(left), std::move(right)});
  case TokenKind::Plus:
    return make_expr(BinOp{Operator::Add, std::move(left), std::move(right)});
  case TokenKind::Minus:
    return make_expr(BinOp{Operator::Sub, std::move(left), std::move(right)});
  case TokenKind::Star:
    return make_expr(BinOp{Operator::Mul, std::move(left), std::move(right)});
  case TokenKind::Slash:
    return make_expr(BinOp{Operator::Div, std::move(left), std::move(right)});
  default:
    return make_expr(BinOp{Operator::MatMul, std::move(left), std::move(right)});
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
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  const Token& peek() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }

  /// A null expression on failure; the message is then in error().
  Built parse_expr(std::uint8_t min_bp);

  const std::string& error() const { return error_; }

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
    return {};
  }

  // Both the parser's own recursion and the height of the tree it builds are bounded:
  // the first protects this stack, the second the stack of every later recursive walk.
  bool too_deep(int levels) {
    if (levels <= max_nesting_depth) {
      return false;
    }
    error_ =
        "expression nests too deeply (more than " + std::to_string(max_nesting_depth) + " levels)";
    return true;
  }

  Built parse_operand(std::uint8_t min_bp);
  std::optional<int> parse_items(TokenKind close, std::vector<ExprPtr>& items);

  const std::vector<Token>& tokens_;
  const Token eof_{};
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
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
    const TokenKind kind = peek().kind;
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
      Built right = parse_expr(7);
      if (right.expr == nullptr) {
        return {};
      }
      left = {make_expr(BinOp{Operator::Pow, std::move(left.expr), std::move(right.expr)}),
              std::max(left.height, right.height) + 1};
    } else {
      const std::optional<BindingPower> power = infix_power(kind);
      if (!power || power->left < min_bp) {
        return left;
      }
      advance();
      Built right = parse_expr(power->right);
      if (right.expr == nullptr) {
        return {};
      }
      left = {make_infix(kind, std::move(left.expr), std::move(right.expr)),
              std::max(left.height, right.height + 1)};
    }
  }
}

Built Parser::parse_operand(std::uint8_t min_bp) {
  const Token& token = advance();
  switch (token.kind) {
  case TokenKind::Name:
    return {make_expr(Name{token.text}), 1};
  case TokenKind::Number:
    return {make_expr(Number{token.text}), 1};
  case TokenKind::Str:
    return {make_expr(Str{token.text}), 1};
  case TokenKind::Plus:
  case TokenKind::Minus: {
    // -x * y is -(x * y), but a sign never takes in more than the operator before it
    // allows: r**-2 * G is (r**-2) * G and a / -b * c is (a / -b) * c, as in Python.
    Built operand = parse_expr(std::max<std::uint8_t>(5, min_bp));
    if (operand.expr == nullptr) {
      return {};
    }
    const UnaryOperator op =
        token.kind == TokenKind::Plus ? UnaryOperator::Plus : UnaryOperator::Minus;
    return {make_expr(UnaryOp{op, std::move(operand.expr)}), operand.height + 1};
  }
  case TokenKind::LParen: {
    Built inner = parse_expr(0);
    if (inner.expr == nullptr) {
      return {};
    }
    const Token& close = advance();
    if (close.kind != TokenKind::RParen) {
      return fail("expected " + std::string(kind_name(TokenKind::RParen)) + ", found " +
                  token_debug(close));
    }
    return {make_expr(Paren{std::move(inner.expr)}), inner.height + 1};
  }
  default:
    return fail("expected expression, found " + token_debug(token));
  }
}

// The items of a call or a subscript after its opening token: expressions separated by
// commas, an optional trailing comma, then `close`. In a subscript, "lower:upper" becomes
// a Number holding the bounds' texts, which must be names or numbers.
// Returns the items' greatest height, or nothing on failure.
std::optional<int> Parser::parse_items(TokenKind close, std::vector<ExprPtr>& items) {
  int height = 0;
  if (peek().kind == close) {
    advance();
    return height;
  }
  while (true) {
    Built item = parse_expr(0);
    if (item.expr == nullptr) {
      return std::nullopt;
    }
    if (close == TokenKind::RBracket && peek().kind == TokenKind::Colon) {
      advance();
      std::optional<std::string> slice = bound_text(*item.expr);
      const TokenKind after = peek().kind;
      if (slice && after != TokenKind::RBracket && after != TokenKind::Comma) {
        const Built upper = parse_expr(0);
        if (upper.expr == nullptr) {
          return std::nullopt;
        }
        const std::optional<std::string> upper_text = bound_text(*upper.expr);
        slice = upper_text ? *slice + ":" + *upper_text : std::optional<std::string>();
      } else if (slice) {
        *slice += ':';
      }
      if (!slice) {
        fail("slice bounds must be names or numbers");
        return std::nullopt;
      }
      item = {make_expr(Number{std::move(*slice)}), 1};
    }
    height = std::max(height, item.height);
    items.push_back(std::move(item.expr));
    const Token& next = advance();
    if (next.kind == close) {
      return height;
    }
    if (next.kind != TokenKind::Comma) {
      fail(std::string(close == TokenKind::RParen ? "expected comma or right paren, found "
                                                  : "expected comma or right bracket, found ") +
           token_debug(next));
      return std::nullopt;
    }
    if (peek().kind == close) {
      advance();
      return height;
    }
  }
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  return scan(text).tokens;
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

ExprPtr parse_expression(std::string_view side_text, std::uint64_t span_start,
                         std::uint64_t span_end, Diagnostics& diagnostics) {
  const Scan scanned = scan(side_text);
  Parser parser(scanned.tokens);
  ExprPtr expr = parser.parse_expr(0).expr;
  std::string message;
  if (expr == nullptr) {
    message = parser.error();
  } else if (parser.peek().kind != TokenKind::Eof) {
    // A trailing ",", ")" or "]" is rejected too: "a, b" is a tuple, not the name a.
    message = "unexpected token " + token_debug(parser.peek());
  } else if (scanned.error) {
    // The parse succeeded around the failure name ("a + $"): the tokenizer's own
    // message is the one that explains the side.
    message = *scanned.error;
  } else {
    return expr;
  }
  diagnostics.push_back(Diagnostic{std::string(codes::unsupported), std::move(message),
                                   ByteRange{span_start, span_end}, Severity::Warning});
  return make_expr(Unsupported{std::string(side_text)});
}

}  // namespace quillane::ir
