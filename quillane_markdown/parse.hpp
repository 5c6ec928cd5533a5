// The parsing step: builds the SourceFile, checks the whole text with the Python
// parser (a failure becomes one "quillane::syntax" diagnostic) and scans the blocks.
#pragma once

#include <string>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/syntax.hpp"

namespace quillane::markdown {

struct ParsedSource {
  ast::SourceFile source;
  std::vector<ast::RenderableBlock> blocks;
  /// Empty, or the single syntax diagnostic.
  Diagnostics diagnostics;
  /// The comment lines at column 0 the scan passed over.
  std::vector<ast::CommentLine> comments = {};
  /// The names the module-level imports bind.
  std::vector<std::string> imports = {};
  /// The statements that are only a call with a string argument.
  std::vector<ast::ScanNotes::Call> calls = {};
  /// The directive words the scan does not know.
  std::vector<ast::ScanNotes::DirectiveProblem> directives = {};
};

/// Never fails: the blocks are scanned whether or not the syntax check passes; `syntax`
/// is the language the scanner reads statements in, `bodies` the bodies it reads besides the
/// module's own lines.
ParsedSource parse_source(std::string name, std::string text, Syntax syntax,
                          ast::BodyOptions bodies = {});

}  // namespace quillane::markdown
