// Tests for the names one document would draw alike: which name is drawn as written, which
// pairs are left alone, and how drawings compare as they typeset.
#include "quillane_latex/collisions.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quillane::latex {
namespace {

using metadata::MetadataIndex;
using metadata::SymbolMetadata;

// Each name is used in the block numbered by its position; a collision prints as
// "NAME~OTHER:DRAWING@BLOCK", with "+" after it when both are drawn as written.
std::string collisions_of(const std::vector<NameUse>& uses, const MetadataIndex& index) {
  std::ostringstream out;
  for (const NameCollision& c : find_name_collisions(uses, index)) {
    out << c.name << '~' << c.other << ':' << c.drawing << '@' << c.block << (c.both ? "+" : "")
        << ' ';
  }
  return out.str();
}

std::vector<NameUse> uses_of(std::string_view names, const RenderOptions& options) {
  std::vector<NameUse> uses;
  std::size_t block = 0;
  while (!names.empty()) {
    const std::size_t space = names.find(' ');
    uses.push_back(NameUse{names.substr(0, space), options, block++});
    names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
  }
  return uses;
}

TEST(FindNameCollisions, TheNameWhoseDrawingDropsSomethingIsDrawnAsWritten) {
  struct Case {
    std::string_view names;
    Style style;
    std::string_view collisions;
  };
  const Case cases[] = {
      {"u u_ u u_", Style::Plain, "u_~u:u@1 "},
      {"u_ u", Style::Plain, "u_~u:u@0 "},
      {"u u_", Style::Textbook, "u_~u:u@1 "},
      {"x_y x__y x_y", Style::Plain, "x__y~x_y:x_{y}@1 "},
      {"x_y x__y", Style::Textbook, "x__y~x_y:x_{y}@1 "},
      {"x_ij x_i_j", Style::Plain, "x_i_j~x_ij:x_{ij}@1 "},
      {"u_prime u__prime", Style::Plain, "u__prime~u_prime:u'@1 "},
      {"lam lambda_ omega", Style::Textbook, "lam~lambda_:\\lambda@0+ "},
      {"x__y x_y_ x___y", Style::Plain, "x__y~x_y_:x_{y}@0+ x___y~x__y:x_{y}@2 "},
      // Alone, or beside names drawn otherwise, nothing changes.
      {"u_ lambda_ x__y omega", Style::Plain, ""},
      {"lam lambda_", Style::Plain, ""},  // \operatorname{lam} and \lambda_{}
      {"x_ij x_i_j", Style::Textbook, ""},
      {"lambda_ omega u x_y lam_0", Style::Textbook, ""},
      // Drawn alike, but neither drawing drops anything: left alone.
      {"alpha \u03b1", Style::Plain, ""},
      {"r12 r_12", Style::Textbook, ""},
  };
  const MetadataIndex index = MetadataIndex::with_builtins();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    RenderOptions options;
    options.style = c.style;
    EXPECT_EQ(collisions_of(uses_of(c.names, options), index), c.collisions);
  }
}

TEST(FindNameCollisions, MetadataAndBlockOptions) {
  // An entry draws its name as the author says: beside it, the rule-drawn u_ gives way; an
  // entry never does, and two entries alike are the author's choice.
  MetadataIndex index;
  index.insert(SymbolMetadata{"u", "u", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"v_old", "v", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"a", "A", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"b", "A", std::nullopt, std::nullopt, {}});
  EXPECT_EQ(collisions_of(uses_of("u u_ v v_old a b", {}), index), "u_~u:u@1 ");
  // Each name is drawn with its block's options: u_ drawn whole is u\_, no collision.
  const std::vector<NameUse> uses = {{"u", {}, 0}, {"u_", {false, true}, 1}};
  EXPECT_EQ(collisions_of(uses, MetadataIndex()), "");
  const std::vector<NameUse> later = {{"u", {}, 0}, {"u_", {false, true}, 1}, {"u_", {}, 2}};
  EXPECT_EQ(collisions_of(later, MetadataIndex()), "u_~u:u@2 ");  // where its drawing changes
}

TEST(TypesetForm, DropsEmptySubscriptsOnly) {
  EXPECT_EQ(typeset_form("u_{}"), "u");
  EXPECT_EQ(typeset_form("\\lambda_{}'"), "\\lambda'");
  EXPECT_EQ(typeset_form("\\operatorname{}_{}"), "\\operatorname{}");
  EXPECT_EQ(typeset_form("x\\_{}"), "x\\_{}");
  EXPECT_EQ(typeset_form("x_{y}"), "x_{y}");
}

}  // namespace
}  // namespace quillane::latex
