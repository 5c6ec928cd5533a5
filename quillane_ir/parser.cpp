// Tokenizer and parser. Placeholder until the math IR lands.
#include "quillane_ir/parser.hpp"

namespace quillane::ir {

std::vector<Token> tokenize(std::string_view /*text*/) { return {Token{}}; }

std::string token_debug(const Token& /*token*/) { return "Eof"; }

ExprPtr parse_expression(std::string_view side_text, std::uint64_t /*span_start*/,
                         std::uint64_t /*span_end*/, Diagnostics& /*diagnostics*/) {
  return make_expr(Unsupported{std::string(side_text)});
}

}  // namespace quillane::ir
