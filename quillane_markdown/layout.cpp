// The document's Markdown from its pieces: displays, fenced code, prose and images joined
// by blank lines, and runs of adjacent statements drawn as one aligned display.
#include "quillane_markdown/layout.hpp"

#include <algorithm>

#include "quillane_ast/text.hpp"

namespace quillane::markdown {
namespace {

// A row of an aligned display: "&" before the relation sign, the annotation in a column
// of its own ("x &= 1 && \text{...}", "x &\leftarrow x + 1").
std::string aligned_row(const DisplayPiece& display) {
  const std::size_t relation = std::min(*display.relation, display.latex.size());
  std::string row;
  row.reserve(display.latex.size() + 1);
  row.append(display.latex, 0, relation);
  row += '&';
  row.append(display.latex, relation);
  if (display.annotation) {
    row += " && ";
    row += *display.annotation;
  }
  return row;
}

// About how many characters wide a line of LaTeX is drawn: command names count once (a
// letter, an operator), braces, scripts' carets and alignment marks not at all, the words of
// \text{}, \mathrm{} and \operatorname{} letter by letter, spaces as one (the spaces around
// operators stand for the space the operators get). Both parts of a fraction count: wider
// than drawn, never narrower.
std::size_t drawn_width(std::string_view latex) {
  std::size_t width = 0;
  for (std::size_t k = 0; k < latex.size(); ++k) {
    const char c = latex[k];
    if (c == '\\') {
      std::size_t end = k + 1;
      while (end < latex.size() && is_ascii_letter(latex[end])) {
        ++end;
      }
      const std::string_view name = latex.substr(k + 1, end - k - 1);
      // Words that only style what follows, and the sizes of brackets, draw nothing.
      const bool styling = name == "text" || name == "mathrm" || name == "mathit" ||
                           name == "operatorname" || name == "left" || name == "right" ||
                           name == "frac" || name == "mathbf" || name == "begin" || name == "end";
      width += styling ? 0 : 1;
      k = std::max(end, k + 2) - 1;
    } else if (c != '{' && c != '}' && c != '^' && c != '_' && c != '&' &&
               (static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
      ++width;
    }
  }
  return width;
}

// Wider than this, in drawn characters, a display's rows and the column of its annotations
// do not fit a page side by side (pandoc's page is 36em wide): the annotations go on lines of
// their own. All of them: one left in the column would begin after the widest annotation
// moved under its row, which widens the right sides' column.
constexpr std::size_t widest_annotated_display = 60;

std::string aligned_display(const std::vector<const DisplayPiece*>& rows) {
  // The annotations' column begins after the widest row.
  std::size_t widest_row = 0;
  std::size_t widest_annotation = 0;
  for (const DisplayPiece* row : rows) {
    widest_row = std::max(widest_row, drawn_width(row->latex));
    if (row->annotation) {
      widest_annotation = std::max(widest_annotation, drawn_width(*row->annotation));
    }
  }
  const bool too_wide =
      widest_annotation > 0 && widest_row + widest_annotation > widest_annotated_display;
  std::string out = "$$\n\\begin{aligned}\n";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (too_wide && rows[k]->annotation) {
      // The annotation on the line below its row, where the right side begins.
      DisplayPiece bare = *rows[k];
      bare.annotation.reset();
      out += aligned_row(bare);
      out += " \\\\\n&\\qquad " + *rows[k]->annotation;
    } else {
      out += aligned_row(*rows[k]);
    }
    out += k + 1 < rows.size() ? " \\\\\n" : "\n";
  }
  out += "\\end{aligned}\n$$";
  return out;
}

// Where a piece's first line begins: a statement of a body begins after its indentation.
std::uint64_t first_line(const Piece& piece) {
  return piece.line_start.value_or(piece.start_offset);
}

// A labelled equation stands alone: a tag belongs to a display, not to a row of one.
bool can_align(const Piece& piece) {
  return piece.display && piece.display->relation && !piece.display->label;
}

// `markdown` with each of its lines but empty ones indented by `depth` levels.
std::string indented(std::string_view markdown, std::uint32_t depth) {
  if (depth == 0) {
    return std::string(markdown);
  }
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  std::string out;
  out.reserve(markdown.size() + indent.size());
  bool line_start = true;
  for (const char c : markdown) {
    if (line_start && c != '\n') {
      out += indent;
    }
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace

std::string display_markdown(const DisplayPiece& display) {
  std::string out;
  if (display.label) {
    out = "<a id=\"" + equation_anchor(*display.label) + "\"></a>\n\n";
  }
  out += "$$\n" + display.latex;
  if (display.annotation) {
    out += " \\qquad";
    out += *display.annotation;
  }
  if (display.label) {
    // A label names a Python identifier: letters, digits and "_", read as spaces.
    std::string tag = *display.label;
    std::replace(tag.begin(), tag.end(), '_', ' ');
    out += " \\tag{" + tag + "}";
  }
  out += "\n$$";
  return out;
}

std::string equation_anchor(std::string_view label) {
  return "eq-" + std::string(label);
}

std::size_t longest_backtick_run(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::string code_markdown(std::string_view code) {
  const std::string fence(std::max<std::size_t>(3, longest_backtick_run(code) + 1), '`');
  std::string out = fence + "python\n";
  out.append(code);
  out += '\n';
  out += fence;
  return out;
}

std::string document_markdown(const std::vector<Piece>& pieces, bool group) {
  std::string out;
  bool first = true;
  const auto append = [&](std::string_view markdown) {
    if (!first) {
      out += "\n\n";
    }
    first = false;
    out += markdown;
  };
  std::size_t i = 0;
  while (i < pieces.size()) {
    const Piece& piece = pieces[i];
    if (piece.left_out) {
      ++i;
      continue;
    }
    if (group && can_align(piece)) {
      // The run goes on while the next piece begins where the last one ended.
      std::vector<const DisplayPiece*> rows{&*piece.display};
      std::uint64_t end = piece.end_offset;
      std::size_t next = i + 1;
      for (; next < pieces.size() && first_line(pieces[next]) == end &&
             pieces[next].depth == piece.depth && pieces[next].scope == piece.scope;
           ++next) {
        if (pieces[next].left_out) {
          end = pieces[next].end_offset;
        } else if (can_align(pieces[next])) {
          rows.push_back(&*pieces[next].display);
          end = pieces[next].end_offset;
        } else {
          break;
        }
      }
      if (rows.size() >= 2) {
        append(indented(aligned_display(rows), piece.depth));
        i = next;
        continue;
      }
    }
    append(indented(piece.markdown, piece.depth));
    ++i;
  }
  return out;
}

}  // namespace quillane::markdown
