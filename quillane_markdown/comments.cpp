// Comments as prose and as annotations: the paragraphs of column-0 comment lines, the lines
// that are not prose (shebang, encoding, tool comments, commented-out code, section headers,
// a licence or notebook header at the top), and the text of a trailing comment.
#include "quillane_markdown/comments.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "quillane_ast/text.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_latex/text.hpp"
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

enum class LineKind : std::uint8_t { Prose, Header, Dropped };

LineKind classify(const ast::CommentLine& comment, std::string_view line) {
  const std::string_view text = line.substr(1);
  if (is_section_header(line)) {
    return LineKind::Header;
  }
  if ((comment.line == 0 && text.starts_with('!')) || is_encoding_line(comment.line, text) ||
      is_tool_comment(text) || is_commented_code(text)) {
    return LineKind::Dropped;
  }
  return LineKind::Prose;
}

// The text a prose line contributes: without its "#" and one space after it.
std::string_view prose_text(std::string_view line) {
  std::string_view text = line.substr(1);
  if (text.starts_with(' ')) {
    text.remove_prefix(1);
  }
  return trim_end(text);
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

  // Ends the paragraph; it becomes a block when it is long enough or follows a header.
  void finish() {
    while (!lines_.empty() && trim(lines_.back()).empty()) {
      lines_.pop_back();
    }
    if (filled_ >= 2 || (headed_ && filled_ >= 1)) {
      std::string text;
      for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (k > 0) {
          text += '\n';
        }
        text.append(lines_[k]);
      }
      blocks_.push_back(ast::RenderableBlock{ast::MarkdownBlock{std::move(text)},
                                             first_->start,
                                             source_.line_end(last_->line),
                                             first_->line,
                                             {}});
    }
    lines_.clear();
    filled_ = 0;
    headed_ = false;
    first_ = nullptr;
    last_ = nullptr;
  }

  std::vector<ast::RenderableBlock> take() { return std::move(blocks_); }

 private:
  const ast::SourceFile& source_;
  std::vector<ast::RenderableBlock> blocks_;
  std::vector<std::string_view> lines_;
  std::size_t filled_ = 0;  // lines that are not blank
  bool headed_ = false;
  const ast::CommentLine* first_ = nullptr;
  const ast::CommentLine* last_ = nullptr;
};

// A licence, or a notebook's "---" header, before any code.
bool is_top_header(const ast::SourceFile& source, const std::vector<ast::CommentLine>& lines,
                   std::size_t begin, std::size_t end) {
  if (!lines[begin].at_top) {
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
    if (!opened && classify(lines[k], line) != LineKind::Dropped) {
      opened = true;
      if (trim(prose_text(line)) == "---") {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool is_tool_comment(std::string_view text) {
  const std::string_view trimmed = trim(text);
  return std::any_of(tool_prefixes.begin(), tool_prefixes.end(),
                     [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

bool is_commented_code(std::string_view text) {
  const std::string_view code = trim(text);
  // A comment inside the comment ("# # Heading") is no code either, though Python accepts it.
  if (code.empty() || code.front() == '#' || is_word(code) || is_label(code) ||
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
    if (!is_top_header(source, lines, begin, end)) {
      for (std::size_t k = begin; k < end; ++k) {
        const std::string_view line = line_text(source, lines[k]);
        switch (classify(lines[k], line)) {
        case LineKind::Prose:
          collector.prose(lines[k], prose_text(line));
          break;
        case LineKind::Header:
          collector.header(lines[k]);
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
