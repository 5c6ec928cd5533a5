/*
 * Exercises `MetadataIndex` through its public lookups, `insert` and `merge`. The first two tests
 * read an index straight from `with_builtins()`, checking hits as well as near misses that must
 * find nothing. The third fills an empty index with keys chosen to upset the ordering behind
 * dotted lookups. The last merges small layers one after another into a built-in index, so its
 * later expectations depend on the earlier merges.
 */
#include "quillane_metadata/index.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace quillane::metadata {
namespace {

TEST(MetadataIndex, BuiltinsHoldExactlyTheSeventeenTemplates) {
  const MetadataIndex index = MetadataIndex::with_builtins();
  EXPECT_TRUE(index.symbols().empty());
  // The count catches an entry added or lost; the table below then checks the content of nine of
  // the 17.
  EXPECT_EQ(index.functions().size(), 17u);
  struct Case {
    std::string_view name;
    std::string_view latex;
  };
  // Doubled braces are literal ones: `\sqrt{{{0}}}` reads as `{{`, `{0}`, `}}`, so the argument x
  // gives `\sqrt{x}`. The single braces of `{0}` in the `abs` entry leave none in the output.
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
    // Compares the whole entry, so a stray text template, precedence or equation would fail too.
    // The origin cannot: any two `EntryOrigin` values compare equal.
    EXPECT_EQ(*entry, (FunctionMetadata{std::string(c.name), std::string(c.latex), std::nullopt,
                                        std::nullopt, FunctionKind::Template}));
  }
  // Case and trailing blanks count, and an unknown name yields null, not a default entry.
  for (const std::string_view missing : {"tan", "np.linalg.det", "Math.sqrt", "np.sqrt ", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(index.function(missing), nullptr);
  }
}

TEST(MetadataIndex, BuiltinsKnowTheNumericalLibraries) {
  const MetadataIndex index = MetadataIndex::with_builtins();
  for (const std::string_view module :
       {"np", "numpy", "math", "cmath", "scipy", "sp", "sympy", "plt", "torch", "jnp", "jax"}) {
    EXPECT_TRUE(index.is_module(module)) << module;
  }
  // Neither a prefix of a module name (`nump`) nor a dotted name below one (`np.linalg`) counts as
  // a module.
  for (const std::string_view name : {"nump", "np.linalg", "x", "", "NP"}) {
    EXPECT_FALSE(index.is_module(name)) << name;
  }

  struct Constant {
    DottedName name;
    std::optional<std::string_view> latex;
  };
  // The misses shift or double the dot: {"n", "p.pi"} joins to `n.p.pi` and {"np.", "pi"} to
  // `np..pi`. An empty object still contributes its dot, so {"", "inf"} means `.inf`, not the bare
  // `inf` found below.
  const Constant constants[] = {
      {{"np", "pi"}, R"(\pi)"},         {{"cmath", "pi"}, R"(\pi)"},
      {{"math", "e"}, R"(\mathrm{e})"}, {{"numpy", "inf"}, R"(\infty)"},
      {{"np", "p"}, std::nullopt},      {{"n", "p.pi"}, std::nullopt},
      {{"np.", "pi"}, std::nullopt},    {{"np", "pi."}, std::nullopt},
      {{"", "inf"}, std::nullopt},      {{"scipy", "pi"}, std::nullopt},
  };
  for (const Constant& c : constants) {
    SCOPED_TRACE(std::string(c.name.object) + "|" + std::string(c.name.attribute));
    EXPECT_EQ(index.constant(c.name), c.latex);
  }
  EXPECT_EQ(index.constant("inf"), R"(\infty)");
  EXPECT_EQ(index.constant("pi"), std::nullopt);

  EXPECT_EQ(index.big_operator("sum"),
            (BigOperator{BigOperatorKind::Sum, StartArgument::Positional}));
  EXPECT_EQ(index.big_operator("math.prod"),
            (BigOperator{BigOperatorKind::Product, StartArgument::Keyword}));
  EXPECT_EQ(index.big_operator("np.sum"), (BigOperator{BigOperatorKind::Sum, StartArgument::None}));
  EXPECT_EQ(index.big_operator("np.mean"), std::nullopt);
  EXPECT_EQ(index.big_operator("np.sum "), std::nullopt);

  // An index without the built-in layer knows none of them.
  const MetadataIndex empty;
  EXPECT_FALSE(empty.is_module("np"));
  EXPECT_EQ(empty.constant(DottedName{"np", "pi"}), std::nullopt);
  EXPECT_EQ(empty.big_operator("sum"), std::nullopt);
}

TEST(MetadataIndex, DottedLookupsOrderAsTheJoinedName) {
  // Keys around "a.b" in byte order: "a" < "a-" < "a.b" < "a.b." < "a.bb" < "a.c" < "a/" < "ab".
  MetadataIndex index;
  // The bytes `-`, `.` and `/` are consecutive, so `a-` and `a/` sit right on either side of the
  // `a.` keys. Comparing the object first and the attribute second would misplace them.
  for (const std::string_view key : {"a", "a-", "a.b", "a.b.", "a.bb", "a.c", "a/", "ab"}) {
    // Each constant's LaTeX is its own key, so a result shows which entry the lookup reached.
    index.insert(ConstantMetadata{std::string(key), std::string(key)});
  }
  // {"a", "b."} and {"a.b", ""} both join to `a.b.` and must reach the same entry.
  for (const auto& [object, attribute] : std::initializer_list<DottedName>{
           {"a", "b"}, {"a", "b."}, {"a", "bb"}, {"a", "c"}, {"a.b", ""}}) {
    const std::string joined = std::string(object) + "." + std::string(attribute);
    SCOPED_TRACE(joined);
    EXPECT_EQ(index.constant(DottedName{object, attribute}), joined);
  }
  // These joined names fall before, between and after the stored keys: `.b` precedes them all,
  // `a.a` lands between `a-` and `a.b`, and `b.b` is past the end. `a.` is absent although `a` is
  // stored.
  for (const DottedName missing : {DottedName{"a", ""}, DottedName{"", "b"}, DottedName{"a", "a"},
                                   DottedName{"a", "d"}, DottedName{"b", "b"}}) {
    EXPECT_EQ(index.constant(missing), std::nullopt) << missing.object << "|" << missing.attribute;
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
  // The built-in LaTeX template does not show through where the new entry leaves its own unset.
  EXPECT_FALSE(index.function("sqrt")->latex_template.has_value());
  EXPECT_EQ(index.function("sqrt")->text_template, "sqrt({0})");
  EXPECT_EQ(index.functions().size(), 17u);

  MetadataIndex second;
  second.insert(SymbolMetadata{"alpha", "a", std::nullopt, std::nullopt, {}});
  index.merge(std::move(second));
  ASSERT_NE(index.symbol("alpha"), nullptr);
  EXPECT_EQ(index.symbol("alpha")->latex, "a");
  // The range 1..2 of the first `alpha` goes with the rest of that entry.
  EXPECT_EQ(index.symbol("alpha")->source_range, (ByteRange{0, 0}));
  EXPECT_EQ(index.symbol("Alpha"), nullptr);

  // A later layer can declare a name no module, or a new constant or big operator.
  MetadataIndex third;
  // A stored `false` differs from no entry: it hides the built-in `sp`, whereas `np`, which this
  // layer does not mention, stays a module.
  third.insert(ModuleMetadata{"sp", false});
  third.insert(ModuleMetadata{"xp", true});
  third.insert(ConstantMetadata{"np.pi", "p"});
  third.insert(BigOperatorMetadata{"np.sum", BigOperatorKind::Product, StartArgument::Keyword});
  index.merge(std::move(third));
  EXPECT_FALSE(index.is_module("sp"));
  EXPECT_TRUE(index.is_module("xp"));
  EXPECT_TRUE(index.is_module("np"));
  EXPECT_EQ(index.constant(DottedName{"np", "pi"}), "p");
  // An override applies to one full key, so redefining `np.pi` leaves `math.pi` alone.
  EXPECT_EQ(index.constant(DottedName{"math", "pi"}), R"(\pi)");
  EXPECT_EQ(index.big_operator("np.sum"),
            (BigOperator{BigOperatorKind::Product, StartArgument::Keyword}));
}

}  // namespace
}  // namespace quillane::metadata
