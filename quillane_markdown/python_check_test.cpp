// The syntax check against Python's own ast.parse (/usr/bin/python3.11, run as a separate
// process through testdata/ast_verdicts.py): the same verdict, message and offset on a varied
// set of valid and invalid sources, and the same depth at which a tree becomes too deep for
// ast.parse, for chains of nodes under every kind of parent.
#include "quillane_markdown/python_check.hpp"

#include <gtest/gtest.h>
#include <patchlevel.h>  // the version of the CPython the program is built against

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillane_ast/text.hpp"
#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file_bytes;

const fs::path python = "/usr/bin/python3.11";
const fs::path source_dir = QUILLANE_SOURCE_DIR;

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t k = 0; k < count; ++k) {
    out += piece;
  }
  return out;
}

// What the syntax check reports for ast.parse's verdict on `text`. The verdict is for the
// text after a byte-order mark, as Python reads a file; the offset counts the mark.
std::optional<PythonSyntaxError> expected_error(std::string_view text,
                                                const nlohmann::json& verdict) {
  if (verdict.contains("ok")) {
    return std::nullopt;
  }
  PythonSyntaxError error{verdict.at("message").get<std::string>(), 0};
  if (verdict.contains("line")) {
    const std::size_t mark = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    error.offset = mark + python_location_offset(text.substr(mark), verdict.at("line").get<long>(),
                                                 verdict.at("column").get<long>());
  }
  return error;
}

std::string describe(const std::optional<PythonSyntaxError>& error) {
  return error ? error->description + " at " + std::to_string(error->offset) : "valid";
}

// Sources, valid and invalid, that exercise the parser's error paths and sizes.
std::vector<std::string> varied_sources() {
  std::vector<std::string> sources = {
      "",
      "x = 1\n",
      "def f(a, /, b=2, *args, c, d=4, **kw) -> int:\n    return a\n",
      "class C(B, metaclass=M):\n    @property\n    def p(self): ...\n",
      std::string("async def g():\n    async with a as b, c:\n        await b\n") +
          "    async for x in y:\n        yield x\n",
      std::string("match p:\n    case [1, *rest] if rest:\n        pass\n") +
          "    case {'k': v, **kw}:\n        pass\n    case Point(x=0) | None:\n        pass\n" +
          "    case _:\n        pass\n",
      "try:\n    pass\nexcept* ValueError as e:\n    raise e from None\nfinally:\n    pass\n",
      "x = f'{a!r:>{width}} {b=}' + rb'\\x00' + u'\xCE\xB1'\n",
      "y = [i for i in range(3) if i] + {k: v for k, v in d} + (z := 1,)\n",
      "del a[1:2, ::3], b.c\nglobal g\nassert x, 'msg'\nimport a.b as c\nfrom . import d\n",
      "x = 1if y else 2\n",
      "l = lambda: (yield)\n",
      "def f():\n    nonlocal x\n",
      "a = 1\nb = 1 +* 2\n",
      "def f(:\n",
      "x = (1,\ny = 2\n",
      "if x:\npass\n",
      "for x in y:\n  a\n    b\n",
      "x = 'abc\n",
      "x = \"\"\"never closed\n",
      "f(**k, *a)\n",
      "f(a for a in b, c)\n",
      "x = 5 = y\n",
      "del f()\n",
      "def f(a, a): pass\n",
      "return\n",
      "x = yield = 1\n",
      "print 'hello'\n",
      "a b c\n",
      "s = '\\N{BOGUS}'\n",
      "s = '\\x4'\n",
      "b = b'\xCE\xB1'\n",
      "f'{'\n",
      "f'{!r}'\n",
      "x = 0777\n",
      "x = 1__0\n",
      "x = 1.e\n",
      "\xCE\xB1\xCE\xB2 = 1\n\xE2\x82\xAC = 2\n",
      "if True:\n\tx = 1\n        y = 2\n",
      "a = 1\r\nb = (\r\n",
      "a = 1\rb = )\r",
      "@\ndef f(): pass\n",
      "x = [1, 2\n",
      "x = )\n",
      "x = (]\n",
      "x = " + repeat("(", 199) + "1" + repeat(")", 199) + "\n",
      "x = " + repeat("(", 201) + "1" + repeat(")", 201) + "\n",
      "x = " + repeat("[", 150) + repeat("]", 150) + "\n",
      "x = " + repeat("-", 100000) + "1\n",
      "x = " + repeat("a+", 2998) + "a\n",
      "x = " + repeat("a+", 50000) + "a\n",
      std::string("x = 1\0\ny = (\n", 13),
  };
  // Long inputs: many statements, and one long line.
  std::string long_module;
  for (int k = 0; k < 20000; ++k) {
    long_module +=
        "v_" + std::to_string(k) + " = m * c**2 + x[::2] / (k + " + std::to_string(k) + ")\n";
  }
  sources.push_back(long_module);
  sources.push_back(long_module + "z = (\n");
  // A module parsed in pieces: every construct that continues a statement past a line that
  // starts at column 0, repeated well past a piece's size, valid; then broken at its end, in
  // its middle (where a piece alone would parse), and with CR LF line breaks.
  std::string pieces;
  for (int k = 0; pieces.size() < 3 * module_piece_size; ++k) {
    const std::string n = std::to_string(k);
    pieces += "@decorate(" + n + ")\n# between\n@other\nclass C" + n + ":\n    x = 1\n";
    pieces += "if a" + n + ":\n    pass\nelif b:\n    pass\nelse:\n    pass\n";
    pieces += "try:\n    pass\nexcept E:\n    pass\nelse:\n    pass\nfinally:\n    pass\n";
    pieces += "for i in r:\n    pass\nelse:\n    pass\nelsewhere = 1\n";
    pieces += R"(doc = '''
x = (
@
'''
s = "\"" + 'a\
b' + f"{d['k']}"  # '"(
)";
    pieces += "m = [1,\n2]\nt = 1 + \\\n2\ndef f():\n# at column 0, in a block\n    return 1\n";
    pieces += "\xCE\xB1" + n + " = {'a': (1,\n)}\n";
  }
  sources.push_back(pieces);
  sources.push_back(pieces + "z = (\n");
  sources.push_back(pieces + "else:\n    pass\n");
  std::string broken = pieces;
  broken.insert(broken.find("\nif a40:") + 1, "else:\n    pass\n");
  sources.push_back(broken);
  broken = pieces;
  broken.insert(broken.find("\nif a20:") + 1, "x = (\n");
  sources.push_back(broken);
  std::string crlf;
  for (const char c : pieces) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  sources.push_back(crlf);
  sources.push_back(crlf + "x = )\r\n");
  // The future import that reads `<>` as `!=`, after a piece's size.
  sources.push_back(long_module + "from __future__ import barry_as_FLUFL\nx = 1 <> 2\n");
  sources.push_back("from __future__ import barry_as_FLUFL\n" + long_module + "x = 1 <> 2\n");
  sources.push_back("x = [" + repeat("1, ", 200000) + "]\n");
  return sources;
}

// The repository's own Python files: examples and test inputs (those in UTF-8: the program
// reads no other, so their text never reaches the parser).
std::vector<fs::path> repository_sources() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "cli/testdata", "quillane_markdown/testdata"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".py" &&
          entry.path().filename() != "ast_verdicts.py" &&
          is_valid_utf8(read_file_bytes(entry.path()))) {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

// A chain of `unit` repeated under a parent: the tree grows one level per unit.
struct Chain {
  std::string prefix;
  std::string unit;
  std::string suffix;
};

std::vector<Chain> chains() {
  // The parser's own stack allows about 100 nested calls or lists around a chain of
  // 2,900 levels; more end in its MemoryError first.
  const std::string nested_calls = repeat("f(", 100);
  const std::string nested_lists = repeat("[", 100);
  return {
      // The chains themselves, at the top of a module.
      {"x = ", "-", "1\n"},
      {"x = ", "a+", "a\n"},
      {"", "a+", "a\n"},
      {"x = ", "not ", "y\n"},
      {"x = a", ".b", "\n"},
      {"x = f", "()", "\n"},
      {"x = a", "[0]", "\n"},
      {"x = ", "a if b else ", "c\n"},
      // Nested brackets and calls around a chain.
      {"x = " + nested_calls, "-", "1" + repeat(")", 100) + "\n"},
      {"x = " + nested_lists, "-", "1" + repeat("]", 100) + "\n"},
      {"x = {'k': (", "-", "1,)}\n"},
      {"x = {**a, 'k': ", "-", "1}\n"},
      // Under each kind of parent node.
      {"def f(a=", "-", "1):\n    pass\n"},
      {"def f(a: ", "-", "1):\n    pass\n"},
      {"def f(*, a=", "-", "1):\n    pass\n"},
      {"def f(**kw: ", "-", "1):\n    pass\n"},
      {"def f() -> ", "-", "1:\n    pass\n"},
      {"@", "-", "1\ndef f():\n    pass\n"},
      {"class C(", "-", "1):\n    pass\n"},
      {"class C(metaclass=", "-", "1):\n    pass\n"},
      {"f(k=", "-", "1)\n"},
      {"f(*", "-", "1)\n"},
      {"x = lambda a=", "-", "1: 0\n"},
      {"x = [y for y in z if ", "-", "1]\n"},
      {"x = {y: w for y in z for w in ", "-", "1}\n"},
      {"with ", "-", "1 as c:\n    pass\n"},
      {"async def f():\n    async with a as b:\n        await a", ".b", "\n"},
      {"try:\n    pass\nexcept ", "-", "1:\n    pass\n"},
      {"try:\n    pass\nexcept* E:\n    x = ", "-", "1\n"},
      {"for x in y:\n    while z:\n        if w:\n            a = ", "-", "1\n"},
      {"x: int = ", "-", "1\n"},
      {"x += ", "-", "1\n"},
      {"del a[", "-", "1]\n"},
      {"assert x, ", "-", "1\n"},
      {"raise X from ", "-", "1\n"},
      {"def f():\n    return ", "-", "1\n"},
      {"def f():\n    yield from ", "-", "1\n"},
      {"x = (y := ", "-", "1)\n"},
      {"x = [*", "-", "1]\n"},
      {"x = a[1:", "-", "1:2]\n"},
      {"x = f'{", "-", "1}'\n"},
      {"x = f'{y:{", "-", "1}}'\n"},
      {"match p:\n    case [a, {'k': b}] if ", "-", "1:\n        pass\n"},
      {"match p:\n    case C(x=[y, z]):\n        a = ", "-", "1\n"},
      {"match p:\n    case [[a", ".b", "()]]:\n        pass\n"},
      {"match p:\n    case {'k': [a", ".b", "]}:\n        pass\n"},
      {"match p:\n    case (1 | [2, C(y=a", ".b", ")]):\n        pass\n"},
      {"match ", "-", "1:\n    case _:\n        pass\n"},
  };
}

// Where a module is cut into pieces, cutting anywhere a piece may end (a size of 1).
TEST(ModulePieces, CutOnlyBeforeAStatementThatStandsAlone) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {"a = 1\nb = 2\n", {0, 6}},
      // Indented lines, comments and blank lines start nothing.
      {"def f():\n    x = 1\n\n# note\ny = 2\n", {0, 27}},
      {"def f():\n# note\n    return 1\nz = 0\n", {0, 29}},
      // A decorator keeps its definition; the clauses keep their statement.
      {"@d\n@e(1)\ndef f(): pass\nx = 1\n", {0, 23}},
      {"if a:\n    b\nelif c:\n    d\nelse:\n    e\nelsewhere = 1\n", {0, 38}},
      {"try:\n    a\nexcept* E:\n    b\nfinally:\n    c\nx = 1\n", {0, 43}},
      // Brackets, strings, continued lines and comments.
      {"x = (1,\ny)\nz = 1\n", {0, 11}},
      {"s = '''\nq = 1\n'''\nz = 1\n", {0, 18}},
      {"s = 'a\\\nq = 1'\nz = 1\n", {0, 15}},
      {R"(s = '\'(' + "'")"
       "\nz = 1\n",
       {0, 16}},
      {"t = 1 + \\\n2\nz = 1\n", {0, 12}},
      {"t = 1 + \\\r\n2\r\nz = 1\r\n", {0, 14}},
      {"x = 1  # ' ( \\\nz = 1\n", {0, 15}},
      {"x = f\"{d['k']}\"\nz = 1\n", {0, 16}},
      {"\xCE\xB1 = 1\n\xCE\xB2 = 2\n", {0, 7}},
      // An unterminated string ends with its line, where the parser rejects it.
      {"s = 'abc\nz = 1\n", {0, 9}},
      // A lone CR, and the future import that changes how the rest reads: kept whole.
      {"a = 1\rb = 2\r", {0}},
      {"from __future__ import barry_as_FLUFL\nx = 1 <> 2\n", {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module_pieces(c.text, 1), c.starts) << c.text;
  }
  // Pieces of at least the size asked for, each after a line break; a text no larger stays
  // whole.
  std::string text;
  for (int k = 0; k < 100; ++k) {
    text += "x" + std::to_string(k) + " = 1\n";
  }
  const std::vector<std::size_t> starts = module_pieces(text, 100);
  ASSERT_GT(starts.size(), 5U);
  for (std::size_t k = 1; k < starts.size(); ++k) {
    EXPECT_GE(starts[k] - starts[k - 1], 100U);
    EXPECT_EQ(text[starts[k] - 1], '\n');
  }
  EXPECT_EQ(module_pieces(text, text.size()), std::vector<std::size_t>{0});
}

class PythonDifferential : public testing_support::ScratchTest {};

TEST_F(PythonDifferential, SameVerdictsAsAstParse) {
  if (!fs::exists(python) || PY_MAJOR_VERSION != 3 || PY_MINOR_VERSION != 11) {
    GTEST_SKIP() << "compares with " << python << ", the Python the check is built against";
  }
  nlohmann::json cases = {{"files", nlohmann::json::array()}, {"chains", nlohmann::json::array()}};
  std::vector<std::string> texts;
  for (std::string& text : varied_sources()) {
    const fs::path path = write("case" + std::to_string(texts.size()) + ".py", text);
    cases["files"].push_back(path.string());
    texts.push_back(std::move(text));
  }
  for (const fs::path& path : repository_sources()) {
    cases["files"].push_back(path.string());
    texts.push_back(read_file_bytes(path));
  }
  for (const Chain& chain : chains()) {
    cases["chains"].push_back(
        {{"prefix", chain.prefix}, {"unit", chain.unit}, {"suffix", chain.suffix}});
  }
  write("cases.json", cases.dump());
  const testing_support::Outcome outcome = testing_support::run_binary(
      python, dir_,
      {"-I", "-S", (source_dir / "quillane_markdown/testdata/ast_verdicts.py").string(),
       "cases.json"},
      dir_);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const nlohmann::json verdicts = nlohmann::json::parse(outcome.out);

  ASSERT_EQ(verdicts.at("files").size(), texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(cases["files"][k].get<std::string>() + ": " + texts[k].substr(0, 60));
    const std::optional<PythonSyntaxError> expected =
        expected_error(texts[k], verdicts["files"][k]);
    EXPECT_EQ(describe(check_python_syntax(texts[k])), describe(expected));
  }

  // Each chain parses up to a count and is too deep one unit later, for both.
  const std::vector<Chain> all = chains();
  ASSERT_EQ(verdicts.at("chains").size(), all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Chain& chain = all[k];
    SCOPED_TRACE(chain.prefix.substr(0, 40) + " [" + chain.unit + "]..." + chain.suffix);
    const nlohmann::json& limit = verdicts["chains"][k];
    const long count = limit.at("count").get<long>();
    ASSERT_GT(count, 0) << "the chain never becomes too deep for ast.parse";
    const nlohmann::json& above = limit.at("above");
    ASSERT_EQ(above.value("message", ""),
              "maximum recursion depth exceeded during ast construction");
    const auto text = [&](long units) {
      return chain.prefix + repeat(chain.unit, static_cast<std::size_t>(units)) + chain.suffix;
    };
    EXPECT_EQ(describe(check_python_syntax(text(count))), "valid") << count << " units";
    EXPECT_EQ(describe(check_python_syntax(text(count + 1))),
              describe(expected_error(text(count + 1), above)))
        << count + 1 << " units";
  }
}

}  // namespace
}  // namespace quillane::markdown
