// Jupyter notebooks (nbformat 4) as input: the notebook read into one Python source, its
// Markdown cells as module docstrings and its code cells as module-level code in cell order,
// with a map from that source's lines back to the cells they came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_markdown/document.hpp"

namespace quillane::cli {

/// One cell of a notebook as the source holds it.
struct NotebookCell {
  std::uint32_t number = 0;       // one-based, counting every cell of the notebook
  bool code = false;              // a code cell; else a Markdown cell
  std::uint64_t source_line = 0;  // zero-based line of the source where the cell begins
  std::uint64_t first_line = 0;   // zero-based line of the source where its text starts
  std::uint64_t line_count = 0;   // lines of its own text (the cell's lines, one per line)
  std::uint64_t start = 0;        // byte offset of its text in the source
  std::uint64_t end = 0;          // byte offset just past its text
};

/// Where a line of the source came from: a cell and a zero-based line in it.
struct CellLine {
  std::uint32_t cell = 0;
  std::uint64_t line = 0;
};

/// A notebook read as a Python source.
struct Notebook {
  /// The cells' text: a Markdown cell between triple quotes, a code cell as written with its
  /// magics and shell escapes blanked out; a blank line after each cell.
  std::string source;
  std::vector<NotebookCell> cells;  // the Markdown and code cells, in notebook order

  /// The cell and line a zero-based line of `source` belongs to: a Markdown cell's opening
  /// quotes are its line 0; its closing quotes and the blank line after a cell are the line
  /// after its last (where a range that ends with the cell's last line ends); nullopt for a
  /// notebook without cells.
  std::optional<CellLine> cell_line(std::uint64_t line) const;
};

/// Whether `path` names a notebook (ends in `.ipynb`).
bool is_notebook_path(const std::filesystem::path& path);

/// Reads `text`, a notebook's JSON; on failure, what is wrong with it.
std::variant<Notebook, std::string> read_notebook(std::string_view text);

/// Whether a line of a code cell is IPython's, not Python's: a magic or a shell escape
/// (`%matplotlib inline`, `!pip install ...`, `files = !ls`), or a help request (`obj?`).
bool is_magic_line(std::string_view line);

/// The Python syntax check run on each code cell alone (as `parse_source` runs it on a file):
/// one `quillane::syntax` diagnostic per cell Python rejects, with its offset in `source`.
/// The rest of a rejected cell, from the line Python stopped on, is blanked with spaces (the
/// offsets stay), so that a bracket or string it leaves open never reaches the next cell.
Diagnostics check_notebook_cells(Notebook& notebook);

/// `document`'s syntax check, that of the cells read as one source, replaced by `cells`, the
/// check of each code cell (`check_notebook_cells`).
void use_cell_syntax_check(markdown::RenderedDocument& document, const Diagnostics& cells);

}  // namespace quillane::cli
