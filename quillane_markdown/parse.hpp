// The parsing step: builds the SourceFile, checks the whole text with the Python
// parser (a failure becomes one "quillane::syntax" diagnostic) and scans the blocks; the
// check can run beside the rest of the work (SyntaxStep).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_markdown/python_check.hpp"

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

/// The whole-file syntax check of a text, running on the parser's thread from construction
/// on while the caller scans and draws the same text.
class SyntaxStep {
 public:
  /// Starts the check of `text` with its symbol lookups rewritten.
  explicit SyntaxStep(std::string_view text);
  /// Empty, or the single syntax diagnostic, placed in the text as given; waits for the
  /// parser. Once only: empty after.
  Diagnostics wait();

 private:
  std::optional<PendingSyntaxCheck> check_;
  ast::SanitizedText rewrites_;  // the copy handed over; the rewrites map its offsets back
  std::size_t text_size_ = 0;
};

/// The SourceFile and the block scan of `text`, without the syntax check: `diagnostics` is
/// empty (a SyntaxStep gives it).
ParsedSource scan_source(std::string name, std::string text, Syntax syntax,
                         ast::BodyOptions bodies = {});

/// Never fails: the blocks are scanned whether or not the syntax check passes; `syntax`
/// is the language the scanner reads statements in, `bodies` the bodies it reads besides the
/// module's own lines.
ParsedSource parse_source(std::string name, std::string text, Syntax syntax,
                          ast::BodyOptions bodies = {});

}  // namespace quillane::markdown
