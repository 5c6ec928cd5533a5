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

enum class UnaryOperator : std::uint8_t { Plus, Minus };
enum class Operator : std::uint8_t { Add, Sub, Mul, Div, Pow, MatMul };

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

struct Expr {
  using Node = std::variant<Name, Number, Str, UnaryOp, BinOp, Equal, Call, Attribute, Subscript,
                            Paren, Unsupported>;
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

/// target = value
struct Assign {
  ExprPtr target;
  ExprPtr value;
};
/// An equation or a bare expression.
struct ExprStatement {
  ExprPtr expr;
};
using Statement = std::variant<Assign, ExprStatement>;

/// A compact form for tests: "(add (name a) (mul (name b) (num 2)))".
std::string dump(const Expr& expr);
std::string dump(const Statement& statement);

}  // namespace quillane::ir
