// The line-oriented scanner that finds module-level renderable blocks and reads
// the "# quillane:" directive comments. Never fails; malformed constructs yield no block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/syntax.hpp"

namespace quillane::ast {

/// A comment line at column 0 that the scan passed over: not a directive, not inside
/// brackets or a string that an earlier line opened, not in a region turned off.
struct CommentLine {
  std::uint64_t line = 0;   // zero-based
  std::uint64_t start = 0;  // the "#"
  std::uint64_t end = 0;    // the end of the line, before its line break
  /// No line other than blank lines and comments came before it.
  bool at_top = false;
  /// No statement came before it: only blank lines, comments and the module's docstrings.
  bool before_statements = false;
  friend bool operator==(const CommentLine&, const CommentLine&) = default;
};

/// The blocks of `source` in the order of their first lines. In the extended language a
/// statement continued over several lines is one block holding all its lines joined by spaces
/// (comments and line-ending backslashes removed), and an annotated assignment with a value is a
/// block.
std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, Syntax syntax);

/// What a scan collects beside the blocks, when asked.
struct ScanNotes {
  /// The comment lines at column 0, in order.
  std::vector<CommentLine> comments;
  /// The names that the module-level `import` and `from ... import` lines bind ("import numpy
  /// as np" binds np, "import os.path" binds os), in source order.
  std::vector<std::string> imports;
  /// The statements that are only a call with a string argument
  /// (`problem.add_equation("...")`), where a math statement may stand: their first byte (after
  /// the indentation), their first line and where the line after their last line begins.
  struct Call {
    std::uint64_t start = 0;
    std::uint64_t line = 0;
    std::uint64_t end = 0;
    std::uint32_t depth = 0;  // as a block's, in a drawn body
    std::optional<ScopeRef> scope = std::nullopt;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  /// The words of "# quillane:" directives that name nothing the scan knows (`ignroe`,
  /// `disable=auto_nmae`): where each begins in the source, and what is wrong with it.
  struct DirectiveProblem {
    std::uint64_t offset = 0;
    std::string message;
    friend bool operator==(const DirectiveProblem&, const DirectiveProblem&) = default;
  };
  std::vector<DirectiveProblem> directives;
};

/// The same scan; also collects its notes in the same pass.
std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, ScanNotes& notes,
                                                    Syntax syntax);

/// Which bodies a scan reads besides the module's own lines. All off, the scan reads the
/// lines at column 0 alone, as it always did.
struct BodyOptions {
  /// Functions defined at module level and the methods of classes defined there: a header
  /// block, the docstring, the statements, and `return EXPR` as the function's value.
  bool functions = false;
  /// `for`, `while`, `if`/`elif`/`else` and `with` blocks at module level (and in the
  /// functions read): a header block, then the statements of the body. The body of
  /// `if __name__ == "__main__":`, `try:` and `finally:` is read as the code around it.
  bool loops = false;
  /// `plt.savefig("x.png")` and `fig.savefig(...)` with a string literal path are images.
  bool figures = false;
  bool any() const { return functions || loops || figures; }
  friend bool operator==(const BodyOptions&, const BodyOptions&) = default;
};

/// The same scan, reading the bodies `bodies` names too.
std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, ScanNotes& notes,
                                                    Syntax syntax, BodyOptions bodies);

/// The imports of the notes above, alone.
std::vector<std::string> module_level_imports(const SourceFile& source);

// The pieces below are the scanner's own building blocks, declared for their tests.

/// The decoded content of a simple one-line string literal (`value` already trimmed):
/// optional u/r prefix, one quote kind, no triple quotes; nullopt for anything else.
std::optional<std::string> parse_string_literal(std::string_view value);

/// True when `statement` holds an "=" outside strings and brackets that is no part
/// of a comparison (augmented and annotated assignments count).
bool has_assignment(std::string_view statement);

/// The position of the first such "=", or npos.
std::size_t find_assignment(std::string_view statement);

/// True when `statement` holds "==" outside brackets (strings are not tracked).
bool has_equation(std::string_view statement);

}  // namespace quillane::ast
