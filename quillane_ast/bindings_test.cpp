// Tests of the names a source binds.
#include "quillane_ast/bindings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillane::ast {
namespace {

// The bindings in order, separated by spaces; an alias follows its name after "=".
std::string bound(std::string_view text) {
  std::string out;
  for (const Binding& binding : source_bindings(SourceFile("t.py", std::string(text)))) {
    if (!out.empty()) {
      out += ' ';
    }
    out += binding.name;
    if (!binding.alias.empty()) {
      out += '=' + binding.alias;
    }
  }
  return out;
}

TEST(SourceBindings, FindsEveryKindOfBinding) {
  struct Case {
    std::string_view text;
    std::string_view names;
  };
  const Case cases[] = {
      {"pi = 0\n", "pi"},
      {"a = b = c\n", "a b"},
      {"x, (y, *z) = t\n[u, v] = w\n", "x y z u v"},
      {"n += 1\nm **= 2\nk <<= 1\n", "n m k"},
      {"h: float = 0.1\nd: int\n", "h"},
      {"if (n := len(a)) > 2: pass\n", "n"},
      {"for i, (j, k) in pairs:\n    s = i\n", "i j k s"},
      {"y = [x**2 for x in xs if x > 0]\n", "x y"},
      {"def f(a, b: float = c, *args, k=lambda q: q, **kw) -> int:\n    return a\n",
       "a b args k kw q"},
      {"g = lambda u, v=1: u + v\n", "u v g"},
      {"class C:\n    def __init__(self):\n        self.m = 1\n", "self"},
      {"while x: x = x - 1\nelse: y = 2\n", "x y"},
      {"a = 1; b = 2\n", "a b"},
      // The value of a plain assignment that is a dotted name is its alias.
      {"pi = np.pi\ninf = math.inf\n", "pi=np.pi inf=math.inf"},
      {"e = np.e + 1\nt, r = np.pi\n", "e t=np.pi r=np.pi"},
      // No names bound: comparisons, keyword arguments, attribute and subscript targets.
      {"a == b\nf(x=1)\nobj.pi = 0\nx[i] = 1\nx[i], y.z = 1, 2\n", ""},
      {"match = 3\ncase = x[1:2]\n", "match case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bound(c.text), c.names);
  }
}

TEST(SourceBindings, ReadsOnlyCode) {
  struct Case {
    std::string_view text;
    std::string_view names;
  };
  const Case cases[] = {
      {"s = 'pi = 0'  # e = 1\n", "s"},
      {"r\"\"\"\nfor pi in x:\n\"\"\"\nq = f'{a}' b\"x\"\n", "q"},
      {"doc = '''it''s'''\n", "doc"},
      {"s = 'a\\'b = 1'\n", "s"},
      // Statements over several lines, joined by brackets or by a backslash.
      {"m = f(a,\n      b)\nt = \\\n  1\n", "m t"},
      {"a = (1,\n     2\n", "a"},
      // Unterminated strings end with their line, triple-quoted ones with the file.
      {"x = 'open\ny = 1\nz = \"\"\"\nw = 2\n", "x y z"},
      {"\r\npi = 1\r\nk = 2", "pi k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bound(c.text), c.names);
  }
}

TEST(SourceBindings, ReadsDeeplyNestedHeadsOnce) {
  // Each walk stops at the next head, so every token is read a bounded number of times.
  constexpr int depth = 50000;
  std::string text = "y = [";
  for (int k = 0; k < depth; ++k) {
    text += "for (";
  }
  text += 'x';
  for (int k = 0; k < depth; ++k) {
    text += ") in s";
  }
  text += "]\n";
  EXPECT_EQ(bound(text), "x y");
}

}  // namespace
}  // namespace quillane::ast

namespace quillane::ast {
namespace {

TEST(CountNameUses, CountsNamesOfTheirOwnInCode) {
  const SourceFile source("t.py",
                          "eqs = '''dv/dt = -v : 1'''  # eqs\n"
                          "G = NeuronGroup(1, eqs, model=eqs2)\n"
                          "self.eqs = 'eqs'\n"
                          "f(eqs2=eqs)\n");
  EXPECT_EQ(count_name_uses(source, {"eqs", "eqs2", "model", "v"}),
            (std::vector<std::size_t>{3, 2, 1, 0}));
  EXPECT_TRUE(count_name_uses(source, {}).empty());
}

}  // namespace
}  // namespace quillane::ast
