// Iterative destruction and the dump form of the math IR. Both walk an explicit
// stack, so a tree as deep as a 100,000-term chain costs heap, not call stack.
#include "quillane_ir/expr.hpp"

#include <string_view>
#include <type_traits>
#include <utility>

#include "quillane_ir/parser.hpp"

namespace quillane::ir {
namespace {

// Moves the direct children of `expr` onto `out`, leaving `expr` a childless node.
void detach_children(Expr& expr, std::vector<ExprPtr>& out) {
  std::visit(
      [&out](auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, UnaryOp>) {
          out.push_back(std::move(node.operand));
        } else if constexpr (std::is_same_v<T, BinOp> || std::is_same_v<T, Equal>) {
          out.push_back(std::move(node.left));
          out.push_back(std::move(node.right));
        } else if constexpr (std::is_same_v<T, Call>) {
          out.push_back(std::move(node.func));
          for (ExprPtr& arg : node.args) {
            out.push_back(std::move(arg));
          }
          node.args.clear();
        } else if constexpr (std::is_same_v<T, Attribute>) {
          out.push_back(std::move(node.value));
        } else if constexpr (std::is_same_v<T, Subscript>) {
          out.push_back(std::move(node.value));
          for (ExprPtr& index : node.indices) {
            out.push_back(std::move(index));
          }
          node.indices.clear();
        } else if constexpr (std::is_same_v<T, Paren>) {
          out.push_back(std::move(node.inner));
        } else {
          static_assert(std::is_same_v<T, Name> || std::is_same_v<T, Number> ||
                        std::is_same_v<T, Str> || std::is_same_v<T, Unsupported>);
        }
      },
      expr.node);
}

bool is_leaf(const Expr& expr) {
  return std::holds_alternative<Name>(expr.node) || std::holds_alternative<Number>(expr.node) ||
         std::holds_alternative<Str>(expr.node) || std::holds_alternative<Unsupported>(expr.node);
}

// The opening of a BinOp's dump: "(add", "(pow", ...
std::string_view operator_open(Operator op) {
  switch (op) {
  case Operator::Add:
    return "(add";
  case Operator::Sub:
    return "(sub";
  case Operator::Mul:
    return "(mul";
  case Operator::Div:
    return "(div";
  case Operator::Pow:
    return "(pow";
  case Operator::MatMul:
    return "(matmul";
  }
  return "(?";
}

// One unit of pending output: a node to print, or a literal piece of text.
struct DumpItem {
  const Expr* node = nullptr;
  std::string_view text;
};

// Pushes ") ", the children and the opening word in reverse, so they pop in order.
void push_composite(std::vector<DumpItem>& stack, std::string_view open,
                    std::initializer_list<const Expr*> first, const std::vector<ExprPtr>* rest,
                    std::string_view tail_text = {}) {
  stack.push_back({nullptr, ")"});
  if (!tail_text.empty()) {
    stack.push_back({nullptr, tail_text});
    stack.push_back({nullptr, " "});
  }
  if (rest != nullptr) {
    for (auto it = rest->rbegin(); it != rest->rend(); ++it) {
      stack.push_back({it->get(), {}});
      stack.push_back({nullptr, " "});
    }
  }
  for (auto it = std::rbegin(first); it != std::rend(first); ++it) {
    stack.push_back({*it, {}});
    stack.push_back({nullptr, " "});
  }
  stack.push_back({nullptr, open});
}

void dump_into(std::string& out, std::vector<DumpItem>& stack) {
  while (!stack.empty()) {
    const DumpItem item = stack.back();
    stack.pop_back();
    if (item.node == nullptr) {
      out += item.text;
      continue;
    }
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Name>) {
            out += "(name ";
            out += node.id;
            out += ')';
          } else if constexpr (std::is_same_v<T, Number>) {
            out += "(num ";
            out += node.text;
            out += ')';
          } else if constexpr (std::is_same_v<T, Str>) {
            out += "(str ";
            out += debug_quote(node.value);
            out += ')';
          } else if constexpr (std::is_same_v<T, Unsupported>) {
            out += "(unsupported ";
            out += debug_quote(node.raw);
            out += ')';
          } else if constexpr (std::is_same_v<T, UnaryOp>) {
            push_composite(stack, node.op == UnaryOperator::Minus ? "(minus" : "(plus",
                           {node.operand.get()}, nullptr);
          } else if constexpr (std::is_same_v<T, BinOp>) {
            push_composite(stack, operator_open(node.op), {node.left.get(), node.right.get()},
                           nullptr);
          } else if constexpr (std::is_same_v<T, Equal>) {
            push_composite(stack, "(eq", {node.left.get(), node.right.get()}, nullptr);
          } else if constexpr (std::is_same_v<T, Call>) {
            push_composite(stack, "(call", {node.func.get()}, &node.args);
          } else if constexpr (std::is_same_v<T, Attribute>) {
            push_composite(stack, "(attr", {node.value.get()}, nullptr, node.attr);
          } else if constexpr (std::is_same_v<T, Subscript>) {
            push_composite(stack, "(subscript", {node.value.get()}, &node.indices);
          } else {
            // The last kind; a kind added to the tree and not printed above stops here.
            static_assert(std::is_same_v<T, Paren>);
            push_composite(stack, "(paren", {node.inner.get()}, nullptr);
          }
        },
        item.node->node);
  }
}

}  // namespace

Expr::~Expr() {
  if (is_leaf(*this)) {
    return;
  }
  // Detach the whole subtree onto a heap stack; each popped node is childless by the
  // time it dies, so no destructor recurses.
  std::vector<ExprPtr> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    ExprPtr next = std::move(pending.back());
    pending.pop_back();
    if (next != nullptr && !is_leaf(*next)) {
      detach_children(*next, pending);
    }
  }
}

std::string dump(const Expr& expr) {
  std::string out;
  std::vector<DumpItem> stack{{&expr, {}}};
  dump_into(out, stack);
  return out;
}

std::string dump(const Statement& statement) {
  std::string out;
  std::vector<DumpItem> stack;
  if (const auto* assign = std::get_if<Assign>(&statement)) {
    stack = {{nullptr, ")"},
             {assign->value.get(), {}},
             {nullptr, " "},
             {assign->target.get(), {}},
             {nullptr, "(assign "}};
  } else {
    stack = {
        {nullptr, ")"}, {std::get<ExprStatement>(statement).expr.get(), {}}, {nullptr, "(expr "}};
  }
  dump_into(out, stack);
  return out;
}

}  // namespace quillane::ir
