// The parsing step: the SourceFile, the whole-file syntax check of the text with its
// symbol lookups rewritten (a failure becomes one "quillane::syntax" diagnostic), run on the
// parser's thread while the block scan of the unchanged text goes on here.
#include "quillane_markdown/parse.hpp"

#include <algorithm>
#include <optional>

#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {

SyntaxStep::SyntaxStep(std::string_view text) : text_size_(text.size()) {
  ast::SanitizedText rewritten = ast::sanitize_symbol_lookups(text);
  check_.emplace(std::move(rewritten.copy));
  rewrites_ = std::move(rewritten);
}

Diagnostics SyntaxStep::wait() {
  Diagnostics diagnostics;
  if (!check_) {
    return diagnostics;
  }
  const std::optional<PythonSyntaxError> error = check_->wait();
  check_.reset();
  if (error) {
    // The range marks the first byte of the source; where the parser stopped is in the
    // message and in the diagnostic's offset, in the source as written.
    const std::uint64_t range_end = text_size_ == 0 ? 0 : 1;
    const std::uint64_t offset =
        std::min<std::uint64_t>(rewrites_.text_offset(error->offset), text_size_);
    Diagnostic diagnostic{std::string(codes::syntax),
                          error->description + " at byte offset " + std::to_string(offset),
                          ByteRange{0, range_end}, Severity::Error, offset};
    // The located forms give the line and column instead of the offset.
    diagnostic.plain = "Python cannot parse the file: " + error->description;
    diagnostics.push_back(std::move(diagnostic));
  }
  return diagnostics;
}

ParsedSource scan_source(std::string name, std::string text, Syntax syntax,
                         ast::BodyOptions bodies) {
  ast::SourceFile source(std::move(name), std::move(text));
  ast::ScanNotes notes;
  std::vector<ast::RenderableBlock> blocks =
      ast::scan_renderable_blocks(source, notes, syntax, bodies);
  return ParsedSource{std::move(source),          std::move(blocks),        {},
                      std::move(notes.comments),  std::move(notes.imports), std::move(notes.calls),
                      std::move(notes.directives)};
}

ParsedSource parse_source(std::string name, std::string text, Syntax syntax,
                          ast::BodyOptions bodies) {
  SyntaxStep syntax_check(text);
  ParsedSource parsed = scan_source(std::move(name), std::move(text), syntax, bodies);
  parsed.diagnostics = syntax_check.wait();
  return parsed;
}

}  // namespace quillane::markdown
