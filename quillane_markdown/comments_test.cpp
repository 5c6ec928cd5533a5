// Comments as prose and as annotations: commented-out code told from prose, tool comments,
// the paragraphs that become Markdown (and those that do not), and the annotation's escaping.
#include "quillane_markdown/comments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillane_ast/text.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_markdown/parse.hpp"
#include "quillane_metadata/greek.hpp"

namespace quillane::markdown {
namespace {

TEST(CommentedCode, ValidPythonIsCodeExceptWordsLabelsAndComments) {
  const std::string_view code[] = {
      " x = np.linspace(0, 1, 50)",
      "plt.show()",
      "     q *= 2",  // indented: the body of a commented-out loop
      " for i in range(n):",
      " if x > 0:",
      " import numpy as np",
      " return x",  // the parser accepts it outside a function; only the compiler objects
      " print(f\"{x} m\")",
      " x, y = y, x",
      " not done",
      " E = mc^2",           // Python reads "^" as an operator
      " F_drag = -k |v| v",  // and "|": a price of the rule
  };
  const std::string_view prose[] = {
      " the velocity of the particle at the wall",
      " Parameters",
      " 1.",
      " e.g.",
      " Note: see",  // read by Python as an annotation
      " Units: SI",
      " # Heading of a notebook cell",
      " Parameters:",
      " see eq. (3) of the paper",
      " R = vx0 * 2 * vy0 / g   (launch from the ground)",
      " Cook's distance",
      " --------------",
      " %%",
      "",
      "   ",
      " solve s_inf = exp(-R_0 (1 - s_inf))",
  };
  for (const std::string_view text : code) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(is_commented_code(text));
  }
  for (const std::string_view text : prose) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_commented_code(text));
  }
}

TEST(ToolComments, KnownPrefixesAfterWhiteSpace) {
  for (const std::string_view text :
       {" noqa: E501", "noqa", " type: ignore", " pragma: no cover", " fmt: off", " pylint: x",
        " quillane:", "  mypy: strict", " pyright: basic", " ruff: noqa", " isort: skip"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(is_tool_comment(text));
  }
  for (const std::string_view text : {" a type: of comment", " no qa", " Type: ignore", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_tool_comment(text));
  }
}

TEST(CommentAnnotation, TrailingCommentAsEscapedText) {
  struct Case {
    std::string_view statement;
    std::optional<std::string> annotation;
  };
  const Case cases[] = {
      {"L = 0.01  # bar thickness in metres", "\\text{bar thickness in metres}"},
      {"x = 1  # 100% & {ref}: a_b ~ $y$ ^ \\",
       "\\text{100\\% \\& \\{ref\\}: a\\_b \\textasciitilde{} \\$y\\$ \\textasciicircum{} "
       "\\textbackslash{}}"},
      {"x = 1  #   ", std::nullopt},
      {"x = 1", std::nullopt},
      {"x = 1  # noqa: E501", std::nullopt},
      {"s = '# not a comment'", std::nullopt},
      {"s = '#' # the hash", "\\text{the hash}"},
      {"t = 20  # 20 °C", "\\text{20 }^{\\circ}\\text{C}"},
      {"x = 1  #: doc comment", "\\text{doc comment}"},  // a sphinx attribute comment
      {"x = 1  # ratio: 2", "\\text{ratio: 2}"},
      // Symbols KaTeX cannot draw in text are drawn as math between the runs of text.
      {"t = 2.2  # (≈ 2.2 días)", "\\text{(}\\approx\\text{ 2.2 días)}"},
      {"s = 1  # µs ≤ Δt ± 5%", "\\mu\\text{s }\\le\\text{ }\\Delta\\text{t }\\pm\\text{ 5\\%}"},
      {"a = 9.8  # m/s² → ∞", "\\text{m/s}^{2}\\text{ }\\to\\text{ }\\infty"},
      {"T = 0  # °²", "{}^{\\circ}{}^{2}"},
      // A letter keeps its combining marks: as accents in math, or over a letter in text
      // where KaTeX draws them; a mark with neither is left out.
      {"w = 0  # θ̇ angular velocity", "\\dot{\\theta}\\text{ angular velocity}"},
      {"a = 1  # α̂ estimate, ω̈ and ε̃̄",
       "\\hat{\\alpha}\\text{ estimate, }\\ddot{\\omega}"
       "\\text{ and }\\bar{\\tilde{\\epsilon}}"},
      {"x = 1  # x̂ = é", "\\text{x̂ = é}"},
      {"x = 1  # θ͓ x͓y", "\\theta\\text{ x}\\text{y}"},
      {"x = 1  # ̂ x", "\\text{ x}"},
      {"r = 1.41  # √2", "\\sqrt{}\\text{2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(comment_annotation(c.statement), c.annotation);
  }
}

TEST(CommentAnnotation, GreekLettersAreDrawnAsFormulasDrawThem) {
  EXPECT_EQ(annotation_latex("ε = 0.1, φ ≈ ωt"),
            "\\epsilon\\text{ = 0.1, }\\phi\\text{ }\\approx\\text{ }\\omega\\text{t}");
  // Every letter of the one table is drawn in a comment as a formula draws the name made of
  // it: in both styles for the 15 letters, in the textbook style for the rest (the plain
  // style keeps those as characters, which KaTeX draws in no \text{}).
  const metadata::MetadataIndex index;
  latex::RenderOptions textbook;
  textbook.style = latex::Style::Textbook;
  for (const metadata::GreekLetter& greek : metadata::greek_letters) {
    SCOPED_TRACE(greek.name);
    EXPECT_EQ(annotation_latex(greek.letter),
              latex::render_name(greek.letter, index, {}, {}).latex);
    EXPECT_EQ(annotation_latex(greek.letter),
              latex::render_name(greek.letter, index, textbook, {}).latex);
  }
  for (const metadata::GreekLetter& greek : metadata::more_greek_letters) {
    SCOPED_TRACE(greek.name);
    if (!greek.letter.empty()) {
      EXPECT_EQ(annotation_latex(greek.letter),
                latex::render_name(greek.letter, index, textbook, {}).latex);
    }
  }
}

// The prose blocks of a source, each as "L<line> [start,end) text".
std::vector<std::string> prose(std::string text) {
  const ParsedSource parsed = parse_source("t.py", std::move(text), Syntax::Core);
  std::vector<std::string> out;
  for (const ast::RenderableBlock& block : comment_prose(parsed.source, parsed.comments)) {
    out.push_back("L" + std::to_string(block.line) + " [" + std::to_string(block.start_offset) +
                  "," + std::to_string(block.end_offset) + ") " +
                  std::get<ast::MarkdownBlock>(block.kind).text);
  }
  return out;
}

TEST(CommentProse, ParagraphsOfTwoLinesOrAfterAHeader) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"x = 1\n# one line\ny = 2\n", {}},
      {"x = 1\n# first line\n#second line\ny = 2\n", {"L1 [6,32) first line\nsecond line"}},
      // "#" alone is a blank line inside the paragraph; blank lines around it are dropped.
      {"x = 1\n#\n# a\n#\n#\n# b\n#\n", {"L2 [8,20) a\n\n\nb"}},
      {"x = 1\n#\n# a\n#\n", {}},
      // A blank line ends a paragraph; so does an indented comment.
      {"x = 1\n# a\n\n# b\n", {}},
      {"x = 1\n# a\n  # b\n# c\n", {}},
      // Section headers: the line itself is dropped, one line after it is enough.
      {"x = 1\n# %%\n# Losses\n", {"L1 [6,20) Losses"}},
      {"x = 1\n#%% [markdown]\n# # Title\n", {"L1 [6,31) # Title"}},
      {"x = 1\n#####\n# Summary\n", {"L1 [6,22) Summary"}},
      {"x = 1\n# a\n# %%\n# b\n# c\n", {"L2 [10,23) b\nc"}},
      {"x = 1\n# %%\nx = 2\n", {}},
      {"x = 1\n##\n# Summary\n", {"L1 [6,19) Summary"}},
      // Commented-out code and tool comments end a paragraph and are dropped.
      {"x = 1\n# The old model:\n# q = k * A / L\n# print(q)\n", {}},
      {"x = 1\n# a b\n# c d\n# q = k * A / L\n# e f\n", {"L1 [6,18) a b\nc d"}},
      {"x = 1\n# a b\n# noqa\n# c d\n", {}},
      {"x = 1\n# a b\n# quillane:\n# c d\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(CommentProse, HeadersOfTheFileAreNoProse) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      // Shebang and encoding lines, a licence before any code, a notebook's header.
      {"#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# A tool that does\n# something.\n",
       {"L2 [47,79) A tool that does\nsomething."}},
      {"# vim: set fileencoding=latin-1 :\n# a b\n# c d\n", {"L1 [34,46) a b\nc d"}},
      {"# Copyright 2024 The Lab\n# All rights reserved.\n\n# a b\n# c d\nx = 1\n",
       {"L3 [49,61) a b\nc d"}},
      {"#!/bin/python\n# SPDX-License-Identifier: MIT\n# See LICENSE for details.\nx = 1\n", {}},
      {"# ---\n# jupyter:\n#   format_version: '1.3'\n#   kernelspec:\n# ---\n", {}},
      // After code, a paragraph that mentions a licence is prose like any other.
      {"x = 1\n# The licence of the data\n# allows this use.\n",
       {"L1 [6,51) The licence of the data\nallows this use."}},
      // Only the first two lines can be encoding lines; a shebang only the first.
      {"x = 1\ny = 2\n# coding: utf-8 is the encoding\n# of this file\n",
       {"L2 [12,59) coding: utf-8 is the encoding\nof this file"}},
      {"\n#!/bin/sh runs it\n# and more\n", {"L1 [1,30) !/bin/sh runs it\nand more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(CommentProse, TitlesOverCode) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      // A one-line comment between a blank line and code is its title.
      {"x = 1\n\n# Bases\nb = 2\n", {"L2 [7,15) **Bases**"}},
      {"x = 1\n\n# Initial conditions: zonal jet\nu = 0\n",
       {"L2 [7,39) **Initial conditions: zonal jet**"}},
      {"x = 1\n\n# membrane capacitance\nCm = 1e-6\n", {"L2 [7,30) **membrane capacitance**"}},
      // A "*" of the title changes its emphasis.
      {"x = 1\n\n# q = a*b with a in m\nq = 2\n", {"L2 [7,29) __q = a*b with a in m__"}},
      {"x = 1\n\n# flux q_s = a*b\nq = 2\n", {"L2 [7,24) flux q_s = a*b"}},
      // A sentence stays a paragraph; a title framed by separators is a heading.
      {"x = 1\n\n# Now solve the system for the new state.\ny = 2\n",
       {"L2 [7,49) Now solve the system for the new state."}},
      {"x = 1\n\n# --- launch conditions ----------\nv0 = 14.0\n",
       {"L2 [7,42) ## launch conditions"}},
      {"x = 1\n\n#### Solver ####\ns = 1\n", {"L2 [7,24) ## Solver"}},
      // Not a title: no blank line before, no code after, a note to the developer, a
      // comment of the file's head.
      {"x = 1\n# Bases\nb = 2\n", {}},
      {"x = 1\n\n# Bases\n\nb = 2\n", {}},
      {"x = 1\n\n# Bases\n  # indented\nb = 2\n", {}},
      {"x = 1\n\n# TODO: vectorise\nb = 2\n", {}},
      {"x = 1\n\n# noqa\nb = 2\n", {}},
      {"x = 1\n\n# b = 3\nb = 2\n", {}},
      // The short first line of a paragraph stays on its own line when the next does not
      // continue its sentence.
      {"x = 1\n# Problem\n# We solve the heat equation.\n",
       {"L1 [6,46) **Problem**\n\nWe solve the heat equation."}},
      {"x = 1\n# First-order form: y' = v\n# The system has two equations.\n",
       {"L1 [6,65) **First-order form: y' = v**\n\nThe system has two equations."}},
      // Followed by a blank line it is on its own line already.
      {"x = 1\n# Problem\n#\n# The system has two equations.\n",
       {"L1 [6,50) Problem\n\nThe system has two equations."}},
      {"x = 1\n# Material data for the insulation\n# taken from the sheet.\n",
       {"L1 [6,65) Material data for the insulation\ntaken from the sheet."}},
      {"x = 1\n# See the paper.\n# It has the details.\n",
       {"L1 [6,45) See the paper.\nIt has the details."}},
      {"x = 1\n# * first item\n# * second item\n", {"L1 [6,37) * first item\n* second item"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(CommentProse, SeparatorsAndBanners) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      // A banner gives one heading, whatever its separators; the text after it in the run
      // is the section's.
      {"x = 1\n#-------------\n# Model parameters\n#-------------\n",
       {"L1 [6,55) ## Model parameters"}},
      {"x = 1\n##########\n# Model parameters\n##########\n# From the 2019 paper\n",
       {"L1 [6,47) ## Model parameters", "L4 [47,69) From the 2019 paper"}},
      {"x = 1\n# ==========\n#\n#   Solver  #\n# (explicit scheme)\n# ==========\n",
       {"L1 [6,68) ## Solver\n\n(explicit scheme)"}},
      {"x = 1\n#*****\n# ~~~~\n", {}},
      // A separator between paragraphs ends the first and is dropped.
      {"x = 1\n# a b\n# c d\n#------\n# e f\n# g h\n",
       {"L1 [6,18) a b\nc d", "L3 [18,38) e f\ng h"}},
      // Under one title line "-" and "=" are a setext heading, other characters make it one.
      {"x = 1\n# %%\n# Launch\n# ------\n# The shot leaves.\n",
       {"L1 [6,48) Launch\n------\nThe shot leaves."}},
      {"x = 1\n# Launch\n# ~~~~~~\n# The shot leaves.\n",
       {"L1 [6,24) ## Launch", "L3 [24,43) The shot leaves."}},
      // A separator opens a section: one line after it is enough.
      {"x = 1\n#-------\n# Losses\n", {"L1 [6,24) Losses"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(CommentProse, AuthorAndLicenceLinesBeforeTheFirstStatement) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"\"\"\"Doc.\"\"\"\n\n# Author: J. Okafor <jo@example.org>\n# License: BSD\n\nx = 1\n", {}},
      {"\"\"\"Doc.\"\"\"\n# Written by the lab\n# in 2021\nimport numpy\n", {}},
      {"#!/usr/bin/env python\n# @author kim\n# 2020-03-01\n", {}},
      // After a statement they are prose; an authority is no author.
      {"import numpy\n# Author of this part: J. Okafor\n# and the lab\n",
       {"L1 [13,60) Author of this part: J. Okafor\nand the lab"}},
      {"\"\"\"Doc.\"\"\"\n# Authorities publish the rates\n# every year\nx = 1\n",
       {"L1 [11,56) Authorities publish the rates\nevery year"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(CommentProse, ProseThatIsNotMarkdown) {
  struct Case {
    std::string source;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      // A "$" that opens no inline math is escaped; a pair on the line is math; code spans
      // and indented code are as written.
      {"x = 1\n# Run it with\n# $ mpiexec -n 4 python run.py\n",
       {"L1 [6,51) Run it with\n\\$ mpiexec -n 4 python run.py"}},
      {"x = 1\n# It costs $5 and $10 a run,\n# with $\\alpha$ and $$x$$ set.\n",
       {"L1 [6,66) It costs \\$5 and \\$10 a run,\nwith $\\alpha$ and $$x$$ set."}},
      {"x = 1\n# Set `$HOME` and `` $A` ``\n# then $ x$, $y $, \\$z.\n",
       {"L1 [6,58) Set `$HOME` and `` $A` ``\nthen \\$ x\\$, \\$y \\$, \\$z."}},
      {"x = 1\n# Run:\n#\n#     $ python run.py\n", {"L1 [6,37) Run:\n\n    $ python run.py"}},
      // reST roles: math as inline math, code roles as code spans, others as their text.
      {"x = 1\n# With :math:`\\gamma = b/2m` we call\n# :func:`~np.exp` (see :ref:`the notes "
       "<notes>`).\n",
       {"L1 [6,93) With $\\gamma = b/2m$ we call\n`exp` (see the notes)."}},
      // reST directives: math, code, images and admonitions mean something in Markdown,
      // others are left out with their bodies.
      {"x = 1\n# The energy is\n#\n# .. math::\n#    :label: e1\n#\n#    E = m c^2\n#\n# .. tags:: "
       "physics\n# .. note:: It is\n#    exact.\n",
       {"L1 [6,121) The energy is\n\n$$\nE = m c^2\n$$\n\n**Note:** It is exact."}},
      {"x = 1\n# Plot it:\n# .. image:: fig.png\n# .. currentmodule:: scipy\n# .. _target:\n# .. "
       "code-block:: python\n#\n#    x = `a`\n",
       {"L1 [6,119) Plot it:\n\n![](fig.png)\n\n```python\nx = `a`\n```"}},
      // Fenced code in a comment is kept as it is.
      {"x = 1\n# ```\n# $ make\n# ```\n", {"L1 [6,27) ```\n$ make\n```"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(prose(c.source), c.blocks);
  }
}

TEST(RestDocstring, ReadsRestAndKeepsMarkdownAsWritten) {
  struct Case {
    std::string_view docstring;
    std::string_view markdown;
  };
  constexpr Case cases[] = {
      // Markdown, "$" and all, is as written.
      {"# Title\n\nCosts $5, run `$ make`:\n\n    $ make all\n\n$$\nE = m c^2\n$$\n",
       "# Title\n\nCosts $5, run `$ make`:\n\n    $ make all\n\n$$\nE = m c^2\n$$\n"},
      {"\n\nA $x +\ny$ pair over two lines.", "\n\nA $x +\ny$ pair over two lines."},
      // A "$" nothing in its paragraph closes is escaped: pandoc reads it as text too.
      {"On the cluster:\n$ mpiexec -n 4 python run.py\ncosts $2 an hour.\n\n```\n$ ls\n```",
       "On the cluster:\n\\$ mpiexec -n 4 python run.py\ncosts \\$2 an hour.\n\n```\n$ ls\n```"},
      // An overline title is the page's heading; a setext one stays as it is.
      {"=================\nPoint vortex pair\n=================\n\nTwo vortices.",
       "# Point vortex pair\n\nTwo vortices."},
      {"Point vortex pair\n=================\n\nTwo vortices.",
       "Point vortex pair\n=================\n\nTwo vortices."},
      // Roles and directives as in comments.
      {"The speed :math:`U = \\Gamma / 2 \\pi d`, see :func:`numpy.hypot`.\n\n.. tags:: fluids\n",
       "The speed $U = \\Gamma / 2 \\pi d$, see `numpy.hypot`.\n"},
      {"Energy:\n\n.. math::\n\n   E = m c^2\n\nDone.", "Energy:\n\n$$\nE = m c^2\n$$\n\nDone."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docstring);
    EXPECT_EQ(rest_docstring(c.docstring), c.markdown);
  }
}

// Lines that would make a search ahead from every "$", backtick or colon quadratic.
TEST(CommentProse, LongLinesOfDelimitersAreReadOnce) {
  constexpr std::size_t n = 100000;
  std::string dollars;
  std::string escaped;
  std::string ticks;
  for (std::size_t k = 0; k < n; ++k) {
    dollars += "$a ";
    escaped += "\\$a ";
    ticks += "`` ` ";
  }
  const std::string colons(n, ':');
  const std::string source =
      "x = 1\n# " + dollars + "\n# " + ticks + "\n# " + colons + "\n# the end\n";
  const ParsedSource parsed = parse_source("t.py", source, Syntax::Core);
  const std::vector<ast::RenderableBlock> blocks = comment_prose(parsed.source, parsed.comments);
  ASSERT_EQ(blocks.size(), 1U);
  // No "$" closes another; the backtick runs close one another, a single one with the next.
  EXPECT_EQ(std::get<ast::MarkdownBlock>(blocks.front().kind).text,
            std::string(trim_end(escaped)) + "\n" + std::string(trim_end(ticks)) + "\n" + colons +
                "\nthe end");
}

TEST(MergeBlocks, KeepsSourceOrder) {
  const auto block = [](std::uint64_t start) {
    return ast::RenderableBlock{ast::MarkdownBlock{std::to_string(start)}, start, start + 1, 0, {}};
  };
  const std::vector<ast::RenderableBlock> merged =
      merge_blocks({block(0), block(5), block(9)}, {block(3), block(7), block(12)});
  std::vector<std::uint64_t> starts;
  starts.reserve(merged.size());
  for (const ast::RenderableBlock& b : merged) {
    starts.push_back(b.start_offset);
  }
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 3, 5, 7, 9, 12}));
}

}  // namespace
}  // namespace quillane::markdown
