// The parsing step: the SourceFile, the whole-file syntax check of the text with its
// symbol lookups rewritten (a failure becomes one "quillane::syntax" diagnostic), and
// the block scan of the unchanged text.
#include "quillane_markdown/parse.hpp"

#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {

ParsedSource parse_source(std::string name, std::string text, Syntax syntax) {
  ast::SourceFile source(std::move(name), std::move(text));
  Diagnostics diagnostics;
  const std::string rewritten = ast::sanitize_symbol_lookups_for_python_parse(source.text());
  if (const std::optional<PythonSyntaxError> error = check_python_syntax(rewritten)) {
    // The range marks the first byte of the source; the location is in the message, as
    // an offset into the rewritten text.
    const std::uint64_t range_end = source.text().empty() ? 0 : 1;
    diagnostics.push_back(
        Diagnostic{std::string(codes::syntax),
                   error->description + " at byte offset " + std::to_string(error->offset),
                   ByteRange{0, range_end}, Severity::Error});
  }
  ast::ScanNotes notes;
  std::vector<ast::RenderableBlock> blocks = ast::scan_renderable_blocks(source, notes, syntax);
  return ParsedSource{std::move(source), std::move(blocks), std::move(diagnostics),
                      std::move(notes.comments), std::move(notes.imports)};
}

}  // namespace quillane::markdown
