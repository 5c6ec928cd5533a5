// The math IR: one expression tree per statement side, each node owning its
// children. Built by the parser, read by the LaTeX renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillane::ir {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class UnaryOperator : std::uint8_t { Plus, Minus, Not, Invert };
// The operators after MatMul belong to the extended language.
enum class Operator : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  MatMul,
  FloorDiv,
  Mod,
  BitAnd,
  BitOr,
  BitXor,
  LShift,
  RShift,
  And,
  Or,
};
enum class CompareOperator : std::uint8_t { Lt, LtE, Gt, GtE, Eq, NotEq, In, NotIn };
enum class ContainerKind : std::uint8_t { Tuple, List, Set, Dict };

struct Name {
  std::string id;
};
/// As written ("3.14"), or a slice written inside a subscript ("1:n").
struct Number {
  std::string text;
};
/// Without quotes, escapes resolved.
struct Str {
  std::string value;
};
struct UnaryOp {
  UnaryOperator op;
  ExprPtr operand;
};
struct BinOp {
  Operator op;
  ExprPtr left;
  ExprPtr right;
};
struct Equal {
  ExprPtr left;
  ExprPtr right;
};
struct Call {
  ExprPtr func;
  std::vector<ExprPtr> args;
};
struct Attribute {
  ExprPtr value;
  std::string attr;
};
struct Subscript {
  ExprPtr value;
  std::vector<ExprPtr> indices;
};
struct Paren {
  ExprPtr inner;
};
/// Source text that the parser rejected.
struct Unsupported {
  std::string raw;
};

// The kinds below are built only by the extended language.

/// A keyword argument of a call: name=value.
struct Keyword {
  std::string name;
  ExprPtr value;
};
/// A chain of comparisons: left op[0] comparators[0] op[1] comparators[1] ...
struct Compare {
  ExprPtr left;
  std::vector<CompareOperator> ops;
  std::vector<ExprPtr> comparators;
};
/// body if test else orelse
struct Conditional {
  ExprPtr body;
  ExprPtr test;
  ExprPtr orelse;
};
/// A tuple (bare or in parentheses), list, set or dict display; a dict's items are its keys
/// and values in turn.
struct Container {
  ContainerKind kind;
  std::vector<ExprPtr> items;
};
/// One "for target in iter if condition ..." clause of a comprehension.
struct ForClause {
  ExprPtr target;
  ExprPtr iter;
  std::vector<ExprPtr> conditions;
};
/// A generator expression (kind Tuple) or a list, set or dict comprehension; `value` is set
/// for a dict only.
struct Comprehension {
  ContainerKind kind;
  ExprPtr element;
  ExprPtr value;
  std::vector<ForClause> clauses;
};
/// lower:upper:step inside a subscript; each part may be absent.
struct Slice {
  ExprPtr lower;
  ExprPtr upper;
  ExprPtr step;
};

struct Expr {
  using Node =
      std::variant<Name, Number, Str, UnaryOp, BinOp, Equal, Call, Attribute, Subscript, Paren,
                   Unsupported, Keyword, Compare, Conditional, Container, Comprehension, Slice>;
  Node node;

  explicit Expr(Node n) : node(std::move(n)) {}
  Expr(Expr&&) noexcept = default;
  Expr& operator=(Expr&&) noexcept = default;
  /// Iterative: a tree as deep as a 100,000-term chain is destroyed without recursion.
  ~Expr();
};

template <typename T>
ExprPtr make_expr(T node) {
  return std::make_unique<Expr>(Expr::Node(std::move(node)));
}

/// target = value; an update (target <- value) when the extended language reads an augmented
/// assignment or an assignment whose target occurs in its value.
struct Assign {
  ExprPtr target;
  ExprPtr value;
  bool update = false;
};
/// An equation or a bare expression.
struct ExprStatement {
  ExprPtr expr;
};
using Statement = std::variant<Assign, ExprStatement>;

/// The direct children of `expr`, in source order; absent parts of a slice are skipped.
std::vector<const Expr*> children(const Expr& expr);

/// A compact form for tests: "(add (name a) (mul (name b) (num 2)))".
std::string dump(const Expr& expr);
std::string dump(const Statement& statement);

}  // namespace quillane::ir
