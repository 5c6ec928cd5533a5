// libFuzzer target: arbitrary bytes through lowering, the tokenizer, the parser and
// dump. Any crash, sanitizer report or broken invariant below is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_ir/parser.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const quillane::ir::LoweredStatement lowered = quillane::ir::lower_statement(text, 1, 2);
  check(lowered.diagnostics.size() <= 2);
  for (const quillane::Diagnostic& diagnostic : lowered.diagnostics) {
    // Messages quote the input with escapes, so they stay valid UTF-8 for JSON output.
    check(quillane::is_valid_utf8(diagnostic.message));
    check(diagnostic.range == (quillane::ByteRange{1, 2}));
  }
  check(!quillane::ir::dump(lowered.statement).empty());

  quillane::Diagnostics diagnostics;
  const quillane::ir::ExprPtr expr = quillane::ir::parse_expression(text, 0, 0, diagnostics);
  check(diagnostics.size() <= 1);
  // Exactly the rejected sides are Unsupported, and they keep their text unchanged.
  const auto* unsupported = std::get_if<quillane::ir::Unsupported>(&expr->node);
  check(diagnostics.empty() == (unsupported == nullptr));
  check(unsupported == nullptr || unsupported->raw == text);
  check(quillane::ir::tokenize(text).back().kind == quillane::ir::TokenKind::Eof);
  return 0;
}
