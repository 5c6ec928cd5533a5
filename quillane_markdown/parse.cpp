// The parsing step: the SourceFile, the whole-file syntax check of the text with its
// symbol lookups rewritten (a failure becomes one "quillane::syntax" diagnostic), and
// the block scan of the unchanged text.
#include "quillane_markdown/parse.hpp"

#include <algorithm>

#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {

ParsedSource parse_source(std::string name, std::string text, Syntax syntax,
                          ast::BodyOptions bodies) {
  ast::SourceFile source(std::move(name), std::move(text));
  Diagnostics diagnostics;
  const ast::SanitizedText rewritten = ast::sanitize_symbol_lookups(source.text());
  if (const std::optional<PythonSyntaxError> error = check_python_syntax(rewritten.copy)) {
    // The range marks the first byte of the source; where the parser stopped is in the
    // message and in the diagnostic's offset, in the source as written.
    const std::uint64_t range_end = source.text().empty() ? 0 : 1;
    const std::uint64_t offset =
        std::min<std::uint64_t>(rewritten.text_offset(error->offset), source.text().size());
    Diagnostic diagnostic{std::string(codes::syntax),
                          error->description + " at byte offset " + std::to_string(offset),
                          ByteRange{0, range_end}, Severity::Error, offset};
    // The located forms give the line and column instead of the offset.
    diagnostic.plain = "Python cannot parse the file: " + error->description;
    diagnostics.push_back(std::move(diagnostic));
  }
  ast::ScanNotes notes;
  std::vector<ast::RenderableBlock> blocks =
      ast::scan_renderable_blocks(source, notes, syntax, bodies);
  return ParsedSource{std::move(source),          std::move(blocks),        std::move(diagnostics),
                      std::move(notes.comments),  std::move(notes.imports), std::move(notes.calls),
                      std::move(notes.directives)};
}

}  // namespace quillane::markdown
