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

}  // namespace
}  // namespace quillane::ast
