// Statement lowering: expands symbol lookups, drops a trailing comment, splits the
// text at a top-level "=" or "==" and parses each side into the math IR.
#include "quillane_ir/lower.hpp"

#include <utility>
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

}  // namespace

LoweredStatement lower_statement(std::string_view text, std::uint64_t span_start,
                                 std::uint64_t span_end) {
  const std::string expanded = metadata::expand_symbol_lookups(text);
  // A trailing comment is dropped; an unclosed string protects the rest of the text.
  const std::string_view statement =
      trim(std::string_view(expanded).substr(0, find_comment(expanded)));
  LoweredStatement result{{}, ExprStatement{}};
  Diagnostics& diags = result.diagnostics;

  if (const auto split = split_top_level(statement, "=");
      split && is_assignment(split->first, split->second)) {
    ExprPtr target = parse_expression(split->first, span_start, span_end, diags);
    ExprPtr value = parse_expression(split->second, span_start, span_end, diags);
    result.statement = Assign{std::move(target), std::move(value)};
    return result;
  }
  if (const auto split = split_top_level(statement, "==")) {
    ExprPtr left = parse_expression(split->first, span_start, span_end, diags);
    ExprPtr right = parse_expression(split->second, span_start, span_end, diags);
    result.statement = ExprStatement{make_expr(Equal{std::move(left), std::move(right)})};
    return result;
  }
  result.statement = ExprStatement{parse_expression(statement, span_start, span_end, diags)};
  return result;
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
