// Tests of the block scanner: one table row per source, each block written as one line
// (kind, first line, byte span, texts, option overrides) so a row shows the whole result.
#include "quillane_ast/scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane::ast {
namespace {

std::string in_quotes(std::string_view text) {
  return '"' + std::string(text) + '"';
}

const char* kind_name(ScopeKind kind) {
  static constexpr const char* names[] = {"def", "class", "for",  "while",
                                          "if",  "elif",  "else", "with"};
  return names[static_cast<int>(kind)];
}

std::string describe(const RenderableBlock& block) {
  std::string out;
  if (std::holds_alternative<MarkdownBlock>(block.kind)) {
    out = "md";
  } else if (std::holds_alternative<MathBlock>(block.kind)) {
    out = "math";
  } else if (const auto* header = std::get_if<HeaderBlock>(&block.kind)) {
    out = std::string(kind_name(header->kind)) + " L" + std::to_string(block.line) + " " +
          in_quotes(header->text);
    if (!header->name.empty()) {
      out += " name=" + header->name;
    }
    if (header->kind == ScopeKind::Function) {
      out += " (";
      for (std::size_t k = 0; k < header->parameters.size(); ++k) {
        out += (k == 0 ? "" : ",") + header->parameters[k];
      }
      out += ")";
    }
  } else {
    out = "img";
  }
  const std::string scope =
      block.scope ? " d" + std::to_string(block.depth) + " in " + kind_name(block.scope->kind) +
                        ":" + block.scope->name + "@" + std::to_string(block.scope->line)
                  : "";
  if (std::holds_alternative<HeaderBlock>(block.kind)) {
    return out + scope;
  }
  out += " L" + std::to_string(block.line) + " [" + std::to_string(block.start_offset) + "," +
         std::to_string(block.end_offset) + ") ";
  if (const auto* markdown = std::get_if<MarkdownBlock>(&block.kind)) {
    out += in_quotes(markdown->text);
  } else if (const auto* math = std::get_if<MathBlock>(&block.kind)) {
    out += in_quotes(math->source);
    out += math->function_value ? " value" : "";
    out += math->extended ? " extended" : "";
  } else {
    const auto& image = std::get<ImageBlock>(block.kind);
    out += "src=" + in_quotes(image.src) + " alt=" + in_quotes(image.alt);
    if (image.title) {
      out += " title=" + in_quotes(*image.title);
    }
    if (image.caption) {
      out += " caption=" + in_quotes(*image.caption);
    }
  }
  if (block.options.auto_name_subscript) {
    out += *block.options.auto_name_subscript ? " sub=1" : " sub=0";
  }
  if (block.options.auto_name_symbol) {
    out += *block.options.auto_name_symbol ? " sym=1" : " sym=0";
  }
  return out + scope;
}

std::vector<std::string> scan(std::string_view text) {
  std::vector<std::string> out;
  for (const RenderableBlock& block :
       scan_renderable_blocks(SourceFile("t.py", std::string(text)), Syntax::Core)) {
    out.push_back(describe(block));
  }
  return out;
}

struct Case {
  std::string_view source;
  std::vector<std::string> blocks;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source: " << c.source);
    EXPECT_EQ(scan(c.source), c.blocks);
  }
}

TEST(ScanRenderableBlocks, FindsNothingInBlankOrCommentOnlySources) {
  run_cases({
      {"", {}},
      {"\n\n   \n", {}},
      {"# a comment\n\n#another\n", {}},
      {"print(x)\nf(a, b)\n", {}},
  });
}

TEST(ScanRenderableBlocks, CollectsAndDedentsDocstrings) {
  run_cases({
      {"\"\"\"Title\"\"\"\n", {"md L0 [0,12) \"Title\""}},
      {"\"\"\"\"\"\"", {"md L0 [0,6) \"\""}},
      // The closing line leaves a final empty piece.
      {"\"\"\"\n    Indented\n      more\n    \"\"\"\n", {"md L0 [0,36) \"Indented\n  more\n\""}},
      // Text after the opening quotes has no indentation, so nothing is dedented.
      {"\"\"\"Title\n    body\n\"\"\"\nx = 1\n",
       {"md L0 [0,22) \"Title\n    body\"", "math L3 [22,28) \"x = 1\""}},
      // Blank lines inside, trailing spaces trimmed, text after the closing quotes dropped.
      {"'''\n  a  \n\n  b\n''' + junk\n", {"md L0 [0,26) \"a\n\nb\""}},
      // Only the opening kind closes; backslashes do not protect quotes.
      {"'''a \"\"\" b\nc\\'''d\n", {"md L0 [0,18) \"a \"\"\" b\nc\\\""}},
      // A tab counts as one column like a space when the common indentation is found.
      {"\"\"\"\n\tA\n  B\n\"\"\"\n", {"md L0 [0,15) \"A\n B\""}},
      // Unterminated: everything to the end of the text.
      {"\"\"\"open\n  rest", {"md L0 [0,14) \"open\n  rest\""}},
      // The opener's prefix: one letter, fr/rf, any case; br is no opener.
      {"r\"\"\"a\"\"\"\nU'''b'''\nRf\"\"\"c\"\"\"\nfR'''d'''\nbr\"\"\"e\"\"\"\n",
       {"md L0 [0,9) \"a\"", "md L1 [9,18) \"b\"", "md L2 [18,28) \"c\"", "md L3 [28,38) \"d\""}},
      // Indented or preceded by code on its line: no Markdown.
      {"def f():\n    \"\"\"Doc\"\"\"\nx = \"\"\"s\"\"\"\n",
       {"math L2 [23,35) \"x = \"\"\"s\"\"\"\""}},
      // A string assigned over several lines: its first line is a statement, the lines
      // it continues on are part of it, so its closing quotes open no docstring.
      {"x = \"\"\"\ny = 2\n\"\"\"\n", {"math L0 [0,8) \"x = \"\"\"\""}},
  });
}

TEST(ScanRenderableBlocks, BlankDocstringLinesNeverCutCharacters) {
  // The common indentation is two; the blank middle line is a space and a no-break space
  // (two bytes): cutting two bytes from it would leave half a character.
  const auto blocks = scan("\"\"\"\n  a\n \xC2\xA0\n  b\n\"\"\"\n");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], "md L0 [0,20) \"a\n\nb\"");
}

TEST(ScanRenderableBlocks, ByteOrderMarkCountsAsLeadingWhiteSpace) {
  run_cases({
      {"\xEF\xBB\xBF\"\"\"Doc\"\"\"\nx = 1\n",
       {"md L0 [3,13) \"Doc\"", "math L1 [13,19) \"x = 1\""}},
      {"\xEF\xBB\xBFx = 1\n", {"math L0 [3,9) \"x = 1\""}},
      // Only at the start of the text.
      {"x = 1\n\xEF\xBB\xBF\"\"\"Doc\"\"\"\n", {"math L0 [0,6) \"x = 1\""}},
  });
}

TEST(ScanRenderableBlocks, StartOffsetSkipsLeadingWhiteSpaceOtherThanIndentation) {
  // A form feed or a no-break space at column 0 is no indentation.
  run_cases({
      {"a = 1\n\fx = 2\n", {"math L0 [0,6) \"a = 1\"", "math L1 [7,13) \"x = 2\""}},
      {"\xC2\xA0y = 3", {"math L0 [2,7) \"y = 3\""}},
  });
}

TEST(ScanRenderableBlocks, ReadsImageCalls) {
  run_cases({
      {"render_image('a.png', alt='A', title='')\n", {"img L0 [0,41) src=\"a.png\" alt=\"A\""}},
      {"render_plot(src=\"p.png\", caption='C', title=\"T\",)\n",
       {"img L0 [0,50) src=\"p.png\" alt=\"\" title=\"T\" caption=\"C\""}},
      {"render_figure(\nsrc='p.png',\n  caption='C')\nx = 1\n",
       {"img L0 [0,43) src=\"p.png\" alt=\"\" caption=\"C\"", "math L3 [43,49) \"x = 1\""}},
      // A blank line inside the call keeps it open.
      {"render_image(\n\n  'a.png',\n)\n", {"img L0 [0,28) src=\"a.png\" alt=\"\""}},
      // The first source wins, positional or named; the first title decides.
      {"render_image(alt='A', src='s', 'p', title='', title='T')\n",
       {"img L0 [0,57) src=\"s\" alt=\"A\""}},
      {"render_image(u'x', alt=R'y')", {"img L0 [0,28) src=\"x\" alt=\"y\""}},
      {"render_image('a\\tb', alt=\"q\\\"\", title='s\\\"d')",
       {"img L0 [0,45) src=\"a\tb\" alt=\"q\"\" title=\"s\\\"d\""}},
      // Commas and "=" inside brackets or strings do not split.
      {"render_image('a,b=c', alt='x')", {"img L0 [0,30) src=\"a,b=c\" alt=\"x\""}},
  });
}

TEST(ScanRenderableBlocks, RejectsImageCallsThatAreNotSimple) {
  run_cases({
      {"render_image(alt='A')\n", {}},
      {"render_image()\n", {}},
      {"render_image('a.png', width=3)\n", {}},
      {"render_image(f'a.png')\n", {}},
      {"render_image(b'a.png')\n", {}},
      {"render_image('''a.png''')\n", {}},
      {"render_image(path)\n", {}},
      {"render_image('a.png', alt=('A', 'B'))\n", {}},
      // Anything after the call, a comment included, yields nothing, not even a statement.
      {"render_image('a.png')  # note = 1\n", {}},
      {"Render_image('a.png')\n", {}},
  });
}

TEST(ScanRenderableBlocks, ImageCallStopsCountingAtAComment) {
  // A "(" in the comment must not keep the call open and swallow later lines.
  run_cases({
      {"render_plot(\"a.png\")  # (draft\nx = 1\n", {"math L1 [31,37) \"x = 1\""}},
      // A comment inside a call is no simple argument, so no block, but the call ends
      // where its parentheses balance.
      {"render_plot(\"a.png\",  # (draft\n  alt='A')\ny = 2\n", {"math L2 [42,48) \"y = 2\""}},
      // A "#" inside a string is no comment.
      {"render_plot('#(', alt='A')\nz = 3\n",
       {"img L0 [0,27) src=\"#(\" alt=\"A\"", "math L1 [27,33) \"z = 3\""}},
      // An unclosed call consumes the rest of the text and yields nothing.
      {"render_plot('a.png'\nx = 1\n", {}},
  });
}

TEST(ScanRenderableBlocks, StatementRule) {
  run_cases({
      {"e = m * c**2\n", {"math L0 [0,13) \"e = m * c**2\""}},
      {"for i in range(3): x = i\nassert a == b\nlambda x=1: x\nx += 1\ny: int = 2\n",
       {"math L0 [0,25) \"for i in range(3): x = i\"", "math L1 [25,39) \"assert a == b\"",
        "math L2 [39,53) \"lambda x=1: x\"", "math L3 [53,60) \"x += 1\"",
        "math L4 [60,71) \"y: int = 2\""}},
      {"a <= b\na != b\nx <<= 1\nprint(a == b)\nf(k=1)\ns = '=='\n",
       {"math L5 [43,52) \"s = '=='\""}},
      {"elsewhere = 1\npasses = 2\nif_x = 1\nfrom a import b\nimport c\n@d(x=1)\n"
       "def f(x=1): pass\nclass C(x=1): pass\nif x == 1: y = 2\nelif y: z = 1\nreturn x\n",
       {"math L2 [25,34) \"if_x = 1\""}},
      {"x: Annotated[float, Symbol(latex='x')] = 1\n", {}},
      // A continued statement yields its first line; indented lines are passed over.
      {"x = (1 +\n     2)\n  y = 3\n", {"math L0 [0,9) \"x = (1 +\""}},
      // An ordinary trailing comment stays in the statement.
      {"x = 1  # note\n", {"math L0 [0,14) \"x = 1  # note\""}},
      {"s = '#'  # quillane: disable=auto_name\n", {"math L0 [0,39) \"s = '#'\" sub=0 sym=0"}},
  });
}

TEST(ScanRenderableBlocks, ContinuedLinesNeitherStartNorEndBlocks) {
  run_cases({
      // Closing quotes of a string a statement opened open no docstring.
      {"mol.atom = '''\nO 0 0 0\n# H 1 0 0\n\"\"\"\n'''\nx = 1\n",
       {"math L0 [0,15) \"mol.atom = '''\"", "math L5 [41,47) \"x = 1\""}},
      {"print(\"\"\"\ny = 2\n\"\"\")\nz = 3\n", {"math L3 [21,27) \"z = 3\""}},
      // The same from an indented function body; its comment-like lines are text.
      {"def f():\n    s = \"\"\"\n# Title\ny = 2\n\"\"\"\n    return g(\nz = 3)\nw = 4\n",
       {"math L7 [60,66) \"w = 4\""}},
      // A bracket or a backslash continued at column 0.
      {"params = dict(\na=1,\nb=2)\nx = 1\n",
       {"math L0 [0,15) \"params = dict(\"", "math L3 [25,31) \"x = 1\""}},
      {"flag = a == \\\nb == c\nd == e\n",
       {"math L0 [0,14) \"flag = a == \\\"", "math L2 [21,28) \"d == e\""}},
      {"flag = a == \\\r\nb == c\r\nd == e\r\n",
       {"math L0 [0,15) \"flag = a == \\\"", "math L2 [23,31) \"d == e\""}},
      // A single-quoted string spans lines only after a backslash; otherwise it ends
      // with its line.
      {"s = 'a\\\nb = 1'\nt = 'it\nx = 2\n",
       {"math L0 [0,8) \"s = 'a\\\"", "math L2 [15,23) \"t = 'it\"", "math L3 [23,29) \"x = 2\""}},
      // A backslash keeps a quote from closing, also in a raw string; prefixes of any case.
      {"p = r'''a\\'''\n'''\nb = 1\nq = Rb\"\"\"\n\"\"\"\n\"\"\"Doc\"\"\"\n",
       {"math L0 [0,14) \"p = r'''a\\'''\"", "math L2 [18,24) \"b = 1\"",
        "math L3 [24,34) \"q = Rb\"\"\"\"", "md L5 [38,48) \"Doc\""}},
      // Quotes and brackets inside comments, and "#" and brackets inside strings, do not
      // count; a backslash ending a comment continues nothing.
      {"x = 1  # it's ''' (\ny = 2  # \\\ns = \"#(\" + ''\nz = 3\n",
       {"math L0 [0,20) \"x = 1  # it's ''' (\"", "math L1 [20,31) \"y = 2  # \\\"",
        "math L2 [31,45) \"s = \"#(\" + ''\"", "math L3 [45,51) \"z = 3\""}},
      {"t = (\"\"\"\n)\n\"\"\", [\n1])\nx = 1\n",
       {"math L0 [0,9) \"t = (\"\"\"\"", "math L4 [22,28) \"x = 1\""}},
      // Neighbours that stay: a bracket closed on its line, a stray closer, a docstring
      // after a closed string assignment, a module docstring holding quotes and brackets.
      {"y = f(a, [b])\nz = 2)\nw = 3\n",
       {"math L0 [0,14) \"y = f(a, [b])\"", "math L1 [14,21) \"z = 2)\"",
        "math L2 [21,27) \"w = 3\""}},
      {"x = \"\"\"s\"\"\"\n\"\"\"Doc\"\"\"\ny = '''\n'''\n\"\"\"More\"\"\"\n",
       {"math L0 [0,12) \"x = \"\"\"s\"\"\"\"", "md L1 [12,22) \"Doc\"",
        "math L2 [22,30) \"y = '''\"", "md L4 [34,45) \"More\""}},
      {"\"\"\"Doc (a\n'''\n\"\"\"\nx = 1\n",
       {"md L0 [0,18) \"Doc (a\n'''\"", "math L3 [18,24) \"x = 1\""}},
  });
}

std::vector<std::string> scan_extended(std::string_view text) {
  std::vector<std::string> out;
  for (const RenderableBlock& block :
       scan_renderable_blocks(SourceFile("t.py", std::string(text)), Syntax::Extended)) {
    out.push_back(describe(block));
  }
  return out;
}

TEST(ScanRenderableBlocks, ExtendedReadsContinuedStatementsWhole) {
  // Each row: the blocks of the extended language, then those of the core language.
  struct Row {
    std::string_view source;
    std::vector<std::string> extended;
    std::vector<std::string> core;
  };
  const Row rows[] = {
      {"params = dict(\na=1,\nb=2)\nx = 1\n",
       {"math L0 [0,25) \"params = dict( a=1, b=2)\"", "math L3 [25,31) \"x = 1\""},
       {"math L0 [0,15) \"params = dict(\"", "math L3 [25,31) \"x = 1\""}},
      // Lines are joined by spaces; comments, continuing backslashes and indentation go.
      {"y = (a +  # first\n     b)  # total\nflag = a == \\\n    b\n",
       {"math L0 [0,35) \"y = (a + b)\"", "math L2 [35,55) \"flag = a == b\""},
       {"math L0 [0,18) \"y = (a +  # first\"", "math L2 [35,49) \"flag = a == \\\""}},
      // A "quillane:" comment on the first line still sets the block's options.
      {"y = (a +  # quillane: disable=auto_name\n b)\n",
       {"math L0 [0,44) \"y = (a + b)\" sub=0 sym=0"},
       {"math L0 [0,40) \"y = (a +\" sub=0 sym=0"}},
      // A directive inside the brackets takes effect as before: it drops x = 1.
      {"v = (\n# quillane: ignore\n1)\nx = 1\ny = 2\n",
       {"math L0 [0,28) \"v = (  1)\"", "math L4 [34,40) \"y = 2\""},
       {"math L0 [0,6) \"v = (\"", "math L4 [34,40) \"y = 2\""}},
      // Lines inside a string are kept as they are.
      {"s = '''\n# a\n'''\nx = 1\n",
       {"math L0 [0,16) \"s = ''' # a '''\"", "math L3 [16,22) \"x = 1\""},
       {"math L0 [0,8) \"s = '''\"", "math L3 [16,22) \"x = 1\""}},
      // An annotated assignment with a value is math; without one it is not.
      {"k: Annotated[float, Symbol(r\"\\kappa\")] = 2\nm: Annotated[float, Symbol(\"m\")]\n",
       {"math L0 [0,43) \"k: Annotated[float, Symbol(r\"\\kappa\")] = 2\""},
       {}},
      // A type alias or any other line with Annotated[ is no math in either language.
      {"Metre = Annotated[float, \"m\"]\nSpeed: TypeAlias = Annotated[float, \"m/s\"]\ny = 1\n",
       {"math L2 [73,79) \"y = 1\""},
       {"math L2 [73,79) \"y = 1\""}},
      // Shift updates are blocks of the extended language only.
      {"x <<= 1\ny >>= k\n", {"math L0 [0,8) \"x <<= 1\"", "math L1 [8,16) \"y >>= k\""}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "source: " << row.source);
    EXPECT_EQ(scan_extended(row.source), row.extended);
    EXPECT_EQ(scan(row.source), row.core);
  }
}

TEST(ModuleLevelImports, NamesWhatEachImportLineBinds) {
  const std::string source =
      "import numpy as np, math\nfrom scipy import constants as const, integrate\n"
      "import os.path\nfrom x import (a,\n  b)\nfrom y import *\n  import inner\n"
      "\"\"\"\nimport fake\n\"\"\"\ndef f():\n    import local\n# quillane: off\n"
      "import hidden  # still bound\n";
  EXPECT_EQ(module_level_imports(SourceFile("t.py", source)),
            (std::vector<std::string>{"np", "math", "const", "integrate", "os", "a", "hidden"}));
}

TEST(ScanRenderableBlocks, DirectivesInsideContinuedLines) {
  run_cases({
      // Inside a string a directive-looking line is text.
      {"s = \"\"\"\n# quillane: off\n# quillane: ignore\n\"\"\"\nx = 1\n",
       {"math L0 [0,8) \"s = \"\"\"\"", "math L4 [47,53) \"x = 1\""}},
      // Inside brackets it is a comment and takes effect; the lines of the bracket are
      // no statement, so the ignore drops the next one.
      {"v = (\n# quillane: ignore\n1)\nx = 1\ny = 2\n",
       {"math L0 [0,6) \"v = (\"", "math L4 [34,40) \"y = 2\""}},
      // Lines in an off region are joined too, so a string there hides an "on".
      {"# quillane: off\ns = \"\"\"\n# quillane: on\n\"\"\"\nx = 1\n# quillane: on\ny = 2\n",
       {"math L6 [64,70) \"y = 2\""}},
      {"# quillane: off\nx = (\n1)\n# quillane: on\ny = 2\n", {"math L4 [40,46) \"y = 2\""}},
      // An ignored statement's continued lines go with it.
      {"# quillane: ignore\ns = '''\n\"\"\"\n'''\nx = 1\n", {"math L4 [35,41) \"x = 1\""}},
  });
}

TEST(ScanRenderableBlocks, Directives) {
  run_cases({
      // Options from a trailing comment apply to that block only; off there is no directive.
      {"x = 1  # quillane: disable=auto_name\ny = 2  # quillane: off\nz = 3\n",
       {"math L0 [0,37) \"x = 1\" sub=0 sym=0", "math L1 [37,60) \"y = 2\"",
        "math L2 [60,66) \"z = 3\""}},
      // Off and on; directives inside still take effect; a pending ignore waits.
      {"# quillane: off\nx = 1\n\"\"\"Doc\"\"\"\n# quillane: disable=auto_name/symbol\n"
       "# quillane: ignore\n# quillane: on\ny = 2\nz = 3\n",
       {"math L7 [109,115) \"z = 3\" sym=0"}},
      // Ignore survives blank and comment lines and drops one line only.
      {"# quillane: ignore\n\n# c\nx = 1\ny = 2\n", {"math L4 [30,36) \"y = 2\""}},
      // An ignored docstring opener: its later lines are ordinary lines.
      {"# quillane: ignore\n\"\"\"\nx = 1\n\"\"\"\n",
       {"math L2 [23,29) \"x = 1\"", "md L3 [29,33) \"\""}},
      // Indented directives work; no space after the colon works; no space after "#"
      // makes an ordinary comment; "Off" is an option list changing nothing.
      {"def f():\n    # quillane: off\nx = 1\n# quillane:on\ny = 2\n#quillane: off\nz = 3\n"
       "# quillane: Off\nw = 4\n",
       {"math L4 [49,55) \"y = 2\"", "math L6 [70,76) \"z = 3\"", "math L8 [92,98) \"w = 4\""}},
      // An empty directive is an ordinary comment.
      {"# quillane:\nx = 1\n", {"math L1 [12,18) \"x = 1\""}},
      // A directive inside a docstring has no effect.
      {"\"\"\"\n# quillane: off\n\"\"\"\nx = 1\n",
       {"md L0 [0,24) \"# quillane: off\"", "math L3 [24,30) \"x = 1\""}},
  });
}

TEST(ScanRenderableBlocks, OptionListsPersistAndCombine) {
  struct OptionCase {
    std::string_view list;
    std::string_view suffix;
  };
  const OptionCase cases[] = {
      {"disable=auto_name/symbol", " sym=0"},
      {"disable=auto_name/symbol, auto_name/subscript", " sub=0 sym=0"},
      {"enable=auto_name disable=auto_name/symbol", " sub=1 sym=0"},
      {"enable=auto_name,disable=auto_name/subscript", " sub=0 sym=1"},
      // An unknown key resets the mode; an unknown name keeps it.
      {"disable=auto_name/symbol other=1 auto_name/subscript", " sym=0"},
      {"disable=nothing auto_name/subscript", " sub=0"},
      {"auto_name", ""},
      {"enable=auto_name\xE2\x80\x83 disable=auto_name/symbol", " sub=1 sym=0"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.list);
    const std::string source = "# quillane: " + std::string(c.list) + "\nx = 1\n\"\"\"D\"\"\"\n";
    const auto blocks = scan(source);
    ASSERT_EQ(blocks.size(), 2u);
    const std::string x_start = std::to_string(source.find("x = 1"));
    EXPECT_EQ(blocks[0], "math L1 [" + x_start + "," + std::to_string(std::stoul(x_start) + 6) +
                             ") \"x = 1\"" + std::string(c.suffix));
    EXPECT_TRUE(blocks[1].ends_with("\"D\"" + std::string(c.suffix))) << blocks[1];
  }
}

// The words a directive does not know are noted where they stand, with what was meant; the
// ones it knows are not.
TEST(ScanRenderableBlocks, NotesTheDirectiveWordsItDoesNotKnow) {
  struct Row {
    std::string_view source;
    std::vector<std::string> noted;  // "OFFSET message"
  };
  const Row rows[] = {
      {"# quillane: off\n# quillane: on\n# quillane: ignore\nx = 1\n"
       "# quillane: disable=auto_name/symbol, auto_name/subscript\ny_1 = 2  # quillane: "
       "enable=auto_name\n",
       {}},
      {"# quillane: ignroe\nx = 1\n",
       {"12 unknown directive \"ignroe\"; did you mean \"ignore\"?"}},
      {"x_1 = 2  # quillane: disable=auto_nmae\n",
       {"21 unknown option \"auto_nmae\" in a directive; did you mean \"auto_name\"?"}},
      {"# quillane: skip=auto_name\n",
       {"12 unknown directive word \"skip=\"; a directive is off, on, ignore, enable=OPTION or "
        "disable=OPTION"}},
      {"# quillane: this file is drawn by a tool\n",
       {"12 unknown directive \"this\"; a directive is off, on, ignore, enable=OPTION or "
        "disable=OPTION"}},
      // Text in a string is no directive.
      {"s = '''\n# quillane: ignroe\n'''\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    const SourceFile source("t.py", std::string(row.source));
    ScanNotes notes;
    scan_renderable_blocks(source, notes, Syntax::Core);
    std::vector<std::string> noted;
    for (const ScanNotes::DirectiveProblem& problem : notes.directives) {
      noted.push_back(std::to_string(problem.offset) + " " + problem.message);
    }
    EXPECT_EQ(noted, row.noted);
  }
}

TEST(ScanRenderableBlocks, CarriageReturnLineEndsGiveTheSameBlocks) {
  const std::string lf =
      "\"\"\"\n  Title\n\n  body\n\"\"\"\nx = 1  # quillane: disable=auto_name\n"
      "render_figure(\n  'a.png',\n  alt='A')\n# quillane: ignore\ny = 2\nz == 3\n";
  std::string crlf;
  for (const char c : lf) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  const auto with_lf = scan_renderable_blocks(SourceFile("t.py", lf), Syntax::Core);
  const auto with_crlf = scan_renderable_blocks(SourceFile("t.py", crlf), Syntax::Core);
  ASSERT_EQ(with_lf.size(), 4u);
  ASSERT_EQ(with_crlf.size(), with_lf.size());
  for (std::size_t k = 0; k < with_lf.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(with_crlf[k].kind, with_lf[k].kind);
    EXPECT_EQ(with_crlf[k].line, with_lf[k].line);
    EXPECT_EQ(with_crlf[k].options, with_lf[k].options);
    // Every line before the block's first line gained one byte.
    EXPECT_EQ(with_crlf[k].start_offset, with_lf[k].start_offset + with_lf[k].line);
  }
  EXPECT_EQ(describe(with_lf[0]), "md L0 [0,24) \"Title\n\nbody\"");
  EXPECT_EQ(describe(with_crlf[3]), "math L11 [134,142) \"z == 3\"");
}

TEST(ParseStringLiteral, AcceptsOnlySimpleOneLineLiterals) {
  struct LiteralCase {
    std::string_view value;
    std::optional<std::string> decoded;
  };
  const LiteralCase cases[] = {
      {"'a'", "a"},
      {"\"a\"", "a"},
      {"u'x'", "x"},
      {"R'x'", "x"},
      {"''", ""},
      {"'a\\tb\\nc\\rd'", "a\tb\nc\rd"},
      {"'a\\\\b'", "a\\b"},
      {"'it\\'s'", "it's"},
      {"'say \\\"hi\\\"'", "say \\\"hi\\\""},  // the other quote keeps its backslash
      {"'\\x41'", "\\x41"},
      {"r'\\n'", "\n"},  // the r prefix decodes like the others
      {"'a' ", "a"},
      {"", std::nullopt},
      {"'''a'''", std::nullopt},
      {"u'''a'''", std::nullopt},
      {"f'a'", std::nullopt},
      {"b'a'", std::nullopt},
      {"u'", std::nullopt},
      {"'a", std::nullopt},
      {"'a\\'", std::nullopt},
      {"'a' + 'b'", std::nullopt},
      {"a", std::nullopt},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_string_literal(c.value), c.decoded);
  }
}

TEST(StatementTests, AssignmentsAndEquations) {
  struct TestCase {
    std::string_view statement;
    bool assignment;
    bool equation;
  };
  const TestCase cases[] = {
      {"x = 1", true, false},   {"x == 1", false, true},    {"x <= 1", false, false},
      {"x >= 1", false, false}, {"x != 1", false, false},   {"x += 1", true, false},
      {"=", true, false},       {"f(k=1)", false, false},   {"[a == b]", false, false},
      {"s = '=='", true, true}, {"'=' in s", false, false}, {"a == b = c", true, true},
      {"x)=1", false, false},   {"x ==", false, true},      {"x =", true, false},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(has_assignment(c.statement), c.assignment);
    EXPECT_EQ(has_equation(c.statement), c.equation);
  }
}

// The comment lines at column 0 the scan passes over, each as "L<line> [start,end) top?";
// the blocks are those of the scan without comments.
std::vector<std::string> scan_comments(std::string_view text) {
  const SourceFile source("t.py", std::string(text));
  ScanNotes notes;
  const std::vector<RenderableBlock> blocks = scan_renderable_blocks(source, notes, Syntax::Core);
  EXPECT_EQ(blocks, scan_renderable_blocks(source, Syntax::Core));
  std::vector<std::string> out;
  out.reserve(notes.comments.size());
  for (const CommentLine& comment : notes.comments) {
    out.push_back("L" + std::to_string(comment.line) + " [" + std::to_string(comment.start) + "," +
                  std::to_string(comment.end) + ")" + (comment.at_top ? " top" : ""));
  }
  return out;
}

TEST(ScanRenderableBlocks, CollectsCommentLinesAtColumnZero) {
  struct CommentCase {
    std::string_view source;
    std::vector<std::string> comments;
  };
  const CommentCase cases[] = {
      // Before any code the lines are at the top; blank lines and comments keep it so.
      {"#!/usr/bin/env python\n\n# a\nx = 1  # trailing\n# b\r\n",
       {"L0 [0,21) top", "L2 [23,26) top", "L4 [45,48)"}},
      // Indented comments, directives and comments inside brackets or strings are none.
      {"  # indented\n# quillane: ignore\nf = g(\n# inside\n)\ns = '''\n# text\n'''\n# end\n",
       {"L8 [69,74)"}},
      // A docstring is code too; a region turned off hides its comments.
      {"\"\"\"Doc.\"\"\"\n# after\n# quillane: off\n# hidden\n# quillane: on\n# shown\n",
       {"L1 [11,18)", "L5 [59,66)"}},
      {"\xEF\xBB\xBF# after a byte-order mark\n", {"L0 [3,28) top"}},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "source: " << c.source);
    EXPECT_EQ(scan_comments(c.source), c.comments);
  }
}

TEST(ScanRenderableBlocks, TellsCommentsBeforeTheFirstStatement) {
  struct CommentCase {
    std::string_view source;
    std::vector<std::uint64_t> before;  // the lines of the comments before any statement
  };
  const CommentCase cases[] = {
      // The module's docstrings are no statements; an import is one.
      {"# a\n\"\"\"\nDoc.\n\"\"\"\n# Author: A\n\nr'''More.'''\n# b\nimport numpy\n# c\n",
       {0, 4, 7}},
      {"x = 1\n# a\n\"\"\"Doc.\"\"\"\n# b\n", {}},
      // An indented string is a statement's continuation or body, not the module's prose.
      {"# a\n  '''x'''\n# b\n", {0}},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "source: " << c.source);
    const SourceFile source("t.py", std::string(c.source));
    ScanNotes notes;
    scan_renderable_blocks(source, notes, Syntax::Core);
    std::vector<std::uint64_t> before;
    for (const CommentLine& comment : notes.comments) {
      if (comment.before_statements) {
        before.push_back(comment.line);
      }
    }
    EXPECT_EQ(before, c.before);
  }
}

TEST(ScanRenderableBlocks, ContinuedStatementsKnowWhereTheirSourceEnds) {
  const std::string text =
      "a = 1\nsettings = dict(\n    x=1,\n)\nb = (c +\n     d)  # two\ne = 2 \\\n  + 3\n"
      "def f():\n    g = [\n1]\n";
  const std::vector<RenderableBlock> blocks =
      scan_renderable_blocks(SourceFile("t.py", text), Syntax::Core);
  ASSERT_EQ(blocks.size(), 4u);
  const auto source_of = [&](const RenderableBlock& block) {
    return text.substr(block.start_offset, *block.statement_end - block.start_offset);
  };
  EXPECT_EQ(blocks[0].statement_end, std::nullopt);
  EXPECT_EQ(source_of(blocks[1]), "settings = dict(\n    x=1,\n)\n");
  EXPECT_EQ(source_of(blocks[2]), "b = (c +\n     d)  # two\n");
  EXPECT_EQ(source_of(blocks[3]), "e = 2 \\\n  + 3\n");
  // The block itself stays the first line.
  EXPECT_EQ(blocks[1].end_offset, 23u);
}

TEST(ScanRenderableBlocks, SurvivesHostileInput) {
  // Invalid UTF-8, NUL bytes, lone carriage returns and deep nesting end in a defined result.
  const std::string nul("x = 1\0\n", 7);
  EXPECT_EQ(scan(nul), (std::vector<std::string>{std::string("math L0 [0,7) \"x = 1\0\"", 22)}));
  EXPECT_EQ(scan("\xFF\xFE = 1\r\"\"\"\xC3\n"),
            (std::vector<std::string>{"math L0 [0,12) \"\xFF\xFE = 1\r\"\"\"\xC3\""}));
  const std::string deep = "render_image(" + std::string(100000, '(') + "\n" + "x = 1\n";
  EXPECT_TRUE(scan(deep).empty());
}

}  // namespace
}  // namespace quillane::ast

namespace quillane::ast {
namespace {

std::vector<std::string> scan_bodies(std::string_view text, BodyOptions bodies,
                                     Syntax syntax = Syntax::Core) {
  ScanNotes notes;
  std::vector<std::string> out;
  for (const RenderableBlock& block :
       scan_renderable_blocks(SourceFile("t.py", std::string(text)), notes, syntax, bodies)) {
    out.push_back(describe(block));
  }
  return out;
}

constexpr BodyOptions all_bodies{true, true, true};

TEST(ScanBodies, FunctionsGiveAHeaderTheirDocstringStatementsAndValue) {
  const std::string source =
      "def lj_force(r, eps: float = 1.0, *args, sigma=1, **kw):\n"
      "    \"\"\"Lennard-Jones force.\n"
      "\n"
      "    Reduced units.\n"
      "    \"\"\"\n"
      "    sr6 = (sigma / r)**6\n"
      "    print('r =', r)\n"
      "    assert r == r\n"
      "    return 24 * eps * (2 * sr6**2 - sr6) / r  # force\n"
      "    return\n"
      "x = 1\n";
  const std::string header =
      "def L0 \"lj_force(r, eps: float = 1.0, *args, sigma=1, **kw)\" name=lj_force "
      "(r,eps,args,sigma,kw)";
  const std::string value =
      "math L8 [180,230) \"lj_force(r, eps, args, sigma, kw) = 24 * eps * (2 * sr6**2 - sr6) / r  "
      "# force\" value d0 in def:lj_force@0";
  const std::vector<std::string> expected = {
      header, "md L1 [61,113) \"Lennard-Jones force.\n\nReduced units.\" d0 in def:lj_force@0",
      "math L5 [117,138) \"sr6 = (sigma / r)**6\" d0 in def:lj_force@0", value,
      "math L10 [241,247) \"x = 1\""};
  EXPECT_EQ(scan_bodies(source, {true, false, false}), expected);
  // Without the key only the module's own lines count, as always.
  EXPECT_EQ(scan_bodies(source, {}), std::vector<std::string>{"math L10 [241,247) \"x = 1\""});
}

TEST(ScanBodies, WhichHeadersAreDrawn) {
  struct Row {
    const char* source;
    BodyOptions bodies;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      // Methods lose their first parameter, unless they are static; nested functions and
      // classes inside functions are passed over.
      {"class Spring(Model):\n"
       "    k = 2.0\n"
       "    def energy(self, x):\n"
       "        def inner(y):\n"
       "            return y\n"
       "        return 0.5 * self.k * x**2\n"
       "    @staticmethod\n"
       "    def hooke(k, x):\n"
       "        return -k * x\n",
       {true, false, false},
       {"class L0 \"Spring(Model)\" name=Spring",
        "math L1 [25,33) \"k = 2.0\" d0 in class:Spring@0",
        "def L2 \"energy(self, x)\" name=energy (x) d0 in class:Spring@0",
        "math L5 [109,136) \"energy(x) = 0.5 * self.k * x**2\" value d0 in def:energy@2",
        "def L7 \"hooke(k, x)\" name=hooke (k,x) d0 in class:Spring@0",
        "math L8 [183,197) \"hooke(k, x) = -k * x\" value d0 in def:hooke@7"}},
      // Loops and branches nest; the else of a loop is passed over; a body on the header's
      // line is read.
      {"for i in range(n):\n"
       "    while t < tf:\n"
       "        t += dt\n"
       "    else:\n"
       "        t = 0\n"
       "if x < 0: x = 0\n"
       "elif x > 1:\n"
       "    x = 1\n"
       "else:\n"
       "    y = x\n",
       {false, true, false},
       {"for L0 \"i in range(n)\"", "while L1 \"t < tf\" d1 in for:i in range(n)@0",
        "math L2 [45,53) \"t += dt\" d2 in while:t < tf@1", "if L5 \"x < 0\"",
        "math L5 [87,93) \"x = 0\" d1 in if:x < 0@5", "elif L6 \"x > 1\"",
        "math L7 [109,115) \"x = 1\" d1 in elif:x > 1@6", "else L8 \"\"",
        "math L9 [125,131) \"y = x\" d1 in else:@8"}},
      // The entry point's test, try and finally are read as the code around them; except
      // is passed over, and so is a with block when loops are off.
      {"if __name__ == '__main__':\n"
       "    try:\n"
       "        E = m * c**2\n"
       "    except ValueError:\n"
       "        E = 0\n"
       "    with np.errstate(over='ignore'):\n"
       "        p = m * v\n",
       {false, true, false},
       {"math L2 [44,57) \"E = m * c**2\"", "with L5 \"np.errstate(over='ignore')\"",
        "math L6 [139,149) \"p = m * v\" d1 in with:np.errstate(over='ignore')@5"}},
      {"if __name__ == '__main__':\n    E = m * c**2\nfor i in range(3): x = i\n",
       {true, false, false},
       {"math L2 [44,69) \"for i in range(3): x = i\""}},
      // A header over several lines; a function in a loop is passed over.
      {"def f(x,\n      t):\n    return x * t\nfor k in ks:\n    def g(y):\n        z = y\n",
       {true, true, false},
       {"def L0 \"f(x, t)\" name=f (x,t)",
        "math L2 [23,36) \"f(x, t) = x * t\" value d0 in def:f@0", "for L3 \"k in ks\""}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(scan_bodies(row.source, row.bodies), row.expected) << row.source;
  }
}

TEST(ScanBodies, PiecewiseFunctionsBecomeOneConditional) {
  struct Row {
    const char* source;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"def h(x):\n"
       "    if x < 0:\n"
       "        return 0\n"
       "    elif x == 0:\n"
       "        return 0.5\n"
       "    else:\n"
       "        return 1\n",
       {"def L0 \"h(x)\" name=h (x)",
        "math L1 [14,104) \"h(x) = 0 if x < 0 else 0.5 if x == 0 else 1\" value extended d0 in "
        "def:h@0"}},
      {"def ramp(x):\n    if x < 0:\n        return 0\n    return x if x < 1 else 1\n",
       {"def L0 \"ramp(x)\" name=ramp (x)",
        "math L1 [17,73) \"ramp(x) = 0 if x < 0 else (x if x < 1 else 1)\" value extended d0 in "
        "def:ramp@0"}},
      // A branch with more than its return, or a function with more than its branches, is
      // drawn as it stands.
      {"def g(x):\n    if x < 0:\n        y = -x\n        return y\n    return x\n",
       {"def L0 \"g(x)\" name=g (x)", "if L1 \"x < 0\" d0 in def:g@0",
        "math L2 [32,39) \"y = -x\" d1 in if:x < 0@1",
        "math L3 [47,56) \"g(x) = y\" value d1 in if:x < 0@1",
        "math L4 [60,69) \"g(x) = x\" value d0 in def:g@0"}},
      {"def s(x):\n    if x < 0:\n        return -1\n",
       {"def L0 \"s(x)\" name=s (x)", "if L1 \"x < 0\" d0 in def:s@0",
        "math L2 [32,42) \"s(x) = -1\" value d1 in if:x < 0@1"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(scan_bodies(row.source, {true, true, false}), row.expected) << row.source;
  }
}

TEST(ScanBodies, SavedFiguresAreImages) {
  const std::string source =
      "plt.savefig(\"energy.png\", dpi=200)\n"
      "for k in range(3):\n"
      "    fig.savefig(fname='mode.pdf',\n"
      "                bbox_inches='tight')\n"
      "plt.savefig(path)\n"
      "savefig_dpi = 300\n";
  const std::vector<std::string> expected = {
      "img L0 [0,35) src=\"energy.png\" alt=\"\"", "for L1 \"k in range(3)\"",
      "img L2 [58,125) src=\"mode.pdf\" alt=\"\" d1 in for:k in range(3)@1",
      "math L5 [143,161) \"savefig_dpi = 300\""};
  EXPECT_EQ(scan_bodies(source, all_bodies), expected);
  EXPECT_EQ(scan_bodies(source, {}),
            std::vector<std::string>{"math L5 [143,161) \"savefig_dpi = 300\""});
}

}  // namespace
}  // namespace quillane::ast

namespace quillane::ast {
namespace {

std::vector<std::string> scan_functions(std::string_view text) {
  return scan_bodies(text, {true, false, false});
}

TEST(ScanBodies, WithoutLoopsABranchThatReturnsKeepsTheOtherReturnsFromBeingTheValue) {
  struct Row {
    const char* source;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      // The branches the document does not draw still make a piecewise function.
      {"def ramp(x):\n    if x < 0: return 0\n    return x\n",
       {"def L0 \"ramp(x)\" name=ramp (x)",
        "math L1 [17,49) \"ramp(x) = 0 if x < 0 else x\" value extended d0 in def:ramp@0"}},
      {"def sgn(x):\n    if x > 0:\n        return 1\n    elif x < 0:\n        return -1\n"
       "    return 0\n",
       {"def L0 \"sgn(x)\" name=sgn (x)",
        "math L1 [16,90) \"sgn(x) = 1 if x > 0 else -1 if x < 0 else 0\" value extended d0 in "
        "def:sgn@0"}},
      // A return inside a match: the last return is not the function's value.
      {"def g(kind, x):\n    match kind:\n        case 'lin':\n            return x\n"
       "    return x**2\n",
       {"def L0 \"g(kind, x)\" name=g (kind,x)"}},
      // Names that begin like a skipped statement are values like any other.
      {"def passive(V):\n    return g_L*(V - E_L)\ndef elsewhere(x): return 2*x\n",
       {"def L0 \"passive(V)\" name=passive (V)",
        "math L1 [20,41) \"passive(V) = g_L*(V - E_L)\" value d0 in def:passive@0",
        "def L2 \"elsewhere(x)\" name=elsewhere (x)",
        "math L2 [59,70) \"elsewhere(x) = 2*x\" value d0 in def:elsewhere@2"}},
      // @staticmethod under another decorator keeps the first parameter; a header over
      // two lines keeps the body on its last line.
      {"class K:\n    @staticmethod\n    @njit\n    def kernel(x, y):\n        return x*y\n"
       "def h(a,\n      b): return a + b\n",
       {"class L0 \"K\" name=K", "def L3 \"kernel(x, y)\" name=kernel (x,y) d0 in class:K@0",
        "math L4 [67,78) \"kernel(x, y) = x*y\" value d0 in def:kernel@3",
        "def L5 \"h(a, b)\" name=h (a,b)",
        "math L6 [97,110) \"h(a, b) = a + b\" value d0 in def:h@5"}},
      // An ignore inside a body the document does not draw is used up there.
      {"def f(x):\n    for k in ks:\n        # quillane: ignore\n        y = x\nz = 1\n",
       {"def L0 \"f(x)\" name=f (x)", "math L4 [68,74) \"z = 1\""}},
      // A docstring whose text begins on the line after its quotes keeps its code block.
      {"def doc():\n    \"\"\"\n    Example:\n\n        y = f(2)\n    \"\"\"\n",
       {"def L0 \"doc()\" name=doc ()",
        "md L1 [15,58) \"Example:\n\n    y = f(2)\" d0 in def:doc@0"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(scan_functions(row.source), row.expected) << row.source;
  }
}

TEST(ScanBodies, HeadersLeftOutAndCommentsInsideBodies) {
  // An ignored header adds no level: its body belongs to the loop around it. An else
  // knows the branch it follows.
  const std::string source =
      "for i in range(n):\n"
      "    # quillane: ignore\n"
      "    if debug:\n"
      "        x = i\n"
      "if a:\n"
      "    print(a)\n"
      "else:\n"
      "    y = 2\n";
  ScanNotes notes;
  const std::vector<RenderableBlock> blocks =
      scan_renderable_blocks(SourceFile("t.py", source), notes, Syntax::Core, {false, true, false});
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(describe(blocks[1]), "math L3 [64,70) \"x = i\" d1 in for:i in range(n)@0");
  EXPECT_EQ(std::get<HeaderBlock>(blocks[3].kind).follows, std::optional<std::uint64_t>(70));
  // Comment lines at column 0 inside a body are no module prose; after it they are.
  const std::string commented =
      "for i in range(n):\n    b = i\n# inside\n# the loop\n    c = i\n# after\n# it\nd = 1\n";
  ScanNotes comment_notes;
  scan_renderable_blocks(SourceFile("t.py", commented), comment_notes, Syntax::Core,
                         {false, true, false});
  ASSERT_EQ(comment_notes.comments.size(), 2u);
  EXPECT_EQ(comment_notes.comments[0].line, 5u);
  // A long header's name in its body's blocks is cut.
  const std::string long_header = "while " + std::string(200, 'a') + " > 0:\n    t = 1\n";
  const std::vector<RenderableBlock> long_blocks = scan_renderable_blocks(
      SourceFile("t.py", long_header), notes, Syntax::Core, {false, true, false});
  ASSERT_EQ(long_blocks.size(), 2u);
  EXPECT_EQ(long_blocks[1].scope->name, std::string(80, 'a') + "...");
}

}  // namespace
}  // namespace quillane::ast
