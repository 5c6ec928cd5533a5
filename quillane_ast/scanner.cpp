// The block scanner: one forward pass over the lines of a source, finding module-level
// docstrings (Markdown), image calls and math statements, steered by "# quillane:" comments.
// Works on text alone; the parsing step calls it once per source.
#include "quillane_ast/scanner.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "quillane_ast/suggest.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::ast {
namespace {

constexpr std::string_view directive_prefix = "# quillane:";
constexpr std::string_view option_comment_prefix = "quillane:";

constexpr std::array<std::string_view, 3> image_calls = {"render_figure(", "render_image(",
                                                         "render_plot("};

// Byte prefixes that mark a line as no math statement. "else" and "pass" carry no
// space on purpose: "elsewhere = 1" is skipped too.
constexpr std::array<std::string_view, 10> statement_skips = {
    "from ", "import ", "@", "def ", "class ", "if ", "else", "elif ", "return ", "pass"};

bool is_opener(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool is_closer(char c) {
  return c == ')' || c == ']' || c == '}';
}

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

// Whether three equal quotes begin at `at`.
bool triple_quote_at(std::string_view text, std::size_t at) {
  return text.size() >= at + 3 && is_quote(text[at]) && text[at + 1] == text[at] &&
         text[at + 2] == text[at];
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line without its trailing carriage returns and line feeds.
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Parenthesis balance of one line outside strings. Counting stops at a comment: a
// "(" in a trailing comment would otherwise keep the call open and swallow every
// later line.
std::int64_t parenthesis_balance(std::string_view line) {
  QuoteTracker quotes;
  std::int64_t balance = 0;
  for (const char c : line) {
    if (!quotes.is_code(c)) {
      continue;
    }
    if (c == '#') {
      break;
    }
    if (c == '(') {
      ++balance;
    } else if (c == ')') {
      --balance;
    }
  }
  return balance;
}

// The bytes that matter to `LineJoiner` outside strings.
constexpr std::array<bool, 256> joiner_bytes = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\"'#\\()[]{}")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

// Follows Python's joining of physical lines into one logical line across the lines fed
// to it: open brackets, strings (triple-quoted, or single-quoted and continued by a
// backslash) and a trailing backslash. Byte-wise like `QuoteTracker`, one pass per line.
class LineJoiner {
 public:
  /// Whether the next line continues the lines fed so far.
  bool continues() const { return depth_ > 0 || quote_ != 0 || backslash_; }
  /// Whether the next line continues a string or a backslash: no comment can begin it.
  bool continues_text() const { return quote_ != 0 || backslash_; }
  /// Whether the next line begins inside a string.
  bool in_string() const { return quote_ != 0; }

  /// Feeds one line without its line end.
  void feed(std::string_view line) {
    // The state is kept in locals while the line is read: the line's bytes could alias
    // the members, which would make every byte reload and store them.
    std::int64_t depth = depth_;
    char quote = quote_;
    bool triple = triple_;
    bool backslash = false;
    const std::size_t n = line.size();
    std::size_t k = 0;
    while (k < n) {
      if (quote != 0) {
        // Inside a string only its quote and a backslash matter. A backslash keeps the
        // next byte from closing the string, in raw strings too; at the end of the line
        // it continues even a single-quoted string.
        while (k < n && line[k] != quote && line[k] != '\\') {
          ++k;
        }
        if (k == n) {
          break;
        }
        if (line[k] == '\\') {
          if (k + 1 == n) {
            backslash = true;
            break;
          }
          k += 2;
        } else if (!triple || triple_quote_at(line, k)) {
          quote = 0;
          k += triple ? 3 : 1;
        } else {
          ++k;
        }
        continue;
      }
      const char c = line[k];
      if (!joiner_bytes[static_cast<unsigned char>(c)]) {
        ++k;
        continue;
      }
      if (c == '#') {
        break;
      }
      // Prefix letters (r, b, f, u and their pairs) change nothing here; an f-string is
      // read as a plain string, as Python 3.11 cannot nest its quote.
      if (is_quote(c)) {
        quote = c;
        triple = triple_quote_at(line, k);
        k += triple ? 3 : 1;
        continue;
      }
      if (c == '\\') {
        if (k + 1 == n) {
          backslash = true;
          break;
        }
      } else if (is_opener(c)) {
        ++depth;
      } else if (depth > 0) {
        --depth;
      }
      ++k;
    }
    // A single-quoted string cannot span lines: without a final backslash it ends with
    // its line.
    if (!triple && !backslash) {
      quote = 0;
    }
    depth_ = depth;
    quote_ = quote;
    triple_ = triple;
    backslash_ = backslash;
  }

 private:
  std::int64_t depth_ = 0;
  char quote_ = 0;
  bool triple_ = false;
  bool backslash_ = false;
};

// Applies one option list ("enable=auto_name, disable=auto_name/symbol") to `target`.
// The options a directive turns on or off.
constexpr std::array<std::string_view, 3> directive_options = {"auto_name", "auto_name/subscript",
                                                               "auto_name/symbol"};

// Applies the words of a directive's option list; a word it does not know is passed over, and
// told to `unknown` (with what is wrong) when there is one.
void apply_option_list(std::string_view list, BlockOptions& target,
                       std::vector<std::pair<std::string_view, std::string>>* unknown = nullptr) {
  std::optional<bool> mode;
  // The first word it does not know, one per list: a comment that only looks like a
  // directive is one mistake, not one per word.
  bool told = false;
  const auto tell = [&](std::string_view word, std::string message) {
    if (unknown != nullptr && !told) {
      unknown->emplace_back(word, std::move(message));
      told = true;
    }
  };
  constexpr std::string_view what_is_one =
      "; a directive is off, on, ignore, enable=OPTION or disable=OPTION";
  const auto apply_word = [&](std::string_view word) {
    std::string_view name = word;
    if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
      const std::string_view key = word.substr(0, eq);
      if (key == "enable") {
        mode = true;
      } else if (key == "disable") {
        mode = false;
      } else {
        mode.reset();
        const std::optional<std::string_view> near = closest(key, {"enable", "disable"});
        tell(word, "unknown directive word \"" + std::string(key) + "=\"" +
                       (near ? "; did you mean \"" + std::string(*near) + "=\"?"
                             : std::string(what_is_one)));
        return;
      }
      name = word.substr(eq + 1);
    } else if (!mode) {
      const std::optional<std::string_view> near =
          closest(word, {"off", "on", "ignore", "enable", "disable"});
      tell(word, "unknown directive \"" + std::string(word) + "\"" +
                     (near ? "; did you mean \"" + std::string(*near) + "\"?"
                           : std::string(what_is_one)));
      return;
    }
    if (name == "auto_name/subscript") {
      target.auto_name_subscript = mode;
    } else if (name == "auto_name/symbol") {
      target.auto_name_symbol = mode;
    } else if (name == "auto_name") {
      target.auto_name_subscript = mode;
      target.auto_name_symbol = mode;
    } else {
      const std::optional<std::string_view> near = closest(
          name, std::vector<std::string_view>(directive_options.begin(), directive_options.end()));
      tell(word, "unknown option \"" + std::string(name) + "\" in a directive" +
                     (near ? "; did you mean \"" + std::string(*near) + "\"?"
                           : "; the options are auto_name, auto_name/subscript and "
                             "auto_name/symbol"));
    }
  };
  // Words are separated by commas and runs of Unicode white space.
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < list.size()) {
    const std::size_t here = pos;
    const char32_t c = decode_utf8(list, pos);
    if (c == ',' || is_white_space(c)) {
      if (here > word_start) {
        apply_word(list.substr(word_start, here - word_start));
      }
      word_start = pos;
    }
  }
  if (list.size() > word_start) {
    apply_word(list.substr(word_start));
  }
}

// Length of the Markdown opener's prefix including its three quotes, or 0.
std::size_t markdown_prefix_length(std::string_view line) {
  if (triple_quote_at(line, 0)) {
    return 3;
  }
  if (line.empty()) {
    return 0;
  }
  const char first = ascii_lower(line[0]);
  if ((first == 'b' || first == 'f' || first == 'r' || first == 'u') && triple_quote_at(line, 1)) {
    return 4;
  }
  if (line.size() >= 2) {
    const char second = ascii_lower(line[1]);
    if (((first == 'f' && second == 'r') || (first == 'r' && second == 'f')) &&
        triple_quote_at(line, 2)) {
      return 5;
    }
  }
  return 0;
}

// Dedents the collected docstring content: the common run of leading spaces and tabs
// of the non-blank pieces is cut, every piece is trimmed at its end. With `after_first`, the
// first piece (the text after the opening quotes) takes no part in the common run and loses
// only its leading white space, as Python's own docstring cleaning reads an indented one.
std::string normalize_markdown(std::string_view content, bool after_first = false) {
  if (after_first) {
    // The first piece takes the common indentation of the others, so the one cut below
    // leaves it as trimmed as Python leaves it; the closing quotes' line ends up blank.
    const std::size_t end = std::min(content.find('\n'), content.size());
    std::size_t common = SIZE_MAX;
    for (std::size_t begin = end; begin < content.size();) {
      const std::size_t stop = std::min(content.find('\n', begin + 1), content.size());
      const std::string_view piece =
          content.substr(begin + 1, stop - begin - (stop > begin ? 1 : 0));
      if (!trim(piece).empty()) {
        common = std::min(common, std::min(piece.find_first_not_of(" \t"), piece.size()));
      }
      begin = stop;
    }
    std::string shifted(common == SIZE_MAX ? 0 : common, ' ');
    shifted.append(trim(content.substr(0, end)));
    shifted.append(content.substr(end));
    std::string text = normalize_markdown(shifted);
    while (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    return text;
  }
  while (!content.empty() && content.front() == '\n') {
    content.remove_prefix(1);
  }
  while (!content.empty() && content.back() == '\n') {
    content.remove_suffix(1);
  }
  const auto for_each_piece = [&](auto&& visit) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t end = content.find('\n', begin);
      visit(content.substr(begin, end == std::string_view::npos ? end : end - begin));
      if (end == std::string_view::npos) {
        return;
      }
      begin = end + 1;
    }
  };
  std::size_t indent = SIZE_MAX;
  for_each_piece([&](std::string_view piece) {
    if (trim(piece).empty()) {
      return;
    }
    const std::size_t lead = std::min(piece.find_first_not_of(" \t"), piece.size());
    indent = std::min(indent, lead);
  });
  if (indent == SIZE_MAX) {
    indent = 0;
  }
  std::string text;
  text.reserve(content.size());
  bool first = true;
  for_each_piece([&](std::string_view piece) {
    if (!first) {
      text.push_back('\n');
    }
    first = false;
    // A blank piece becomes empty as a whole: cutting `indent` bytes from one holding
    // a no-break space could split the character. A non-blank piece starts with at
    // least `indent` spaces and tabs, so its cut is always on a character boundary.
    if (!trim(piece).empty()) {
      text.append(trim_end(piece.substr(indent)));
    }
  });
  return text;
}

// Splits call arguments at commas outside strings and brackets; pieces are trimmed
// and empty ones skipped.
std::vector<std::string_view> split_arguments(std::string_view arguments) {
  std::vector<std::string_view> pieces;
  const auto push = [&](std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty()) {
      pieces.push_back(piece);
    }
  };
  std::size_t begin = 0;
  find_at_top_level(arguments, [&](std::size_t i) {
    if (arguments[i] == ',') {
      push(arguments.substr(begin, i - begin));
      begin = i + 1;
    }
    return false;
  });
  push(arguments.substr(begin));
  return pieces;
}

// The Image block of a complete call text, or nullopt.
std::optional<ImageBlock> parse_image_call(std::string_view call) {
  if (call.empty() || call.back() != ')') {
    return std::nullopt;
  }
  const std::size_t open = call.find('(');
  const std::string_view arguments = call.substr(open + 1, call.size() - 1 - (open + 1));
  std::optional<std::string> src;
  std::optional<std::string> alt;
  std::optional<std::string> title;
  std::optional<std::string> caption;
  for (const std::string_view piece : split_arguments(arguments)) {
    std::string_view key;
    std::string_view value = piece;
    const bool named = [&] {
      const std::size_t eq =
          find_at_top_level(piece, [&](std::size_t i) { return piece[i] == '='; });
      if (eq == std::string_view::npos) {
        return false;
      }
      key = trim(piece.substr(0, eq));
      value = trim(piece.substr(eq + 1));
      return true;
    }();
    std::optional<std::string> decoded = parse_string_literal(value);
    if (!decoded) {
      return std::nullopt;
    }
    // Only the first argument of each role counts; an empty title or caption is absent.
    std::optional<std::string>* const role = !named || key == "src" ? &src
                                             : key == "alt"         ? &alt
                                             : key == "title"       ? &title
                                             : key == "caption"     ? &caption
                                                                    : nullptr;
    if (role != nullptr && !*role) {
      *role = std::move(decoded);
    }
  }
  if (!src) {
    return std::nullopt;
  }
  ImageBlock image{std::move(*src), alt ? std::move(*alt) : std::string(), std::nullopt,
                   std::nullopt};
  if (title && !title->empty()) {
    image.title = std::move(title);
  }
  if (caption && !caption->empty()) {
    image.caption = std::move(caption);
  }
  return image;
}

// The names one import line binds: "import a.b as c, d" binds c and d, "from m import
// (x as y, z)" binds y and z; a star binds nothing that can be named.
void add_imported_names(std::string_view line, std::vector<std::string>& names) {
  std::string_view list;
  bool dotted = false;
  if (line.starts_with("import ")) {
    list = line.substr(7);
    dotted = true;
  } else if (const std::size_t at = line.find(" import "); at != std::string_view::npos) {
    list = line.substr(at + 8);
  } else {
    return;
  }
  if (const std::size_t hash = find_comment(list); hash != std::string_view::npos) {
    list = list.substr(0, hash);
  }
  std::string bare;
  std::copy_if(list.begin(), list.end(), std::back_inserter(bare),
               [](char c) { return c != '(' && c != ')' && c != '\\'; });
  for (std::string_view piece : split_arguments(bare)) {
    if (const std::size_t as = piece.find(" as "); as != std::string_view::npos) {
      piece = trim(piece.substr(as + 4));
    } else if (dotted) {
      piece = piece.substr(0, piece.find('.'));
    }
    if (!piece.empty() && piece != "*") {
      names.emplace_back(piece);
    }
  }
}

// The compound statement a line opens, by its first word.
enum class HeaderWord : std::uint8_t {
  None,
  Def,
  Class,
  For,
  While,
  If,
  Elif,
  Else,
  With,
  Try,
  Except,
  Finally,
  Other
};

struct HeaderStart {
  HeaderWord word = HeaderWord::None;
  std::size_t length = 0;  // the keyword and what follows it up to the header's text
};

// Whether `line` begins with `word` followed by a space, "(" or ":" (or the end).
bool starts_with_keyword(std::string_view line, std::string_view word) {
  if (!line.starts_with(word)) {
    return false;
  }
  if (line.size() == word.size()) {
    return true;
  }
  const char next = line[word.size()];
  return next == ' ' || next == '\t' || next == '(' || next == ':' || next == '[';
}

// The compound statement that `line` (trimmed, one physical line) opens.
HeaderStart header_start(std::string_view line) {
  struct Word {
    std::string_view text;
    HeaderWord word;
  };
  static constexpr std::array<Word, 16> words = {{
      {"def", HeaderWord::Def},
      {"async def", HeaderWord::Def},
      {"class", HeaderWord::Class},
      {"for", HeaderWord::For},
      {"async for", HeaderWord::For},
      {"while", HeaderWord::While},
      {"if", HeaderWord::If},
      {"elif", HeaderWord::Elif},
      {"else", HeaderWord::Else},
      {"with", HeaderWord::With},
      {"async with", HeaderWord::With},
      {"try", HeaderWord::Try},
      {"except", HeaderWord::Except},
      {"finally", HeaderWord::Finally},
      {"match", HeaderWord::Other},
      {"case", HeaderWord::Other},
  }};
  for (const Word& word : words) {
    if (starts_with_keyword(line, word.text)) {
      // match and case are soft keywords: only a line that ends in ":" opens a block.
      if (word.word == HeaderWord::Other) {
        std::string_view code = line;
        if (const std::size_t hash = find_comment(code); hash != std::string_view::npos) {
          code = code.substr(0, hash);
        }
        if (!trim_end(code).ends_with(':') ||
            trim(line.substr(word.text.size())).starts_with('=')) {
          return {};
        }
      }
      return HeaderStart{word.word, word.text.size()};
    }
  }
  return {};
}

// The width of a line's indentation, tabs to the next multiple of eight as Python reads them.
std::size_t indentation(std::string_view line) {
  std::size_t width = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width = (width / 8 + 1) * 8;
    } else if (c == '\f') {
      width = 0;
    } else {
      break;
    }
  }
  return width;
}

// A parameter list's names: "x, t=0.0, *args, v0: float = 1, **kw" gives x, t, args, v0, kw.
std::vector<std::string> parameter_names(std::string_view list) {
  std::vector<std::string> names;
  for (std::string_view piece : split_arguments(list)) {
    while (piece.starts_with('*')) {
      piece.remove_prefix(1);
    }
    const std::size_t stop =
        find_at_top_level(piece, [&](std::size_t k) { return piece[k] == ':' || piece[k] == '='; });
    piece = trim(piece.substr(0, stop));
    if (!piece.empty() && piece != "/") {
      names.emplace_back(piece);
    }
  }
  return names;
}

// Whether `condition` is the test of a script's entry point: __name__ == "__main__".
bool is_main_test(std::string_view condition) {
  std::string bare;
  for (const char c : condition) {
    if (c != ' ' && c != '\t' && c != '(' && c != ')') {
      bare.push_back(c == '\'' ? '"' : c);
    }
  }
  return bare == "__name__==\"__main__\"" || bare == "\"__main__\"==__name__";
}

// Whether `line` is a call of `savefig` or of a `savefig` attribute (plt.savefig, fig.savefig).
bool is_savefig_call(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) {
    return false;
  }
  const std::string_view callee = trim(line.substr(0, open));
  if (callee != "savefig" && !callee.ends_with(".savefig")) {
    return false;
  }
  return std::all_of(callee.begin(), callee.end(), [](char c) {
    return c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
  });
}

// The name a figure is saved under: the first positional argument of a `savefig` call, or its
// `fname` keyword, when it is a one-line string literal. `call` is the whole statement.
std::optional<std::string> saved_figure(std::string_view call) {
  if (!is_savefig_call(call)) {
    return std::nullopt;
  }
  const std::size_t open = call.find('(');
  std::string_view rest = trim_end(call.substr(open + 1));
  if (!rest.ends_with(')')) {
    return std::nullopt;
  }
  rest.remove_suffix(1);
  for (const std::string_view piece : split_arguments(rest)) {
    const std::size_t eq = find_at_top_level(piece, [&](std::size_t k) { return piece[k] == '='; });
    if (eq == std::string_view::npos) {
      return parse_string_literal(piece);
    }
    if (trim(piece.substr(0, eq)) == "fname") {
      return parse_string_literal(trim(piece.substr(eq + 1)));
    }
  }
  return std::nullopt;
}

// `text` without its comment, trimmed at its end.
std::string_view strip_comment(std::string_view text) {
  return trim_end(text.substr(0, find_comment(text)));
}

// Whether `statement` is a call of a dotted name with a string in it: "add_equation('...')".
bool is_string_call(std::string_view statement) {
  std::size_t k = 0;
  while (k < statement.size() && (statement[k] == '.' || statement[k] == '_' ||
                                  (statement[k] >= 'a' && statement[k] <= 'z') ||
                                  (statement[k] >= 'A' && statement[k] <= 'Z') ||
                                  (statement[k] >= '0' && statement[k] <= '9'))) {
    ++k;
  }
  return k > 0 && k < statement.size() && statement[k] == '(' &&
         statement.find_first_of("\"'", k) != std::string_view::npos;
}

// Statements of a body that are no mathematics, though they may hold an "=" or "==".
constexpr std::array<std::string_view, 7> body_skips = {"assert",   "raise", "del",  "global",
                                                        "nonlocal", "yield", "print"};

class Scanner {
 public:
  Scanner(const SourceFile& source, Syntax syntax, ScanNotes* notes, BodyOptions bodies = {})
      : source_(source), syntax_(syntax), notes_(notes), bodies_(bodies) {}

  std::vector<RenderableBlock> run() {
    const std::size_t n = source_.line_count();
    std::size_t i = 0;
    while (i < n) {
      i = scan_line(i);
    }
    if (bodies_.any()) {
      close_scopes(0);
      flush_comments();
    }
    return std::move(blocks_);
  }

 private:
  // Applies the first matching line rule to line `i`; returns the next line to scan.
  std::size_t scan_line(std::size_t i) {
    std::string_view raw = strip_line_end(source_.line_span(i));
    std::size_t lead = 0;
    // Python ignores a byte-order mark at the start of a file; here it counts as
    // leading white space so that a module docstring after it is still found.
    if (i == 0 && raw.starts_with(byte_order_mark)) {
      raw.remove_prefix(byte_order_mark.size());
      lead = byte_order_mark.size();
    }
    const std::string_view trimmed = trim(raw);
    lead += static_cast<std::size_t>(trimmed.data() - raw.data());
    const std::uint64_t start = source_.line_starts()[i] + lead;
    const bool comment = !trimmed.empty() && trimmed.front() == '#';

    // A line that continues an earlier one (inside its brackets or strings, or after
    // its backslash) neither starts nor ends a block. Only a comment line inside
    // brackets can be a directive; inside a string it is text.
    if (joiner_.continues()) {
      const bool text = joiner_.continues_text();
      joiner_.feed(raw);
      if (!text) {
        read_directive(trimmed);
      }
      if (open_statement_) {
        blocks_[*open_statement_].statement_end = source_.line_end(i);
      }
      if (open_call_ && notes_ != nullptr) {
        notes_->calls[*open_call_].end = source_.line_end(i);
      }
      return i + 1;
    }
    open_statement_.reset();
    open_call_.reset();
    const bool at_top = !seen_code_;
    const bool before_statements = !seen_statement_;
    seen_code_ = seen_code_ || (!trimmed.empty() && !comment);
    // A docstring at column 0 is the module's prose, no statement.
    seen_statement_ =
        seen_statement_ ||
        (!trimmed.empty() && !comment &&
         (raw.front() == ' ' || raw.front() == '\t' || markdown_prefix_length(trimmed) == 0));
    if (read_directive(trimmed)) {
      return i + 1;
    }
    if (trimmed.empty()) {
      return i + 1;
    }
    if (raw.front() != ' ' && raw.front() != '\t' &&
        (trimmed.starts_with("import ") || trimmed.starts_with("from "))) {
      if (notes_ != nullptr) {
        add_imported_names(trimmed, notes_->imports);
      }
    }
    if (bodies_.any() && !comment) {
      return scan_scoped(i, raw, trimmed, start);
    }
    if (off_) {
      // Lines that are not rendered are still joined, so that a string opened here
      // hides the directive-looking lines inside it.
      joiner_.feed(raw);
      return i + 1;
    }
    if (comment) {
      if (notes_ != nullptr && trimmed.data() == raw.data()) {
        const CommentLine line{static_cast<std::uint64_t>(i), start, start + trimmed.size(), at_top,
                               before_statements};
        // When bodies are read, a comment inside one waits for the code after it.
        if (bodies_.any() && !scopes_.empty()) {
          pending_comments_.push_back(line);
        } else {
          notes_->comments.push_back(line);
        }
      }
      return i + 1;
    }
    const bool indented = raw.front() == ' ' || raw.front() == '\t';
    const std::size_t prefix = indented ? 0 : markdown_prefix_length(trimmed);
    if (ignore_) {
      ignore_ = false;
      // The lines after an ignored docstring opener are read as ordinary lines.
      if (prefix == 0) {
        joiner_.feed(raw);
      }
      return i + 1;
    }
    if (indented) {
      joiner_.feed(raw);
      return i + 1;
    }
    if (prefix != 0) {
      return scan_markdown(i, start, trimmed, prefix);
    }
    joiner_.feed(raw);
    return scan_code(i, start, trimmed);
  }

  // A line of code that opens no block, already fed to the joiner: an image call or a
  // statement.
  std::size_t scan_code(std::size_t i, std::uint64_t start, std::string_view trimmed) {
    if (std::any_of(image_calls.begin(), image_calls.end(),
                    [&](std::string_view call) { return trimmed.starts_with(call); })) {
      return scan_image(i, start, trimmed);
    }
    if (syntax_ == Syntax::Extended && joiner_.continues()) {
      std::string whole;
      const std::size_t last = join_continued(i, trimmed, whole);
      scan_statement(i, start, whole, last);
      return last + 1;
    }
    scan_statement(i, start, trimmed);
    return i + 1;
  }

  // A function, class, loop, branch or with block: where its body stands and whether the
  // document draws it.
  struct Scope {
    std::size_t indent = 0;  // the header's indentation
    ScopeKind kind = ScopeKind::Function;
    HeaderWord word = HeaderWord::None;
    bool drawn = false;           // the lines of its body are read
    bool transparent = false;     // no header of its own: its body is read as the code around it
    bool module = false;          // it and every scope around it are transparent
    std::uint32_t depth = 0;      // the depth of its body's blocks
    std::optional<ScopeRef> ref;  // where its body's blocks belong
    std::string head;             // the function around it: "f(x, t)"
    // For piecewise functions: the logical lines of its body (a docstring aside), the
    // returned expression when its one line is a return, its header's text, the branches
    // of a function closed so far, and its last line's return.
    std::size_t lines = 0;
    std::optional<std::string> lone_return;
    std::string condition;
    std::size_t first_block = 0;  // where its header block is (or would be) in blocks_
    struct Branch {
      HeaderWord word;
      std::string condition;
      std::optional<std::string> value;
      std::size_t first_block;
      std::uint64_t start;  // the header's first byte and line
      std::uint64_t line;
    };
    std::uint64_t start = 0;  // its header's first byte and line
    std::uint64_t line = 0;
    std::uint64_t end = 0;  // where the line after its last line begins
    std::vector<Branch> branches;
    std::optional<std::string> last_return;  // the function's body ended in this return
    bool last_is_branch = false;
    // A function with a return in a body the document does not draw (loops off): its other
    // returns are no longer its value, and are not drawn unless it is piecewise.
    bool hidden_return = false;
    std::optional<std::uint64_t> header_start;  // its header block's first byte, if drawn
  };

  // The innermost function being read, if any.
  Scope* enclosing_function() {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (it->kind == ScopeKind::Function && !it->transparent && it->word == HeaderWord::Def) {
        return &*it;
      }
    }
    return nullptr;
  }

  // The comment lines that waited for the code after them, as the module's.
  void flush_comments() {
    if (notes_ != nullptr) {
      notes_->comments.insert(notes_->comments.end(), pending_comments_.begin(),
                              pending_comments_.end());
    }
    pending_comments_.clear();
  }

  // A loop's or branch's name in its blocks' scope: its header, cut at 80 bytes (on a
  // character boundary) so that a long header costs its body's blocks nothing.
  static std::string scope_name(std::string_view head) {
    constexpr std::size_t longest = 80;
    if (head.size() <= longest) {
      return std::string(head);
    }
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0U) == 0x80U) {
      --cut;
    }
    return std::string(head.substr(0, cut)) + "...";
  }

  // Closes the scopes that a logical line at `indent` ends.
  void close_scopes(std::size_t indent) {
    last_closed_.reset();
    last_closed_start_.reset();
    while (!scopes_.empty() && scopes_.back().indent >= indent) {
      Scope scope = std::move(scopes_.back());
      scopes_.pop_back();
      if (scope.indent == indent) {
        last_closed_ = scope.word;
        last_closed_start_ = scope.header_start;
      }
      if (!scopes_.empty() && scopes_.back().kind == ScopeKind::Function && scopes_.back().drawn &&
          (scope.word == HeaderWord::If || scope.word == HeaderWord::Elif ||
           scope.word == HeaderWord::Else)) {
        scopes_.back().branches.push_back(Scope::Branch{
            scope.word, scope.condition, scope.lines == 1 ? scope.lone_return : std::nullopt,
            scope.first_block, scope.start, scope.line});
      }
      if (!scopes_.empty()) {
        scopes_.back().end = std::max(scopes_.back().end, scope.end);
      }
      if (scope.kind == ScopeKind::Function && scope.drawn && !scope.transparent) {
        draw_piecewise(scope);
      }
    }
  }

  // A function whose body is one chain of if/elif/else branches, each only a return (the
  // last maybe a return after the chain), becomes one conditional expression: its cases.
  void draw_piecewise(const Scope& function) {
    const auto& branches = function.branches;
    if (branches.empty() || branches.front().word != HeaderWord::If) {
      return;
    }
    const bool ends_in_else = branches.back().word == HeaderWord::Else;
    const bool tail_return = !ends_in_else && function.last_return && !function.last_is_branch;
    if (!ends_in_else && !tail_return) {
      return;
    }
    if (function.lines != branches.size() + (tail_return ? 1 : 0)) {
      return;
    }
    std::string value;
    for (std::size_t k = 0; k < branches.size(); ++k) {
      const Scope::Branch& branch = branches[k];
      const bool last = k + 1 == branches.size();
      const HeaderWord expected =
          k == 0 ? HeaderWord::If : (last && ends_in_else ? HeaderWord::Else : HeaderWord::Elif);
      if (branch.word != expected || !branch.value || has_top_level_comma(*branch.value)) {
        return;
      }
      value += grouped(*branch.value);
      if (branch.word != HeaderWord::Else) {
        value += " if " + branch.condition + " else ";
      }
    }
    if (tail_return) {
      if (has_top_level_comma(*function.last_return)) {
        return;
      }
      value += grouped(*function.last_return);
    }
    // The blocks from the first branch on are the branches' headers and returns, if they
    // were drawn, and the tail return: the one conditional replaces them.
    const std::size_t first = branches.front().first_block;
    if (first > blocks_.size() || !function.ref) {
      return;
    }
    RenderableBlock whole;
    whole.start_offset = branches.front().start;
    whole.line = branches.front().line;
    whole.end_offset = function.end;
    whole.options = pending_;
    whole.kind = MathBlock{function.head + " = " + value, true, true};
    whole.scope = function.ref;
    whole.depth = function.depth;
    blocks_.resize(first);
    blocks_.push_back(std::move(whole));
  }

  // A branch's value as an operand of a conditional expression: bracketed only when it is a
  // conditional expression or a lambda itself.
  static std::string grouped(const std::string& value) {
    const std::string_view text = value;
    const bool loose = text.starts_with("lambda") || find_at_top_level(text, [&](std::size_t k) {
                                                       return text.substr(k).starts_with(" if ");
                                                     }) != std::string_view::npos;
    return loose ? "(" + value + ")" : value;
  }

  static bool has_top_level_comma(std::string_view text) {
    return find_at_top_level(text, [&](std::size_t k) { return text[k] == ','; }) !=
           std::string_view::npos;
  }

  // A line of code when bodies are read: it closes the scopes its indentation ends, opens
  // one when it is a header, and is read as a module-level line is when it stands in a
  // drawn body (or at module level).
  std::size_t scan_scoped(std::size_t i, std::string_view raw, std::string_view trimmed,
                          std::uint64_t start) {
    const std::size_t indent = indentation(raw);
    close_scopes(indent);
    // Comment lines at column 0 count as the module's only when the code after them is.
    if (scopes_.empty()) {
      flush_comments();
    }
    pending_comments_.clear();
    Scope* top = scopes_.empty() ? nullptr : &scopes_.back();
    if (top != nullptr) {
      ++top->lines;
      top->last_return.reset();
      top->last_is_branch = false;
      top->end = source_.line_end(i);
    }
    const bool docstring_expected = std::exchange(docstring_expected_, false);
    const bool static_method = std::exchange(static_method_, false);
    if (top != nullptr && trimmed.starts_with('@')) {
      static_method_ = static_method || trim(trimmed.substr(1)).starts_with("staticmethod");
      --top->lines;
    }
    const bool drawn_here = indent == 0 ? top == nullptr : top != nullptr && top->drawn;
    const HeaderStart header = header_start(trimmed);
    if (header.word != HeaderWord::None) {
      return scan_header(i, raw, trimmed, start, indent, header, static_method);
    }
    if (!drawn_here) {
      if (!off_) {
        ignore_ = false;
      }
      joiner_.feed(raw);
      if (starts_with_keyword(trimmed, "return")) {
        // A return the document does not draw: the function's value depends on it.
        if (top != nullptr && top->lines == 1 && !joiner_.continues()) {
          top->lone_return = std::string(trim(strip_comment(trimmed.substr(6))));
        }
        if (Scope* function = enclosing_function(); function != nullptr && function->drawn) {
          function->hidden_return = true;
        }
      }
      return i + 1;
    }
    if (off_) {
      joiner_.feed(raw);
      return i + 1;
    }
    const std::size_t prefix = markdown_prefix_length(trimmed);
    if (ignore_) {
      ignore_ = false;
      if (prefix == 0) {
        joiner_.feed(raw);
      }
      return i + 1;
    }
    if (prefix != 0) {
      if (indent == 0) {
        return scan_markdown(i, start, trimmed, prefix);
      }
      if (docstring_expected) {
        --top->lines;
        return scan_markdown(i, start, trimmed, prefix, true);
      }
      joiner_.feed(raw);
      return i + 1;
    }
    joiner_.feed(raw);
    return scan_body_code(i, start, trimmed, indent > 0);
  }

  // A line of a drawn body (or a module-level one), fed to the joiner: a saved figure, a
  // function's return value, or what a module-level line would be.
  std::size_t scan_body_code(std::size_t i, std::uint64_t start, std::string_view trimmed,
                             bool in_body) {
    Scope* top = scopes_.empty() ? nullptr : &scopes_.back();
    if (bodies_.figures && is_savefig_call(trimmed)) {
      std::string whole(trimmed);
      std::size_t last = i;
      if (joiner_.continues()) {
        whole.clear();
        last = join_continued(i, trimmed, whole);
      } else if (const std::size_t hash = find_comment(whole); hash != std::string::npos) {
        whole = trim_end(std::string_view(whole).substr(0, hash));
      }
      if (std::optional<std::string> figure = saved_figure(whole)) {
        push_block(ImageBlock{std::move(*figure), std::string(), std::nullopt, std::nullopt}, i,
                   start, last, pending_);
      }
      return last + 1;
    }
    if (top != nullptr && !top->head.empty() && starts_with_keyword(trimmed, "return")) {
      return scan_return(i, start, trimmed, *top);
    }
    if (in_body && std::any_of(body_skips.begin(), body_skips.end(), [&](std::string_view word) {
          return starts_with_keyword(trimmed, word);
        })) {
      return i + 1;
    }
    return scan_code(i, start, trimmed);
  }

  // `return EXPR` in a function: the function's head equals the expression.
  std::size_t scan_return(std::size_t i, std::uint64_t start, std::string_view trimmed,
                          Scope& scope) {
    std::string whole;
    std::size_t last = i;
    if (syntax_ == Syntax::Extended && joiner_.continues()) {
      last = join_continued(i, trimmed, whole);
    } else {
      whole.assign(trimmed);
    }
    std::string_view expression = trim(std::string_view(whole).substr(6));
    std::string_view code = expression;
    if (const std::size_t hash = find_comment(code); hash != std::string_view::npos) {
      code = trim_end(code.substr(0, hash));
    }
    if (code.empty()) {
      return last + 1;
    }
    // In the core language a return continued on later lines is read from its first line
    // alone: no branch of a piecewise function.
    const bool whole_value = syntax_ == Syntax::Extended || !joiner_.continues();
    if (scope.lines == 1 && whole_value) {
      scope.lone_return = std::string(code);
    }
    if (whole_value) {
      scope.last_return = std::string(code);
    }
    scope.end = std::max(scope.end, source_.line_end(last));
    if (Scope* function = enclosing_function(); function != nullptr && function->hidden_return) {
      return last + 1;
    }
    const std::size_t before = blocks_.size();
    scan_statement(i, start, scope.head + " = " + std::string(expression), last, true);
    if (blocks_.size() > before) {
      std::get<MathBlock>(blocks_.back().kind).function_value = true;
    }
    return last + 1;
  }

  // A branch the document does not draw, in a function it draws (loops off): its condition
  // and a return on its own line count for a piecewise function and hide the other returns.
  void note_hidden_branch(std::string_view trimmed, HeaderStart header) {
    Scope& scope = scopes_.back();
    Scope* function = enclosing_function();
    if (function == nullptr || !function->drawn || joiner_.continues()) {
      return;
    }
    const std::string_view code = strip_comment(trimmed);
    const std::size_t colon = find_at_top_level(
        code, [&](std::size_t k) { return k >= header.length && code[k] == ':'; });
    if (colon == std::string_view::npos) {
      return;
    }
    scope.condition.assign(trim(code.substr(header.length, colon - header.length)));
    const std::string_view body = trim(code.substr(colon + 1));
    if (body.empty()) {
      return;
    }
    scope.lines = 1;
    if (starts_with_keyword(body, "return")) {
      scope.lone_return = std::string(trim(body.substr(6)));
      function->hidden_return = true;
    }
  }

  // A header line: opens its scope and, when the document draws it, pushes its header block.
  std::size_t scan_header(std::size_t i, std::string_view raw, std::string_view trimmed,
                          std::uint64_t start, std::size_t indent, HeaderStart header,
                          bool static_method) {
    Scope* parent = scopes_.empty() ? nullptr : &scopes_.back();
    if (parent != nullptr) {
      parent->last_is_branch = header.word == HeaderWord::If || header.word == HeaderWord::Elif ||
                               header.word == HeaderWord::Else;
    }
    const bool parent_drawn = indent == 0 ? parent == nullptr : parent != nullptr && parent->drawn;
    const bool at_module = parent == nullptr || parent->module;
    const bool in_function = parent != nullptr && !parent->head.empty();
    Scope scope;
    scope.indent = indent;
    scope.word = header.word;
    scope.first_block = blocks_.size();
    if (parent != nullptr) {
      scope.depth = parent->depth;
      scope.ref = parent->ref;
      scope.head = parent->head;
    }
    const bool loops =
        bodies_.loops && parent_drawn &&
        !(parent != nullptr && parent->kind == ScopeKind::Class && !parent->transparent);
    switch (header.word) {
    case HeaderWord::Def:
      scope.kind = ScopeKind::Function;
      scope.drawn = bodies_.functions && parent_drawn && !in_function &&
                    (at_module || parent->kind == ScopeKind::Class);
      break;
    case HeaderWord::Class:
      scope.kind = ScopeKind::Class;
      scope.drawn = bodies_.functions && at_module && parent_drawn;
      break;
    case HeaderWord::For:
      scope.kind = ScopeKind::For;
      scope.drawn = loops;
      break;
    case HeaderWord::While:
      scope.kind = ScopeKind::While;
      scope.drawn = loops;
      break;
    case HeaderWord::If:
      scope.kind = ScopeKind::If;
      scope.drawn = loops;
      break;
    case HeaderWord::Elif:
    case HeaderWord::Else:
      scope.kind = header.word == HeaderWord::Elif ? ScopeKind::Elif : ScopeKind::Else;
      // The else of a loop or a try is passed over.
      scope.drawn = loops && (last_closed_ == HeaderWord::If || last_closed_ == HeaderWord::Elif);
      break;
    case HeaderWord::With:
      scope.kind = ScopeKind::With;
      scope.drawn = loops;
      break;
    case HeaderWord::Try:
    case HeaderWord::Finally:
      scope.kind = ScopeKind::If;
      scope.drawn = loops;
      scope.transparent = true;
      break;
    default:
      break;
    }
    scope.start = start;
    scope.line = i;
    scope.end = source_.line_end(i);
    if (!scope.drawn) {
      // Passed over with its body; a module-level line is read as it always was. A pending
      // "ignore" is used up by this line.
      scope.transparent = false;
      scopes_.push_back(std::move(scope));
      joiner_.feed(raw);
      note_hidden_branch(trimmed, header);
      const bool ignored = !off_ && std::exchange(ignore_, false);
      if (indent == 0 && parent == nullptr && !off_ && !ignored) {
        return scan_code(i, start, trimmed);
      }
      return i + 1;
    }
    joiner_.feed(raw);
    std::string whole;
    std::size_t last = i;
    if (joiner_.continues()) {
      last = join_continued(i, trimmed, whole);
    } else {
      const std::size_t hash = find_comment(trimmed);
      whole.assign(trim_end(trimmed.substr(0, hash)));
    }
    const std::string_view text = whole;
    const std::size_t colon = find_at_top_level(
        text, [&](std::size_t k) { return k >= header.length && text[k] == ':'; });
    if (colon == std::string_view::npos) {
      scope.drawn = false;
      scopes_.push_back(std::move(scope));
      return last + 1;
    }
    const std::string_view head = trim(text.substr(header.length, colon - header.length));
    const std::string_view body = trim(text.substr(colon + 1));
    if (header.word == HeaderWord::If && at_module && is_main_test(head)) {
      scope.transparent = true;
    }
    scope.module = scope.transparent && at_module;
    scope.condition.assign(head);
    const bool emit = !off_ && !std::exchange(ignore_, false);
    if (!scope.transparent) {
      HeaderBlock block{scope.kind, std::string(head), {}, {}};
      if (scope.kind == ScopeKind::Function || scope.kind == ScopeKind::Class) {
        const std::size_t open = head.find('(');
        block.name.assign(trim(head.substr(0, open)));
        if (scope.kind == ScopeKind::Function && open != std::string_view::npos) {
          const std::size_t close = head.rfind(')');
          block.parameters = parameter_names(head.substr(
              open + 1, close == std::string_view::npos || close < open ? std::string_view::npos
                                                                        : close - open - 1));
          if (parent != nullptr && parent->kind == ScopeKind::Class && !static_method &&
              !block.parameters.empty()) {
            block.parameters.erase(block.parameters.begin());
          }
          scope.head = block.name + "(";
          for (std::size_t k = 0; k < block.parameters.size(); ++k) {
            scope.head += (k == 0 ? "" : ", ") + block.parameters[k];
          }
          scope.head += ")";
          docstring_expected_ = true;
        }
        if (scope.kind == ScopeKind::Class) {
          docstring_expected_ = true;
        }
      }
      if (scope.kind == ScopeKind::Elif || scope.kind == ScopeKind::Else) {
        block.follows = last_closed_start_;
      }
      // A header left out (turned off, ignored) adds no level: its body belongs to the
      // code around it.
      if (emit) {
        scope.ref = ScopeRef{scope.kind,
                             scope.kind == ScopeKind::Function || scope.kind == ScopeKind::Class
                                 ? block.name
                                 : scope_name(head),
                             static_cast<std::uint64_t>(i), start};
        if (scope.kind != ScopeKind::Function && scope.kind != ScopeKind::Class) {
          ++scope.depth;
        }
        scope.header_start = start;
        push_block(std::move(block), i, start, last, pending_);
      }
    }
    scopes_.push_back(std::move(scope));
    if (!body.empty() && emit) {
      // A body on the header's (last) line: "if x < 0: x = 0".
      docstring_expected_ = false;
      Scope& own = scopes_.back();
      own.lines = 1;
      const std::string_view last_line =
          last == i ? trimmed : trim(strip_line_end(source_.line_span(last)));
      const std::size_t at =
          last == i ? last_line.find(body.substr(0, 1), colon)
                    : last_line.rfind(body.substr(0, std::min<std::size_t>(body.size(), 16)));
      if (at == std::string_view::npos) {
        return last + 1;
      }
      const std::uint64_t body_start =
          static_cast<std::uint64_t>(last_line.data() - source_.text().data()) + at;
      const std::string_view rest = last_line.substr(at);
      if (!own.head.empty() && starts_with_keyword(rest, "return")) {
        scan_return(last, body_start, rest, own);
      } else if (std::none_of(body_skips.begin(), body_skips.end(), [&](std::string_view word) {
                   return starts_with_keyword(rest, word);
                 })) {
        scan_statement(last, body_start, rest);
      }
    }
    return last + 1;
  }

  // The extended language reads a statement continued over several lines whole: the text
  // of line `i` and the lines that continue it, each without its comment and its
  // continuing backslash, joined by spaces. Comment lines inside its brackets are
  // read as directives, as they are when the lines are passed over. Returns the last line.
  std::size_t join_continued(std::size_t i, std::string_view first, std::string& whole) {
    const auto append_code = [&](std::string_view line) {
      if (const std::size_t hash = find_comment(line); hash != std::string_view::npos) {
        line = trim_end(line.substr(0, hash));
      }
      if (line.ends_with('\\')) {
        line = trim_end(line.substr(0, line.size() - 1));
      }
      whole.append(line);
    };
    // A "quillane:" comment on the first line moves to the end, where scan_statement reads it.
    std::string_view option_comment;
    if (const std::size_t hash = find_comment(first);
        hash != std::string_view::npos &&
        trim(first.substr(hash + 1)).starts_with(option_comment_prefix)) {
      option_comment = first.substr(hash);
    }
    append_code(first);
    std::size_t last = i;
    const std::size_t n = source_.line_count();
    while (joiner_.continues() && last + 1 < n) {
      ++last;
      const std::string_view raw = strip_line_end(source_.line_span(last));
      const bool in_string = joiner_.in_string();
      const bool text = joiner_.continues_text();
      joiner_.feed(raw);
      // A space, not a line feed: a formula, and the text of one drawn as \text{}, is one line.
      whole.push_back(' ');
      if (in_string) {
        whole.append(raw);
        continue;
      }
      const std::string_view line = trim(raw);
      if (!text && read_directive(line)) {
        continue;
      }
      append_code(line);
    }
    if (!option_comment.empty()) {
      whole.push_back(' ');
      whole.append(option_comment);
    }
    return last;
  }

  // Applies a "# quillane:" directive on line `trimmed`; false when it is none.
  bool read_directive(std::string_view trimmed) {
    if (!trimmed.starts_with(directive_prefix)) {
      return false;
    }
    const std::string_view rest = trim(trimmed.substr(directive_prefix.size()));
    if (rest.empty()) {
      return false;
    }
    apply_directive(rest);
    return true;
  }

  void apply_directive(std::string_view rest) {
    if (rest == "off") {
      off_ = true;
    } else if (rest == "on") {
      off_ = false;
    } else if (rest == "ignore") {
      ignore_ = true;
    } else {
      apply_options(rest, pending_);
    }
  }

  // An option list, its unknown words noted with where they stand in the source (a list
  // read from a joined copy of a statement's lines is not in the source and is not noted).
  void apply_options(std::string_view list, BlockOptions& target) {
    if (notes_ == nullptr) {
      apply_option_list(list, target);
      return;
    }
    std::vector<std::pair<std::string_view, std::string>> unknown;
    apply_option_list(list, target, &unknown);
    const std::string_view text = source_.text();
    for (auto& [word, message] : unknown) {
      if (word.data() >= text.data() && word.data() + word.size() <= text.data() + text.size()) {
        notes_->directives.push_back(ScanNotes::DirectiveProblem{
            static_cast<std::uint64_t>(word.data() - text.data()), std::move(message)});
      }
    }
  }

  std::size_t scan_markdown(std::size_t i, std::uint64_t start, std::string_view trimmed,
                            std::size_t prefix, bool docstring = false) {
    const std::string_view delimiter = trimmed.substr(prefix - 3, 3);
    const std::string_view rest = trimmed.substr(prefix);
    std::size_t last = i;
    std::string content;
    if (const std::size_t close = rest.find(delimiter); close != std::string_view::npos) {
      content.assign(rest.substr(0, close));
    } else {
      if (!rest.empty()) {
        content.assign(rest);
        content.push_back('\n');
      }
      const std::size_t n = source_.line_count();
      last = n - 1;
      for (std::size_t j = i + 1; j < n; ++j) {
        const std::string_view line = strip_line_end(source_.line_span(j));
        if (const std::size_t end = line.find(delimiter); end != std::string_view::npos) {
          content.append(line.substr(0, end));
          last = j;
          break;
        }
        content.append(line);
        content.push_back('\n');
      }
    }
    std::string text = normalize_markdown(content, docstring && !rest.empty());
    // A body's docstring closes on an indented line, which leaves a blank one behind.
    while (docstring && !text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    push_block(MarkdownBlock{std::move(text)}, i, start, last, pending_);
    return last + 1;
  }

  std::size_t scan_image(std::size_t i, std::uint64_t start, std::string_view trimmed) {
    std::string call(trimmed);
    std::int64_t depth = parenthesis_balance(trimmed);
    std::size_t last = i;
    while (depth > 0 && last + 1 < source_.line_count()) {
      ++last;
      const std::string_view untrimmed = strip_line_end(source_.line_span(last));
      joiner_.feed(untrimmed);
      const std::string_view line = trim(untrimmed);
      call.push_back('\n');
      call.append(line);
      depth += parenthesis_balance(line);
    }
    if (std::optional<ImageBlock> image = parse_image_call(call)) {
      push_block(std::move(*image), i, start, last, pending_);
    }
    return last + 1;
  }

  // `value`: a function's value, "f(x) = ...", which no skipped prefix can begin.
  void scan_statement(std::size_t i, std::uint64_t start, std::string_view trimmed,
                      std::size_t last = 0, bool value = false) {
    BlockOptions options = pending_;
    std::string_view statement = trimmed;
    if (const std::size_t hash = find_comment(trimmed); hash != std::string_view::npos) {
      const std::string_view comment = trim(trimmed.substr(hash + 1));
      // Only a "quillane:" comment is removed here; other comments stay in the
      // statement for the lowering to strip.
      if (comment.starts_with(option_comment_prefix)) {
        apply_options(trim(comment.substr(option_comment_prefix.size())), options);
        statement = trim_end(trimmed.substr(0, hash));
      }
    }
    if (!value && std::any_of(statement_skips.begin(), statement_skips.end(),
                              [&](std::string_view skip) { return statement.starts_with(skip); })) {
      return;
    }
    // Lines with Annotated[ carry inline metadata, not math; the extended language draws
    // an annotated assignment with a value (x: Annotated[...] = 1), not a type alias.
    if (const std::size_t annotated = statement.find("Annotated[");
        annotated != std::string_view::npos &&
        (syntax_ == Syntax::Core || !annotates_assignment(statement, annotated))) {
      return;
    }
    // x <<= 1 and x >>= 1 are updates the extended language draws.
    const bool shift_update = syntax_ == Syntax::Extended && has_shift_update(statement);
    if (!value && notes_ != nullptr && is_string_call(statement) && !has_assignment(statement) &&
        !has_equation(statement) && !shift_update) {
      notes_->calls.push_back(ScanNotes::Call{start, static_cast<std::uint64_t>(i),
                                              source_.line_end(std::max(i, last))});
      if (!scopes_.empty()) {
        notes_->calls.back().depth = scopes_.back().depth;
        notes_->calls.back().scope = scopes_.back().ref;
      }
      open_call_ = notes_->calls.size() - 1;
      return;
    }
    if (has_assignment(statement) || has_equation(statement) || shift_update) {
      // The block covers the lines the statement was read from; the lines that continue
      // it beyond them (only in the core language) extend its statement_end.
      push_block(MathBlock{std::string(statement)}, i, start, std::max(i, last), options);
      open_statement_ = blocks_.size() - 1;
    }
  }

  // Whether the "Annotated[" at `annotated` is the annotation of an assignment with a value:
  // it follows the target's ":" and comes before the "=".
  static bool annotates_assignment(std::string_view statement, std::size_t annotated) {
    const std::size_t eq = find_assignment(statement);
    if (eq == std::string_view::npos || annotated > eq) {
      return false;
    }
    const std::string_view target = statement.substr(0, eq);
    const std::size_t colon =
        find_at_top_level(target, [&](std::size_t i) { return target[i] == ':'; });
    return colon != std::string_view::npos && colon < annotated;
  }

  static bool has_shift_update(std::string_view statement) {
    return find_at_top_level(statement, [&](std::size_t i) {
             const std::string_view before = statement.substr(0, i);
             return statement[i] == '=' && (before.ends_with("<<") || before.ends_with(">>")) &&
                    (i + 1 == statement.size() || statement[i + 1] != '=');
           }) != std::string_view::npos;
  }

  template <typename Kind>
  void push_block(Kind kind, std::size_t first, std::uint64_t start, std::size_t last,
                  const BlockOptions& options) {
    blocks_.push_back(RenderableBlock{std::move(kind), start, source_.line_end(last),
                                      static_cast<std::uint64_t>(first), options});
    if (!scopes_.empty()) {
      blocks_.back().depth = scopes_.back().depth;
      blocks_.back().scope = scopes_.back().ref;
    }
  }

  const SourceFile& source_;
  Syntax syntax_;
  ScanNotes* notes_;  // null when the scan collects none
  BodyOptions bodies_;
  std::vector<Scope> scopes_;  // the open ones, innermost last; only when bodies are read
  std::optional<HeaderWord> last_closed_;  // the scope the current line follows at its indent
  bool docstring_expected_ = false;        // the line after a drawn function's or class's header
  std::optional<std::uint64_t> last_closed_start_;  // the header block of last_closed_, if drawn
  std::vector<CommentLine> pending_comments_;  // comment lines inside a body, until code decides
  bool static_method_ = false;                 // the last line was @staticmethod
  std::vector<RenderableBlock> blocks_;
  LineJoiner joiner_;
  bool off_ = false;
  bool ignore_ = false;
  bool seen_code_ = false;       // a line other than blank lines and comments was scanned
  bool seen_statement_ = false;  // a line other than those and docstrings' first lines
  // The math block whose statement the next line may continue.
  std::optional<std::size_t> open_statement_;
  // The call statement (in the notes) that the next line may continue.
  std::optional<std::size_t> open_call_;
  BlockOptions pending_;
};

}  // namespace

std::optional<std::string> parse_string_literal(std::string_view value) {
  if (value.empty()) {
    return std::nullopt;
  }
  if (triple_quote_at(value, 0)) {
    return std::nullopt;
  }
  std::size_t open = 0;
  if (!is_quote(value[0])) {
    const char prefix = ascii_lower(value[0]);
    if ((prefix != 'u' && prefix != 'r') || value.size() < 3 || !is_quote(value[1]) ||
        triple_quote_at(value, 1)) {
      return std::nullopt;
    }
    open = 1;
  }
  const char quote = value[open];
  std::size_t close = open + 1;
  while (true) {
    if (close >= value.size()) {
      return std::nullopt;
    }
    if (value[close] == '\\') {
      close += 2;
      continue;
    }
    if (value[close] == quote) {
      break;
    }
    ++close;
  }
  if (!trim(value.substr(close + 1)).empty()) {
    return std::nullopt;
  }
  std::string decoded;
  decoded.reserve(close - open - 1);
  for (std::size_t k = open + 1; k < close; ++k) {
    const char c = value[k];
    if (c != '\\' || k + 1 >= close) {
      decoded.push_back(c);
      continue;
    }
    const char next = value[++k];
    switch (next) {
    case 'n':
      decoded.push_back('\n');
      break;
    case 'r':
      decoded.push_back('\r');
      break;
    case 't':
      decoded.push_back('\t');
      break;
    case '\\':
      decoded.push_back('\\');
      break;
    default:
      // The literal's own quote loses its backslash; anything else keeps it.
      if (next != quote) {
        decoded.push_back('\\');
      }
      decoded.push_back(next);
      break;
    }
  }
  return decoded;
}

bool has_assignment(std::string_view statement) {
  return find_assignment(statement) != std::string_view::npos;
}

std::size_t find_assignment(std::string_view statement) {
  return find_at_top_level(statement, [&](std::size_t i) {
    if (statement[i] != '=') {
      return false;
    }
    const bool comparison_before =
        i > 0 && std::string_view("<=>!").find(statement[i - 1]) != std::string_view::npos;
    const bool comparison_after = i + 1 < statement.size() && statement[i + 1] == '=';
    return !comparison_before && !comparison_after;
  });
}

bool has_equation(std::string_view statement) {
  std::int64_t depth = 0;
  for (std::size_t i = 0; i + 1 < statement.size(); ++i) {
    const char c = statement[i];
    if (is_opener(c)) {
      ++depth;
    } else if (is_closer(c)) {
      --depth;
    } else if (c == '=' && depth == 0 && statement[i + 1] == '=') {
      return true;
    }
  }
  return false;
}

std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, Syntax syntax) {
  return Scanner(source, syntax, nullptr).run();
}

std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, ScanNotes& notes,
                                                    Syntax syntax) {
  return Scanner(source, syntax, &notes).run();
}

std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source, ScanNotes& notes,
                                                    Syntax syntax, BodyOptions bodies) {
  return Scanner(source, syntax, &notes, bodies).run();
}

std::vector<std::string> module_level_imports(const SourceFile& source) {
  ScanNotes notes;
  Scanner(source, Syntax::Core, &notes).run();
  return std::move(notes.imports);
}

}  // namespace quillane::ast
