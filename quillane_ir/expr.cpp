// Iterative destruction and the dump form of the math IR. Both walk an explicit
// stack, so a tree as deep as a 100,000-term chain costs heap, not call stack.
#include "quillane_ir/expr.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quillane_ir/parser.hpp"

namespace quillane::ir {
namespace {

// Moves the direct children of `expr` onto `out`, leaving `expr` a childless node.
void detach_children(Expr& expr, std::vector<ExprPtr>& out) {
  // Absent children travel as null pointers, such as the missing parts of a slice or the value of
  // a list comprehension, so whoever drains `out` must test for null. The order of the pushes does
  // not matter for destruction.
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
          // Moving each element out leaves a row of null pointers in `args`; the clear below drops
          // them, so a second visit by the node's own destructor finds only the null `func`.
          for (ExprPtr& arg : node.args) {
            out.push_back(std::move(arg));
          }
          node.args.clear();
        } else if constexpr (std::is_same_v<T, Attribute> || std::is_same_v<T, Keyword>) {
          out.push_back(std::move(node.value));
        } else if constexpr (std::is_same_v<T, Subscript>) {
          out.push_back(std::move(node.value));
          for (ExprPtr& index : node.indices) {
            out.push_back(std::move(index));
          }
          node.indices.clear();
        } else if constexpr (std::is_same_v<T, Paren>) {
          out.push_back(std::move(node.inner));
        } else if constexpr (std::is_same_v<T, Compare>) {
          out.push_back(std::move(node.left));
          for (ExprPtr& comparator : node.comparators) {
            out.push_back(std::move(comparator));
          }
          node.comparators.clear();
        } else if constexpr (std::is_same_v<T, Conditional>) {
          out.push_back(std::move(node.body));
          out.push_back(std::move(node.test));
          out.push_back(std::move(node.orelse));
        } else if constexpr (std::is_same_v<T, Container>) {
          for (ExprPtr& item : node.items) {
            out.push_back(std::move(item));
          }
          node.items.clear();
        } else if constexpr (std::is_same_v<T, Comprehension>) {
          out.push_back(std::move(node.element));
          out.push_back(std::move(node.value));
          // Clauses are not Expr nodes and hold their pointers by value, so this loop has to reach
          // through them. A condition left behind would be destroyed by its own nested destructor
          // call instead of through the stack.
          for (ForClause& clause : node.clauses) {
            out.push_back(std::move(clause.target));
            out.push_back(std::move(clause.iter));
            for (ExprPtr& condition : clause.conditions) {
              out.push_back(std::move(condition));
            }
          }
          node.clauses.clear();
        } else if constexpr (std::is_same_v<T, Slice>) {
          out.push_back(std::move(node.lower));
          out.push_back(std::move(node.upper));
          out.push_back(std::move(node.step));
        } else {
          // A kind added to the variant without a branch above fails to compile here. Otherwise
          // its children would stay attached and a deep tree of them would be destroyed
          // recursively.
          static_assert(std::is_same_v<T, Name> || std::is_same_v<T, Number> ||
                        std::is_same_v<T, Str> || std::is_same_v<T, Unsupported>);
        }
      },
      expr.node);
}

// These are the same four kinds that detach_children accepts in its last branch. Listing a kind
// with children here would make ~Expr return early and leave them to recursive member destruction.
bool is_leaf(const Expr& expr) {
  return std::holds_alternative<Name>(expr.node) || std::holds_alternative<Number>(expr.node) ||
         std::holds_alternative<Str>(expr.node) || std::holds_alternative<Unsupported>(expr.node);
}

// The opening of a BinOp's dump: "(add", "(pow", ...
std::string_view operator_open(Operator op) {
  // The word carries its opening bracket but no trailing space, because push_composite puts a
  // space before each child. The switch has no default, so compilers can warn about a missing
  // enumerator; a value outside the enum falls through to "(?".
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
  case Operator::FloorDiv:
    return "(floordiv";
  case Operator::Mod:
    return "(mod";
  case Operator::BitAnd:
    return "(bitand";
  case Operator::BitOr:
    return "(bitor";
  case Operator::BitXor:
    return "(bitxor";
  case Operator::LShift:
    return "(lshift";
  case Operator::RShift:
    return "(rshift";
  case Operator::And:
    return "(and";
  case Operator::Or:
    return "(or";
  }
  return "(?";
}

std::string_view unary_open(UnaryOperator op) {
  switch (op) {
  case UnaryOperator::Plus:
    return "(plus";
  case UnaryOperator::Minus:
    return "(minus";
  case UnaryOperator::Not:
    return "(not";
  case UnaryOperator::Invert:
    return "(invert";
  }
  return "(?";
}

// Unlike the opening words, these have no bracket: they stand between two operands of one flat
// "(compare ...)" list.
std::string_view compare_word(CompareOperator op) {
  switch (op) {
  case CompareOperator::Lt:
    return "lt";
  case CompareOperator::LtE:
    return "le";
  case CompareOperator::Gt:
    return "gt";
  case CompareOperator::GtE:
    return "ge";
  case CompareOperator::Eq:
    return "eq";
  case CompareOperator::NotEq:
    return "ne";
  case CompareOperator::In:
    return "in";
  case CompareOperator::NotIn:
    return "notin";
  }
  return "?";
}

// An empty container prints as the word and the closing bracket alone, for example "(list)". The
// comprehension branch of dump_into reuses these words without their first character.
std::string_view container_open(ContainerKind kind) {
  switch (kind) {
  case ContainerKind::Tuple:
    return "(tuple";
  case ContainerKind::List:
    return "(list";
  case ContainerKind::Set:
    return "(set";
  case ContainerKind::Dict:
    return "(dict";
  }
  return "(?";
}

// One unit of pending output: a node to print (a null node prints "_"), or a literal
// piece of text.
struct DumpItem {
  // Borrowed, not owned: the dumped tree must outlive the stack.
  const Expr* node = nullptr;
  // Read only when `node` is null, and empty then means an absent child. It views a string literal
  // or a string inside the tree, so it must not be given a temporary.
  std::string_view text;
};

// Pushes ") ", the children and the opening word in reverse, so they pop in order.
void push_composite(std::vector<DumpItem>& stack, std::string_view open,
                    std::initializer_list<const Expr*> first, const std::vector<ExprPtr>* rest,
                    std::string_view tail_text = {}) {
  // The stack is last in, first out, so the closing bracket goes in first. For a + b the pushes
  // are ")", b, " ", a, " ", "(add", which pop as "(add (name a) (name b))".
  stack.push_back({nullptr, ")"});
  // The tail is plain text printed after the children, as in "(attr (name a) T)". An empty tail is
  // skipped along with its space, since an empty text item would print as "_".
  if (!tail_text.empty()) {
    stack.push_back({nullptr, tail_text});
    stack.push_back({nullptr, " "});
  }
  // `rest` follows `first` in the output, so it is pushed before it. For the call f(a, b) `first`
  // holds f and `rest` the arguments, giving "(call (name f) (name a) (name b))".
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
    // Copied before the pop because the branches below push onto the same vector, which may
    // reallocate and would leave a reference dangling.
    const DumpItem item = stack.back();
    stack.pop_back();
    if (item.node == nullptr) {
      out += item.text.empty() ? std::string_view("_") : item.text;
      continue;
    }
    // Leaves append their text at once. Every other kind only pushes its parts, which later rounds
    // of the loop print, so nesting never deepens the call stack.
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
            // A string may itself hold spaces or brackets, so it goes through debug_quote, while
            // names and numbers are written bare.
            out += debug_quote(node.value);
            out += ')';
          } else if constexpr (std::is_same_v<T, Unsupported>) {
            out += "(unsupported ";
            out += debug_quote(node.raw);
            out += ')';
          } else if constexpr (std::is_same_v<T, UnaryOp>) {
            push_composite(stack, unary_open(node.op), {node.operand.get()}, nullptr);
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
          } else if constexpr (std::is_same_v<T, Paren>) {
            push_composite(stack, "(paren", {node.inner.get()}, nullptr);
          } else if constexpr (std::is_same_v<T, Keyword>) {
            push_composite(stack, "(keyword", {node.value.get()}, nullptr, node.name);
          } else if constexpr (std::is_same_v<T, Compare>) {
            // (compare (name a) lt (name b) le (name c))
            stack.push_back({nullptr, ")"});
            // `ops` and `comparators` are parallel, so there must be at least one comparator per
            // operator. The test compares before it decrements, which lets the unsigned index run
            // down to 0 and stop without wrapping.
            for (std::size_t i = node.ops.size(); i-- > 0;) {
              stack.push_back({node.comparators[i].get(), {}});
              stack.push_back({nullptr, " "});
              stack.push_back({nullptr, compare_word(node.ops[i])});
              stack.push_back({nullptr, " "});
            }
            stack.push_back({node.left.get(), {}});
            stack.push_back({nullptr, "(compare "});
          } else if constexpr (std::is_same_v<T, Conditional>) {
            push_composite(stack, "(if", {node.body.get(), node.test.get(), node.orelse.get()},
                           nullptr);
          } else if constexpr (std::is_same_v<T, Container>) {
            push_composite(stack, container_open(node.kind), {}, &node.items);
          } else if constexpr (std::is_same_v<T, Comprehension>) {
            // (comp list (name x) _ (for (name x) (name xs) (name c)))
            stack.push_back({nullptr, ")"});
            // Each clause becomes a nested "(for ...)" group. The space is pushed after the group,
            // so it pops before it and separates it from what came earlier.
            for (auto it = node.clauses.rbegin(); it != node.clauses.rend(); ++it) {
              push_composite(stack, "(for", {it->target.get(), it->iter.get()}, &it->conditions);
              stack.push_back({nullptr, " "});
            }
            // Null unless this is a dict comprehension, and then printed as "_", which keeps the
            // clauses at the same position for every kind.
            stack.push_back({node.value.get(), {}});
            stack.push_back({nullptr, " "});
            stack.push_back({node.element.get(), {}});
            stack.push_back({nullptr, " "});
            // Drops the bracket, "(list" becoming "list", because "(comp " has already opened the
            // group.
            stack.push_back({nullptr, container_open(node.kind).substr(1)});
            stack.push_back({nullptr, "(comp "});
          } else {
            // The last kind; a kind added to the tree and not printed above stops here.
            static_assert(std::is_same_v<T, Slice>);
            // Absent parts keep their place: a slice with only a lower bound of 1 prints "(slice
            // (num 1) _ _)", distinct from one with only an upper bound.
            push_composite(stack, "(slice", {node.lower.get(), node.upper.get(), node.step.get()},
                           nullptr);
          }
        },
        item.node->node);
  }
}

}  // namespace

// The pointers are borrowed and hold as long as the tree is neither changed nor destroyed.
std::vector<const Expr*> children(const Expr& expr) {
  std::vector<const Expr*> out;
  const auto add = [&out](const ExprPtr& child) {
    // Skipping nulls loses which part was absent: slices with only a lower or only an upper bound
    // both yield one child. Code that compares trees through this list must check the absent parts
    // itself, as same_head does in lowering.
    if (child != nullptr) {
      out.push_back(child.get());
    }
  };
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, UnaryOp>) {
          add(node.operand);
        } else if constexpr (std::is_same_v<T, BinOp> || std::is_same_v<T, Equal>) {
          add(node.left);
          add(node.right);
        } else if constexpr (std::is_same_v<T, Call>) {
          add(node.func);
          std::for_each(node.args.begin(), node.args.end(), add);
        } else if constexpr (std::is_same_v<T, Attribute> || std::is_same_v<T, Keyword>) {
          add(node.value);
        } else if constexpr (std::is_same_v<T, Subscript>) {
          add(node.value);
          std::for_each(node.indices.begin(), node.indices.end(), add);
        } else if constexpr (std::is_same_v<T, Paren>) {
          add(node.inner);
        } else if constexpr (std::is_same_v<T, Compare>) {
          add(node.left);
          std::for_each(node.comparators.begin(), node.comparators.end(), add);
        } else if constexpr (std::is_same_v<T, Conditional>) {
          add(node.body);
          add(node.test);
          add(node.orelse);
        } else if constexpr (std::is_same_v<T, Container>) {
          std::for_each(node.items.begin(), node.items.end(), add);
        } else if constexpr (std::is_same_v<T, Comprehension>) {
          add(node.element);
          add(node.value);
          // Clauses are flattened into one list, so the boundaries between them are lost too;
          // same_head compares the number of conditions per clause for that reason.
          for (const ForClause& clause : node.clauses) {
            add(clause.target);
            add(clause.iter);
            std::for_each(clause.conditions.begin(), clause.conditions.end(), add);
          }
        } else if constexpr (std::is_same_v<T, Slice>) {
          add(node.lower);
          add(node.upper);
          add(node.step);
        } else {
          // Forces a new kind to be listed, so that the walks built on this function cannot
          // silently miss its children.
          static_assert(std::is_same_v<T, Name> || std::is_same_v<T, Number> ||
                        std::is_same_v<T, Str> || std::is_same_v<T, Unsupported>);
        }
      },
      expr.node);
  return out;
}

Expr::~Expr() {
  // Leaves have nothing to detach, so they skip the stack below.
  if (is_leaf(*this)) {
    return;
  }
  // Detach the whole subtree onto a heap stack; each popped node is childless by the
  // time it dies, so no destructor recurses.
  std::vector<ExprPtr> pending;
  detach_children(*this, pending);
  // For (a + b) + c the stack starts as a + b, c. Popping c frees a leaf; popping a + b adds a and
  // b, and the emptied node dies at the end of that round. Its own destructor then finds only null
  // pointers, so the nesting stays at one extra call whatever the depth.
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
  // The root is the only seed; everything else is pushed while dump_into drains the stack.
  std::vector<DumpItem> stack{{&expr, {}}};
  dump_into(out, stack);
  return out;
}

std::string dump(const Statement& statement) {
  std::string out;
  std::vector<DumpItem> stack;
  if (const auto* assign = std::get_if<Assign>(&statement)) {
    // Listed bottom to top, so it reads backwards: x = 1 pops as "(assign (name x) (num 1))", and
    // an update differs only in the opening word.
    stack = {{nullptr, ")"},
             {assign->value.get(), {}},
             {nullptr, " "},
             {assign->target.get(), {}},
             {nullptr, assign->update ? "(update " : "(assign "}};
  } else {
    // A statement whose expression is null still prints, as "(expr _)".
    stack = {
        {nullptr, ")"}, {std::get<ExprStatement>(statement).expr.get(), {}}, {nullptr, "(expr "}};
  }
  dump_into(out, stack);
  return out;
}

}  // namespace quillane::ir
