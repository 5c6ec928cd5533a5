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
