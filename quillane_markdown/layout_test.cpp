// The document's Markdown from its pieces: fences longer than the code's backticks, and which
// runs of displays share one aligned display, aligned where the renderer put the relation.
#include "quillane_markdown/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane::markdown {
namespace {

TEST(CodeMarkdown, FenceIsLongerThanAnyRunOfBackticks) {
  EXPECT_EQ(code_markdown("x = {'a': 1}"), "```python\nx = {'a': 1}\n```");
  EXPECT_EQ(code_markdown("s = '``'\nt = 1"), "```python\ns = '``'\nt = 1\n```");
  EXPECT_EQ(code_markdown("s = '```'"), "````python\ns = '```'\n````");
  EXPECT_EQ(code_markdown("s = '`````'"), "``````python\ns = '`````'\n``````");
}

TEST(DisplayMarkdown, AnnotationFollowsAfterAQuad) {
  EXPECT_EQ(display_markdown({"x = 1", std::nullopt}), "$$\nx = 1\n$$");
  EXPECT_EQ(display_markdown({"L = 0.01", "\\text{bar thickness}"}),
            "$$\nL = 0.01 \\qquad\\text{bar thickness}\n$$");
  // A labelled equation: an anchor a link reaches, and the tag last (its words spaced).
  EXPECT_EQ(display_markdown({"E_{0} = mc^{2}", "\\text{at rest}", 5, "rest_energy"}),
            "<a id=\"eq-rest_energy\"></a>\n\n$$\nE_{0} = mc^{2} \\qquad\\text{at rest} "
            "\\tag{rest energy}\n$$");
}

// A piece for each letter: d a display ("x_k = k" with k its index), a the same annotated,
// t a display with no relation sign, u an update ("x_k \\leftarrow k"), l a labelled
// equation ("ek"), w a display whose right side is 60 letters wide, p prose, o a
// statement left out. Pieces are adjacent
// where a "|" does not separate them (it stands for a blank line).
std::vector<Piece> pieces(std::string_view layout) {
  std::vector<Piece> out;
  std::uint64_t offset = 0;
  for (const char c : layout) {
    if (c == '|') {
      ++offset;
      continue;
    }
    Piece piece;
    piece.start_offset = offset;
    piece.end_offset = offset + 10;
    offset = piece.end_offset;
    const std::string index = std::to_string(out.size());
    if (c == 'd' || c == 'a' || c == 't' || c == 'l' || c == 'w') {
      DisplayPiece display{
          c == 't'   ? "\\text{" + index + "}"
          : c == 'w' ? "x_" + index + " = " + std::string(60, 'y')
                     : "x_" + index + " = " + index,
          c == 'a' ? std::optional<std::string>("\\text{n" + index + "}") : std::nullopt,
          c == 't' ? std::nullopt : std::optional<std::size_t>(index.size() + 3),
          c == 'l' ? std::optional<std::string>("e" + index) : std::nullopt};
      piece.markdown = display_markdown(display);
      piece.display = std::move(display);
    } else if (c == 'u') {
      DisplayPiece display{"x_" + index + " \\leftarrow " + index, std::nullopt, index.size() + 3};
      piece.markdown = display_markdown(display);
      piece.display = std::move(display);
    } else if (c == 'p') {
      piece.markdown = "prose " + index;
    } else {
      piece.markdown = "left out " + index;
      piece.left_out = true;
    }
    out.push_back(std::move(piece));
  }
  return out;
}

TEST(DocumentMarkdown, WithoutGroupingPiecesAreJoinedByBlankLines) {
  EXPECT_EQ(document_markdown(pieces("dd|p"), false),
            "$$\nx_0 = 0\n$$\n\n$$\nx_1 = 1\n$$\n\nprose 2");
  // Pieces left out leave no trace; empty Markdown of a piece still counts (as before).
  EXPECT_EQ(document_markdown(pieces("odo"), false), "$$\nx_1 = 1\n$$");
  std::vector<Piece> empty = pieces("pp");
  empty[0].markdown.clear();
  EXPECT_EQ(document_markdown(empty, false), "\n\nprose 1");
  EXPECT_EQ(document_markdown({}, true), "");
}

TEST(DocumentMarkdown, AdjacentDisplaysShareOneAlignedDisplay) {
  struct Case {
    std::string_view layout;
    std::string markdown;
  };
  const Case cases[] = {
      {"dd", "$$\n\\begin{aligned}\nx_0 &= 0 \\\\\nx_1 &= 1\n\\end{aligned}\n$$"},
      {"d|d", "$$\nx_0 = 0\n$$\n\n$$\nx_1 = 1\n$$"},
      // A statement left out between two displays does not end the run.
      {"dod", "$$\n\\begin{aligned}\nx_0 &= 0 \\\\\nx_2 &= 2\n\\end{aligned}\n$$"},
      {"do|d", "$$\nx_0 = 0\n$$\n\n$$\nx_2 = 2\n$$"},
      // Prose, or a display without a relation sign, ends it.
      {"dpd", "$$\nx_0 = 0\n$$\n\nprose 1\n\n$$\nx_2 = 2\n$$"},
      {"dtdd",
       "$$\nx_0 = 0\n$$\n\n$$\n\\text{1}\n$$\n\n"
       "$$\n\\begin{aligned}\nx_2 &= 2 \\\\\nx_3 &= 3\n\\end{aligned}\n$$"},
      // Annotations take a column of their own.
      {"ada",
       "$$\n\\begin{aligned}\nx_0 &= 0 && \\text{n0} \\\\\nx_1 &= 1 \\\\\n"
       "x_2 &= 2 && \\text{n2}\n\\end{aligned}\n$$"},
      {"a", "$$\nx_0 = 0 \\qquad\\text{n0}\n$$"},
      // A labelled equation stands alone, the displays around it too.
      {"dld",
       "$$\nx_0 = 0\n$$\n\n<a id=\"eq-e1\"></a>\n\n$$\nx_1 = 1 \\tag{e1}\n$$\n\n$$\nx_2 = "
       "2\n$$"},
      // Beside a row too wide for the page, the annotations go on lines of their own.
      {"awa", "$$\n\\begin{aligned}\nx_0 &= 0 \\\\\n&\\qquad \\text{n0} \\\\\nx_1 &= " +
                  std::string(60, 'y') +
                  " \\\\\nx_2 &= 2 \\\\\n&\\qquad \\text{n2}\n\\end{aligned}\n$$"},
      {"aa",
       "$$\n\\begin{aligned}\nx_0 &= 0 && \\text{n0} \\\\\nx_1 &= 1 && \\text{n1}\n"
       "\\end{aligned}\n$$"},
      // An update aligns at its arrow.
      {"dud",
       "$$\n\\begin{aligned}\nx_0 &= 0 \\\\\nx_1 &\\leftarrow 1 \\\\\nx_2 &= 2\n"
       "\\end{aligned}\n$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(document_markdown(pieces(c.layout), true), c.markdown);
    // Without grouping the same pieces give their own Markdown, joined.
    std::string joined;
    for (const Piece& piece : pieces(c.layout)) {
      if (!piece.left_out) {
        joined += (joined.empty() ? "" : "\n\n") + piece.markdown;
      }
    }
    EXPECT_EQ(document_markdown(pieces(c.layout), false), joined);
  }
}

}  // namespace
}  // namespace quillane::markdown
