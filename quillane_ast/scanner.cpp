// The block scanner: one forward pass over the lines of a source, finding module-level
// docstrings (Markdown), image calls and math statements, steered by "# quillane:" comments.
// Works on text alone; the parsing step calls it once per source.
#include "quillane_ast/scanner.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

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
void apply_option_list(std::string_view list, BlockOptions& target) {
  std::optional<bool> mode;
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
        return;
      }
      name = word.substr(eq + 1);
    } else if (!mode) {
      return;
    }
    if (name == "auto_name/subscript") {
      target.auto_name_subscript = mode;
    } else if (name == "auto_name/symbol") {
      target.auto_name_symbol = mode;
    } else if (name == "auto_name") {
      target.auto_name_subscript = mode;
      target.auto_name_symbol = mode;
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
// of the non-blank pieces is cut, every piece is trimmed at its end.
std::string normalize_markdown(std::string_view content) {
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

class Scanner {
 public:
  Scanner(const SourceFile& source, Syntax syntax, ScanNotes* notes)
      : source_(source), syntax_(syntax), notes_(notes) {}

  std::vector<RenderableBlock> run() {
    const std::size_t n = source_.line_count();
    std::size_t i = 0;
    while (i < n) {
      i = scan_line(i);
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
      return i + 1;
    }
    open_statement_.reset();
    const bool at_top = !seen_code_;
    seen_code_ = seen_code_ || (!trimmed.empty() && !comment);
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
    if (off_) {
      // Lines that are not rendered are still joined, so that a string opened here
      // hides the directive-looking lines inside it.
      joiner_.feed(raw);
      return i + 1;
    }
    if (comment) {
      if (notes_ != nullptr && trimmed.data() == raw.data()) {
        notes_->comments.push_back(
            CommentLine{static_cast<std::uint64_t>(i), start, start + trimmed.size(), at_top});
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
      apply_option_list(rest, pending_);
    }
  }

  std::size_t scan_markdown(std::size_t i, std::uint64_t start, std::string_view trimmed,
                            std::size_t prefix) {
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
    push_block(MarkdownBlock{normalize_markdown(content)}, i, start, last, pending_);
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

  void scan_statement(std::size_t i, std::uint64_t start, std::string_view trimmed,
                      std::size_t last = 0) {
    BlockOptions options = pending_;
    std::string_view statement = trimmed;
    if (const std::size_t hash = find_comment(trimmed); hash != std::string_view::npos) {
      const std::string_view comment = trim(trimmed.substr(hash + 1));
      // Only a "quillane:" comment is removed here; other comments stay in the
      // statement for the lowering to strip.
      if (comment.starts_with(option_comment_prefix)) {
        apply_option_list(trim(comment.substr(option_comment_prefix.size())), options);
        statement = trim_end(trimmed.substr(0, hash));
      }
    }
    if (std::any_of(statement_skips.begin(), statement_skips.end(),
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
  }

  const SourceFile& source_;
  Syntax syntax_;
  ScanNotes* notes_;  // null when the scan collects none
  std::vector<RenderableBlock> blocks_;
  LineJoiner joiner_;
  bool off_ = false;
  bool ignore_ = false;
  bool seen_code_ = false;  // a line other than blank lines and comments was scanned
  // The math block whose statement the next line may continue.
  std::optional<std::size_t> open_statement_;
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

std::vector<std::string> module_level_imports(const SourceFile& source) {
  ScanNotes notes;
  Scanner(source, Syntax::Core, &notes).run();
  return std::move(notes.imports);
}

}  // namespace quillane::ast
