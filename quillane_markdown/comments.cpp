// Comments as prose and as annotations: the paragraphs of column-0 comment lines, the lines
// that are not prose (shebang, encoding, tool comments, commented-out code, section headers
// and separators, a licence, author or notebook header at the top), titles and banners,
// reST and "$" in prose (comments' and, read the same way, docstrings'), and the text of a
// trailing comment.
#include "quillane_markdown/comments.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "quillane_ast/text.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_latex/text.hpp"
#include "quillane_markdown/layout.hpp"
#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {
namespace {

constexpr std::array<std::string_view, 10> tool_prefixes = {
    "quillane:", "noqa",  "type:",    "pragma:", "fmt:",
    "pylint:",   "mypy:", "pyright:", "ruff:",   "isort:"};

// Words that mark a paragraph at the top of the file as a licence header.
constexpr std::array<std::string_view, 4> licence_words = {"copyright", "licence", "license",
                                                           "all rights reserved"};

// Characters that KaTeX in strict mode does not draw inside \text{} but that comments use,
// with the math they are drawn as. Greek letters are not here: formulas' table draws them.
struct MathSymbol {
  std::string_view text;
  std::string_view latex;
};

constexpr std::array<MathSymbol, 31> math_symbols = {{
    {"≈", "\\approx"},     {"≤", "\\le"},
    {"≥", "\\ge"},         {"≠", "\\neq"},
    {"±", "\\pm"},         {"∓", "\\mp"},
    {"×", "\\times"},      {"÷", "\\div"},
    {"·", "\\cdot"},       {"−", "-"},
    {"→", "\\to"},         {"←", "\\leftarrow"},
    {"⇒", "\\Rightarrow"}, {"↔", "\\leftrightarrow"},
    {"∞", "\\infty"},      {"∝", "\\propto"},
    {"∼", "\\sim"},        {"≡", "\\equiv"},
    {"≪", "\\ll"},         {"≫", "\\gg"},
    {"∂", "\\partial"},    {"∇", "\\nabla"},
    {"∑", "\\sum"},        {"∫", "\\int"},
    {"√", "\\sqrt{}"},     {"∈", "\\in"},
    {"°", "^{\\circ}"},    {"¹", "^{1}"},
    {"²", "^{2}"},         {"³", "^{3}"},
    {"µ", "\\mu"},
}};

// The math a comment draws at `at` and the bytes it stands for: a Greek letter as formulas
// draw it, in either style (ε is \epsilon, φ is \phi; the letters the plain style keeps as
// characters by their commands), or one of the symbols above; nothing for any other
// character. All of them are outside ASCII.
std::optional<MathSymbol> comment_math(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    return std::nullopt;
  }
  // Greek and Coptic (U+0370..U+03FF) is two bytes led by 0xCD..0xCF.
  if (lead >= 0xcd && lead <= 0xcf && at + 1 < text.size()) {
    const std::string_view letter = text.substr(at, 2);
    if (const auto command = latex::textbook_greek_command(letter)) {
      return MathSymbol{letter, *command};
    }
  }
  const std::string_view rest = text.substr(at);
  for (const MathSymbol& symbol : math_symbols) {
    if (rest.starts_with(symbol.text)) {
      return symbol;
    }
  }
  return std::nullopt;
}

// A combining mark: its size in bytes, its accent command in math ("" where LaTeX has none)
// and whether KaTeX draws it over a letter in text. Nothing for any other character.
struct CombiningMark {
  std::size_t size = 0;
  std::string_view accent;
  bool in_text = false;
};

std::optional<CombiningMark> combining_mark(std::string_view text, std::size_t at) {
  if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0xcc) {
    return std::nullopt;
  }
  std::size_t end = at;
  const char32_t code = decode_utf8(text, end);
  const bool mark = (code >= 0x0300 && code <= 0x036f) || (code >= 0x1ab0 && code <= 0x1aff) ||
                    (code >= 0x1dc0 && code <= 0x1dff) || (code >= 0x20d0 && code <= 0x20ff) ||
                    (code >= 0xfe20 && code <= 0xfe2f);
  if (!mark) {
    return std::nullopt;
  }
  struct Accent {
    char32_t code;
    std::string_view command;
    bool in_text;
  };
  static constexpr std::array<Accent, 13> accents = {{
      {0x0300, "\\grave", true},
      {0x0301, "\\acute", true},
      {0x0302, "\\hat", true},
      {0x0303, "\\tilde", true},
      {0x0304, "\\bar", true},
      {0x0305, "\\overline", false},
      {0x0306, "\\breve", true},
      {0x0307, "\\dot", true},
      {0x0308, "\\ddot", true},
      {0x030a, "\\mathring", true},
      {0x030b, "", true},
      {0x030c, "\\check", true},
      {0x20d7, "\\vec", false},
  }};
  for (const Accent& accent : accents) {
    if (accent.code == code) {
      return CombiningMark{end - at, accent.command, accent.in_text};
    }
  }
  return CombiningMark{end - at, "", false};
}

// A symbol and the combining marks after it, as one piece: each mark LaTeX has an accent
// for around it (θ̇ is \dot{\theta}), innermost first. `end` moves past every mark; a mark
// with no accent is left out, since KaTeX refuses the display that holds it.
std::string accented(const MathSymbol& math, std::string_view text, std::size_t& end) {
  std::string latex(math.latex);
  const bool superscript = math.latex.starts_with('^');
  while (const std::optional<CombiningMark> mark = combining_mark(text, end)) {
    if (!mark->accent.empty() && !superscript) {
      latex = std::string(mark->accent) + "{" + latex + "}";
    }
    end += mark->size;
  }
  return latex;
}

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool is_word(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_word_byte(c) || c == '.'; });
}

// "Note: see", "Units: SI": Python reads them as annotations, a reader as labels.
bool is_label(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && is_word(trim_end(text.substr(0, colon))) &&
         is_word(trim_start(text.substr(colon + 1)));
}

// Python's keywords and soft keywords: the only names another name can follow in code.
constexpr std::array<std::string_view, 39> keywords = {
    "False",   "None",     "True",     "and",    "as",   "assert", "async",  "await",
    "break",   "class",    "continue", "def",    "del",  "elif",   "else",   "except",
    "finally", "for",      "from",     "global", "if",   "import", "in",     "is",
    "lambda",  "nonlocal", "not",      "or",     "pass", "raise",  "return", "try",
    "while",   "with",     "yield",    "match",  "case", "type",   "_"};

bool is_keyword(std::string_view word) {
  return std::find(keywords.begin(), keywords.end(), word) != keywords.end();
}

// Two names side by side, neither a keyword ("the velocity"), outside strings: no Python
// statement holds them, so most prose is told from code without the parser.
bool has_adjacent_names(std::string_view text) {
  std::string_view previous;  // the last name, when only blanks came after it
  std::size_t k = 0;
  while (k < text.size()) {
    const char c = text[k];
    if (c == '#' || c == '"' || c == '\'') {
      return false;  // the rest is a comment or a string
    }
    if (c == ' ' || c == '\t') {
      ++k;
      continue;
    }
    if (!is_word_byte(c) || (c >= '0' && c <= '9')) {
      previous = {};
      ++k;
      // The rest of a number ("1e5", "0x1F") is no name.
      while (c >= '0' && c <= '9' && k < text.size() && is_word_byte(text[k])) {
        ++k;
      }
      continue;
    }
    const std::size_t start = k;
    while (k < text.size() && is_word_byte(text[k])) {
      ++k;
    }
    const std::string_view name = text.substr(start, k - start);
    if (!previous.empty() && !is_keyword(previous) && !is_keyword(name)) {
      return true;
    }
    previous = name;
  }
  return false;
}

bool contains_ascii_caseless(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [&](char a, char b) { return lower(a) == b; }) != text.end();
}

// PEP 263: "coding:" or "coding=" followed by a name, on the first or second line.
bool is_encoding_line(std::uint64_t line, std::string_view text) {
  if (line > 1) {
    return false;
  }
  for (std::size_t at = text.find("coding"); at != std::string_view::npos;
       at = text.find("coding", at + 1)) {
    const std::string_view rest = text.substr(at + 6);
    if (!rest.empty() && (rest.front() == ':' || rest.front() == '=')) {
      const std::string_view name = trim_start(rest.substr(1));
      if (!name.empty() && (is_word_byte(name.front()) || name.front() == '-')) {
        return true;
      }
    }
  }
  return false;
}

bool is_section_header(std::string_view line) {
  if (line.starts_with("# %%") || line.starts_with("#%%")) {
    return true;
  }
  const std::string_view hashes = trim_end(line);
  return hashes.size() >= 2 && hashes.find_first_not_of('#') == std::string_view::npos;
}

std::string_view line_text(const ast::SourceFile& source, const ast::CommentLine& line) {
  return std::string_view(source.text())
      .substr(static_cast<std::size_t>(line.start),
              static_cast<std::size_t>(line.end - line.start));
}

enum class LineKind : std::uint8_t { Prose, Header, Rule, Dropped };

// The text a prose line contributes: without its "#" and one space after it.
std::string_view prose_text(std::string_view line) {
  std::string_view text = line.substr(1);
  if (text.starts_with(' ')) {
    text.remove_prefix(1);
  }
  return trim_end(text);
}

// The characters a separator line repeats ("#-----", "# =====", "#*****", "#####").
constexpr std::string_view rule_characters = "-=*~_+^#";

// The character a separator line repeats (three times or more, spaces between allowed), or
// '\0'.
char rule_character(std::string_view text) {
  const std::string_view body = trim(text);
  if (body.size() < 3 || rule_characters.find(body.front()) == std::string_view::npos) {
    return 0;
  }
  std::size_t count = 0;
  for (const char c : body) {
    if (c == body.front()) {
      ++count;
    } else if (c != ' ') {
      return 0;
    }
  }
  return count >= 3 ? body.front() : '\0';
}

LineKind classify(const ast::CommentLine& comment, std::string_view line) {
  const std::string_view text = line.substr(1);
  if (line.starts_with("# %%") || line.starts_with("#%%")) {
    return LineKind::Header;
  }
  // A row of "#" alone is a separator too.
  if (is_section_header(line) || rule_character(text) != 0) {
    return LineKind::Rule;
  }
  if ((comment.line == 0 && text.starts_with('!')) || is_encoding_line(comment.line, text) ||
      is_tool_comment(text) || is_commented_code(text)) {
    return LineKind::Dropped;
  }
  return LineKind::Prose;
}

// Notes to the developer, never titles of the page.
constexpr std::array<std::string_view, 4> note_words = {"TODO", "FIXME", "XXX", "HACK"};

// A line that opens a Markdown or reST construct of its own: a heading, a list item, a
// quote, a table row, a fence, display math, a directive.
bool opens_construct(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  const char c = text.front();
  if (c == '#' || c == '>' || c == '|' || c == '`' || c == '~' || c == ':' ||
      text.starts_with("$$") || text.starts_with("..") ||
      ((c == '-' || c == '*' || c == '+') && (text.size() == 1 || text[1] == ' '))) {
    return true;
  }
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  return digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')');
}

bool starts_upper(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  return (text.front() >= 'A' && text.front() <= 'Z') || lead >= 0x80;
}

// The reST roles that name code (":func:`np.sin`", ":class:`~a.B`"), drawn as code spans;
// any other role's text is kept as it reads.
constexpr std::array<std::string_view, 10> code_roles = {"func", "meth", "class", "mod", "attr",
                                                         "obj",  "data", "const", "exc", "py"};

// A line that ends the paragraph before it: a fence, a display, a directive.
bool opens_block(std::string_view text) {
  return text.starts_with("```") || text.starts_with("~~~") || text.starts_with("$$") ||
         (text.starts_with("..") && (text.size() == 2 || text[2] == ' '));
}

// Where prose comes from: comment lines, or a docstring (Markdown, where "$" is the author's).
enum class ProseSource : std::uint8_t { Comment, Docstring };

// The first run of exactly `length` backticks at or after `from`, or npos.
std::size_t backtick_run(std::string_view line, std::size_t from, std::size_t length) {
  std::size_t k = from;
  while (k < line.size()) {
    if (line[k] != '`') {
      ++k;
      continue;
    }
    const std::size_t start = k;
    while (k < line.size() && line[k] == '`') {
      ++k;
    }
    if (k - start == length) {
      return start;
    }
  }
  return std::string_view::npos;
}

// Where a "$" (or "$$", `width` 2) at `at` can close inline math: no space or backslash
// before it, no digit after it.
bool closes_math(std::string_view line, std::size_t at, std::size_t width) {
  const std::size_t after = at + width;
  return line.substr(at, width) == std::string_view("$$").substr(0, width) && at > 0 &&
         line[at - 1] != ' ' && line[at - 1] != '\n' && line[at - 1] != '\\' &&
         (after >= line.size() || line[after] < '0' || line[after] > '9');
}

// The longest reST role name read (":py:func:" and the like are far shorter): a line of
// colons is read once.
constexpr std::size_t longest_role = 64;

// `line` (a line of prose, not of code) as Markdown: a reST role `:math:`x`` as inline
// math `$x$`, a role naming code as a code span, any other role as its text ("text
// <target>" as "text"); a "$" that opens no inline math (a "$...$" pair on the line, no space
// after the opening "$", none before the closing one, no digit after it) is escaped, so
// that a shell prompt or a price does not turn the rest of the paragraph into math.
// Code spans are left as written. With `escape_dollars` false every "$" is.
void append_prose_line(std::string& out, std::string_view line, bool escape_dollars = true) {
  // What the searches ahead found, so that each part of the line is searched once: for
  // each length of a backtick run, where one was left unclosed, and the next closing "$"
  // and "$$".
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<std::size_t> unclosed_from;
  std::array<std::size_t, 2> closer = {0, 0};
  std::array<bool, 2> searched = {false, false};
  const auto next_closer = [&](std::size_t from, std::size_t width) {
    std::size_t& found = closer[width - 1];
    if (searched[width - 1] && (found == npos || found >= from)) {
      return found;
    }
    searched[width - 1] = true;
    found = npos;
    for (std::size_t at = from; at < line.size(); ++at) {
      if (line[at] == '$' && closes_math(line, at, width)) {
        found = at;
        break;
      }
    }
    return found;
  };
  std::size_t k = 0;
  while (k < line.size()) {
    const char c = line[k];
    if (c == '\\' && k + 1 < line.size()) {
      out.append(line.substr(k, 2));
      k += 2;
      continue;
    }
    if (c == '`') {
      // A code span: a run of as many backticks closes it; without a closer they are text.
      std::size_t run = k;
      while (run < line.size() && line[run] == '`') {
        ++run;
      }
      const std::size_t length = run - k;
      if (length >= unclosed_from.size()) {
        unclosed_from.resize(length + 1, npos);
      }
      std::size_t close = npos;
      if (unclosed_from[length] == npos) {
        close = backtick_run(line, run, length);
        if (close == npos) {
          unclosed_from[length] = run;
        }
      }
      const std::size_t end = close == npos ? run : close + length;
      out.append(line.substr(k, end - k));
      k = end;
      continue;
    }
    if (c == ':' && (k == 0 || !is_word_byte(line[k - 1]))) {
      // ":name:`text`" or ":domain:name:`text`".
      std::size_t j = k + 1;
      std::size_t name_start = j;
      while (j < line.size() && j - k <= longest_role &&
             (is_word_byte(line[j]) || line[j] == ':' || line[j] == '-')) {
        if (line[j] == ':' && j + 1 < line.size() && line[j + 1] != '`') {
          name_start = j + 1;
        }
        ++j;
      }
      if (j > k + 2 && line[j - 1] == ':' && j < line.size() && line[j] == '`') {
        const std::size_t close = line.find('`', j + 1);
        if (close != std::string_view::npos && close > j + 1) {
          const std::string_view role = line.substr(name_start, j - 1 - name_start);
          std::string_view text = line.substr(j + 1, close - j - 1);
          if (role == "math") {
            out += '$';
            out.append(trim(text));
            out += '$';
          } else {
            if (const std::size_t target = text.rfind(" <");
                target != std::string_view::npos && text.ends_with('>')) {
              text = text.substr(0, target);
            }
            if (std::find(code_roles.begin(), code_roles.end(), role) != code_roles.end()) {
              if (text.starts_with('~')) {
                text = text.substr(text.rfind('.') == std::string_view::npos ? 1
                                                                             : text.rfind('.') + 1);
              }
              out += '`';
              out.append(text);
              out += '`';
            } else {
              out.append(text);
            }
          }
          k = close + 1;
          continue;
        }
      }
    }
    if (c == '$' && escape_dollars) {
      const std::size_t width = k + 1 < line.size() && line[k + 1] == '$' ? 2 : 1;
      const std::size_t inner = k + width;
      if (inner < line.size() && line[inner] != ' ' && line[inner] != '\n' && line[inner] != '$') {
        if (const std::size_t close = next_closer(inner + 1, width); close != npos) {
          out.append(line.substr(k, close + width - k));
          k = close + width;
          continue;
        }
      }
      for (std::size_t n = 0; n < width; ++n) {
        out += "\\$";
      }
      k = inner;
      continue;
    }
    out += c;
    ++k;
  }
}

// The admonitions of reST: their body is prose, drawn after the word in bold.
constexpr std::array<std::string_view, 11> admonitions = {
    "note",      "warning", "tip",   "important", "hint",      "caution",
    "attention", "danger",  "error", "seealso",   "admonition"};

std::string capitalised(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') {
    out.front() = static_cast<char>(out.front() - 32);
  }
  return out == "Seealso" ? "See also" : out;
}

// The lines of a paragraph as Markdown. reST directives (".. name:: ..." and the indented
// lines under it) are read: `math` as display math, `code-block` as fenced code, `image`
// and `figure` as an image, an admonition as its text after its name in bold, anything
// else (`tags`, `currentmodule`, a target, a comment) left out. Fenced code and indented
// code are kept as written; every other line as `append_prose_line` draws it.
std::string paragraph_markdown(const std::vector<std::string_view>& lines,
                               ProseSource source = ProseSource::Comment) {
  const bool comment = source == ProseSource::Comment;
  std::string out;
  bool fenced = false;
  bool display = false;     // inside a "$$" display over several lines
  bool after_blank = true;  // an indented line here opens code
  bool in_code = false;     // indented code goes on
  bool gap = false;         // a directive's Markdown stands apart from the lines around it
  bool first = true;
  const auto newline = [&]() {
    if (!first) {
      out += '\n';
      if (gap && !out.ends_with("\n\n")) {
        out += '\n';
      }
    }
    first = false;
    gap = false;
  };
  std::size_t k = 0;
  while (k < lines.size()) {
    const std::string_view line = lines[k];
    const std::string_view text = trim(line);
    // A reST title between two lines of the same separator, in a docstring (a comment's
    // separators are gone by now): a heading, the page's.
    if (!comment && !fenced && !display && k + 2 < lines.size()) {
      const char rule = rule_character(line);
      const std::string_view title = trim(lines[k + 1]);
      if (rule != '\0' && rule_character(lines[k + 2]) == rule && !title.empty() &&
          rule_character(title) == '\0') {
        gap = true;
        newline();
        out += "# ";
        append_prose_line(out, title, false);
        k += 3;
        gap = true;
        continue;
      }
    }
    if (!fenced && !display && text.starts_with("..") && (text.size() == 2 || text[2] == ' ')) {
      gap = true;
      // The directive's body: the lines after it that are blank or indented.
      std::size_t end = k + 1;
      std::size_t last = k;
      while (end < lines.size() && (trim(lines[end]).empty() || lines[end].front() == ' ' ||
                                    lines[end].front() == '\t')) {
        if (!trim(lines[end]).empty()) {
          last = end;
        }
        ++end;
      }
      end = last + 1;
      const std::string_view head = trim(text.substr(2));
      const std::size_t colons = head.find("::");
      const std::string_view name =
          colons == std::string_view::npos ? std::string_view() : trim(head.substr(0, colons));
      const std::string_view argument =
          colons == std::string_view::npos ? std::string_view() : trim(head.substr(colons + 2));
      // The options of the directive (":label: eq1") come first.
      std::size_t from = k + 1;
      while (from < end && (trim(lines[from]).empty() ||
                            (trim(lines[from]).starts_with(':') &&
                             trim(lines[from]).find(": ", 1) != std::string_view::npos))) {
        ++from;
      }
      std::vector<std::string_view> body;
      for (std::size_t j = from; j < end; ++j) {
        body.push_back(trim(lines[j]));
      }
      const auto append_body = [&](std::string_view separator) {
        for (std::size_t j = 0; j < body.size(); ++j) {
          if (j > 0) {
            out.append(separator);
          }
          out.append(body[j]);
        }
      };
      if (name == "math" && (!body.empty() || !argument.empty())) {
        newline();
        out += "$$\n";
        out.append(argument);
        if (!argument.empty() && !body.empty()) {
          out += '\n';
        }
        append_body("\n");
        out += "\n$$";
      } else if ((name == "code-block" || name == "code" || name == "sourcecode") &&
                 !body.empty()) {
        newline();
        std::size_t longest = 0;
        for (const std::string_view piece : body) {
          longest = std::max(longest, longest_backtick_run(piece));
        }
        const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
        out += fence + std::string(argument) + "\n";
        append_body("\n");
        out += "\n" + fence;
      } else if ((name == "image" || name == "figure") && !argument.empty()) {
        newline();
        out += "![](" + std::string(argument) + ")";
      } else if (std::find(admonitions.begin(), admonitions.end(), name) != admonitions.end() &&
                 (!body.empty() || !argument.empty())) {
        newline();
        out += "**" + capitalised(name) + ":** ";
        std::string joined(argument);
        for (const std::string_view piece : body) {
          joined += joined.empty() ? "" : " ";
          joined.append(piece);
        }
        append_prose_line(out, joined, comment);
      }
      k = end;
      after_blank = false;
      in_code = false;
      gap = !first;
      continue;
    }
    if (text.empty() && (gap || (comment && first))) {
      ++k;  // the gap is there already, or nothing is drawn before it
      continue;
    }
    newline();
    if (!display && (text.starts_with("```") || text.starts_with("~~~"))) {
      fenced = !fenced;
      out.append(line);
    } else if (!fenced && (display || (text.starts_with("$$") &&
                                       text.find("$$", 2) == std::string_view::npos))) {
      // A display over several lines is the author's LaTeX.
      display = display ? text.find("$$") == std::string_view::npos : true;
      out.append(line);
    } else if (fenced || ((after_blank || in_code) && line.starts_with("    "))) {
      in_code = !fenced;
      out.append(line);
    } else if (!comment && !text.empty()) {
      // A docstring's paragraph is read whole: its inline math may run over several lines,
      // and only a "$" that no "$" closes in it is escaped, one pandoc reads as text too.
      in_code = false;
      std::size_t last = k;
      while (last + 1 < lines.size() && !trim(lines[last + 1]).empty() &&
             !opens_block(trim(lines[last + 1]))) {
        ++last;
      }
      append_prose_line(out, std::string_view(line.data(), static_cast<std::size_t>(
                                                               lines[last].data() +
                                                               lines[last].size() - line.data())));
      after_blank = false;
      k = last + 1;
      continue;
    } else {
      in_code = false;
      append_prose_line(out, line, comment);
    }
    after_blank = text.empty();
    ++k;
  }
  return out;
}

bool is_note(std::string_view text) {
  return std::any_of(note_words.begin(), note_words.end(),
                     [&](std::string_view word) { return trim(text).starts_with(word); });
}

// A line that reads as a title: short, with a letter, no sentence or clause ending, no
// construct of its own, no note to the developer.
bool reads_as_title(std::string_view line) {
  const std::string_view text = trim(line);
  if (text.empty() || text.size() > 72 || opens_construct(text) || text.ends_with('.') ||
      text.ends_with(',') || text.ends_with(';') || text.ends_with('\\')) {
    return false;
  }
  return !is_note(text) && std::any_of(text.begin(), text.end(), [](char c) {
    return is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The title in bold, as Markdown.
std::string bold_title(std::string_view line) {
  std::string text;
  append_prose_line(text, trim(line));
  // A "*" of the title would close the emphasis early; "__" then, or, with a "_" too, none.
  if (text.find('*') == std::string::npos) {
    return "**" + text + "**";
  }
  if (text.find('_') == std::string::npos) {
    return "__" + text + "__";
  }
  return text;
}

// The text of a title framed by separators on its line ("--- launch conditions -----",
// "#### Solver ####"), or nothing.
std::optional<std::string_view> framed_title(std::string_view line) {
  const std::string_view text = trim(line);
  if (text.empty() || rule_characters.find(text.front()) == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t open = text.find_first_not_of(text.front());
  if (open < 3 || open == std::string_view::npos || text[open] != ' ') {
    return std::nullopt;
  }
  std::string_view inner = trim(text.substr(open));
  const std::size_t close = inner.find_last_not_of(text.front());
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  inner = trim(inner.substr(0, close + 1));
  if (!reads_as_title(inner)) {
    return std::nullopt;
  }
  return inner;
}

// Paragraphs of prose lines, turned into blocks as they end.
class ProseCollector {
 public:
  explicit ProseCollector(const ast::SourceFile& source) : source_(source) {}

  void header(const ast::CommentLine& line) {
    finish();
    headed_ = true;
    first_ = &line;
  }

  // A separator: it underlines the one line before it, closes the banner a separator
  // opened, or else ends the paragraph and opens a banner. The separator itself is dropped.
  void rule(const ast::CommentLine& line, std::string_view text) {
    trim_blank_end();
    if (opened_by_rule_ && filled_ >= 1) {
      heading_ = true;
      last_ = &line;
      finish();
      headed_ = true;  // what follows in the run is the section's text
      return;
    }
    if (!opened_by_rule_ && filled_ == 1 && lines_.size() == 1 && reads_as_title(lines_.front())) {
      const char c = rule_character(text.substr(1));
      if ((c == '-' || c == '=') && trim(prose_text(text)).find(' ') == std::string_view::npos) {
        // A setext heading, which Markdown reads as the author meant it.
        lines_.push_back(prose_text(text));
        last_ = &line;
        underlined_ = true;
        return;
      }
      heading_ = true;
      last_ = &line;
      finish();
      headed_ = true;
      return;
    }
    finish();
    headed_ = true;
    opened_by_rule_ = true;
    first_ = &line;
  }

  void prose(const ast::CommentLine& line, std::string_view text) {
    const bool blank = trim(text).empty();
    if (blank && filled_ == 0) {
      return;  // blank lines before the first text are dropped
    }
    if (first_ == nullptr) {
      first_ = &line;
    }
    if (!blank) {
      last_ = &line;
      ++filled_;
    }
    lines_.push_back(text);
  }

  // A one-line comment between a blank line and code: a title over that code.
  void title(const ast::CommentLine& line, std::string_view text) {
    finish();
    std::string markdown;
    if (const std::optional<std::string_view> framed = framed_title(text)) {
      markdown = "## ";
      append_prose_line(markdown, *framed);
    } else {
      markdown = reads_as_title(text) ? bold_title(text) : paragraph_markdown({text});
    }
    blocks_.push_back(ast::RenderableBlock{ast::MarkdownBlock{markdown, true},
                                           line.start,
                                           source_.line_end(line.line),
                                           line.line,
                                           {}});
  }

  // Ends the paragraph; it becomes a block when it is long enough or follows a header.
  void finish() {
    trim_blank_end();
    if (filled_ >= 2 || ((headed_ || heading_) && filled_ >= 1)) {
      blocks_.push_back(ast::RenderableBlock{ast::MarkdownBlock{markdown(), false},
                                             first_->start,
                                             source_.line_end(last_->line),
                                             first_->line,
                                             {}});
    }
    lines_.clear();
    filled_ = 0;
    headed_ = false;
    opened_by_rule_ = false;
    heading_ = false;
    underlined_ = false;
    first_ = nullptr;
    last_ = nullptr;
  }

  std::vector<ast::RenderableBlock> take() { return std::move(blocks_); }

 private:
  void trim_blank_end() {
    while (!lines_.empty() && trim(lines_.back()).empty()) {
      lines_.pop_back();
    }
  }

  // The paragraph's Markdown: a banner's title as a heading, a first line that reads as a
  // title (with text after it that does not continue its sentence) in bold on its own.
  std::string markdown() const {
    std::size_t from = 0;
    std::string out;
    const std::string_view first = trim(lines_.front());
    if (heading_ && reads_as_title(first)) {
      // A boxed banner's line may end in "#" too.
      std::string_view text = first;
      if (const std::size_t box = text.find_last_not_of('#');
          box != std::string_view::npos && box + 1 < text.size() && text[box] == ' ') {
        text = trim_end(text.substr(0, box));
      }
      out = "## ";
      append_prose_line(out, text);
      from = 1;
    } else if (!underlined_ && lines_.size() >= 2 && reads_as_title(first) && starts_upper(first) &&
               !trim(lines_[1]).empty() && starts_upper(trim(lines_[1])) &&
               rule_character(lines_[1]) == 0) {
      // Markdown would join it to the sentence after it.
      out = bold_title(first);
      from = 1;
    }
    while (from < lines_.size() && trim(lines_[from]).empty()) {
      ++from;
    }
    if (from < lines_.size()) {
      if (!out.empty()) {
        out += "\n\n";
      }
      out += paragraph_markdown(std::vector<std::string_view>(
          lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()));
    }
    return out;
  }

  const ast::SourceFile& source_;
  std::vector<ast::RenderableBlock> blocks_;
  std::vector<std::string_view> lines_;
  std::size_t filled_ = 0;  // lines that are not blank
  bool headed_ = false;
  bool opened_by_rule_ = false;  // a separator began it: a banner, until the next separator
  bool heading_ = false;         // a banner the paragraph was: its first line is a heading
  bool underlined_ = false;      // its first line is a setext heading
  const ast::CommentLine* first_ = nullptr;
  const ast::CommentLine* last_ = nullptr;
};

// An author's line ("Author: ...", "@author", "Written by ..."): a licence header's kin.
constexpr std::array<std::string_view, 9> author_openings = {
    "author",     "@author", ":author:", "maintainer", "written by",
    "created by", "contact", "email",    "e-mail"};

bool is_author_line(std::string_view text) {
  const std::string_view line = trim(text);
  return std::any_of(author_openings.begin(), author_openings.end(), [&](std::string_view word) {
    return line.size() >= word.size() &&
           contains_ascii_caseless(line.substr(0, word.size()), word) &&
           (line.size() == word.size() || !is_ascii_letter(line[word.size()]));
  });
}

// A licence or an author's lines before any statement (the module's docstring may come
// before them), or a notebook's "---" header before any code.
bool is_top_header(const ast::SourceFile& source, const std::vector<ast::CommentLine>& lines,
                   std::size_t begin, std::size_t end) {
  if (!lines[begin].before_statements) {
    return false;
  }
  bool opened = false;
  for (std::size_t k = begin; k < end; ++k) {
    const std::string_view line = line_text(source, lines[k]);
    for (const std::string_view word : licence_words) {
      if (contains_ascii_caseless(line, word)) {
        return true;
      }
    }
    if (is_author_line(prose_text(line))) {
      return true;
    }
    if (!opened && classify(lines[k], line) != LineKind::Dropped) {
      opened = true;
      if (lines[k].at_top && trim(prose_text(line)) == "---") {
        return true;
      }
    }
  }
  return false;
}

// Whether line `line` of the source holds nothing but white space; a line before the first
// does.
bool is_blank_line(const ast::SourceFile& source, std::uint64_t line) {
  return line >= source.line_count() ||
         trim(source.line_span(static_cast<std::size_t>(line))).empty();
}

// Whether line `line` of the source holds code: not blank, no comment line.
bool is_code_line(const ast::SourceFile& source, std::uint64_t line) {
  if (line >= source.line_count()) {
    return false;
  }
  const std::string_view text = trim(source.line_span(static_cast<std::size_t>(line)));
  return !text.empty() && text.front() != '#';
}

}  // namespace

bool is_tool_comment(std::string_view text) {
  const std::string_view trimmed = trim(text);
  return std::any_of(tool_prefixes.begin(), tool_prefixes.end(),
                     [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

bool is_commented_code(std::string_view text) {
  const std::string_view code = trim(text);
  // The edge of a box of "#" ("#  Solver  #") leaves a word.
  const std::string_view boxed = trim_end(code.substr(0, code.find_last_not_of('#') + 1));
  // A comment inside the comment ("# # Heading") is no code either, though Python accepts it.
  if (code.empty() || code.front() == '#' || is_word(code) || is_word(boxed) || is_label(code) ||
      has_adjacent_names(code)) {
    return false;
  }
  const std::string statement(code);
  return parses_as_python(statement) ||
         (statement.ends_with(':') && parses_as_python(statement + "\n    pass\n"));
}

std::vector<ast::RenderableBlock> comment_prose(const ast::SourceFile& source,
                                                const std::vector<ast::CommentLine>& lines) {
  ProseCollector collector(source);
  std::size_t begin = 0;
  while (begin < lines.size()) {
    // A run of comments on consecutive lines.
    std::size_t end = begin + 1;
    while (end < lines.size() && lines[end].line == lines[end - 1].line + 1) {
      ++end;
    }
    if (is_top_header(source, lines, begin, end)) {
      begin = end;
      continue;
    }
    const std::string_view first = line_text(source, lines[begin]);
    if (end == begin + 1 && lines[begin].line > 0 && !is_note(prose_text(first)) &&
        is_blank_line(source, lines[begin].line - 1) &&
        is_code_line(source, lines[begin].line + 1) &&
        classify(lines[begin], first) == LineKind::Prose && !trim(prose_text(first)).empty()) {
      collector.title(lines[begin], prose_text(first));
      begin = end;
      continue;
    }
    {
      for (std::size_t k = begin; k < end; ++k) {
        const std::string_view line = line_text(source, lines[k]);
        switch (classify(lines[k], line)) {
        case LineKind::Prose:
          collector.prose(lines[k], prose_text(line));
          break;
        case LineKind::Header:
          collector.header(lines[k]);
          break;
        case LineKind::Rule:
          collector.rule(lines[k], line);
          break;
        case LineKind::Dropped:
          collector.finish();
          break;
        }
      }
      collector.finish();
    }
    begin = end;
  }
  return collector.take();
}

std::string rest_docstring(std::string_view markdown) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end = markdown.find('\n'); end != std::string_view::npos;
       end = markdown.find('\n', start)) {
    lines.push_back(markdown.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(markdown.substr(start));
  return paragraph_markdown(lines, ProseSource::Docstring);
}

std::vector<ast::RenderableBlock> merge_blocks(std::vector<ast::RenderableBlock> blocks,
                                               std::vector<ast::RenderableBlock> more) {
  std::vector<ast::RenderableBlock> merged;
  merged.reserve(blocks.size() + more.size());
  std::merge(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()),
             std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()),
             std::back_inserter(merged),
             [](const ast::RenderableBlock& a, const ast::RenderableBlock& b) {
               return a.start_offset < b.start_offset;
             });
  return merged;
}

std::optional<std::string> comment_annotation(std::string_view statement) {
  const std::size_t hash = find_comment(statement);
  if (hash == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view text = statement.substr(hash + 1);
  if (text.starts_with(':')) {
    text.remove_prefix(1);  // a sphinx "#:" attribute comment
  }
  text = trim(text);
  if (text.empty() || is_tool_comment(text)) {
    return std::nullopt;
  }
  return annotation_latex(text);
}

std::string annotation_latex(std::string_view text) {
  std::string out;
  std::size_t run = 0;  // where the text not yet drawn starts
  bool base = false;    // whether what was drawn last can carry a superscript
  const auto flush = [&](std::size_t end) {
    if (end > run) {
      out += "\\text{" + latex::latex_escape(text.substr(run, end - run)) + "}";
      base = true;
    }
  };
  std::size_t k = 0;
  while (k < text.size()) {
    if (const std::optional<CombiningMark> mark = combining_mark(text, k)) {
      // A mark over a letter of the text run stays where KaTeX draws it there; any other
      // is left out.
      if (!mark->in_text || k == run) {
        flush(k);
        run = k + mark->size;
      }
      k += mark->size;
      continue;
    }
    const std::optional<MathSymbol> math = comment_math(text, k);
    if (!math) {
      ++k;
      continue;
    }
    flush(k);
    std::size_t end = k + math->text.size();
    const std::string latex = accented(*math, text, end);
    const bool superscript = latex.starts_with('^');
    if (superscript && !base) {
      out += "{}";
    }
    out += latex;
    base = !superscript;
    k = end;
    run = k;
  }
  flush(text.size());
  return out;
}

}  // namespace quillane::markdown
