/*
 * Checks how the render engine turns Python source into Markdown, LaTeX, ranges and diagnostics.
 * The tests enter at different depths: render_block and render_blocks take parsed blocks with an
 * explicit BlockEnvironment, while the RenderEngine calls start from source text and, in the
 * fixtures, pick up settings and metadata from files. Those fixtures therefore write
 * quillane.toml, any sidecar or stub and the script into a scratch directory before they render.
 * Expected drawings are compared as exact strings. Block indices and byte offsets are counted from
 * the literal scripts, so adding a statement or a character to a script shifts them.
 */
#include "quillane_markdown/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quillane_ast/scanner.hpp"
#include "quillane_metadata/index.hpp"
#include "testing/scratch_test.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;

// Builds a prose block by hand over bytes start..end, with position 0 and no option overrides. The
// text is independent of the range, so selection can be tested over a source that holds only
// filler.
ast::RenderableBlock markdown_block(std::string text, std::uint64_t start, std::uint64_t end) {
  return ast::RenderableBlock{ast::MarkdownBlock{std::move(text)}, start, end, 0, {}};
}

TEST(RenderEngine, EmptySourceGetsTheEmptyNote) {
  const RenderedDocument document = RenderEngine().render_source(std::nullopt, "x.py", "");
  EXPECT_EQ(document.kind, "markdown");
  EXPECT_EQ(document.markdown, "");
  EXPECT_TRUE(document.blocks.empty());
  EXPECT_EQ(document.range, (Range{{0, 0}, {0, 0}}));
  // An empty result still carries one diagnostic, at Information level, so a caller can tell
  // "nothing to draw" from a failure.
  ASSERT_EQ(document.diagnostics.size(), 1u);
  EXPECT_EQ(document.diagnostics[0], (Diagnostic{"quillane::empty", "no renderable blocks found",
                                                 ByteRange{0, 0}, Severity::Information}));
}

TEST(RenderEngine, DocumentRangeSpansTheWholeSourceEvenForASpan) {
  const RenderedDocument document =
      RenderEngine().render_source_range(std::nullopt, "x.py", "a\nbc\n", 1, 2);
  EXPECT_EQ(document.range, (Range{{0, 0}, {2, 0}}));
}

// A block is selected when span_start < block_end and block_start < span_end. Ranges that only
// touch do not overlap: 0..10 against 10..20 fails because 10 < 10 is false, while 0..11 passes.
TEST(RenderBlocks, SelectsBlocksThatOverlapTheSpanStrictly) {
  // Forty filler bytes keep the block offsets of the table, which go up to 30, inside the source.
  const ast::SourceFile source("x.py", std::string(40, 'x'));
  const metadata::MetadataIndex index;
  const BlockEnvironment environment{nullptr, &index, {}, {}};
  struct Case {
    std::uint64_t span_start, span_end, block_start, block_end;
    bool selected;
  };
  // The last five rows are spans of no length or reversed, which get no special treatment: the two
  // comparisons alone decide. 15..15 lies strictly inside 10..20 and selects it, 10..10 sits on
  // its edge and does not. The reversed 25..15 selects 10..30 (25 < 30 and 10 < 15) but not 10..20
  // (25 < 20 is false).
  const Case cases[] = {
      {0, 10, 10, 20, false},  {20, 30, 10, 20, false}, {19, 25, 10, 20, true},
      {0, 11, 10, 20, true},   {15, 15, 10, 20, true},  {10, 10, 10, 20, false},
      {10, 10, 10, 10, false}, {25, 15, 10, 30, true},  {25, 15, 10, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span_start << ".." << c.span_end << " over "
                                    << c.block_start << ".." << c.block_end);
    const RenderedDocument document =
        render_blocks(source, {markdown_block("B", c.block_start, c.block_end)}, {}, environment,
                      ByteRange{c.span_start, c.span_end});
    EXPECT_EQ(document.blocks.size(), c.selected ? 1u : 0u);
    EXPECT_EQ(document.diagnostics.size(), c.selected ? 0u : 1u);  // the empty note
  }
}

TEST(RenderBlocks, JoinsPiecesAndOrdersDiagnostics) {
  const ast::SourceFile source("x.py", std::string(30, 'x'));
  const metadata::MetadataIndex index;
  const BlockEnvironment environment{nullptr, &index, {}, {}};
  const std::vector<ast::RenderableBlock> blocks = {
      markdown_block("one", 0, 5), markdown_block("", 5, 10), markdown_block("three", 10, 15)};
  const RenderedDocument all = render_blocks(source, blocks, {}, environment, std::nullopt);
  // The empty middle block keeps its place under the default document options: "one", a separator,
  // nothing, a separator, "three" gives four newlines in a row. Statements hidden by an option
  // behave differently and leave no separator behind.
  EXPECT_EQ(all.markdown, "one\n\n\n\nthree");
  EXPECT_TRUE(all.diagnostics.empty());

  const Diagnostic syntax{"quillane::syntax", "bad at byte offset 3", {0, 1}, Severity::Error};
  const RenderedDocument none = render_blocks(source, {}, {syntax}, environment, std::nullopt);
  EXPECT_EQ(none.diagnostics, (Diagnostics{syntax}));  // no empty note beside a parse error
  // With blocks present, the parse diagnostic is passed through unchanged and the three blocks are
  // still rendered: a syntax error does not stop the document.
  const RenderedDocument some = render_blocks(source, blocks, {syntax}, environment, std::nullopt);
  EXPECT_EQ(some.blocks.size(), 3u);
  EXPECT_EQ(some.diagnostics, (Diagnostics{syntax}));
}

// Two different names are never drawn alike in one document, in either language and style:
// the one whose drawing drops something is drawn as written, with one warning on the first
// block it changes; names drawn apart stay as the naming rules draw them.
TEST(RenderBlocks, DifferentNamesAreNeverDrawnAlike) {
  // One source drawn in one language and style. `latex` holds the expected drawing of every block
  // in order, and an empty `warning` means that no diagnostic at all is expected.
  struct Case {
    std::string_view source;
    Syntax syntax;
    latex::Style style;
    std::vector<std::string_view> latex;
    std::string_view warning;  // on the first block, if any
  };
  constexpr auto core = Syntax::Core;
  constexpr auto extended = Syntax::Extended;
  constexpr auto plain = latex::Style::Plain;
  constexpr auto textbook = latex::Style::Textbook;
  // Here u_ loses its underscore when drawn and so looks like u. The name u already reads as it is
  // spelled, so it keeps its drawing and only u_ is drawn as written.
  constexpr std::string_view picard = "u = u_ + h*w\nu_ = u\n";
  constexpr std::string_view picard_warning =
      "names \"u\" and \"u_\" would both be drawn u; \"u_\" is drawn as written";
  // In the plain style the two names stay apart, \operatorname{lam} against \lambda_{}. The
  // textbook style would draw both as \lambda, and since neither is spelled that way, both fall
  // back to their written form.
  constexpr std::string_view lame = "lam = 1\nlambda_ = lam\n";
  // Both names would become x_{y}; x_y is the one that loses nothing, so x__y gives way even
  // though it comes first in the source.
  constexpr std::string_view moments = "x__y = a/b\nx_y = a*b\n";
  // Without a plain u or lam beside them, u_ and lambda_ keep the drawing of the naming rules.
  // This shows that a trailing underscore alone triggers no fallback, only a clash does.
  constexpr std::string_view apart = "u_ = 1\nlambda_ = u_\nomega = x_y\n";
  const Case cases[] = {
      {picard,
       core,
       plain,
       {"u = \\operatorname{u\\_} + hw", "\\operatorname{u\\_} = u"},
       picard_warning},
      {picard,
       extended,
       plain,
       {"u = \\operatorname{u\\_} + hw", "\\operatorname{u\\_} = u"},
       picard_warning},
      {picard, core, textbook, {"u = \\mathit{u\\_} + hw", "\\mathit{u\\_} = u"}, picard_warning},
      {lame, core, plain, {"\\operatorname{lam} = 1", "\\lambda_{} = \\operatorname{lam}"}, ""},
      {lame,
       extended,
       textbook,
       {"\\mathit{lam} = 1", "\\mathit{lambda\\_} = \\mathit{lam}"},
       "names \"lam\" and \"lambda_\" would both be drawn \\lambda; both are drawn as written"},
      {moments,
       core,
       plain,
       {"\\operatorname{x\\_\\_y} = \\frac{a}{b}", "x_{y} = ab"},
       "names \"x_y\" and \"x__y\" would both be drawn x_{y}; \"x__y\" is drawn as written"},
      {moments,
       extended,
       textbook,
       {"\\mathit{x\\_\\_y} = \\frac{a}{b}", "x_{y} = ab"},
       "names \"x_y\" and \"x__y\" would both be drawn x_{y}; \"x__y\" is drawn as written"},
      {apart, core, plain, {"u_{} = 1", "\\lambda_{} = u_{}", "\\omega = x_{y}"}, ""},
      {apart, extended, textbook, {"u = 1", "\\lambda = u", "\\omega = x_{y}"}, ""},
  };
  const metadata::MetadataIndex index;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << (c.syntax == core ? "core" : "extended") << ", "
                                    << (c.style == plain ? "plain" : "textbook"));
    const ast::SourceFile source("x.py", std::string(c.source));
    latex::RenderOptions options;
    options.style = c.style;
    // The members are filled by position: path, index, options, working directory, document
    // options, syntax. A member inserted into BlockEnvironment before `syntax` would shift these
    // values.
    const BlockEnvironment environment{nullptr, &index, options, {}, {}, c.syntax};
    const std::vector<ast::RenderableBlock> blocks = ast::scan_renderable_blocks(source, c.syntax);
    const RenderedDocument document = render_blocks(source, blocks, {}, environment, std::nullopt);
    // Fatal on purpose: the loop below indexes the blocks by the expected count, and the checks
    // after it read blocks[0].
    ASSERT_EQ(document.blocks.size(), c.latex.size());
    for (std::size_t i = 0; i < c.latex.size(); ++i) {
      EXPECT_EQ(document.blocks[i].latex, c.latex[i]);
    }
    Diagnostics warnings;
    if (!c.warning.empty()) {
      warnings.push_back(Diagnostic{"quillane::name-collision", std::string(c.warning),
                                    document.blocks[0].span, Severity::Warning});
    }
    // The same warning has to appear twice, in the document's list and on the first block, and on
    // neither when no clash is expected.
    EXPECT_EQ(document.diagnostics, warnings);
    EXPECT_EQ(document.blocks[0].diagnostics, warnings);
  }
}

// A name's drawing never depends on the range: the blocks a span leaves out count, and the
// warning stays with the block it belongs to.
TEST(RenderEngine, NamesAreDrawnApartWhateverTheRange) {
  // The first statement takes bytes 0..13 with its newline, so the span 14..15 below falls on the
  // underscore of the second statement's u_, and 0..1 on the first statement's u.
  const std::string text = "u = u_ + h*w\nu_ = u\n";
  const RenderedDocument second =
      RenderEngine().render_source_range(std::nullopt, "x.py", text, 14, 15);
  ASSERT_EQ(second.blocks.size(), 1u);
  EXPECT_EQ(second.blocks[0].latex, "\\operatorname{u\\_} = u");
  // The second block is drawn differently because of the clash but carries no warning, which
  // belongs to the first block that the clash changes. Rendering the second one alone must not
  // move the warning there.
  EXPECT_TRUE(second.diagnostics.empty());
  const RenderedDocument first =
      RenderEngine().render_source_range(std::nullopt, "x.py", text, 0, 1);
  ASSERT_EQ(first.blocks.size(), 1u);
  EXPECT_EQ(first.blocks[0].latex, "u = \\operatorname{u\\_} + hw");
  ASSERT_EQ(first.diagnostics.size(), 1u);
  EXPECT_EQ(first.diagnostics[0].code, "quillane::name-collision");
}

TEST(RenderBlock, AppliesBlockOverridesOverTheConfiguredOptions) {
  // Both names are drawn differently under each option: a block's override must reach
  // its own block and no other, in either direction from the configured options.
  constexpr std::string_view both = "\\theta = v_{x}";
  constexpr std::string_view subscript_only = "\\operatorname{theta} = \\operatorname{v}_{x}";
  constexpr std::string_view symbol_only = "\\theta = v\\_x";
  constexpr std::string_view neither = "\\operatorname{theta} = v\\_x";
  struct Block {
    ast::BlockOptions overrides;
    std::string_view latex;
  };
  struct Case {
    latex::RenderOptions configured;
    std::vector<Block> blocks;
  };
  // Options and overrides both list the subscript setting first and the symbol setting second; an
  // absent override keeps the configured value. Configured {true, true} with the override
  // {nullopt, false} keeps v_{x} but turns \theta into \operatorname{theta}. The blocks with empty
  // overrides that follow others catch a setting that stays changed after its block.
  const Case cases[] = {
      {{true, true},
       {{{std::nullopt, false}, subscript_only},
        {{}, both},
        {{false, std::nullopt}, symbol_only},
        {{false, false}, neither},
        {{}, both}}},
      {{false, false},
       {{{true, true}, both},
        {{}, neither},
        {{true, std::nullopt}, subscript_only},
        {{std::nullopt, true}, symbol_only},
        {{}, neither}}},
  };
  constexpr std::string_view line = "theta = v_x\n";
  const metadata::MetadataIndex index;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "configured " << c.configured.auto_name_subscript << ", "
                                    << c.configured.auto_name_symbol);
    std::string text;
    std::vector<ast::RenderableBlock> blocks;
    for (const Block& block : c.blocks) {
      // The start is the length of the text so far, so the line must be appended after this and
      // not before. With 12 bytes a line, block 0 covers 0..12, block 1 covers 12..24 and so on.
      blocks.push_back({ast::MathBlock{"theta = v_x"}, text.size(), text.size() + line.size(),
                        blocks.size(), block.overrides});
      text += line;
    }
    const ast::SourceFile source("x.py", text);
    const BlockEnvironment environment{nullptr, &index, c.configured, {}};
    const RenderedDocument document = render_blocks(source, blocks, {}, environment, std::nullopt);
    ASSERT_EQ(document.blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(document.blocks[i].latex, c.blocks[i].latex);
    }
  }
}

// The drawing style and the multiplication sign come from the configuration only: a block's
// naming overrides leave them as configured.
TEST(RenderBlock, ConfiguredStyleAndSignReachEveryBlock) {
  latex::RenderOptions configured;
  configured.style = latex::Style::Textbook;
  configured.multiplication = latex::Multiplication::Times;
  constexpr std::string_view line = "v0 = k * eta\n";
  const std::string text = std::string(line) + std::string(line);
  // The second block switches subscripts off for itself. Its name therefore becomes v0 instead of
  // v_{0}, while \times and \eta show that the sign and the symbols stay as configured.
  const std::vector<ast::RenderableBlock> blocks = {
      {ast::MathBlock{"v0 = k * eta"}, 0, line.size(), 0, {}},
      {ast::MathBlock{"v0 = k * eta"}, line.size(), text.size(), 1, {false, std::nullopt}},
  };
  const ast::SourceFile source("x.py", text);
  const metadata::MetadataIndex index;
  const BlockEnvironment environment{nullptr, &index, configured, {}};
  const RenderedDocument document = render_blocks(source, blocks, {}, environment, std::nullopt);
  ASSERT_EQ(document.blocks.size(), 2u);
  EXPECT_EQ(document.blocks[0].latex, "v_{0} = k \\times \\eta");
  EXPECT_EQ(document.blocks[1].latex, "v0 = k \\times \\eta");
}

// The docstring line is nine characters and a newline, bytes 0..10, and the statement is bytes
// 10..16. Both block ranges include the newline, so they end at column 0 of the following line.
TEST(RenderBlock, KindsRangesAndTheMathFence) {
  const ast::SourceFile source("x.py", "'''Doc'''\ne = m\n");
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const BlockEnvironment environment{nullptr, &index, {}, {}};

  const RenderedBlock prose = render_block(markdown_block("Doc", 0, 10), source, environment);
  EXPECT_EQ(prose.kind, "markdown");
  EXPECT_EQ(prose.markdown, "Doc");
  EXPECT_FALSE(prose.latex.has_value());
  EXPECT_EQ(prose.range, (Range{{0, 0}, {1, 0}}));

  const ast::RenderableBlock statement{ast::MathBlock{"e = m"}, 10, 16, 1, {}};
  const RenderedBlock math = render_block(statement, source, environment);
  EXPECT_EQ(math.kind, "math");
  EXPECT_EQ(math.latex, "e = m");
  // `latex` is the bare formula and `markdown` wraps it in $$ lines of its own. A prose block has
  // no LaTeX at all, which differs from having an empty string.
  EXPECT_EQ(math.markdown, "$$\ne = m\n$$");
  EXPECT_EQ(math.range, (Range{{1, 0}, {2, 0}}));
}

TEST(RenderBlock, ImageTargetsFollowTheEnvironmentsWorkingDirectory) {
  // Climbing above the root stops there: how deep the working directory lies decides
  // how many steps lead back up from the source's relative directory.
  const ast::SourceFile source("docs/page.py", "render_image('../../../x.png')\n");
  const fs::path path = "docs/page.py";
  const ast::RenderableBlock block{
      ast::ImageBlock{"../../../x.png", "", std::nullopt, std::nullopt}, 0, 31, 0, {}};
  // From /w the source's folder is /w/docs. Two steps up reach the root and the third stays there,
  // so the target is /x.png, written ../../x.png from /w/docs. From /a/b the folder is one level
  // deeper and all three steps are kept.
  const std::pair<const char*, std::string_view> cases[] = {
      {"/w", "![](../../x.png)"}, {"/a/b", "![](../../../x.png)"}, {"", "![](x.png)"}};
  for (const auto& [working_directory, markdown] : cases) {
    SCOPED_TRACE(working_directory);
    // The index is null here, since drawing an image block needs no metadata. The path is passed
    // by address, so `path` has to outlive the call.
    const RenderedBlock image =
        render_block(block, source, BlockEnvironment{&path, nullptr, {}, working_directory});
    EXPECT_EQ(image.kind, "image");
    EXPECT_EQ(image.markdown, markdown);
    EXPECT_FALSE(image.latex.has_value());
  }
}

// A script with every kind of piece the document options change: statements side by side,
// a trailing comment, a comment paragraph, plumbing and a statement the math language
// cannot read.
constexpr std::string_view script =
    "\"\"\"Doc.\"\"\"\n"
    "g = 9.81  # gravity\n"
    "L = 0.75\n"
    "fig = plt.figure()\n"
    "params = {'a': 1}\n"
    "T = 2 * L / g\n"
    "\n"
    "# Two lines of\n"
    "# prose.\n"
    "E == m * c**2\n";

// Renders the fixed script under a varying [document] table. Without extra options it gives seven
// blocks: the docstring, g, L, fig, params, T and E, at indices 0 to 6 in that order.
class DocumentOptionsTest : public quillane::testing_support::ScratchTest {
 protected:
  RenderedDocument render(std::string_view table, std::optional<ByteRange> span = {}) {
    // The settings have to be on disk before the engine is called, because they are read during
    // the render. Each call writes the whole file again, so one test can compare several tables.
    write("quillane.toml", "[document]\n" + std::string(table));
    const fs::path path = write("model.py", script);
    const RenderEngine engine;
    return span ? engine.render_source_range(path, "model.py", std::string(script), span->start,
                                             span->end)
                : engine.render_source(path, "model.py", std::string(script));
  }
};

// The blocks of the JSON document: one per block, each with its own LaTeX, range and
// diagnostics whatever the options; only Markdown differs.
void expect_same_blocks(const RenderedDocument& document, const RenderedDocument& plain) {
  // The loop indexes both lists by the plain document's count, so a different count has to end the
  // helper first. An ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_EQ(document.blocks.size(), plain.blocks.size());
  for (std::size_t k = 0; k < plain.blocks.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(document.blocks[k].kind, plain.blocks[k].kind);
    EXPECT_EQ(document.blocks[k].range, plain.blocks[k].range);
    EXPECT_EQ(document.blocks[k].latex, plain.blocks[k].latex);
    EXPECT_EQ(document.blocks[k].diagnostics, plain.blocks[k].diagnostics);
  }
  EXPECT_EQ(document.diagnostics, plain.diagnostics);
}

TEST_F(DocumentOptionsTest, DefaultsDrawTheDocumentAsBefore) {
  const RenderedDocument plain = render("");
  const RenderedDocument defaults =
      render("group = false\ncomments = false\nunsupported = \"text\"\nstatements = \"all\"\n");
  // A value of the wrong type (a string for `group`) and an unknown word for `unsupported` both
  // fall back to the defaults. As the comparison below includes the diagnostics, the document must
  // not report them there either.
  const RenderedDocument malformed = render("group = \"yes\"\nunsupported = \"none\"\n");
  std::string joined;
  for (const RenderedBlock& block : plain.blocks) {
    joined += (joined.empty() ? "" : "\n\n") + block.markdown;
    // The display fence and the "math" kind have to go together: a block starts with $$ exactly
    // when it is mathematics. The params statement counts as math too, although it is drawn as
    // text.
    EXPECT_EQ(block.markdown.substr(0, 3) == "$$\n", block.kind == "math");
  }
  EXPECT_EQ(plain.markdown, joined);
  // The comment paragraph is not among the seven; it becomes a block only when comments are
  // switched on.
  EXPECT_EQ(plain.blocks.size(), 7u);
  for (const RenderedDocument* same : {&defaults, &malformed}) {
    EXPECT_EQ(same->markdown, plain.markdown);
    expect_same_blocks(*same, plain);
    for (std::size_t k = 0; k < plain.blocks.size(); ++k) {
      EXPECT_EQ(same->blocks[k].markdown, plain.blocks[k].markdown);
    }
  }
}

TEST_F(DocumentOptionsTest, GroupingChangesOnlyTheDocumentsMarkdown) {
  const RenderedDocument plain = render("");
  const RenderedDocument grouped = render("group = true\n");
  expect_same_blocks(grouped, plain);
  for (std::size_t k = 0; k < plain.blocks.size(); ++k) {
    EXPECT_EQ(grouped.blocks[k].markdown, plain.blocks[k].markdown);
  }
  // The five statements on consecutive lines share one aligned display with & before each equals
  // sign. E, which comes after the blank line and the comment, keeps its own display. Only the
  // joined document changes: the blocks above still hold their separate displays.
  EXPECT_EQ(grouped.markdown,
            "Doc.\n\n$$\n\\begin{aligned}\ng &= 9.81 \\\\\nL &= 0.75 \\\\\n"
            "\\operatorname{fig} &= \\operatorname{figure}\\left(\\right) \\\\\n"
            "\\operatorname{params} &= \\text{\\{'a': 1\\}} \\\\\nT &= \\frac{2L}{g}\n"
            "\\end{aligned}\n$$\n\n$$\nE = mc^{2}\n$$");
  // A range over one statement of the group draws that statement alone, as its block's
  // Markdown says.
  const RenderedDocument one = render("group = true\n", ByteRange{32, 33});
  // Bytes 32..33 lie inside L = 0.75, which covers 31..40. A group that a span reduces to one
  // statement is drawn as a plain display, without the aligned wrapper.
  ASSERT_EQ(one.blocks.size(), 1u);
  EXPECT_EQ(one.markdown, "$$\nL = 0.75\n$$");
  EXPECT_EQ(one.markdown, grouped.blocks[2].markdown);
  // Bytes 32..42 reach into fig, which starts at byte 40, so the group has two rows. Grouping
  // therefore applies to the selected blocks and not to the group that the whole document would
  // have.
  const RenderedDocument two = render("group = true\n", ByteRange{32, 42});
  EXPECT_EQ(two.markdown,
            "$$\n\\begin{aligned}\nL &= 0.75 \\\\\n\\operatorname{fig} &= "
            "\\operatorname{figure}\\left(\\right)\n\\end{aligned}\n$$");
}

TEST_F(DocumentOptionsTest, HiddenStatementsKeepTheirBlocksAndDiagnostics) {
  const RenderedDocument plain = render("");
  // The math language cannot read the dictionary, and the two diagnostics about it have to survive
  // when the statement is hidden; expect_same_blocks below compares them.
  ASSERT_EQ(plain.blocks[4].diagnostics.size(), 2u);  // params = {...}
  struct Case {
    std::string_view table;
    std::string fig;     // the Markdown of fig = plt.figure()
    std::string params;  // and of params = {'a': 1}
  };
  // `unsupported` touches only a statement that could not be read: fig is readable and stays as it
  // was under "code" and "omit". `statements = "formulas"` drops both, and it wins over "code": in
  // the last row params is left out instead of being shown as a code fence.
  const Case cases[] = {
      {"unsupported = \"code\"\n", plain.blocks[3].markdown, "```python\nparams = {'a': 1}\n```"},
      {"unsupported = \"omit\"\n", plain.blocks[3].markdown, ""},
      {"statements = \"formulas\"\n", "", ""},
      {"statements = \"formulas\"\nunsupported = \"code\"\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const RenderedDocument document = render(c.table);
    expect_same_blocks(document, plain);
    EXPECT_EQ(document.blocks[3].markdown, c.fig);
    EXPECT_EQ(document.blocks[4].markdown, c.params);
    // Blocks with empty Markdown leave no trace in the document's.
    std::string joined;
    for (const RenderedBlock& block : document.blocks) {
      // Separators go only between blocks that have something to show, so a hidden statement does
      // not leave a gap of four newlines.
      if (!block.markdown.empty()) {
        joined += (joined.empty() ? "" : "\n\n") + block.markdown;
      }
    }
    EXPECT_EQ(document.markdown, joined);
  }
}

TEST_F(DocumentOptionsTest, CommentsAddProseBlocksAndAnnotations) {
  const RenderedDocument plain = render("");
  const RenderedDocument document = render("comments = true\n");
  ASSERT_EQ(document.blocks.size(), plain.blocks.size() + 1);
  // The trailing comment joins the Markdown of its statement as an annotation, while `latex` on
  // the next line stays the bare formula. Consumers of the LaTeX see the same value with comments
  // on or off.
  EXPECT_EQ(document.blocks[1].markdown, "$$\ng = 9.81 \\qquad\\text{gravity}\n$$");
  EXPECT_EQ(document.blocks[1].latex, "g = 9.81");
  EXPECT_EQ(document.blocks[6].kind, "markdown");
  EXPECT_EQ(document.blocks[6].markdown, "Two lines of\nprose.");
  EXPECT_EQ(document.blocks[6].range, (Range{{7, 0}, {9, 0}}));
  EXPECT_TRUE(document.blocks[6].diagnostics.empty());
  EXPECT_EQ(document.diagnostics, plain.diagnostics);
  // The statements left out (fig, and params as a container) do not end the group.
  const RenderedDocument all =
      render("group = true\ncomments = true\nunsupported = \"code\"\nstatements = \"formulas\"\n");
  // In a group the annotation gets an alignment column of its own, marked by &&, instead of the
  // \qquad of a single display. T follows L directly because the two rows between them are left
  // out, while the comment paragraph stands between the group and E.
  EXPECT_EQ(all.markdown,
            "Doc.\n\n$$\n\\begin{aligned}\ng &= 9.81 && \\text{gravity} \\\\\nL &= 0.75 \\\\\n"
            "T &= \\frac{2L}{g}\n\\end{aligned}\n$$\n\nTwo lines of\nprose.\n\n"
            "$$\nE = mc^{2}\n$$");
}

// Renders a script with a given [render] table and looks at one formula only. Each script
// therefore ends with the statement under test, and the lines before it decide how its names are
// read.
class TextbookDocumentTest : public quillane::testing_support::ScratchTest {
 protected:
  // The LaTeX of the last block of `source`, with the [render] table `table`.
  std::string last_formula(std::string_view table, std::string_view source) {
    write("quillane.toml", "[render]\n" + std::string(table));
    const fs::path path = write("heat.py", source);
    const RenderedDocument document =
        RenderEngine().render_source(path, "heat.py", std::string(source));
    // A document without blocks and a last block without LaTeX both give the empty string, so
    // either shows up as a failed comparison instead of reading past the list.
    return document.blocks.empty() ? "" : document.blocks.back().latex.value_or("");
  }
};

// A constant's name the file binds anywhere is a variable in the whole document; one bound
// only to its own constant, or imported, stays the constant.
TEST_F(TextbookDocumentTest, ConstantsNamesTheFileBindsAreVariables) {
  struct Case {
    std::string_view script;
    std::string_view latex;
  };
  // Any way of binding the name counts: assignment, a loop target, a parameter or a lambda's
  // parameter. In the first row np.pi is still drawn \pi while the bare pi of the same formula
  // becomes \mathit{pi}. Assigning to obj.pi or x[pi] binds no name pi, and pi = np.pi keeps it
  // the constant unless another assignment follows. alpha is a letter and not a constant, so
  // binding it changes nothing.
  const Case cases[] = {
      {"import numpy as np\n\nLx = 2.0\nmax_timestep = 0.125\npi = 0  # a counter\n"
       "for n in range(1, 4):\n    pi += 1\nk = (n*np.pi/Lx)**2 + pi\n",
       R"(k = \left(\frac{n\pi}{\mathit{Lx}}\right)^{2} + \mathit{pi})"},
      {"for pi in range(n):\n    s = pi\nc = 2 * pi * r\n", R"(c = 2\mathit{pi}\,r)"},
      {"def f(x, inf=1):\n    return x\ny = -inf\n", R"(y = -\mathit{inf})"},
      {"g = lambda pi: pi\nc = 2 * pi * r\n", R"(c = 2\mathit{pi}\,r)"},
      {"pi = math.pi\npi = 0\nc = 2 * pi * r\n", R"(c = 2\mathit{pi}\,r)"},
      // Unchanged.
      {"pi = np.pi\nc = 2 * pi * r\n", R"(c = 2\pi r)"},
      {"from math import pi, inf\nc = 2 * pi * r * inf\n", R"(c = 2\pi r\infty)"},
      {"obj.pi = 0\nx[pi] = 1\nc = 2 * pi * r\n", R"(c = 2\pi r)"},
      {"alpha = 0.1\nc = 2 * alpha * r\n", R"(c = 2\alpha r)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The same expectation is checked in the core and the extended language, so the two readers
    // have to agree on which names are bound.
    EXPECT_EQ(last_formula("style = \"textbook\"\n", c.script), c.latex);
    EXPECT_EQ(last_formula("style = \"textbook\"\nsyntax = \"extended\"\n", c.script), c.latex);
  }
  // The plain style draws names as it always did.
  EXPECT_EQ(last_formula("", cases[1].script), R"(c = 2\operatorname{pi}r)");
}

// A unit's name the file binds (a scale of its own, a loop variable, a parameter) is a
// variable; one the file imports stays the unit.
TEST_F(TextbookDocumentTest, UnitsTheFileBindsAreVariables) {
  struct Case {
    std::string_view script;
    std::string_view latex;
  };
  // An imported mV is a unit, set upright after a thin space. In the second row the file gives mV
  // a value of its own, so it is an italic name that multiplies 70 like any other factor.
  const Case cases[] = {
      {"from brian2 import mV, ms\n\nE_L = -70. * mV\n", R"(E_{L} = -70\,\mathrm{mV})"},
      {"mV = 1e-3  # volts per millivolt\nE_L = -70. * mV\n", R"(E_{L} = -70\mathit{mV})"},
      {"for ms in masses:\n    total = 0\nw = 2 * ms\n", R"(w = 2\mathit{ms})"},
      {"def step(dt, ms=1):\n    return dt\ntau = 20 * ms\n", R"(\tau = 20\mathit{ms})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(last_formula("style = \"textbook\"\n", c.script), c.latex);
    EXPECT_EQ(last_formula("style = \"textbook\"\nsyntax = \"extended\"\n", c.script), c.latex);
  }
  // Units are a matter of the textbook style: with an empty table even the imported mV is an
  // ordinary name, and the number keeps its trailing point.
  EXPECT_EQ(last_formula("", cases[0].script), R"(E_{L} = -\left(70.\operatorname{mV}\right))");
}

class DocumentBoundTest : public quillane::testing_support::ScratchTest {};

// Thousands of imports, each module's attributes used in a statement of its own: every
// module's attribute is drawn without its object, an object's with it.
TEST_F(DocumentBoundTest, ManyImportsAndAttributeUses) {
  write("quillane.toml", "[render]\nsyntax = \"extended\"\n");
  // The count is large so that work which grows with imports times uses would show: 5000 of each
  // would mean 25 million steps. No time is measured here; only the result is checked.
  constexpr std::size_t modules = 5000;
  std::string source = "\"\"\"Coupled solvers, one module each.\"\"\"\n";
  for (std::size_t k = 0; k < modules; ++k) {
    source += "import solver_" + std::to_string(k) + "\n";
  }
  for (std::size_t k = 0; k < modules; ++k) {
    const std::string n = std::to_string(k);
    // Both factors are an attribute called gain, one of a module and one of a plain object. The
    // drawing drops solver_N but keeps state, so the rule has to look at what the object is and
    // not at the attribute's name.
    source += "u_" + n + " = solver_" + n + ".gain * state.gain\n";
  }
  const fs::path path = write("coupled.py", source);
  const RenderedDocument document = RenderEngine().render_source(path, "coupled.py", source);
  std::size_t math = 0;
  for (const RenderedBlock& block : document.blocks) {
    if (block.kind == "math") {
      ++math;
      const std::string latex = block.latex.value_or("");
      // The left sides differ from line to line, so only the part from the equals sign on is
      // compared. Taking the smaller of the position and the size turns a missing "=" into an
      // empty string; substr would throw on npos.
      EXPECT_EQ(latex.substr(std::min(latex.find('='), latex.size())),
                "= \\operatorname{gain}\\operatorname{state}.\\operatorname{gain}");
    }
  }
  // One formula per use: the import lines must not be counted as math and no statement may be
  // dropped.
  EXPECT_EQ(math, modules);
  EXPECT_TRUE(document.diagnostics.empty());
}

// A kernel whose template is large, used once in each of many short statements: every
// statement is within its own bound, the document is held to 16 times its source plus 64 KiB,
// and the statements past it are drawn as their text with one warning each.
TEST_F(DocumentBoundTest, ManySmallStatementsShareOneBound) {
  // Each use of the template costs a little over 4000 bytes of LaTeX for a source line of some 30
  // bytes. Two thousand uses would need more than 8 million bytes, far above the bound computed
  // below.
  const std::string kernel = "\\mathrm{" + std::string(4000, 'K') + "}\\left({0}\\right)";
  // The sidecar carries the script's name, smooth. The template sits in a TOML literal string, in
  // single quotes, so that its backslashes reach the engine unchanged.
  write("smooth.quillane.toml", "[functions.\"kernel\"]\nlatex = '" + kernel + "'\n");
  std::string source = "\"\"\"Smoothed densities on a grid of particles.\"\"\"\n";
  constexpr std::size_t statements = 2000;
  for (std::size_t k = 0; k < statements; ++k) {
    source += "rho_" + std::to_string(k) + " = m * kernel(r_" + std::to_string(k) + " / h)\n";
  }
  const fs::path path = write("smooth.py", source);
  const RenderedDocument document = RenderEngine().render_source(path, "smooth.py", source);
  // With a source of about 66,000 bytes this comes to roughly 1.12 million, which leaves room for
  // fewer than 300 full drawings. The figure is repeated in the expected message, so a change to
  // the factor or the constant in the engine has to be made here too.
  const std::size_t bound = 16 * source.size() + std::size_t{64} * 1024;
  std::size_t latex = 0;
  std::size_t drawn = 0;
  std::size_t as_text = 0;
  for (const RenderedBlock& block : document.blocks) {
    if (block.kind != "math") {
      continue;
    }
    ASSERT_TRUE(block.latex.has_value());
    latex += block.latex->size();
    // A statement past the bound is recognised by its opening \text{; the formulas drawn in full
    // start with the name rho.
    if (block.latex->starts_with("\\text{")) {
      ++as_text;
      ASSERT_EQ(block.diagnostics.size(), 1u);
      EXPECT_EQ(block.diagnostics[0].message,
                "formula too large to draw: the document's LaTeX would exceed " +
                    std::to_string(bound) + " bytes");
    } else {
      ++drawn;
      EXPECT_NE(block.latex->find("\\mathrm{KKKK"), std::string::npos);
      // Once one statement is drawn as text, so is every one after it.
      EXPECT_EQ(as_text, 0u);
    }
  }
  EXPECT_EQ(drawn + as_text, statements);
  // Both outcomes have to occur, otherwise the loop above would have checked only one of its
  // branches.
  EXPECT_GT(drawn, 0u);
  EXPECT_GT(as_text, 0u);
  // The statements drawn as text are not stopped by the bound, since each must still show
  // something. They get an allowance of 64 bytes each on top of it.
  EXPECT_LE(latex, bound + as_text * 64);
  // The Markdown repeats the LaTeX and adds fences and separators; twice the bound leaves room for
  // these and still keeps the whole document limited.
  EXPECT_LE(document.markdown.size(), 2 * bound);
}

}  // namespace
}  // namespace quillane::markdown

namespace quillane::markdown {
namespace {

// Renders scripts whose functions, loops and figures are drawn as well. The default configuration
// switches all three keys on; a test that needs other settings passes the whole file, which
// replaces the default instead of adding to it.
class BodiesTest : public quillane::testing_support::ScratchTest {
 protected:
  RenderedDocument render(std::string_view source, std::string_view config =
                                                       "[document]\nfunctions = true\n"
                                                       "loops = true\nfigures = true\n") {
    write("quillane.toml", std::string(config));
    const fs::path path = write("lecture.py", std::string(source));
    return RenderEngine().render_source(path, "lecture.py", std::string(source));
  }
};

TEST_F(BodiesTest, LeadLinesStateTheHeaderInWordsAndMath) {
  struct Row {
    const char* header;
    const char* lead;
  };
  // A range is written with its last value: range(1, N + 1) ends at N, range(2, 10) at 9, and
  // range(1) has the single value 0. With a step of 2 or -1 the first terms and the limit are
  // given instead. When the step is the name s its direction is unknown, so the range stays a set.
  // A header that the math language cannot read falls back to code, and a loop over _ becomes
  // "repeat".
  const Row rows[] = {
      {"for i in range(n):", "- for each $i = 0, \\dots, n - 1$:"},
      {"for i in range(1, N + 1):", "- for each $i = 1, \\dots, N$:"},
      {"for i in range(2, 10):", "- for each $i = 2, \\dots, 9$:"},
      {"for i in range(1):", "- for $i = 0$:"},
      {"for i in range(0, n, 2):", "- for each $i = 0, 2, \\dots$ with $i < n$:"},
      {"for k in range(n, 0, -1):", "- for each $k = n, n - 1, \\dots$ with $k > 0$:"},
      {"for i in range(a, b, s):",
       "- for each $i \\in \\operatorname{range}\\left(a, b, s\\right)$:"},
      {"for i, x in enumerate(xs):",
       "- for each $\\left(i, x\\right) \\in "
       "\\operatorname{enumerate}\\left(\\operatorname{xs}\\right)$:"},
      {"for p in particles:  # all of them", "- for each $p \\in \\operatorname{particles}$:"},
      {"while t < tf and n < 10:", "- while $t < \\operatorname{tf} \\land n < 10$:"},
      {"while not done:", "- while $\\lnot \\operatorname{done}$:"},
      {"if E > E0:", "- if $E > E0$:"},
      {"if 0 < x <= 1:", "- if $0 < x \\le 1$:"},
      {"with np.errstate(over='ignore'):", "- with `np.errstate(over='ignore')`:"},
      {"while (yield):", "- while `(yield)`:"},
      {"for _ in range(n_steps):", "- repeat $n_{steps}$ times:"},
  };
  for (const Row& row : rows) {
    // The body has to contain something that is drawn: a loop or function with nothing to show may
    // be left out altogether, lead line included.
    const RenderedDocument document = render(std::string(row.header) + "\n    y = 2 * x\n");
    // Fatal on purpose, because front() on an empty list is undefined.
    ASSERT_FALSE(document.blocks.empty()) << row.header;
    EXPECT_EQ(document.blocks.front().markdown, row.lead) << row.header;
  }
  const RenderedDocument branches =
      render("if x < 0:\n    y = -x\nelif x < 1:\n    y = x\nelse:\n    y = 1\n");
  std::vector<std::string> kinds;
  for (const RenderedBlock& block : branches.blocks) {
    kinds.push_back(block.kind + ": " + block.markdown);
  }
  // Each branch has a lead block of its own, followed by its statements as separate blocks. Seen
  // as blocks, the statements are not indented; the indentation belongs to the joined document.
  EXPECT_EQ(kinds, (std::vector<std::string>{"if: - if $x < 0$:", "math: $$\ny = -x\n$$",
                                             "elif: - else if $x < 1$:", "math: $$\ny = x\n$$",
                                             "else: - otherwise:", "math: $$\ny = 1\n$$"}));
}

TEST_F(BodiesTest, ReturnIsTheFunctionsValue) {
  struct Row {
    const char* body;
    const char* config;
    const char* markdown;
  };
  const char* const core = "[document]\nfunctions = true\n";
  const char* const extended = "[render]\nsyntax = \"extended\"\n[document]\nfunctions = true\n";
  // The returned expression becomes the right side of an equation whose left side is the
  // function's heading. The tuple and the conditional need the extended language, and the
  // conditional is drawn as cases. A bare return yields no equation, so in the last two rows the
  // heading goes as well and just the docstring, if there is one, remains.
  const Row rows[] = {
      {"    return -x**3 + np.sin(t)\n", core,
       "### $\\operatorname{f}\\left(x, t\\right)$\n\n$$\n\\operatorname{f}\\left(x, "
       "t\\right) = -x^{3} + \\sin\\left(t\\right)\n$$"},
      {"    return x, t\n", extended,
       "### $\\operatorname{f}\\left(x, t\\right)$\n\n$$\n\\operatorname{f}\\left(x, "
       "t\\right) = \\left(x, t\\right)\n$$"},
      {"    return x if x > t else t\n", extended,
       "### $\\operatorname{f}\\left(x, t\\right)$\n\n$$\n\\operatorname{f}\\left(x, "
       "t\\right) = \\begin{cases} x & \\text{if } x > t \\\\ t & \\text{otherwise} "
       "\\end{cases}\n$$"},
      // Nothing returned and no mathematics: the function leaves no trace.
      {"    print(x, t)\n    return\n", core, ""},
      {"    \"\"\"Prints.\"\"\"\n    print(x, t)\n", core, "Prints."},
  };
  for (const Row& row : rows) {
    const RenderedDocument document = render(std::string("def f(x, t):\n") + row.body, row.config);
    EXPECT_EQ(document.markdown, row.markdown) << row.body;
  }
}

TEST_F(BodiesTest, AnElseThatDrawsSomethingKeepsItsIfAndTheEntryPointGroups) {
  const RenderedDocument branches = render(
      "if flag:\n    print(flag)\nelif mode == 2:\n    print(mode)\nelse:\n    y = 2\n"
      "if __name__ == '__main__':\n    a = 1\n    b = 2\n",
      "[document]\nloops = true\ngroup = true\n");
  // The first two branches only print, but their lead lines stay: without them "otherwise" would
  // have nothing to refer to. The display under a branch is indented by two spaces so that
  // Markdown keeps it inside the list item. The __main__ test gets no lead line, and its two
  // statements are grouped like lines of the module.
  EXPECT_EQ(branches.markdown,
            "- if $\\operatorname{flag}$:\n\n- else if $\\operatorname{mode} = 2$:\n\n"
            "- otherwise:\n\n  $$\n  y = 2\n  $$\n\n"
            "$$\n\\begin{aligned}\na &= 1 \\\\\nb &= 2\n\\end{aligned}\n$$");
}

TEST_F(BodiesTest, ParametersCarryTheirMetadataIntoTheBody) {
  const RenderedDocument document = render(
      "from typing import Annotated\n"
      "def fall(v0: Annotated[float, Symbol('v_{0}')], t, g=9.81):\n"
      "    return v0 * t - 0.5 * g * t**2\n",
      "[document]\nfunctions = true\n");
  // The annotated symbol has to appear in all three places: heading, left side and body. In the
  // plain style a name such as E0 keeps its digit on the line, so the subscript here comes from
  // the annotation. The default value of g is not part of the heading.
  EXPECT_EQ(document.markdown,
            "### $\\operatorname{fall}\\left(v_{0}, t, g\\right)$\n\n$$\n"
            "\\operatorname{fall}\\left(v_{0}, t, g\\right) = v_{0}t - 0.5gt^{2}\n$$");
}

TEST_F(BodiesTest, WithoutTheKeysOnlyTheModulesLinesAreDrawn) {
  // One construct for each key, a function, a loop and a saved figure, then one ordinary line of
  // the module that is drawn in any case.
  const std::string source =
      "def f(x):\n    return x**2\nfor i in range(3):\n    y = f(i)\n"
      "plt.savefig('a.png')\nz = 1\n";
  const RenderedDocument plain = render(source, "");
  const RenderedDocument off =
      render(source, "[document]\nfunctions = false\nloops = false\nfigures = false\n");
  EXPECT_EQ(plain.markdown, "$$\nz = 1\n$$");
  EXPECT_EQ(off.markdown, plain.markdown);
  const RenderedDocument on = render(source);
  // Six blocks from six lines: the function's heading and its return, the loop and its statement,
  // the figure, and z. The next check places the second of them inside f.
  EXPECT_EQ(on.blocks.size(), 6u);
  EXPECT_EQ(on.blocks[1].scope, (ast::ScopeRef{ast::ScopeKind::Function, "f", 0, 0}));
  // A range over a line of a body renders that statement alone.
  const fs::path path = write("lecture.py", source);
  // The loop's statement starts at byte 49 after its indentation, so 51..52 is its equals sign.
  // This call reads the quillane.toml that the last render() wrote, the one with all keys on, so
  // it has to come after that call. The statement is drawn without the loop's lead line and
  // without indentation.
  const RenderedDocument range =
      RenderEngine().render_source_range(path, "lecture.py", source, 51, 52);
  EXPECT_EQ(range.markdown, "$$\ny = \\operatorname{f}\\left(i\\right)\n$$");
}

}  // namespace
}  // namespace quillane::markdown

namespace quillane::markdown {
namespace {

// Renders model.py with a full configuration text and, if given, a sidecar with metadata for the
// functions it calls.
class EquationStringsTest : public quillane::testing_support::ScratchTest {
 protected:
  RenderedDocument render(std::string_view source, std::string_view config,
                          std::string_view sidecar = "") {
    write("quillane.toml", std::string(config));
    // An empty sidecar writes no file but does not remove one either. Within one test, a run
    // without metadata therefore has to come before the runs that write the sidecar.
    if (!sidecar.empty()) {
      write("model.quillane.toml", std::string(sidecar));
    }
    const fs::path path = write("model.py", std::string(source));
    return RenderEngine().render_source(path, "model.py", std::string(source));
  }
};

TEST_F(EquationStringsTest, TheKeyOrMetadataMakesACallItsEquation) {
  const std::string source =
      "k = 2\nproblem.add_equation(\"dt(b) = k*lap(b)\")\nsim = run_model(10, eqs='dx/dt = -x "
      ": 1')\n";
  // Without the key and without metadata: as always.
  const RenderedDocument plain = render(source, "");
  // Without any marks the add_equation call is no block at all, and the assignment to sim is drawn
  // as plain text.
  EXPECT_EQ(plain.markdown,
            "$$\nk = 2\n$$\n\n$$\n\\operatorname{sim} = \\text{run\\_model(10, eqs='dx/dt = -x : "
            "1')}\n$$");
  // The key draws the usual entry points; the sidecar marks a function of the user's.
  const RenderedDocument drawn = render(source, "[document]\nequation_strings = true\n",
                                        "[functions.run_model]\nequation = \"units\"\n"
                                        "keyword = \"eqs\"\n");
  // The two strings are read in different dialects. In the operator form dt(b) becomes a partial
  // derivative and lap a Laplacian; in the units form dx/dt is an ordinary derivative and the part
  // after the colon is the unit in brackets. The name sim disappears, since the equation stands
  // for the whole statement.
  EXPECT_EQ(drawn.markdown,
            "$$\nk = 2\n$$\n\n$$\n\\partial_{t} b = k\\nabla^{2} b\n$$\n\n$$\n"
            "\\frac{\\mathrm{d}x}{\\mathrm{d}t} = -x \\quad [\\mathrm{1}]\n$$");
  ASSERT_EQ(drawn.blocks.size(), 3u);
  // An equation string keeps the range of the source line that holds its call, here the second
  // line, counted from zero.
  EXPECT_EQ(drawn.blocks[1].range.start.line, 1u);
  EXPECT_TRUE(drawn.diagnostics.empty());
  // The sidecar alone counts without the key; the built-in entry points do not.
  const RenderedDocument sidecar_only =
      render(source, "", "[functions.run_model]\nequation = \"units\"\nkeyword = \"eqs\"\n");
  // k and the marked run_model call remain. add_equation needs the document key, which this run
  // does not set.
  EXPECT_EQ(sidecar_only.blocks.size(), 2u);
}

TEST_F(EquationStringsTest, FormulasKeepTheEquationsAndLeaveOutTheSetUp) {
  const std::string source =
      "nx = nml[\"nx\"] if \"nx\" in nml else 64\n"
      "kappa = 0.001\n"
      "problem = d3.IVP([b], namespace=locals())\n"
      "eq = problem.add_equation(\"dt(b) - kappa*lap(b) = 0\")\n"
      "problem.add_equation(\"b(z=0) = 1\")\n"
      "solver = problem.build_solver(d3.RK222)\n"
      "line, = ax.plot(x, b0 * 2)\n";
  const RenderedDocument drawn =
      render(source, "[document]\nequation_strings = true\nstatements = \"formulas\"\n");
  // The namelist look-up, the problem, the solver and the plot go; the parameter and both
  // equations stay.
  EXPECT_EQ(drawn.markdown,
            "$$\n\\operatorname{kappa} = 0.001\n$$\n\n$$\n\\partial_{t} b - "
            "\\operatorname{kappa}\\nabla^{2} b = 0\n$$\n\n$$\n"
            "\\operatorname{b}\\left(\\mathrm{z}=0\\right) = 1\n$$");
  // All seven statements still have their blocks; the four that are left out have empty Markdown
  // and add nothing to the document.
  EXPECT_EQ(drawn.blocks.size(), 7u);
}

TEST_F(EquationStringsTest, TheStubAndRenderAsMarkAnArgument) {
  // A stub of the user's framework, and a decorator in the source itself.
  write("model.pyi",
        "class Model:\n"
        "    @render_as(equation=\"units\", keyword=\"eqs\")\n"
        "    def run(self, n: int, eqs: str) -> None: ...\n");
  // The argument is given by position and counts from zero: argument=1 picks the second argument
  // of pde, the text, and not 'heat'. The stub names its argument by keyword instead.
  const std::string source =
      "@render_as(equation=\"operator\", argument=1)\n"
      "def pde(name, text):\n"
      "    pass\n"
      "\n"
      "m = Model()\n"
      "r = m.run(10, eqs='dx/dt = -x/tau : 1')\n"
      "p = pde('heat', 'dt(u) = lap(u)')\n";
  const RenderedDocument drawn = render(source, "");
  // The blocks are the three assignments to m, r and p. The configuration is empty, so the marks
  // alone are enough to have the strings drawn.
  ASSERT_EQ(drawn.blocks.size(), 3u);
  // The mark sits on the method run of class Model, while the call is written m.run; it takes
  // effect although the class is known only from the stub.
  EXPECT_EQ(drawn.blocks[1].latex,
            "\\frac{\\mathrm{d}x}{\\mathrm{d}t} = \\frac{-x}{\\tau} \\quad [\\mathrm{1}]");
  EXPECT_EQ(drawn.blocks[2].latex, "\\partial_{t} u = \\nabla^{2} u");
  EXPECT_TRUE(drawn.diagnostics.empty());
}

TEST_F(EquationStringsTest, AStringPassedByItsNameIsDrawnWhereItIsWritten) {
  const std::string source =
      "tau = 10*ms\n"
      "eqs = '''\n"
      "dv/dt = -v / tau : volt\n"
      "'''\n"
      "G = NeuronGroup(100, eqs, threshold='v > 1')\n"
      "syn = 'w : 1'\n"
      "S = Synapses(G, G, model=syn)\n"
      "other = 'dv/dt = 0 : 1'\n"
      "H = NeuronGroup(1, other)\n"
      "print(other)\n";
  const RenderedDocument drawn = render(source, "[document]\nequation_strings = true\n");
  // The blocks in order are tau, eqs, G, syn, S, other and H; the print call gives none. The
  // equations are expected at the assignments, 1 and 3, and not at the calls that receive them.
  ASSERT_EQ(drawn.blocks.size(), 7u);
  EXPECT_EQ(drawn.blocks[1].latex,
            "\\frac{\\mathrm{d}v}{\\mathrm{d}t} = \\frac{-v}{\\tau} \\quad [\\mathrm{volt}]");
  // This string is passed by keyword and eqs by position; both ways lead back to the assignment.
  EXPECT_EQ(drawn.blocks[3].latex, "w \\quad [\\mathrm{1}]");
  // Used otherwise too (printed): the string stays what it is.
  EXPECT_EQ(drawn.blocks[5].latex, "\\operatorname{other} = \\text{dv/dt = 0 : 1}");
  // Without the key nothing changes.
  const RenderedDocument plain = render(source, "");
  EXPECT_EQ(plain.blocks[1].latex.value_or(""), "\\operatorname{eqs} = \\text{'''}");
  // A string that does not read in the dialect of the call it is passed to: one warning.
  const RenderedDocument bad = render("eqs = 'dv/dt = -v'\nG = NeuronGroup(1, model=eqs)\n",
                                      "[document]\nequation_strings = true\n");
  std::vector<std::string> warnings;
  for (const Diagnostic& diagnostic : bad.diagnostics) {
    // Other diagnostics of the same document are skipped, so the comparison below checks that
    // there is exactly one warning of this kind and not that there are no others.
    if (diagnostic.code == "quillane::equation-string") {
      warnings.push_back(diagnostic.message);
    }
  }
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "the units equation eqs, passed to NeuronGroup, cannot be read (a line "
                          "has no unit after \":\": dv/dt = -v); drawn as the assignment"});
}

}  // namespace
}  // namespace quillane::markdown

namespace quillane::markdown {
namespace {

class RejectionTest : public quillane::testing_support::ScratchTest {};

// A rejected statement has one diagnostic in plain words, with what to do; the others of the
// statement are folded into it, and the messages stay what they were.
TEST_F(RejectionTest, OneDiagnosticPerStatementSaysWhatToDo) {
  struct Row {
    const char* statement;
    bool extended;
    const char* plain;
  };
  // The advice depends on what would help. If the extended language can read the statement, the
  // words name that setting, with a wording of its own for numbers such as 1e-2. A lambda is
  // rejected in both languages, so its advice is the ignore comment, even in the row that is
  // already extended and contains 1e-3.
  const Row rows[] = {
      {"c = 1e-2", false,
       "`1e-2` is not drawn: unexpected `e`; scientific notation needs `[render] syntax = "
       "\"extended\"` in quillane.toml"},
      {"a, b = f(x)", false,
       "`a, b` is not drawn: unexpected `,`; the extended language draws it: `[render] syntax "
       "= \"extended\"` in quillane.toml"},
      {"w = v.conj()", false,
       "`v.conj()` is not drawn: the method \"conj\" called without arguments would lose its "
       "object; the extended language draws it: `[render] syntax = \"extended\"` in "
       "quillane.toml"},
      {"f = lambda q: q", false,
       "`lambda q: q` is not drawn: unexpected `q`; put `# quillane: ignore` on the line above "
       "to leave it out"},
      // "e" inside a name or a string is no exponent.
      {"y = x1e2 * f([3], '1e5')", false,
       "`x1e2 * f([3], '1e5')` is not drawn: unexpected `[`; the extended language draws it: "
       "`[render] syntax = \"extended\"` in quillane.toml"},
      {"k = lambda q: 1e-3 * q", true,
       "`lambda q: 1e-3 * q` is not drawn: unexpected `lambda`; put `# quillane: ignore` on the "
       "line above to leave it out"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    // The empty text matters for the core rows: it replaces the settings of the previous row,
    // which may have switched to the extended language.
    write("quillane.toml", row.extended ? "[render]\nsyntax = \"extended\"\n" : "");
    const fs::path path = write("s.py", std::string(row.statement) + "\n");
    RenderEngine engine;
    // Explaining is off in a new engine and has to be switched on before the render call. The
    // second engine below is left as it is, to show the difference.
    engine.explain(true);
    const RenderedDocument document =
        engine.render_source(path, "s.py", std::string(row.statement) + "\n");
    // Asked for nothing, the engine folds nothing.
    const RenderedDocument plain_document =
        RenderEngine().render_source(path, "s.py", std::string(row.statement) + "\n");
    EXPECT_TRUE(std::none_of(plain_document.diagnostics.begin(), plain_document.diagnostics.end(),
                             [](const Diagnostic& d) { return d.folded; }));
    std::vector<std::string> plain;
    for (const Diagnostic& diagnostic : document.diagnostics) {
      EXPECT_EQ(diagnostic.code, "quillane::unsupported");
      EXPECT_NE(diagnostic.message.find("is not drawn"), 0u);  // the message as it was
      if (!diagnostic.folded) {
        // A diagnostic without plain words puts this placeholder in the list, so the comparison
        // reports it instead of reading an empty optional.
        plain.push_back(diagnostic.plain.value_or("(no plain words)"));
      }
    }
    // At least two diagnostics are required, otherwise there would be nothing to fold and the next
    // check would hold without proving anything.
    EXPECT_GE(document.diagnostics.size(), 2u);
    EXPECT_EQ(plain, std::vector<std::string>{row.plain});
  }
}

}  // namespace
}  // namespace quillane::markdown
