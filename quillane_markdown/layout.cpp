// The document's Markdown from its pieces: displays, fenced code, prose and images joined
// by blank lines, and runs of adjacent statements drawn as one aligned display.
#include "quillane_markdown/layout.hpp"

#include <algorithm>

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

std::string aligned_display(const std::vector<const DisplayPiece*>& rows) {
  std::string out = "$$\n\\begin{aligned}\n";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out += aligned_row(*rows[k]);
    out += k + 1 < rows.size() ? " \\\\\n" : "\n";
  }
  out += "\\end{aligned}\n$$";
  return out;
}

// Where a piece's first line begins: a statement of a body begins after its indentation.
std::uint64_t first_line(const Piece& piece) {
  return piece.line_start.value_or(piece.start_offset);
}

bool can_align(const Piece& piece) {
  return piece.display && piece.display->relation;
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
  std::string out = "$$\n" + display.latex;
  if (display.annotation) {
    out += " \\qquad";
    out += *display.annotation;
  }
  out += "\n$$";
  return out;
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
