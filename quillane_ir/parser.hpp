// The expression tokenizer and precedence-climbing parser for one statement side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_ir/expr.hpp"

namespace quillane::ir {

// The kinds after Eof are read only by the extended language.
// clang-format off
enum class TokenKind : std::uint8_t {
  Name, Number, Str, Plus, Minus, Star, Slash, Pow, At, LParen, RParen, LBracket, RBracket,
  Dot, Comma, Colon, EqEq, Eof,
  FloorDiv, Percent, Tilde, LShift, RShift, Amp, Pipe, Caret, Less, LessEq, Greater, GreaterEq,
  NotEq, LBrace, RBrace, Assign,
};
// clang-format on

struct Token {
  TokenKind kind = TokenKind::Eof;
  std::string text;  // for Name, Number and Str
};

/// Deepest nesting of parentheses, brackets, calls, attributes, prefix signs and `**`
/// operands that a side may have; past it the side is rejected. Left-associative chains
/// (a + b + c ...) do not count: the parser builds them in a loop.
inline constexpr int max_nesting_depth = 200;

/// The tokens of `text`, always ending with Eof. A failure appends the name
/// "__unsupported_" + message, then Eof. The extended language also reads every Python
/// number literal as written (1e-3, 1_000, 2j, 0xff, .5), prefixed strings (r"..."), and
/// the comparison, bitwise, floor-division, modulo, brace and keyword "=" tokens.
std::vector<Token> tokenize(std::string_view text, Syntax syntax);

/// `text` in double quotes with the escapes of messages: \\, \", \t, \r, \n, \0, and
/// \u{hex} for other non-printable characters; invalid UTF-8 becomes U+FFFD.
std::string debug_quote(std::string_view text);

/// `"SIDE" is not drawn: REASON`, the side cut after 60 bytes: how a rejected side is
/// reported in plain words.
std::string not_drawn(std::string_view side_text, std::string_view reason);

/// The debug form used in messages: `RParen`, `Name("x")`.
std::string token_debug(const Token& token);

/// Never fails: rejected text gives Unsupported{side_text} and one diagnostic. The
/// extended language reads a bare tuple as the whole side.
ExprPtr parse_expression(std::string_view side_text, std::uint64_t span_start,
                         std::uint64_t span_end, Diagnostics& diagnostics, Syntax syntax);

}  // namespace quillane::ir
