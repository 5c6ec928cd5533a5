// Python's operator precedence, written once: the levels, the binding powers the parser reads
// from them, and the precedences the LaTeX renderer brackets by. One row per infix operator.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "quillane_ir/expr.hpp"
#include "quillane_ir/parser.hpp"

namespace quillane::ir::grammar {

/// Python's precedence levels, loosest first.
enum class Level : std::uint8_t {
  Conditional,  ///< a if c else b
  Or,
  And,
  Not,         ///< the prefix `not`
  Comparison,  ///< < <= > >= == != in, not in
  BitOr,
  BitXor,
  BitAnd,
  Shift,
  Sum,
  Product,  ///< * / @ // %
  Unary,    ///< the prefix signs and `~`
  Power,
};

/// The binding power of a level: the left power of its infix operators; a left-associative
/// operator reads its right operand at one more, so that a - b - c is (a - b) - c.
constexpr std::uint8_t binding_power(Level level) {
  return static_cast<std::uint8_t>(2 * static_cast<int>(level) + 2);
}

// The renderer's precedences: a drawn node carries one, and a parent brackets a child whose
// precedence is below the one its rule asks for. Coarser than the levels (the extended
// language's logic, bitwise and comparison levels draw at one, ordered among themselves by
// their level); their values are those a call template's `precedence=` is compared with.
inline constexpr std::uint8_t precedence_equation = 1;
inline constexpr std::uint8_t precedence_logic = 2;
inline constexpr std::uint8_t precedence_sum = 3;
/// A \sum or \prod: bracketed as a factor, not as the right operand of a sum.
inline constexpr std::uint8_t precedence_big_operator = 4;
inline constexpr std::uint8_t precedence_product = 5;
inline constexpr std::uint8_t precedence_unary = 7;
inline constexpr std::uint8_t precedence_power = 8;
inline constexpr std::uint8_t precedence_atom = 100;

/// What an infix operator builds.
enum class Form : std::uint8_t {
  Binary,    ///< BinOp{op}
  Equation,  ///< Equal: the core language's `==` (the extended one reads comparison chains)
};

struct InfixRow {
  TokenKind token;
  std::string_view word;  ///< for the operators written as a name ("and", "or")
  Form form;
  Operator op;  ///< for Form::Binary
  Level level;
  /// Read by the core language too; the others only by the extended one.
  bool core;
  /// Left-nested chains of it are built and rendered in loops, so a left operand adds no
  /// nesting level; every link of the other operators' chains counts one.
  bool chain;
  std::uint8_t precedence;  ///< the renderer's, for the node it builds
};

// `**` is right-associative and binds its left operand whatever the context; the parser
// reads it apart from the others but takes its level and precedence from here.
// clang-format off
inline constexpr std::array<InfixRow, 16> infix_operators = {{
    {TokenKind::EqEq,     {},    Form::Equation, Operator::Add,      Level::Comparison, true,  true,  precedence_equation},
    {TokenKind::Plus,     {},    Form::Binary,   Operator::Add,      Level::Sum,        true,  true,  precedence_sum},
    {TokenKind::Minus,    {},    Form::Binary,   Operator::Sub,      Level::Sum,        true,  true,  precedence_sum},
    {TokenKind::Star,     {},    Form::Binary,   Operator::Mul,      Level::Product,    true,  true,  precedence_product},
    {TokenKind::Slash,    {},    Form::Binary,   Operator::Div,      Level::Product,    true,  true,  precedence_product},
    {TokenKind::At,       {},    Form::Binary,   Operator::MatMul,   Level::Product,    true,  true,  precedence_product},
    {TokenKind::Pow,      {},    Form::Binary,   Operator::Pow,      Level::Power,      true,  false, precedence_power},
    // a // b draws as a floor, which needs no brackets; a % b draws as \bmod, with the logic
    // operators.
    {TokenKind::FloorDiv, {},    Form::Binary,   Operator::FloorDiv, Level::Product,    false, false, precedence_atom},
    {TokenKind::Percent,  {},    Form::Binary,   Operator::Mod,      Level::Product,    false, false, precedence_logic},
    {TokenKind::LShift,   {},    Form::Binary,   Operator::LShift,   Level::Shift,      false, false, precedence_logic},
    {TokenKind::RShift,   {},    Form::Binary,   Operator::RShift,   Level::Shift,      false, false, precedence_logic},
    {TokenKind::Amp,      {},    Form::Binary,   Operator::BitAnd,   Level::BitAnd,     false, false, precedence_logic},
    {TokenKind::Caret,    {},    Form::Binary,   Operator::BitXor,   Level::BitXor,     false, false, precedence_logic},
    {TokenKind::Pipe,     {},    Form::Binary,   Operator::BitOr,    Level::BitOr,      false, false, precedence_logic},
    {TokenKind::Name,     "and", Form::Binary,   Operator::And,      Level::And,        false, false, precedence_logic},
    {TokenKind::Name,     "or",  Form::Binary,   Operator::Or,       Level::Or,         false, false, precedence_logic},
}};
// clang-format on

/// The row of a binary operator.
constexpr const InfixRow& row_of(Operator op) {
  for (const InfixRow& row : infix_operators) {
    if (row.form == Form::Binary && row.op == op) {
      return row;
    }
  }
  return infix_operators.front();  // every operator has a row: checked below
}

/// The level of a prefix operator: `not` reads everything above the comparisons, a sign or
/// `~` only powers (the core language's signs read products too: see the parser).
constexpr Level prefix_level(UnaryOperator op) {
  return op == UnaryOperator::Not ? Level::Not : Level::Unary;
}

namespace detail {
constexpr bool every_operator_has_a_row() {
  for (int op = 0; op <= static_cast<int>(Operator::Or); ++op) {
    const InfixRow& row = row_of(static_cast<Operator>(op));
    if (row.form != Form::Binary || row.op != static_cast<Operator>(op)) {
      return false;
    }
  }
  return true;
}
}  // namespace detail
static_assert(detail::every_operator_has_a_row());

}  // namespace quillane::ir::grammar
