// Jupyter notebooks read as one Python source with a map back to their cells.
#include "cli/notebook.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/python_check.hpp"

namespace quillane::cli {
namespace {

using nlohmann::json;

// The cell magics whose body is Python, run under the magic; any other (`%%bash`,
// `%%writefile`, `%%html`) holds another language, and its cell is left out whole.
constexpr std::string_view python_cell_magics[] = {"capture",  "debug", "prun",
                                                   "quillane", "time",  "timeit"};

// The name is the text between the two percent signs and the first space or tab, so `%%quillane
// --style textbook` gives `quillane`. A bare `%%` or `%% time` gives an empty name, which is not
// in the table, and the cell counts as another language.
bool is_python_cell_magic(std::string_view first_line) {
  std::string_view name = trim(first_line);
  name.remove_prefix(std::min<std::size_t>(2, name.size()));
  name = name.substr(0, std::min(name.find_first_of(" \t"), name.size()));
  return std::find(std::begin(python_cell_magics), std::end(python_cell_magics), name) !=
         std::end(python_cell_magics);
}

// Bytes from 0x80 up pass, so names with UTF-8 letters are accepted; the cast is needed because
// plain char may be signed, which would make those bytes negative.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// A cell's source: a string, or a list of strings joined as written.
std::optional<std::string> cell_source(const json& cell) {
  const auto found = cell.find("source");
  if (found == cell.end()) {
    return std::nullopt;
  }
  if (found->is_string()) {
    return found->get<std::string>();
  }
  if (!found->is_array()) {
    return std::nullopt;
  }
  std::string text;
  for (const json& piece : *found) {
    // One piece that is not a string rejects the whole source, and read_notebook then fails the
    // notebook instead of dropping text.
    if (!piece.is_string()) {
      return std::nullopt;
    }
    text += piece.get_ref<const std::string&>();
  }
  return text;
}

// Calls `visit` with each line of `text` without its line break.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  // A break at the very end starts no further line: `a\n` gives one line, `a\n\n` gives two, empty
  // text none. With no break left, `end` is the text's size, so `begin` moves past it and the loop
  // stops.
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    visit(line);
    begin = end + 1;
  }
}

}  // namespace

bool is_notebook_path(const std::filesystem::path& path) {
  return path.extension() == ".ipynb";
}

bool is_magic_line(std::string_view line) {
  const std::string_view trimmed = trim(line);
  if (trimmed.empty()) {
    return false;
  }
  if (trimmed.front() == '%' || trimmed.front() == '!') {
    return true;
  }
  // `files = !ls`, `t = %timeit -o f()`: an assignment of a magic's result.
  const std::size_t equals = trimmed.find('=');
  // Only name characters, spaces and commas may stand before the first `=`, so `a, b = !ls` passes
  // while a call's keyword argument is stopped by the bracket before it.
  if (equals != std::string_view::npos && equals > 0 &&
      std::all_of(trimmed.begin(), trimmed.begin() + static_cast<std::ptrdiff_t>(equals),
                  [](char c) { return is_name_char(c) || c == ' ' || c == ','; })) {
    // The value must start with the sign: `r = a % 2` has the value `a % 2` and stays Python.
    const std::string_view value = trim(trimmed.substr(equals + 1));
    if (!value.empty() && (value.front() == '%' || value.front() == '!')) {
      return true;
    }
  }
  // `np.linspace?`, `f??`: a help request.
  const std::string_view asked = trimmed.substr(0, trimmed.find_last_not_of('?') + 1);
  return asked.size() < trimmed.size() && !asked.empty() &&
         std::all_of(asked.begin(), asked.end(), is_name_char);
}

std::optional<CellLine> Notebook::cell_line(std::uint64_t line) const {
  const auto after = std::upper_bound(
      cells.begin(), cells.end(), line,
      [](std::uint64_t value, const NotebookCell& cell) { return value < cell.source_line; });
  if (after == cells.begin()) {
    return std::nullopt;
  }
  const NotebookCell& cell = *std::prev(after);
  return CellLine{cell.number,
                  line < cell.first_line ? 0 : std::min(line - cell.first_line, cell.line_count)};
}

std::variant<Notebook, std::string> read_notebook(std::string_view text) {
  // With exceptions turned off, a parse error comes back as a discarded value, tested next.
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    return std::string("it is not JSON");
  }
  if (!document.is_object()) {
    return std::string("it is not a notebook: the JSON is not an object");
  }
  const auto format = document.find("nbformat");
  // The type is tested before get, which would throw on a string; 4.0 is refused too, not being an
  // integer.
  if (format == document.end() || !format->is_number_integer() || format->get<long>() != 4) {
    return std::string("it is not an nbformat 4 notebook");
  }
  const auto cells = document.find("cells");
  if (cells == document.end() || !cells->is_array()) {
    return std::string("it has no list of cells");
  }
  Notebook notebook;
  std::uint64_t line = 0;
  // Counts one line per call, so a piece must hold no line break of its own; otherwise `line`
  // would fall behind the source and the positions of later cells with it.
  const auto append_line = [&](std::string_view piece) {
    notebook.source.append(piece);
    notebook.source.push_back('\n');
    ++line;
  };
  std::uint32_t number = 0;
  for (const json& cell : *cells) {
    ++number;
    const std::string at = "cell " + std::to_string(number);
    if (!cell.is_object()) {
      return at + " is not an object";
    }
    const auto type = cell.find("cell_type");
    if (type == cell.end() || !type->is_string()) {
      return at + " has no cell_type";
    }
    // Read before raw cells are passed over, so a raw cell without a usable source also fails the
    // notebook.
    const std::optional<std::string> source = cell_source(cell);
    if (!source) {
      return at + " has no source (a string or a list of strings)";
    }
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind != "markdown" && kind != "code") {
      continue;  // raw cells are not drawn
    }
    NotebookCell entry{number, kind == "code", line};
    if (!entry.code) {
      // Raw, so that a backslash of its LaTeX is text to Python; the other quotes when the
      // cell holds these.
      const bool single = source->find("\"\"\"") != std::string::npos;
      // A cell holding both kinds would close the string early: a word joiner (U+2060, drawn
      // as nothing) between the quotes of the kind that closes it keeps the cell whole.
      const bool both = single && source->find("'''") != std::string::npos;
      append_line(single ? "r'''" : "r\"\"\"");
      // Taken after the opening quotes, so a Markdown cell's first_line is one more than its
      // source_line; for a code cell the two are equal.
      entry.first_line = line;
      entry.start = notebook.source.size();
      for_each_line(*source, [&](std::string_view written) {
        std::string kept(written);
        // The joiner goes in after the second quote and the search resumes there, so the third
        // quote can begin another match: six quotes in a row become three pairs with a joiner
        // between them.
        for (std::size_t quotes = both ? kept.find("'''") : std::string::npos;
             quotes != std::string::npos; quotes = kept.find("'''", quotes + 2)) {
          kept.insert(quotes + 2, "\u2060");
        }
        append_line(kept);
        ++entry.line_count;
      });
      entry.end = notebook.source.size();
      // The quotes stand on a line of their own, so a cell that ends in a backslash or a quote
      // cannot merge with them.
      append_line(single ? "'''" : "\"\"\"");
    } else {
      entry.first_line = line;
      entry.start = notebook.source.size();
      bool first = true;
      bool skip_cell = false;
      for_each_line(*source, [&](std::string_view written) {
        // Only the first line can decide for the whole cell; a later `%%` line is blanked by
        // is_magic_line like any other magic. Left out lines become empty ones, not removed ones,
        // so line_count and the line numbers still match the cell as written.
        if (first && trim(written).starts_with("%%")) {
          skip_cell = !is_python_cell_magic(written);
          append_line("");
        } else if (skip_cell || is_magic_line(written)) {
          append_line("");
        } else {
          append_line(written);
        }
        first = false;
        ++entry.line_count;
      });
      entry.end = notebook.source.size();
    }
    // Stored before the blank line is added, which therefore lies outside the cell's range and
    // line count.
    notebook.cells.push_back(entry);
    append_line("");
  }
  return notebook;
}

void use_cell_syntax_check(markdown::RenderedDocument& document, const Diagnostics& cells) {
  std::erase_if(document.diagnostics,
                [](const Diagnostic& diagnostic) { return diagnostic.code == codes::syntax; });
  // The cells' errors go ahead of the remaining diagnostics, in cell order.
  document.diagnostics.insert(document.diagnostics.begin(), cells.begin(), cells.end());
}

Diagnostics check_notebook_cells(Notebook& notebook) {
  Diagnostics diagnostics;
  for (const NotebookCell& cell : notebook.cells) {
    if (!cell.code) {
      continue;
    }
    // A copy, so the line count below reads the cell as it was before blanking.
    const std::string text = notebook.source.substr(cell.start, cell.end - cell.start);
    const ast::SanitizedText rewritten = ast::sanitize_symbol_lookups(text);
    if (const auto error = markdown::check_python_syntax(rewritten.copy)) {
      // The parser saw the rewritten copy, so its offset is mapped back to the cell's text, and
      // capped so that it never lies beyond the cell's end.
      const std::uint64_t offset =
          cell.start + std::min<std::uint64_t>(rewritten.text_offset(error->offset), text.size());
      const auto line = std::count(
          text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset - cell.start), '\n');
      Diagnostic diagnostic{std::string(codes::syntax),
                            error->description + " in cell " + std::to_string(cell.number) +
                                " at line " + std::to_string(line + 1),
                            ByteRange{cell.start, std::min(cell.start + 1, cell.end)},
                            Severity::Error, offset};
      diagnostic.plain = "Python cannot parse the cell: " + error->description;
      diagnostics.push_back(std::move(diagnostic));
      // The search starts one byte before the error, so an error on a line break belongs to the
      // line that break ends. A break found before cell.start is another cell's, and blanking then
      // begins at the cell's own start.
      const std::size_t line_start = notebook.source.rfind('\n', offset == 0 ? 0 : offset - 1);
      for (std::size_t k = line_start == std::string::npos || line_start < cell.start
                               ? cell.start
                               : line_start + 1;
           k < cell.end; ++k) {
        // Each byte is overwritten in place and line breaks are kept, so neither the offsets nor
        // the line numbers of the following cells move.
        if (notebook.source[k] != '\n') {
          notebook.source[k] = ' ';
        }
      }
    }
  }
  return diagnostics;
}

}  // namespace quillane::cli
