#include "quillane_markdown/engine.hpp"

#include <gtest/gtest.h>

#include "quillane_metadata/index.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;

ast::RenderableBlock markdown_block(std::string text, std::uint64_t start, std::uint64_t end) {
  return ast::RenderableBlock{ast::MarkdownBlock{std::move(text)}, start, end, 0, {}};
}

TEST(RenderEngine, EmptySourceGetsTheEmptyNote) {
  const RenderedDocument document = RenderEngine().render_source(std::nullopt, "x.py", "");
  EXPECT_EQ(document.kind, "markdown");
  EXPECT_EQ(document.markdown, "");
  EXPECT_TRUE(document.blocks.empty());
  EXPECT_EQ(document.range, (Range{{0, 0}, {0, 0}}));
  ASSERT_EQ(document.diagnostics.size(), 1u);
  EXPECT_EQ(document.diagnostics[0], (Diagnostic{"quillane::empty", "no renderable blocks found",
                                                 ByteRange{0, 0}, Severity::Information}));
}

TEST(RenderEngine, DocumentRangeSpansTheWholeSourceEvenForASpan) {
  const RenderedDocument document =
      RenderEngine().render_source_range(std::nullopt, "x.py", "a\nbc\n", 1, 2);
  EXPECT_EQ(document.range, (Range{{0, 0}, {2, 0}}));
}

TEST(RenderBlocks, SelectsBlocksThatOverlapTheSpanStrictly) {
  const ast::SourceFile source("x.py", std::string(40, 'x'));
  const metadata::MetadataIndex index;
  const BlockEnvironment environment{nullptr, &index, {}, {}};
  struct Case {
    std::uint64_t span_start, span_end, block_start, block_end;
    bool selected;
  };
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
  EXPECT_EQ(all.markdown, "one\n\n\n\nthree");
  EXPECT_TRUE(all.diagnostics.empty());

  const Diagnostic syntax{"quillane::syntax", "bad at byte offset 3", {0, 1}, Severity::Error};
  const RenderedDocument none = render_blocks(source, {}, {syntax}, environment, std::nullopt);
  EXPECT_EQ(none.diagnostics, (Diagnostics{syntax}));  // no empty note beside a parse error
  const RenderedDocument some = render_blocks(source, blocks, {syntax}, environment, std::nullopt);
  EXPECT_EQ(some.blocks.size(), 3u);
  EXPECT_EQ(some.diagnostics, (Diagnostics{syntax}));
}

TEST(RenderBlock, AppliesBlockOverridesOverTheConfiguredOptions) {
  // The options only reach name drawing; here it is enough that a block's override
  // does not leak into the next block.
  const ast::SourceFile source("x.py", "a = b\nc = d\n");
  const metadata::MetadataIndex index;
  const BlockEnvironment environment{nullptr, &index, {true, true}, {}};
  ast::RenderableBlock first{ast::MathBlock{"a = b"}, 0, 6, 0, {std::nullopt, false}};
  const ast::RenderableBlock second{ast::MathBlock{"c = d"}, 6, 12, 1, {}};
  const RenderedDocument document =
      render_blocks(source, {first, second}, {}, environment, std::nullopt);
  ASSERT_EQ(document.blocks.size(), 2u);
  EXPECT_EQ(document.markdown, document.blocks[0].markdown + "\n\n" + document.blocks[1].markdown);
}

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
  ASSERT_TRUE(math.latex.has_value());
  EXPECT_EQ(math.markdown, "$$\n" + *math.latex + "\n$$");
  EXPECT_EQ(math.range, (Range{{1, 0}, {2, 0}}));
}

TEST(RenderBlock, ImageTargetsFollowTheEnvironmentsWorkingDirectory) {
  // Climbing above the root stops there: how deep the working directory lies decides
  // how many steps lead back up from the source's relative directory.
  const ast::SourceFile source("docs/page.py", "render_image('../../../x.png')\n");
  const fs::path path = "docs/page.py";
  const ast::RenderableBlock block{
      ast::ImageBlock{"../../../x.png", "", std::nullopt, std::nullopt}, 0, 31, 0, {}};
  const std::pair<const char*, std::string_view> cases[] = {
      {"/w", "![](../../x.png)"}, {"/a/b", "![](../../../x.png)"}, {"", "![](x.png)"}};
  for (const auto& [working_directory, markdown] : cases) {
    SCOPED_TRACE(working_directory);
    const RenderedBlock image =
        render_block(block, source, BlockEnvironment{&path, nullptr, {}, working_directory});
    EXPECT_EQ(image.kind, "image");
    EXPECT_EQ(image.markdown, markdown);
    EXPECT_FALSE(image.latex.has_value());
  }
}

}  // namespace
}  // namespace quillane::markdown
