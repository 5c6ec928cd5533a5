// Tests for name drawing: the four option combinations, metadata entries, tensor
// symbols under each context and the Greek letters.
#include "quillane_latex/names.hpp"

#include <gtest/gtest.h>

namespace quillane::latex {
namespace {

using metadata::MetadataIndex;
using metadata::SymbolMetadata;
using metadata::TensorIndex;
using metadata::TensorMetadata;

// These are the plain style's rules: each call sets the two naming options and leaves the style at
// its default. A change to the textbook rules should leave this table untouched.
TEST(RenderName, ConventionUnderEveryOptionCombination) {
  struct Case {
    std::string_view id;
    std::string_view both;            // auto_name_subscript and auto_name_symbol
    std::string_view subscript_only;  // auto_name_symbol clear
    std::string_view symbol_only;     // auto_name_subscript clear
    std::string_view neither;
  };
  // The _prime suffix comes off before the split at "_" and its mark goes on last, outside the
  // braces: x_1_prime becomes x_1, then x_{1}, then x_{1}'. An empty base passes
  // all_ascii_letters, since it holds no other character, so _x starts with \operatorname{}. With
  // subscripts off the whole name is looked up as one word: alpha_1 is no Greek letter and is only
  // escaped. A digit makes m2 non-alphabetic, so even with symbols off it gets no \operatorname.
  const Case cases[] = {
      {"x", "x", "\\operatorname{x}", "x", "\\operatorname{x}"},
      {"E", "E", "\\operatorname{E}", "E", "\\operatorname{E}"},
      {"mass", "\\operatorname{mass}", "\\operatorname{mass}", "\\operatorname{mass}",
       "\\operatorname{mass}"},
      {"m2", "m2", "m2", "m2", "m2"},
      {"x1", "x1", "x1", "x1", "x1"},
      {"alpha", "\\alpha", "\\operatorname{alpha}", "\\alpha", "\\operatorname{alpha}"},
      {"\u03b1", "\\alpha", "\\operatorname{\u03b1}", "\\alpha", "\\operatorname{\u03b1}"},
      {"Alpha", "\\operatorname{Alpha}", "\\operatorname{Alpha}", "\\operatorname{Alpha}",
       "\\operatorname{Alpha}"},
      {"eta", "\\operatorname{eta}", "\\operatorname{eta}", "\\operatorname{eta}",
       "\\operatorname{eta}"},
      {"x_1", "x_{1}", "\\operatorname{x}_{1}", "x\\_1", "x\\_1"},
      {"alpha_1", "\\alpha_{1}", "\\operatorname{alpha}_{1}", "alpha\\_1", "alpha\\_1"},
      {"x_i_j", "x_{ij}", "\\operatorname{x}_{ij}", "x\\_i\\_j", "x\\_i\\_j"},
      {"v_max", "v_{max}", "\\operatorname{v}_{max}", "v\\_max", "v\\_max"},
      {"sigma_x", "\\sigma_{x}", "\\operatorname{sigma}_{x}", "sigma\\_x", "sigma\\_x"},
      {"x_alpha", "x_{\\alpha}", "\\operatorname{x}_{alpha}", "x\\_alpha", "x\\_alpha"},
      {"x__y", "x_{y}", "\\operatorname{x}_{y}", "x\\_\\_y", "x\\_\\_y"},
      {"x_", "x_{}", "\\operatorname{x}_{}", "x\\_", "x\\_"},
      {"_x", "\\operatorname{}_{x}", "\\operatorname{}_{x}", "\\_x", "\\_x"},
      {"_", "\\operatorname{}_{}", "\\operatorname{}_{}", "\\_", "\\_"},
      {"F_prime", "F'", "\\operatorname{F}'", "F'", "\\operatorname{F}'"},
      {"x_1_prime", "x_{1}'", "\\operatorname{x}_{1}'", "x\\_1'", "x\\_1'"},
      {"prime", "\\operatorname{prime}", "\\operatorname{prime}", "\\operatorname{prime}",
       "\\operatorname{prime}"},
      // Two commands side by side need no space; a command before a letter does.
      {"x_mu_nu", "x_{\\mu\\nu}", "\\operatorname{x}_{munu}", "x\\_mu\\_nu", "x\\_mu\\_nu"},
      {"x_alpha_i", "x_{\\alpha i}", "\\operatorname{x}_{alphai}", "x\\_alpha\\_i",
       "x\\_alpha\\_i"},
  };
  // An empty index holds no entry and no as-written mark, so each drawing below comes from the
  // naming rules alone.
  const MetadataIndex index;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Besides the drawing, this checks the other fields of the result. A name without metadata has
    // no indices of its own, and an empty context asks for none, so nothing is reported as
    // indexed.
    const auto draw = [&](bool subscript, bool symbol) {
      // The braces fill RenderOptions by position: auto_name_subscript first, then
      // auto_name_symbol. Swapping the two would still compile and would mix up the middle
      // columns.
      RenderedExpr r = render_name(c.id, index, RenderOptions{subscript, symbol}, {});
      EXPECT_FALSE(r.indices.has_value());
      EXPECT_FALSE(r.indexed);
      EXPECT_EQ(r.precedence, 100);
      return r.latex;
    };
    EXPECT_EQ(draw(true, true), c.both);
    EXPECT_EQ(draw(true, false), c.subscript_only);
    EXPECT_EQ(draw(false, true), c.symbol_only);
    EXPECT_EQ(draw(false, false), c.neither);
  }
}

// The textbook style beside the plain drawing of the same name, which it leaves as it was.
TEST(RenderName, TextbookStyleBesidePlain) {
  struct Case {
    std::string_view id;
    std::string_view textbook;
    std::string_view plain;
  };
  const Case cases[] = {
      // Descriptive subscript pieces are upright and kept apart by commas.
      {"v_max", "v_{\\mathrm{max}}", "v_{max}"},
      {"E_kin", "E_{\\mathrm{kin}}", "E_{kin}"},
      {"x_i_j", "x_{i,j}", "x_{ij}"},
      {"x_i", "x_{i}", "x_{i}"},
      {"log_V_sphere", "\\mathit{log}_{V,\\mathrm{sphere}}", "\\operatorname{log}_{Vsphere}"},
      {"seconds_per_day", "\\mathit{seconds}_{\\mathrm{per},\\mathrm{day}}",
       "\\operatorname{seconds}_{perday}"},
      {"x_mu_nu", "x_{\\mu,\\nu}", "x_{\\mu\\nu}"},
      // Trailing digits are a subscript.
      {"v0", "v_{0}", "v0"},
      {"x12", "x_{12}", "x12"},
      {"rho0", "\\rho_{0}", "rho0"},
      {"r12_mag", "r_{12,\\mathrm{mag}}", "r12_{mag}"},
      {"v0_prime", "v_{0}'", "v0'"},
      // Multi-letter names are one italic word; letters stay letters.
      {"density", "\\mathit{density}", "\\operatorname{density}"},
      {"x", "x", "x"},
      {"max", "\\mathit{max}", "\\operatorname{max}"},
      // Letters with digits inside are one name too, drawn alike wherever they stand.
      {"x2y", "\\mathit{x2y}", "x2y"},
      {"K1a", "\\mathit{K1a}", "K1a"},
      // Empty pieces are dropped: lambda_ is Python's spelling of lambda.
      {"lambda_", "\\lambda", "\\lambda_{}"},
      {"x__y", "x_{y}", "x_{y}"},
      {"_x", "\\_x", "\\operatorname{}_{x}"},
      // The whole Greek alphabet, capitals and variants; Python's constants.
      {"eta", "\\eta", "\\operatorname{eta}"},
      {"kappa_0", "\\kappa_{0}", "\\operatorname{kappa}_{0}"},
      {"Delta_t", "\\Delta_{t}", "\\operatorname{Delta}_{t}"},
      {"Omega", "\\Omega", "\\operatorname{Omega}"},
      {"varphi", "\\varphi", "\\operatorname{varphi}"},
      {"pi", "\\pi", "\\operatorname{pi}"},
      {"\u03c7", "\\chi", "\u03c7"},
      {"\u0394x", "\u0394x", "\u0394x"},
      {"x_eta", "x_{\\eta}", "x_{eta}"},
      {"Alpha", "\\mathit{Alpha}", "\\operatorname{Alpha}"},
      {"None", "\\mathrm{None}", "\\operatorname{None}"},
      {"True", "\\mathrm{True}", "\\operatorname{True}"},
      {"inf", "\\infty", "\\operatorname{inf}"},  // a built-in library constant
  };
  const MetadataIndex index = MetadataIndex::with_builtins();
  RenderOptions textbook;
  textbook.style = Style::Textbook;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(render_name(c.id, index, textbook, {}).latex, c.textbook);
    EXPECT_EQ(render_name(c.id, index, {}, {}).latex, c.plain);
  }
  // The naming options still apply: no subscripts, no Greek letters.
  RenderOptions no_subscript = textbook;
  no_subscript.auto_name_subscript = false;
  EXPECT_EQ(render_name("v0_max", index, no_subscript, {}).latex, "v0\\_max");
  EXPECT_EQ(render_name("eta", index, no_subscript, {}).latex, "\\eta");
  RenderOptions no_symbol = textbook;
  no_symbol.auto_name_symbol = false;
  EXPECT_EQ(render_name("eta_max", index, no_symbol, {}).latex,
            "\\operatorname{eta}_{\\mathrm{max}}");
}

TEST(RenderFunctionName, OneLetterAndGreekNamesStayItalicInTheTextbookStyle) {
  RenderOptions textbook;
  textbook.style = Style::Textbook;
  struct Case {
    std::string_view name;
    std::string_view textbook;
    std::string_view plain;
  };
  // A called name is never split, neither at "_" nor before trailing digits: the function f1 is
  // \operatorname{f1}, while a variable f1 in the textbook style would be f_{1}.
  const Case cases[] = {
      {"f", "f", "\\operatorname{f}"},
      {"phi", "\\phi", "\\operatorname{phi}"},
      {"solve", "\\operatorname{solve}", "\\operatorname{solve}"},
      {"solve_ivp", "\\operatorname{solve\\_ivp}", "\\operatorname{solve\\_ivp}"},
      {"f1", "\\operatorname{f1}", "\\operatorname{f1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_function_name(c.name, textbook), c.textbook);
    EXPECT_EQ(render_function_name(c.name, {}), c.plain);
  }
}

// What the naming rules leave out of a name's drawing, and nothing else: only such a name is
// drawn as written when it would look like another.
TEST(NameDrawingDropsSomething, EmptyPiecesRunTogetherPiecesAndSpellingVariants) {
  struct Case {
    std::string_view id;
    bool plain;
    bool textbook;
  };
  // The _prime suffix is removed before pieces are looked at: u__prime leaves u_, whose last piece
  // is empty, while x_1_prime leaves x_1 with one full piece. In seconds_per_day the pieces per
  // and day make two, which the plain style runs together and the textbook style separates with a
  // comma. A spelling variant counts in the base (lam_0) as well as in a piece (x_lam).
  constexpr Case cases[] = {
      {"u_", true, true},        // u_{}, u
      {"lambda_", true, true},   // \lambda_{}, \lambda
      {"x__y", true, true},      // x_{y}
      {"u__prime", true, true},  // u_{}', u'
      {"_x", true, false},       // \operatorname{}_{x}; the textbook style writes \_x
      {"_", true, false},
      {"x_i_j", true, false},  // x_{ij}; x_{i,j}
      {"lam", false, true},    // \operatorname{lam}; \lambda
      {"x_lam", false, true},  // x_{lam}; x_{\lambda}
      {"lam_0", false, true},  // \operatorname{lam}_{0}; \lambda_{0}
      {"u", false, false},
      {"x_y", false, false},
      {"omega", false, false},
      {"varphi", false, false},     // a command of its own
      {"\u03bb", false, false},     // the letter itself
      {"x_1_prime", false, false},  // x_{1}'
      {"r12", false, false},        // r12; r_{12}
      {"seconds_per_day", true, false},
  };
  RenderOptions textbook;
  textbook.style = Style::Textbook;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(name_drawing_drops_something(c.id, {}), c.plain);
    EXPECT_EQ(name_drawing_drops_something(c.id, textbook), c.textbook);
  }
  // Drawn whole, a name drops nothing; without Greek letters there are no variants.
  RenderOptions whole = textbook;
  // With subscripts off, the function returns before it looks at pieces, and the spelling variant
  // is the only test left. That is why u_ turns false here while lam stays true.
  whole.auto_name_subscript = false;
  EXPECT_FALSE(name_drawing_drops_something("u_", whole));
  EXPECT_TRUE(name_drawing_drops_something("lam", whole));
  // The same object now has both naming options off, so the variant test is skipped as well.
  whole.auto_name_symbol = false;
  EXPECT_FALSE(name_drawing_drops_something("lam", whole));
  // This copy starts from textbook again, so subscripts are on: x_lam is split and its piece
  // reached, but with symbols off lam is not taken for a Greek letter.
  RenderOptions latin = textbook;
  latin.auto_name_symbol = false;
  EXPECT_FALSE(name_drawing_drops_something("x_lam", latin));
}

TEST(RenderName, AsWrittenWhereTheIndexSaysSo) {
  struct Case {
    std::string_view id;
    std::string_view plain;
    std::string_view textbook;
  };
  // render_name asks for the mark with the full name, before it strips _prime or splits anything.
  // So u__prime keeps its suffix as letters and gets no prime mark, and lam is not turned into
  // \lambda.
  constexpr Case cases[] = {
      {"u_", "\\operatorname{u\\_}", "\\mathit{u\\_}"},
      {"x__y", "\\operatorname{x\\_\\_y}", "\\mathit{x\\_\\_y}"},
      {"lambda_", "\\operatorname{lambda\\_}", "\\mathit{lambda\\_}"},
      {"u__prime", "\\operatorname{u\\_\\_prime}", "\\mathit{u\\_\\_prime}"},
      {"lam", "\\operatorname{lam}", "\\mathit{lam}"},
  };
  MetadataIndex index;
  for (const Case& c : cases) {
    index.draw_as_written(std::string(c.id));
  }
  RenderOptions textbook;
  textbook.style = Style::Textbook;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(render_name(c.id, index, {}, {}).latex, c.plain);
    EXPECT_EQ(render_name(c.id, index, textbook, {}).latex, c.textbook);
    // render_name_as_written reads only the style, so clearing both naming options must give the
    // same drawing as the defaults.
    EXPECT_EQ(render_name(c.id, index, {false, false}, {}).latex, c.plain);
  }
  // Its neighbours keep their drawing; an entry still wins; indices from the context follow
  // the kernel.
  EXPECT_EQ(render_name("u", index, textbook, {}).latex, "u");
  EXPECT_EQ(render_name("x_y", index, {}, {}).latex, "x_{y}");
  // The name lam is already marked as written. The entry is looked up before the mark, so adding
  // it later still takes effect.
  index.insert(SymbolMetadata{"lam", "\\Lambda", std::nullopt, std::nullopt, {}});
  EXPECT_EQ(render_name("lam", index, textbook, {}).latex, "\\Lambda");
  RenderContext context;
  context.indices = DrawnIndices{draw_index("i", index)};
  // tensor_form braces this kernel because it holds an underscore, even an escaped one;
  // \operatorname{mass} in a later test needs no braces.
  EXPECT_EQ(render_name("u_", index, {}, context).latex, "{\\operatorname{u\\_}}_{i}");
  // A lone "_" is escaped under every option.
  RenderOptions whole = textbook;
  // Without the split, the name reaches textbook_base, whose last step escapes it. A bare "_"
  // would be read by LaTeX as a subscript sign.
  whole.auto_name_subscript = false;
  EXPECT_EQ(render_name("_", MetadataIndex(), whole, {}).latex, "\\_");
}

// The entry is the first thing render_name looks up, and that branch returns without reading the
// options.
TEST(RenderName, MetadataEntryWinsWhateverTheOptions) {
  MetadataIndex index;
  index.insert(SymbolMetadata{"v", "\\vec{v}", std::nullopt, std::nullopt, {}});
  for (const bool subscript : {true, false}) {
    for (const bool symbol : {true, false}) {
      EXPECT_EQ(render_name("v", index, {subscript, symbol}, {}).latex, "\\vec{v}");
    }
  }
  // Looked up as written: v_prime is not v.
  EXPECT_EQ(render_name("v_prime", index, {}, {}).latex, "v'");
}

TEST(RenderName, TensorSymbolUnderEachContext) {
  MetadataIndex index;
  index.insert(SymbolMetadata{"T",
                              "T",
                              std::nullopt,
                              TensorMetadata{"K", {TensorIndex{"mu", {}}, TensorIndex{"nu", {}}}},
                              {}});
  // Each pair is an index name and its drawing. render_name builds this list from the entry on
  // every call, whatever the context.
  const DrawnIndices own{{"mu", "\\mu"}, {"nu", "\\nu"}};
  struct Case {
    std::string_view label;
    RenderContext context;
    std::string_view latex;
    bool indexed;
  };
  // The context fields are, in order, indices, show_indices and suppress_indices. Suppression
  // beats the other two, and indices from the context replace the tensor's own: with a and b
  // given, T is T_{ab}, not T_{\mu\nu}.
  const Case cases[] = {
      {"empty", {}, "T", false},
      {"operand of @", {std::nullopt, true, false}, "T_{\\mu\\nu}", true},
      {"target of a value with a, b",
       {DrawnIndices{{"a", "a"}, {"b", "b"}}, true, false},
       "T_{ab}",
       true},
      {"base of a subscript", {DrawnIndices{{"a", "a"}, {"b", "b"}}, true, true}, "T", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenderedExpr r = render_name("T", index, {}, c.context);
    EXPECT_EQ(r.latex, c.latex);
    // Since the indices are reported even when they are not drawn, this flag is what tells whether
    // the drawing already carries a subscript.
    EXPECT_EQ(r.indexed, c.indexed);
    EXPECT_EQ(r.indices, own);  // the tensor's own indices, whatever is drawn
  }
}

TEST(RenderName, ContextIndicesOnAConventionName) {
  const MetadataIndex index;
  // show_indices is false here on purpose: the presence of indices is enough to have them drawn.
  const RenderContext context{DrawnIndices{{"i", "i"}, {"k", "k"}}, false, false};
  struct Case {
    std::string_view id;
    std::string_view latex;
  };
  // The mark joins the kernel before the indices do: F_prime becomes F, then F', then F'_{ik}.
  const Case cases[] = {
      {"y", "y_{ik}"},
      {"y_1", "{y\\_1}_{ik}"},  // not split at "_"; the kernel holds "_" and is braced
      {"F_prime", "F'_{ik}"},   // the prime mark stays on the kernel
      {"mass", "\\operatorname{mass}_{ik}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    RenderedExpr r = render_name(c.id, index, {}, context);
    EXPECT_EQ(r.latex, c.latex);
    EXPECT_TRUE(r.indexed);
    EXPECT_FALSE(r.indices.has_value());
  }
  RenderContext suppressed = context;
  // Suppression wins although the indices are still set, and the name then returns to the ordinary
  // rules, which do split it at "_".
  suppressed.suppress_indices = true;
  EXPECT_EQ(render_name("y_1", index, {}, suppressed).latex, "y_{1}");
}

TEST(GreekCommand, FifteenLettersByNameAndByLetter) {
  struct Case {
    std::string_view ascii;
    std::string_view letter;
  };
  const Case cases[] = {
      {"alpha", "\u03b1"},   {"beta", "\u03b2"},  {"gamma", "\u03b3"},  {"delta", "\u03b4"},
      {"epsilon", "\u03b5"}, {"theta", "\u03b8"}, {"lambda", "\u03bb"}, {"mu", "\u03bc"},
      {"nu", "\u03bd"},      {"rho", "\u03c1"},   {"sigma", "\u03c3"},  {"tau", "\u03c4"},
      {"phi", "\u03c6"},     {"psi", "\u03c8"},   {"omega", "\u03c9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascii);
    // For these fifteen the command is the ASCII name behind a backslash, which
    // greek_spelling_variant relies on when it searches only the additional letters.
    const std::string command = "\\" + std::string(c.ascii);
    EXPECT_EQ(greek_command(c.ascii), command);
    EXPECT_EQ(greek_command(c.letter), command);
  }
  // The empty text fails the length check; the others are long enough and must fail the table
  // lookup instead. The match is case-sensitive, so Alpha is not alpha.
  for (const std::string_view other : {"eta", "pi", "chi", "Alpha", "varphi", "\u03c0", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(greek_command(other).has_value());
  }
}

// The textbook alphabet holds the fifteen letters and the rest; the variants without a
// character of their own match no empty text.
TEST(GreekCommand, TextbookAlphabetExtendsTheFifteen) {
  struct Case {
    std::string_view text;
    std::string_view command;
  };
  // The first two rows are found by greek_command and the rest in the additional table. The name
  // lam differs from its command \lambda, so name_drawing_drops_something counts it as a variant.
  const Case cases[] = {
      {"alpha", "\\alpha"},
      {"\u03b1", "\\alpha"},
      {"eta", "\\eta"},
      {"\u03b7", "\\eta"},
      {"chi", "\\chi"},
      {"pi", "\\pi"},
      {"\u03c0", "\\pi"},
      {"Gamma", "\\Gamma"},
      {"\u03a9", "\\Omega"},
      {"varphi", "\\varphi"},
      {"varepsilon", "\\varepsilon"},
      {"lam", "\\lambda"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textbook_greek_command(c.text), c.command);
  }
  // Standard LaTeX has no command for omicron or for capitals shaped like Latin letters, such as
  // Alpha and Eta. The empty text guards the check for an empty letter: without it, "" would match
  // the first variant that has no character.
  for (const std::string_view other : {"", "Alpha", "omicron", "Eta", "x"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(textbook_greek_command(other).has_value());
  }
}

}  // namespace
}  // namespace quillane::latex
