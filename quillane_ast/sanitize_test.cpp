// Tests of the lookup rewriting that precedes the syntax check.
#include "quillane_ast/sanitize.hpp"

#include <gtest/gtest.h>

namespace quillane::ast {
namespace {

TEST(SanitizeSymbolLookups, RewritesLookupsOnOneLine) {
  struct Case {
    std::string_view text;
    std::string_view rewritten;
  };
  const Case cases[] = {
      {"", ""},
      {"x = a + b\n", "x = a + b\n"},
      {"y = ::alpha:: + 1\n", "y = __quillane_symbol__ + 1\n"},
      {"::alpha:: ::beta::", "__quillane_symbol__ __quillane_symbol__"},
      {"::alpha::::beta::", "__quillane_symbol____quillane_symbol__"},
      {"z = :: /greek/omega ::\n", "z = __quillane_symbol__\n"},
      {"w = ::x_1::*::\xCE\xB1\xE2\x82\x82::", "w = __quillane_symbol__*__quillane_symbol__"},
      // Only names and paths: empty bodies and other text stay as written.
      {"::::", "::::"},
      {":: ::", ":: ::"},
      {"::a b::", "::a b::"},
      {"::a.b::", "::a.b::"},
      // A marker that is no lookup's may still close nothing and the next one open one.
      {"v = x[::2] + ::alpha::\n", "v = x[::2] + __quillane_symbol__\n"},
      {"::", "::"},
      {"a[::2]", "a[::2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sanitize_symbol_lookups_for_python_parse(c.text), c.rewritten);
  }
}

TEST(SanitizeSymbolLookups, NeverPairsAcrossLines) {
  // Slices and reST markers on different lines would otherwise swallow the code between.
  const std::string_view cases[] = {
      "a = x[::2]\nb = f(y[::2])\n",
      "a[::2]\nb[::3]\n",
      "\"\"\"\n.. math::\n\n   E = mc^2\n\nExample::\n\n    f(x)\n\"\"\"\n",
      "a = ::alpha\n::\n",
      "a = ::alpha\r::\n",
      "a = ::alpha \n ::\n",
  };
  for (const std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sanitize_symbol_lookups_for_python_parse(text), text);
  }
}

TEST(SanitizeSymbolLookups, MapsOffsetsInTheCopyBackToTheText) {
  // "y = ::alpha:: + ::b::" (21 bytes) becomes
  // "y = __quillane_symbol__ + __quillane_symbol__" (45 bytes).
  const SanitizedText sanitized = sanitize_symbol_lookups("y = ::alpha:: + ::b::\n");
  ASSERT_EQ(sanitized.rewrites.size(), 2U);
  struct Case {
    std::uint64_t copy;
    std::uint64_t text;
  };
  const Case cases[] = {
      {0, 0},    // before any lookup
      {4, 4},    // a placeholder's first byte is its lookup's
      {10, 4},   // inside a placeholder: the lookup's start
      {23, 13},  // just past the first placeholder
      {26, 16},  // the second lookup
      {45, 21},  // the line break after both
      {46, 22},  // the end of the copy is the end of the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    EXPECT_EQ(sanitized.text_offset(c.copy), c.text);
  }
  EXPECT_EQ(sanitize_symbol_lookups("a = x[::2]\n").text_offset(7), 7U);
}

}  // namespace
}  // namespace quillane::ast
