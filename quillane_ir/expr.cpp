// Iterative destruction and the dump form of the math IR.
#include "quillane_ir/expr.hpp"

namespace quillane::ir {

Expr::~Expr() = default;  // TODO(ir): make iterative

std::string dump(const Expr& /*expr*/) { return {}; }
std::string dump(const Statement& /*statement*/) { return {}; }

}  // namespace quillane::ir
