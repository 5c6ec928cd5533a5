// Statement lowering. Placeholder until the math IR lands: the whole text as
// one Unsupported node, with no diagnostic.
#include "quillane_ir/lower.hpp"

namespace quillane::ir {

LoweredStatement lower_statement(std::string_view text, std::uint64_t /*span_start*/,
                                 std::uint64_t /*span_end*/) {
  return LoweredStatement{{}, ExprStatement{make_expr(Unsupported{std::string(text)})}};
}

std::optional<std::string> qualified_name(const Expr& /*expr*/) { return std::nullopt; }

}  // namespace quillane::ir
