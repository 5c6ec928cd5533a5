#include "quillane_metadata/index.hpp"

#include <gtest/gtest.h>

namespace quillane::metadata {
namespace {

TEST(MetadataIndex, BuiltinsHoldExactlyTheSeventeenTemplates) {
  const MetadataIndex index = MetadataIndex::with_builtins();
  EXPECT_TRUE(index.symbols().empty());
  EXPECT_EQ(index.functions().size(), 17u);
  struct Case {
    std::string_view name;
    std::string_view latex;
  };
  const Case cases[] = {
      {"abs", R"(\left|{0}\right|)"},
      {"sqrt", R"(\sqrt{{{0}}})"},
      {"np.sqrt", R"(\sqrt{{{0}}})"},
      {"math.sqrt", R"(\sqrt{{{0}}})"},
      {"np.sin", R"(\sin\left({0}\right))"},
      {"math.cos", R"(\cos\left({0}\right))"},
      {"exp", R"(e^{{{0}}})"},
      {"np.log", R"(\log\left({0}\right))"},
      {"np.linalg.norm", R"(\left\|{0}\right\|)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FunctionMetadata* entry = index.function(c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(*entry, (FunctionMetadata{std::string(c.name), std::string(c.latex), std::nullopt,
                                        std::nullopt, FunctionKind::Template}));
  }
  for (const std::string_view missing : {"tan", "np.linalg.det", "Math.sqrt", "np.sqrt ", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(index.function(missing), nullptr);
  }
}

TEST(MetadataIndex, MergeReplacesWholeEntries) {
  MetadataIndex index = MetadataIndex::with_builtins();
  MetadataIndex layer;
  layer.insert(
      FunctionMetadata{"sqrt", std::nullopt, "sqrt({0})", std::nullopt, FunctionKind::Template});
  layer.insert(SymbolMetadata{"alpha", R"(\alpha)", std::nullopt, std::nullopt, {1, 2}});
  index.merge(std::move(layer));
  ASSERT_NE(index.function("sqrt"), nullptr);
  EXPECT_FALSE(index.function("sqrt")->latex_template.has_value());
  EXPECT_EQ(index.function("sqrt")->text_template, "sqrt({0})");
  EXPECT_EQ(index.functions().size(), 17u);

  MetadataIndex second;
  second.insert(SymbolMetadata{"alpha", "a", std::nullopt, std::nullopt, {}});
  index.merge(std::move(second));
  ASSERT_NE(index.symbol("alpha"), nullptr);
  EXPECT_EQ(index.symbol("alpha")->latex, "a");
  EXPECT_EQ(index.symbol("alpha")->source_range, (ByteRange{0, 0}));
  EXPECT_EQ(index.symbol("Alpha"), nullptr);
}

}  // namespace
}  // namespace quillane::metadata
