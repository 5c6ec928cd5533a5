// JSON forms of the rendered document and the metadata index, written piece by piece in
// the layout of nlohmann's dump(2): a rendered document can hold hundreds of thousands of
// diagnostics, and a tree of JSON values for them takes a hundred times their size. The
// pieces gather in one buffer that goes to the stream in large writes.
#include "cli/json_output.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "quillane_ast/text.hpp"
#include "quillane_markdown/engine.hpp"

namespace quillane::cli {
namespace {

// The high bit of each byte of `word` that is below 0x20, 0x80 or above, a quote or a
// backslash: a byte to escape, or the start of a sequence to check as UTF-8. Each byte is
// tested on its own (no sum carries into the next byte), so the lowest marked byte is the
// first such byte of the eight.
constexpr std::uint64_t special_bytes(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t lows = ones * 0x7F;
  constexpr std::uint64_t highs = ones * 0x80;
  const auto zero_bytes = [](std::uint64_t x) { return ~(((x & lows) + lows) | x) & highs; };
  // The high bit of a byte is set here where its low seven bits reach 0x20.
  const std::uint64_t from_space = (word & lows) + ones * (0x80 - 0x20);
  return ((word | ~from_space) & highs) | zero_bytes(word ^ (ones * '"')) |
         zero_bytes(word ^ (ones * '\\'));
}

// How many bytes of a word come before the first that `marked` marks.
std::size_t before_first_marked(std::uint64_t marked) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marked)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marked)) / 8;
  }
}

// Writes the escape of the ASCII byte `c` (a control character, a quote or a backslash) at
// `out` and returns its size.
std::size_t write_escape(char* out, unsigned char c) {
  constexpr std::string_view hex = "0123456789abcdef";
  char named = 0;
  switch (c) {
  case '"':
  case '\\':
    named = static_cast<char>(c);
    break;
  case '\b':
    named = 'b';
    break;
  case '\f':
    named = 'f';
    break;
  case '\n':
    named = 'n';
    break;
  case '\r':
    named = 'r';
    break;
  case '\t':
    named = 't';
    break;
  default:
    break;
  }
  out[0] = '\\';
  if (named != 0) {
    out[1] = named;
    return 2;
  }
  const std::array<char, 5> code = {'u', '0', '0', hex[c >> 4U], hex[c & 0xFU]};
  std::memcpy(out + 1, code.data(), code.size());
  return 1 + code.size();
}

}  // namespace

char* write_json_string_text(char* out, std::string_view text) {
  char* end = out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Text is mostly ASCII that stands for itself: eight bytes at a time are copied, and
    // the part before the first byte that does not stand for itself is kept.
    if (text.size() - i >= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      std::memcpy(end, &word, sizeof word);
      const std::uint64_t marked = special_bytes(word);
      const std::size_t plain = marked == 0 ? sizeof word : before_first_marked(marked);
      i += plain;
      end += plain;
      if (marked == 0) {
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A well-formed sequence stays as it is; an ill-formed one becomes U+FFFD (as does a
      // U+FFFD written out, to the same three bytes).
      const std::size_t lead = i;
      if (decode_utf8(text, i) == replacement_character) {
        constexpr std::string_view replacement = "\xEF\xBF\xBD";
        std::memcpy(end, replacement.data(), replacement.size());
        end += replacement.size();
      } else {
        std::memcpy(end, text.data() + lead, i - lead);
        end += i - lead;
      }
    } else if (c < 0x20 || c == '"' || c == '\\') {
      end += write_escape(end, c);
      ++i;
    } else {
      *end++ = text[i++];
    }
  }
  return end;
}

namespace {

// The name of a member as this file spells it: checked when compiled to be printable ASCII
// without a quote or a backslash, so that it is written as it stands.
class Name {
 public:
  // Implicit, so that a member's name is written as a literal at the call.
  consteval Name(const char* text) : text_(text) {  // NOLINT(google-explicit-constructor)
    for (const char c : text_) {
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
        throw std::invalid_argument("a member name that needs escaping");
      }
    }
  }

  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// Objects and arrays one member or element per line, indented by two spaces a level;
// empty ones as {} and []. The text gathers in `buffer_`, of which the first `size_` bytes
// are written and the rest is room: each piece makes room for the most it can take, then is
// copied in without checks of its own. The text goes to the stream, if there is one,
// whenever it passes `flush_size` and at `finish()`.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream* out, bool compact = false) : out_(out), compact_(compact) {
    buffer_.resize(4096);
  }

  void begin_object() { begin('{', false); }
  void end_object() { end('}'); }
  void begin_array() { begin('[', true); }
  void end_array() { end(']'); }

  /// Starts the next member of the object being written; its value follows.
  void key(Name name) {
    next_item();
    const std::string_view text = name.text();
    char* const at = end_with_room(text.size() + 4);
    at[0] = '"';
    std::memcpy(at + 1, text.data(), text.size());
    constexpr std::string_view after = "\": ";  // compact: the space is left out
    std::memcpy(at + 1 + text.size(), after.data(), after.size());
    size_ += text.size() + (compact_ ? 3 : 4);
  }
  /// A key that comes from the input, escaped like any text.
  void escaped_key(std::string_view name) {
    next_item();
    append('"');
    write_text(name);
    append(compact_ ? std::string_view("\":") : std::string_view("\": "));
  }

  void value(std::string_view text) {
    before_value();
    write_string(text);
  }
  void value(std::uint64_t number) {
    before_value();
    write_number(number);
  }
  /// The shortest text that reads back as the same double; finite numbers only.
  void real(double number) {
    before_value();
    write_number(number);
  }
  void null() {
    before_value();
    append("null");
  }
  template <typename T>
  void value(const std::optional<T>& value) {
    if (value) {
      this->value(*value);
    } else {
      null();
    }
  }

  void member(Name name, std::string_view text) {
    key(name);
    value(text);
  }
  void member(Name name, std::uint64_t number) {
    key(name);
    value(number);
  }
  template <typename T>
  void member(Name name, const std::optional<T>& optional) {
    key(name);
    value(optional);
  }

  /// Writes what is left of the text to the stream; without one, hands it over.
  std::string finish() {
    if (out_ != nullptr) {
      flush();
    }
    buffer_.resize(size_);
    size_ = 0;
    return std::move(buffer_);
  }

 private:
  static constexpr std::size_t flush_size = std::size_t{1} << 16;
  // Long texts are escaped a piece of this size at a time.
  static constexpr std::size_t piece_size = std::size_t{1} << 14;

  // What `write_json_string_text` may write for `size` bytes of text.
  static constexpr std::size_t room(std::size_t size) { return 6 * size; }

  struct Level {
    bool array;
    bool empty = true;
  };

  // Where the next `size` bytes go, the buffer grown if they would not fit.
  char* end_with_room(std::size_t size) {
    if (buffer_.size() - size_ < size) [[unlikely]] {
      grow(size);
    }
    return buffer_.data() + size_;
  }
  void grow(std::size_t size) { buffer_.resize(std::max(2 * buffer_.size(), size_ + size)); }

  void append(char c) {
    *end_with_room(1) = c;
    ++size_;
  }
  void append(std::string_view text) {
    std::memcpy(end_with_room(text.size()), text.data(), text.size());
    size_ += text.size();
  }

  void begin(char bracket, bool array) {
    before_value();
    append(bracket);
    levels_.push_back(Level{array});
  }

  void end(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && !compact_) {
      new_line();
    }
    append(bracket);
  }

  // An element of an array starts a line; a member's value follows its key.
  void before_value() {
    if (!levels_.empty() && levels_.back().array) {
      next_item();
    }
  }

  void next_item() {
    flush_if_full();
    Level& level = levels_.back();
    if (!level.empty) {
      append(',');
    }
    level.empty = false;
    if (!compact_) {
      new_line();
    }
  }

  // A line feed and the indentation of the current level.
  void new_line() {
    const std::size_t width = 1 + 2 * levels_.size();
    char* const at = end_with_room(width);
    at[0] = '\n';
    std::memset(at + 1, ' ', width - 1);
    size_ += width;
  }

  template <typename Number>
  void write_number(Number number) {
    constexpr std::size_t longest = 32;
    char* const at = end_with_room(longest);
    size_ += static_cast<std::size_t>(std::to_chars(at, at + longest, number).ptr - at);
  }

  void write_string(std::string_view text) {
    append('"');
    write_text(text);
    append('"');
  }

  // A long text is escaped a piece at a time, each piece ending before a byte that cannot
  // continue a UTF-8 sequence, so that the pieces escape as the whole text does and the
  // buffer never holds a copy of the whole.
  void write_text(std::string_view text) {
    while (!text.empty()) {
      std::size_t cut = std::min(text.size(), piece_size);
      while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80) {
        ++cut;
      }
      char* const at = end_with_room(room(cut));
      size_ += static_cast<std::size_t>(write_json_string_text(at, text.substr(0, cut)) - at);
      text.remove_prefix(cut);
      if (!text.empty()) {
        flush_if_full();
      }
    }
  }

  void flush_if_full() {
    if (out_ != nullptr && size_ >= flush_size) {
      flush();
    }
  }

  void flush() {
    out_->write(buffer_.data(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }

  std::ostream* out_;
  bool compact_;
  std::string buffer_;
  std::size_t size_ = 0;
  std::vector<Level> levels_;
};

void write_position(JsonWriter& json, Name name, const Position& position,
                    const Notebook* notebook) {
  json.key(name);
  json.begin_object();
  if (const auto at = notebook != nullptr ? notebook->cell_line(position.line) : std::nullopt) {
    json.member("cell", std::uint64_t{at->cell});
    json.member("line", at->line);
  } else {
    json.member("line", position.line);
  }
  json.member("character", position.character);
  json.end_object();
}

void write_range(JsonWriter& json, const Range& range, const Notebook* notebook) {
  json.key("range");
  json.begin_object();
  write_position(json, "start", range.start, notebook);
  write_position(json, "end", range.end, notebook);
  json.end_object();
}

void write_byte_range(JsonWriter& json, Name name, const ByteRange& range) {
  json.key(name);
  json.begin_object();
  json.member("start", range.start);
  json.member("end", range.end);
  json.end_object();
}

void write_diagnostics(JsonWriter& json, const Diagnostics& diagnostics) {
  json.key("diagnostics");
  json.begin_array();
  for (const Diagnostic& d : diagnostics) {
    json.begin_object();
    json.member("code", d.code);
    json.member("message", d.message);
    write_byte_range(json, "range", d.range);
    json.member("severity", severity_name(d.severity));
    json.end_object();
  }
  json.end_array();
}

}  // namespace

void write_document_json(std::ostream& out, const markdown::RenderedDocument& document,
                         const Notebook* notebook) {
  JsonWriter json(&out);
  json.begin_object();
  json.member("kind", document.kind);
  write_range(json, document.range, notebook);
  json.member("markdown", document.markdown);
  json.key("blocks");
  json.begin_array();
  for (const markdown::RenderedBlock& block : document.blocks) {
    json.begin_object();
    json.member("kind", block.kind);
    write_range(json, block.range, notebook);
    json.member("markdown", block.markdown);
    json.member("latex", block.latex);
    if (block.value) {
      // The value `[document] values` computed: the number, its text, its drawing.
      json.key("value");
      json.begin_object();
      json.key("number");
      json.real(block.value->number);
      if (block.value->imaginary) {
        json.key("imaginary");
        json.real(*block.value->imaginary);
      }
      json.member("text", block.value->text);
      json.member("latex", block.value->latex);
      json.end_object();
    }
    write_diagnostics(json, block.diagnostics);
    if (block.scope) {
      // The header the block belongs to, so that an editor can fold its body.
      json.key("scope");
      json.begin_object();
      json.member("kind", markdown::scope_kind_name(block.scope->kind));
      json.member("name", block.scope->name);
      if (const auto at =
              notebook != nullptr ? notebook->cell_line(block.scope->line) : std::nullopt) {
        json.member("cell", std::uint64_t{at->cell});
        json.member("line", at->line);
      } else {
        json.member("line", block.scope->line);
      }
      json.end_object();
    }
    json.end_object();
  }
  json.end_array();
  write_diagnostics(json, document.diagnostics);
  json.end_object();
  json.finish();
}

namespace {

void write_checked_file(JsonWriter& json, const CheckedFile& file) {
  json.begin_object();
  json.member("path", file.path);
  json.key("diagnostics");
  json.begin_array();
  for (const LocatedDiagnostic& located : file.diagnostics) {
    const Diagnostic& d = located.diagnostic;
    json.begin_object();
    json.member("code", d.code);
    json.member("message", d.message);
    write_byte_range(json, "range", d.range);
    json.member("severity", severity_name(d.severity));
    if (located.cell) {
      json.member("cell", std::uint64_t{*located.cell});
    }
    json.member("line", std::uint64_t{located.line});
    json.member("column", std::uint64_t{located.column});
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

}  // namespace

void write_check_json(std::ostream& out, const std::vector<CheckedFile>& files) {
  JsonWriter json(&out);
  json.begin_array();
  for (const CheckedFile& file : files) {
    write_checked_file(json, file);
  }
  json.end_array();
  json.finish();
}

void write_check_json_line(std::ostream& out, const CheckedFile& file) {
  JsonWriter json(&out, true);
  write_checked_file(json, file);
  json.finish();
  out << '\n';
}

std::string index_json(const metadata::MetadataIndex& index) {
  JsonWriter json(nullptr);
  json.begin_object();
  json.key("symbols");
  json.begin_object();
  for (const auto& [key, symbol] : index.symbols()) {
    json.escaped_key(key);
    json.begin_object();
    json.member("name", symbol.name);
    json.member("latex", symbol.latex);
    json.member("text", symbol.text);
    json.key("tensor");
    if (symbol.tensor) {
      json.begin_object();
      json.member("latex", symbol.tensor->latex);
      json.key("indices");
      json.begin_array();
      for (const metadata::TensorIndex& tensor_index : symbol.tensor->indices) {
        json.begin_object();
        json.member("name", tensor_index.name);
        json.member("variance", metadata::variance_name(tensor_index.variance));
        json.end_object();
      }
      json.end_array();
      json.end_object();
    } else {
      json.null();
    }
    write_byte_range(json, "source_range", symbol.source_range);
    json.end_object();
  }
  json.end_object();
  json.key("functions");
  json.begin_object();
  for (const auto& [key, function] : index.functions()) {
    json.escaped_key(key);
    json.begin_object();
    json.member("qualified_name", function.qualified_name);
    json.member("latex_template", function.latex_template);
    json.member("text_template", function.text_template);
    json.member("precedence", function.precedence);
    json.member("kind", metadata::function_kind_name(function.kind));
    if (function.equation) {
      // Only for a function that takes an equation string, so other listings stay as they were.
      json.key("equation");
      json.begin_object();
      json.member("dialect", metadata::equation_dialect_name(function.equation->dialect));
      json.member("argument", static_cast<std::uint64_t>(function.equation->position));
      json.member("keyword", function.equation->keyword);
      json.end_object();
    }
    json.end_object();
  }
  json.end_object();
  json.end_object();
  return json.finish();
}

}  // namespace quillane::cli
