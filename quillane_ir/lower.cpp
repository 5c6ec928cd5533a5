// Statement lowering: expands symbol lookups, drops a trailing comment, splits the
// text at a top-level "=" or "==" and parses each side into the math IR.
#include "quillane_ir/lower.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quillane_ast/text.hpp"
#include "quillane_ir/parser.hpp"
#include "quillane_metadata/lookup.hpp"

namespace quillane::ir {
namespace {

// The trimmed texts before and after the first `separator` at bracket depth 0 outside
// strings. The depth is signed: an unbalanced ")" before an "=" hides it.
std::optional<std::pair<std::string_view, std::string_view>> split_top_level(
    std::string_view text, std::string_view separator) {
  const std::size_t pos = find_at_top_level(
      text, [&](std::size_t i) { return text.substr(i, separator.size()) == separator; });
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  return std::pair{trim(text.substr(0, pos)), trim(text.substr(pos + separator.size()))};
}

// "a <= b", "a != b" and "a == b" hold an "=" that is not an assignment's.
bool is_assignment(std::string_view before, std::string_view after) {
  if (!before.empty()) {
    const char last = before.back();
    if (last == '<' || last == '=' || last == '!' || last == '>') {
      return false;
    }
  }
  return after.empty() || after.front() != '=';
}

// An assignment as the extended language splits it: the target (its annotation cut off),
// the value, and the operator of an augmented assignment.
struct AssignmentParts {
  std::string_view target;
  std::string_view value;
  std::optional<Operator> augmented;
};

std::optional<AssignmentParts> split_assignment(std::string_view text) {
  constexpr std::array<std::pair<std::string_view, Operator>, 13> augmented = {{
      {"**", Operator::Pow},
      {"//", Operator::FloorDiv},
      {"<<", Operator::LShift},
      {">>", Operator::RShift},
      {"+", Operator::Add},
      {"-", Operator::Sub},
      {"*", Operator::Mul},
      {"/", Operator::Div},
      {"@", Operator::MatMul},
      {"%", Operator::Mod},
      {"&", Operator::BitAnd},
      {"|", Operator::BitOr},
      {"^", Operator::BitXor},
  }};
  std::optional<AssignmentParts> parts;
  find_at_top_level(text, [&](std::size_t i) {
    if (text[i] != '=' || (i + 1 < text.size() && text[i + 1] == '=') ||
        (i > 0 && text[i - 1] == '=')) {
      return false;
    }
    std::string_view before = text.substr(0, i);
    std::optional<Operator> op;
    for (const auto& [written, meant] : augmented) {
      if (before.ends_with(written)) {
        op = meant;
        before.remove_suffix(written.size());
        break;
      }
    }
    if (!op && (before.ends_with('<') || before.ends_with('>') || before.ends_with('!'))) {
      return false;  // a comparison
    }
    // An annotation (x: float = 1.0) is cut off the target.
    if (const std::size_t colon =
            find_at_top_level(before, [&](std::size_t j) { return before[j] == ':'; });
        colon != std::string_view::npos) {
      before = before.substr(0, colon);
    }
    parts = AssignmentParts{trim(before), trim(text.substr(i + 1)), op};
    return true;
  });
  return parts;
}

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Whether `a` and `b` are the same node apart from their children: the same kind, the same
// name, text or operator, and the same shape of children. One lambda per kind, so that a new
// kind does not compile until it says what its head holds.
bool same_head(const Expr& a, const Expr& b) {
  if (a.node.index() != b.node.index()) {
    return false;
  }
  const auto other = [&](const auto& left) -> const auto& {
    return std::get<std::decay_t<decltype(left)>>(b.node);
  };
  const auto same_op = [&](const auto& left) { return left.op == other(left).op; };
  return std::visit(
      Overloaded{
          [&](const Name& left) { return left.id == other(left).id; },
          [&](const Number& left) { return left.text == other(left).text; },
          [&](const Str& left) { return left.value == other(left).value; },
          [&](const Unsupported& left) { return left.raw == other(left).raw; },
          [&](const UnaryOp& left) { return same_op(left); },
          [&](const BinOp& left) { return same_op(left); },
          [&](const Compare& left) { return left.ops == other(left).ops; },
          [&](const Attribute& left) { return left.attr == other(left).attr; },
          [&](const Keyword& left) { return left.name == other(left).name; },
          [&](const Container& left) { return left.kind == other(left).kind; },
          [&](const Slice& left) {
            const Slice& right = other(left);
            return (left.lower == nullptr) == (right.lower == nullptr) &&
                   (left.upper == nullptr) == (right.upper == nullptr) &&
                   (left.step == nullptr) == (right.step == nullptr);
          },
          [&](const Comprehension& left) {
            const Comprehension& right = other(left);
            return left.kind == right.kind && (left.value == nullptr) == (right.value == nullptr) &&
                   std::equal(left.clauses.begin(), left.clauses.end(), right.clauses.begin(),
                              right.clauses.end(), [](const ForClause& x, const ForClause& y) {
                                return x.conditions.size() == y.conditions.size();
                              });
          },
          // The children tell the rest.
          [](const Equal&) { return true; },
          [](const Call&) { return true; },
          [](const Subscript&) { return true; },
          [](const Paren&) { return true; },
          [](const Conditional&) { return true; },
      },
      a.node);
}

// Whether `a` and `b` are the same tree; stops at the first difference, so a comparison costs
// at most the size of the smaller tree.
bool same_structure(const Expr& a, const Expr& b) {
  std::vector<std::pair<const Expr*, const Expr*>> stack{{&a, &b}};
  while (!stack.empty()) {
    const auto [left, right] = stack.back();
    stack.pop_back();
    if (!same_head(*left, *right)) {
      return false;
    }
    const std::vector<const Expr*> left_below = children(*left);
    const std::vector<const Expr*> right_below = children(*right);
    if (left_below.size() != right_below.size()) {
      return false;
    }
    for (std::size_t i = 0; i < left_below.size(); ++i) {
      stack.emplace_back(left_below[i], right_below[i]);
    }
  }
  return true;
}

// A hash of `expr` apart from its children that same_head agrees with: equal heads hash
// equally. One lambda per kind, as in same_head.
std::size_t head_hash(const Expr& expr) {
  const auto text = [](std::string_view value) { return std::hash<std::string_view>{}(value); };
  const auto op = [](const auto& node) { return static_cast<std::size_t>(node.op); };
  const std::size_t detail =
      std::visit(Overloaded{
                     [&](const Name& node) { return text(node.id); },
                     [&](const Number& node) { return text(node.text); },
                     [&](const Str& node) { return text(node.value); },
                     [&](const Unsupported& node) { return text(node.raw); },
                     [&](const UnaryOp& node) { return op(node); },
                     [&](const BinOp& node) { return op(node); },
                     [&](const Attribute& node) { return text(node.attr); },
                     [&](const Keyword& node) { return text(node.name); },
                     [&](const Container& node) { return static_cast<std::size_t>(node.kind); },
                     // same_head compares the rest.
                     [](const Equal&) { return std::size_t{0}; },
                     [](const Call&) { return std::size_t{0}; },
                     [](const Subscript&) { return std::size_t{0}; },
                     [](const Paren&) { return std::size_t{0}; },
                     [](const Compare&) { return std::size_t{0}; },
                     [](const Conditional&) { return std::size_t{0}; },
                     [](const Comprehension&) { return std::size_t{0}; },
                     [](const Slice&) { return std::size_t{0}; },
                 },
                 expr.node);
  return detail * 31 + expr.node.index();
}

// The hash of every node of the tree below `root` (children before their parents), such that
// trees that same_structure calls equal hash equally. One pass, without recursion.
std::vector<std::pair<const Expr*, std::size_t>> tree_hashes(const Expr& root) {
  std::vector<const Expr*> order{&root};  // parents before their children
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::vector<const Expr*> below = children(*order[i]);
    order.insert(order.end(), below.begin(), below.end());
  }
  std::unordered_map<const Expr*, std::size_t> hashes;
  hashes.reserve(order.size());
  std::vector<std::pair<const Expr*, std::size_t>> result;
  result.reserve(order.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::size_t hash = head_hash(**it);
    for (const Expr* child : children(**it)) {
      hash = hash * 1000003U ^ hashes.at(child);
    }
    hashes.emplace(*it, hash);
    result.emplace_back(*it, hash);
  }
  return result;
}

// The names a "for" clause's target binds: a name, or the names of a tuple of them.
void clause_names(const Expr& target, std::vector<std::string_view>& names) {
  if (const auto* name = std::get_if<Name>(&target.node)) {
    names.push_back(name->id);
  } else if (const auto* tuple = std::get_if<Container>(&target.node)) {
    for (const ExprPtr& item : tuple->items) {
      clause_names(*item, names);
    }
  } else if (const auto* paren = std::get_if<Paren>(&target.node)) {
    clause_names(*paren->inner, names);
  }
}

// The name nodes of `value` that a comprehension inside it binds: in [x for x in xs] every x
// but the one in xs, whose first iterable is read outside the comprehension, as in Python.
// One pass; each comprehension's scope is its enclosing scope and its clauses' names.
std::unordered_set<const Expr*> comprehension_bound(const Expr& value) {
  std::unordered_set<const Expr*> bound;
  std::deque<std::vector<std::string_view>> scopes(1);
  std::vector<std::pair<const Expr*, const std::vector<std::string_view>*>> stack{
      {&value, &scopes.front()}};
  while (!stack.empty()) {
    const auto [expr, scope] = stack.back();
    stack.pop_back();
    if (const auto* name = std::get_if<Name>(&expr->node)) {
      if (std::find(scope->begin(), scope->end(), name->id) != scope->end()) {
        bound.insert(expr);
      }
      continue;
    }
    const auto* comprehension = std::get_if<Comprehension>(&expr->node);
    if (comprehension == nullptr) {
      for (const Expr* child : children(*expr)) {
        stack.emplace_back(child, scope);
      }
      continue;
    }
    std::vector<std::string_view>& inner = scopes.emplace_back(*scope);
    for (const ForClause& clause : comprehension->clauses) {
      clause_names(*clause.target, inner);
    }
    for (const Expr* child : children(*expr)) {
      const bool first_iterable =
          !comprehension->clauses.empty() && child == comprehension->clauses.front().iter.get();
      stack.emplace_back(child, first_iterable ? scope : &inner);
    }
  }
  return bound;
}

// Whether a part of `target` (a name, an indexed or attribute target, or a tuple of them)
// occurs in `value`: a name anywhere but where a comprehension binds it, any other target
// unchanged. Such an assignment is an update, not an equation. Targets are looked up by their
// hash, so the search stays linear in the sizes of both sides; a match of hashes is confirmed
// node by node.
bool refers_to_target(const Expr& target, const Expr& value) {
  std::vector<const Expr*> parts;
  if (const auto* tuple = std::get_if<Container>(&target.node)) {
    for (const ExprPtr& item : tuple->items) {
      parts.push_back(item.get());
    }
  } else {
    parts.push_back(&target);
  }
  std::unordered_set<std::string_view> names;
  std::unordered_multimap<std::size_t, const Expr*> others;
  for (const Expr* part : parts) {
    if (const auto* name = std::get_if<Name>(&part->node)) {
      names.insert(name->id);
    } else if (std::holds_alternative<Subscript>(part->node) ||
               std::holds_alternative<Attribute>(part->node)) {
      others.emplace(tree_hashes(*part).back().second, part);
    }
  }
  if (names.empty() && others.empty()) {
    return false;
  }
  const std::unordered_set<const Expr*> bound = comprehension_bound(value);
  for (const auto& entry : tree_hashes(value)) {
    const Expr* const node = entry.first;
    if (const auto* name = std::get_if<Name>(&node->node);
        name != nullptr && names.contains(name->id) && !bound.contains(node)) {
      return true;
    }
    const auto [first, last] = others.equal_range(entry.second);
    if (std::any_of(first, last,
                    [&](const auto& other) { return same_structure(*other.second, *node); })) {
      return true;
    }
  }
  return false;
}

const Expr& unbracketed(const Expr& expr) {
  const Expr* inner = &expr;
  while (const auto* paren = std::get_if<Paren>(&inner->node)) {
    inner = paren->inner.get();
  }
  return *inner;
}

// A string, list or tuple written as an operand of %, *, + or /: text formatting,
// repetition, concatenation or a path join, not arithmetic.
std::optional<std::string> non_arithmetic(const BinOp& bin) {
  const auto is_text = [](const Expr& operand) {
    return std::holds_alternative<Str>(unbracketed(operand).node);
  };
  const auto is_display = [](const Expr& operand) {
    const Expr& inner = unbracketed(operand);
    if (const auto* container = std::get_if<Container>(&inner.node)) {
      return container->kind == ContainerKind::List || container->kind == ContainerKind::Tuple;
    }
    const auto* comprehension = std::get_if<Comprehension>(&inner.node);
    return comprehension != nullptr && comprehension->kind == ContainerKind::List;
  };
  const bool text = is_text(*bin.left) || is_text(*bin.right);
  const bool display = is_display(*bin.left) || is_display(*bin.right);
  switch (bin.op) {
  case Operator::Mod:
    return text ? std::optional<std::string>(
                      "\"%\" with a string is text formatting, not arithmetic")
                : std::nullopt;
  case Operator::Mul:
    return text || display ? std::optional<std::string>(
                                 "\"*\" with a string, a list or a tuple is repetition, not "
                                 "arithmetic")
                           : std::nullopt;
  case Operator::Add:
    return text || display ? std::optional<std::string>(
                                 "\"+\" with a string, a list or a tuple is concatenation, not "
                                 "arithmetic")
                           : std::nullopt;
  case Operator::Div:
    return text ? std::optional<std::string>("\"/\" with a string is a path join, not a division")
                : std::nullopt;
  default:
    return std::nullopt;
  }
}

// Whether `expr` is a truth value that \lnot may negate: a comparison, an equation or a
// logic expression.
bool is_logic(const Expr& expr) {
  const Expr& inner = unbracketed(expr);
  if (std::holds_alternative<Compare>(inner.node) || std::holds_alternative<Equal>(inner.node)) {
    return true;
  }
  if (const auto* unary = std::get_if<UnaryOp>(&inner.node)) {
    return unary->op == UnaryOperator::Not || unary->op == UnaryOperator::Invert;
  }
  const auto* bin = std::get_if<BinOp>(&inner.node);
  return bin != nullptr &&
         (bin->op == Operator::And || bin->op == Operator::Or || bin->op == Operator::BitAnd ||
          bin->op == Operator::BitOr || bin->op == Operator::BitXor);
}

constexpr std::string_view drawn_by_extended =
    "; the extended language ([render] syntax = \"extended\") draws it";

// Why a node's drawing would say something the code does not, or nothing.
std::optional<std::string> refusal_at(const Expr& expr, Syntax syntax,
                                      const metadata::MetadataIndex& index) {
  if (syntax == Syntax::Extended) {
    if (const auto* bin = std::get_if<BinOp>(&expr.node)) {
      return non_arithmetic(*bin);
    }
    if (const auto* unary = std::get_if<UnaryOp>(&expr.node);
        unary != nullptr && unary->op == UnaryOperator::Invert && !is_logic(*unary->operand)) {
      return "\"~\" on something that is not a comparison or a logic expression inverts its "
             "bits; it is no negation";
    }
    return std::nullopt;
  }
  if (const auto* call = std::get_if<Call>(&expr.node)) {
    const auto* method = std::get_if<Attribute>(&call->func->node);
    if (method == nullptr && !std::holds_alternative<Name>(call->func->node)) {
      return "callee must be a name or an attribute";
    }
    if (method != nullptr && call->args.empty() && !is_module_path(*method->value, index)) {
      return "the method \"" + method->attr + "\" called without arguments would lose its object" +
             std::string(drawn_by_extended);
    }
  } else if (const auto* attribute = std::get_if<Attribute>(&expr.node);
             attribute != nullptr && attribute->attr == "T") {
    return "the transpose \".T\" would lose its object" + std::string(drawn_by_extended);
  }
  return std::nullopt;
}

// The first node of `side`, outermost first, whose drawing would say something the code does
// not: its reason, or nothing.
std::optional<std::string> refusal(const Expr& side, Syntax syntax,
                                   const metadata::MetadataIndex& index) {
  std::vector<const Expr*> stack{&side};
  while (!stack.empty()) {
    const Expr* expr = stack.back();
    stack.pop_back();
    if (std::optional<std::string> reason = refusal_at(*expr, syntax, index)) {
      return reason;
    }
    const std::vector<const Expr*> below = children(*expr);
    stack.insert(stack.end(), below.rbegin(), below.rend());
  }
  return std::nullopt;
}

// A side parsed from `text`, or Unsupported with a diagnostic when it cannot be parsed or
// its drawing would say something the code does not.
ExprPtr lower_side(std::string_view text, std::uint64_t span_start, std::uint64_t span_end,
                   Diagnostics& diagnostics, Syntax syntax, const metadata::MetadataIndex& index) {
  ExprPtr side = parse_expression(text, span_start, span_end, diagnostics, syntax);
  if (std::holds_alternative<Unsupported>(side->node)) {
    return side;
  }
  if (std::optional<std::string> reason = refusal(*side, syntax, index)) {
    Diagnostic diagnostic{std::string(codes::unsupported), *reason, ByteRange{span_start, span_end},
                          Severity::Warning};
    // In plain words the engine says itself what would draw the side.
    std::string_view plain = *reason;
    if (plain.ends_with(drawn_by_extended)) {
      plain.remove_suffix(drawn_by_extended.size());
    }
    diagnostic.plain = not_drawn(text, plain);
    diagnostics.push_back(std::move(diagnostic));
    return make_expr(Unsupported{std::string(text)});
  }
  return side;
}

LoweredStatement lower_extended(std::string_view statement, std::uint64_t span_start,
                                std::uint64_t span_end, const metadata::MetadataIndex& index) {
  LoweredStatement result{{}, ExprStatement{}};
  Diagnostics& diags = result.diagnostics;
  const auto parse = [&](std::string_view side) {
    return lower_side(side, span_start, span_end, diags, Syntax::Extended, index);
  };
  if (const std::optional<AssignmentParts> parts = split_assignment(statement)) {
    ExprPtr target = parse(parts->target);
    ExprPtr value = parse(parts->value);
    if (parts->augmented) {
      // x += v is x <- x + v: the target is read a second time as the left operand.
      Diagnostics again;
      ExprPtr left = parse_expression(parts->target, span_start, span_end, again, Syntax::Extended);
      value = make_expr(BinOp{*parts->augmented, std::move(left), std::move(value)});
      result.statement = Assign{std::move(target), std::move(value), true};
      return result;
    }
    const auto* name = std::get_if<Name>(&target->node);
    const bool equation_name = name != nullptr && name->id.starts_with("eq_");
    const bool update = !equation_name && refers_to_target(*target, *value);
    result.statement = Assign{std::move(target), std::move(value), update};
    return result;
  }
  if (const auto split = split_top_level(statement, "==")) {
    ExprPtr left = parse(split->first);
    ExprPtr right = parse(split->second);
    result.statement = ExprStatement{make_expr(Equal{std::move(left), std::move(right)})};
    return result;
  }
  result.statement = ExprStatement{parse(statement)};
  return result;
}

}  // namespace

LoweredStatement lower_statement(std::string_view text, std::uint64_t span_start,
                                 std::uint64_t span_end, Syntax syntax,
                                 const metadata::MetadataIndex& index) {
  const std::string expanded = metadata::expand_symbol_lookups(text);
  // A trailing comment is dropped; an unclosed string protects the rest of the text.
  const std::string_view statement =
      trim(std::string_view(expanded).substr(0, find_comment(expanded)));
  if (syntax == Syntax::Extended) {
    return lower_extended(statement, span_start, span_end, index);
  }
  LoweredStatement result{{}, ExprStatement{}};
  Diagnostics& diags = result.diagnostics;
  const auto parse = [&](std::string_view side) {
    return lower_side(side, span_start, span_end, diags, Syntax::Core, index);
  };
  if (const auto split = split_top_level(statement, "=");
      split && is_assignment(split->first, split->second)) {
    ExprPtr target = parse(split->first);
    ExprPtr value = parse(split->second);
    result.statement = Assign{std::move(target), std::move(value)};
    return result;
  }
  if (const auto split = split_top_level(statement, "==")) {
    ExprPtr left = parse(split->first);
    ExprPtr right = parse(split->second);
    result.statement = ExprStatement{make_expr(Equal{std::move(left), std::move(right)})};
    return result;
  }
  result.statement = ExprStatement{parse(statement)};
  return result;
}

bool is_module_path(const Expr& expr, const metadata::MetadataIndex& index) {
  const Expr* current = &expr;
  while (const auto* attribute = std::get_if<Attribute>(&current->node)) {
    current = attribute->value.get();
  }
  const auto* root = std::get_if<Name>(&current->node);
  return root != nullptr && index.is_module(root->id);
}

std::optional<std::string> qualified_name(const Expr& expr) {
  // Walk down the attribute chain first: a.b.c... may be as long as the text allows.
  std::vector<const std::string*> attrs;
  const Expr* current = &expr;
  while (const auto* attribute = std::get_if<Attribute>(&current->node)) {
    attrs.push_back(&attribute->attr);
    current = attribute->value.get();
    if (current == nullptr) {
      return std::nullopt;
    }
  }
  const auto* name = std::get_if<Name>(&current->node);
  if (name == nullptr) {
    return std::nullopt;
  }
  std::string out = name->id;
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
    out += '.';
    out += **it;
  }
  return out;
}

}  // namespace quillane::ir
