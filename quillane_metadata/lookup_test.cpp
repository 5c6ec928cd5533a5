// Symbol lookups: resolution of one body against the Greek table and the
// left-to-right pairing of "::" markers during expansion.
#include "quillane_metadata/lookup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillane::metadata {
namespace {

// Each row's body is trimmed before its first character picks the route: a leading "/" compares
// whole path segments, anything else compares aliases. So "/greek/omega/" splits into "greek",
// "omega" and an empty third segment and fails, while "greek/alpha" is looked up as an alias.
TEST(ResolveSymbolLookup, ByAliasOrExactGreekPath) {
  struct Case {
    std::string_view body;
    std::string_view glyph;  // empty: nothing resolves
  };
  const Case cases[] = {
      {"alpha", "\u03B1"},
      {" alpha ", "\u03B1"},
      {"\talpha\u00A0", "\u03B1"},  // trimmed by White_Space, not only ASCII
      {"epsilon", "\u03B5"},
      {"lambda", "\u03BB"},
      {"omega", "\u03C9"},
      {"/greek/omega", "\u03C9"},
      {" /greek/theta ", "\u03B8"},
      {"/greek/omega/", ""},
      {"/Greek/omega", ""},
      {"/greek/ omega", ""},
      {"/greek", ""},
      {"//greek/alpha", ""},
      {"/greek/alpha/beta", ""},
      {"/latin/alpha", ""},
      {"greek/alpha", ""},
      {"Alpha", ""},
      {"chi", ""},
      {"alph", ""},
      {"alphaa", ""},
      {"", ""},
      {"   ", ""},
      {"/", ""},
      {"\xFF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const SymbolLookupEntry* entry = resolve_symbol_lookup(c.body);
    if (c.glyph.empty()) {
      EXPECT_EQ(entry, nullptr);
      // A row that expects nothing must stop here, since the assertion below demands an entry.
      continue;
    }
    // ASSERT ends the test on null, so the dereferences below are never reached without an entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->glyph, c.glyph);
    EXPECT_EQ(entry->text, c.glyph);
  }
}

TEST(ResolveSymbolLookup, TableHoldsFifteenLettersWithTheirFields) {
  constexpr std::string_view names[] = {"alpha", "beta",   "gamma", "delta", "epsilon",
                                        "theta", "lambda", "mu",    "nu",    "rho",
                                        "sigma", "tau",    "phi",   "psi",   "omega"};
  // Runs parallel to names, so both must keep the same order; the values skip the letters that
  // names leaves out, as from 0x3B5 to 0x3B8.
  constexpr char32_t letters[] = {0x3B1, 0x3B2, 0x3B3, 0x3B4, 0x3B5, 0x3B8, 0x3BB, 0x3BC,
                                  0x3BD, 0x3C1, 0x3C3, 0x3C4, 0x3C6, 0x3C8, 0x3C9};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    const SymbolLookupEntry* entry = resolve_symbol_lookup(names[i]);
    ASSERT_NE(entry, nullptr);
    // Compares addresses: alias and path must reach the same element of the one static table, not
    // merely equal entries.
    EXPECT_EQ(entry, resolve_symbol_lookup("/greek/" + std::string(names[i])));
    EXPECT_EQ(entry->path, (std::vector<std::string_view>{"greek", names[i]}));
    EXPECT_EQ(entry->aliases, (std::vector<std::string_view>{names[i]}));
    EXPECT_EQ(entry->description, "Greek lowercase " + std::string(names[i]));
    // Two-byte UTF-8 of the code point.
    const std::string utf8{static_cast<char>(0xC0 | (letters[i] >> 6)),
                           static_cast<char>(0x80 | (letters[i] & 0x3F))};
    // For alpha, 0x3B1 >> 6 is 0x0E and the low six bits are 0x31, giving the bytes CE B1.
    EXPECT_EQ(entry->glyph, utf8);
  }
}

TEST(ExpandSymbolLookups, PairsMarkersLeftToRight) {
  struct Case {
    std::string_view text;
    std::string_view expanded;
  };
  // In "::greek::alpha::" the first pair encloses "greek", which does not resolve and is copied
  // with both markers; the scan resumes after them, so the last "::" has no partner and stays.
  const Case cases[] = {
      {"y = ::alpha:: * x", "y = \u03B1 * x"},
      {"y = :: alpha :: * x", "y = \u03B1 * x"},
      {"::/greek/omega::", "\u03C9"},
      {"::/greek/omega/::", "::/greek/omega/::"},
      {"::/Greek/omega::", "::/Greek/omega::"},
      {"::/greek/ omega::", "::/greek/ omega::"},
      {"::Alpha:: + ::chi::", "::Alpha:: + ::chi::"},
      {"::greek::alpha::", "::greek::alpha::"},
      {"::alpha::::beta::", "\u03B1\u03B2"},
      {"::::", "::::"},
      {"::::alpha::", "::::alpha::"},
      {":::alpha::", ":::alpha::"},  // the body is ":alpha"
      {"::alpha:::", "\u03B1:"},
      {"a = b", "a = b"},
      {"x :: y", "x :: y"},
      {"::alpha:: ::", "\u03B1 ::"},
      {"", ""},
      {"d[::rho::, ::tau::] = 1", "d[\u03C1, \u03C4] = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_symbol_lookups(c.text), c.expanded);
  }
}

TEST(ExpandSymbolLookups, LongInputsStayLinear) {
  // Unpaired and unresolvable markers repeated a million times finish and come back whole.
  std::string colons(1'000'000, ':');
  // The run pairs up as 250,000 empty lookups of four colons, each copied unchanged.
  EXPECT_EQ(expand_symbol_lookups(colons), colons);
  std::string many;
  for (int i = 0; i < 100'000; ++i) {
    many += "::alpha::";
  }
  // Each nine-byte lookup shrinks to one two-byte letter, so 100,000 of them give 200,000 bytes.
  EXPECT_EQ(expand_symbol_lookups(many).size(), 200'000u);
}

}  // namespace
}  // namespace quillane::metadata
