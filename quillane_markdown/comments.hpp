// The author's comments as part of the document (`comments = true`): paragraphs of
// comment lines at column 0 become Markdown prose, and a trailing comment annotates its
// equation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/source_file.hpp"

namespace quillane::markdown {

/// Whether a comment's text (after its "#") is a tool's instruction rather than prose:
/// "quillane:", "noqa", "type:", "pragma:", "fmt:", "pylint:", "mypy:", "pyright:", "ruff:"
/// or "isort:", after white space.
bool is_tool_comment(std::string_view text);

/// Whether a comment line's text (after its "#") is commented-out code: with its leading
/// white space removed, Python's parser accepts it (or, ending with ":", accepts it with
/// an indented `pass` after it), and it is neither one word (letters, digits, "_" and "."
/// only), nor a "word: word" label, nor a comment itself ("# # Heading").
bool is_commented_code(std::string_view text);

/// The prose that the comment lines make, as Markdown blocks in source order. A paragraph
/// is a run of comment lines on consecutive lines; shebang and encoding lines, tool
/// comments and commented-out code end it and are dropped, and a section header (a line
/// starting "# %%" or "#%%", or of two or more "#" alone) ends it and begins the next.
/// A paragraph of two or more lines that are not blank, or one after a section header,
/// becomes a block: each line without its "#" and one space after it. A paragraph before
/// any statement that mentions a copyright or licence or names an author, or before any
/// code that opens with "---" (a notebook's header), is dropped. A one-line comment
/// between a blank line and code is a title (a block with `MarkdownBlock::title`);
/// separator lines are dropped, and text between two of them is a "##" heading; a lone "$"
/// is escaped and reST roles and directives are read.
std::vector<ast::RenderableBlock> comment_prose(const ast::SourceFile& source,
                                                const std::vector<ast::CommentLine>& lines);

/// A docstring's reST as Markdown: a title between two lines of one separator as a
/// heading ("# Title"), roles (`:math:` as inline math) and directives as comment prose
/// reads them; every other line as written, "$" included.
std::string rest_docstring(std::string_view markdown);

/// The blocks of both lists (each in source order) in source order.
std::vector<ast::RenderableBlock> merge_blocks(std::vector<ast::RenderableBlock> blocks,
                                               std::vector<ast::RenderableBlock> more);

/// The annotation a statement's trailing comment makes (the ":" of a sphinx "#:" comment
/// left out), drawn by `annotation_latex`; nullopt without a comment, for an empty one and
/// for a tool comment.
std::optional<std::string> comment_annotation(std::string_view statement);

/// A comment's text as LaTeX for display math: runs of text in "\text{...}", LaTeX-escaped,
/// and the mathematical symbols KaTeX cannot draw in text (≈ ≤ ≥ ≠ ± × · → ∞ °, µ, ², ³ and a
/// few more) as math between them (`\approx`, `^{\circ}`); a Greek letter is drawn as formulas
/// draw it (ε is `\epsilon`); a superscript with nothing to carry it gets "{}".
std::string annotation_latex(std::string_view text);

}  // namespace quillane::markdown
