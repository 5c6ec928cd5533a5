// JSON forms of the rendered document and the metadata index, written piece by piece in
// the layout of nlohmann's dump(2): a rendered document can hold hundreds of thousands of
// diagnostics, and a tree of JSON values for them takes a hundred times their size. The
// pieces gather in one buffer that goes to the stream in large writes.
#include "cli/json_output.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quillane_markdown/engine.hpp"

namespace quillane::cli {
namespace {

// The number of bytes of the UTF-8 sequence that starts at `text[0]` (a byte of 0x80 or
// more) and whether it is well formed. Ill-formed, it is the lead byte with the bytes that
// could still continue it: the byte that breaks the sequence starts the next one.
struct Utf8Sequence {
  std::size_t size;
  bool valid;
};

Utf8Sequence utf8_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t size = 0;
  // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) {
      return {i, false};
    }
    low = 0x80;
    high = 0xBF;
  }
  return {size, true};
}

}  // namespace

void append_json_string_text(std::string& out, std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::size_t plain = 0;  // where the bytes not yet appended start
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text, plain, i - plain);
    if (c >= 0x80) {
      const Utf8Sequence sequence = utf8_sequence(text.substr(i));
      if (sequence.valid) {
        out.append(text, i, sequence.size);
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      }
      i += sequence.size;
    } else {
      out += '\\';
      switch (c) {
      case '"':
      case '\\':
        out += static_cast<char>(c);
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += hex[c >> 4U];
        out += hex[c & 0xFU];
        break;
      }
      ++i;
    }
    plain = i;
  }
  out.append(text, plain);
}

namespace {

// Objects and arrays one member or element per line, indented by two spaces a level;
// empty ones as {} and []. The text gathers in `buffer_`, which goes to the stream, if
// there is one, whenever it passes `flush_size` and at `finish()`.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream* out, bool compact = false) : out_(out), compact_(compact) {}

  void begin_object() { begin('{', false); }
  void end_object() { end('}'); }
  void begin_array() { begin('[', true); }
  void end_array() { end(']'); }

  /// Starts the next member of the object being written; its value follows.
  void key(std::string_view name) {
    next_item();
    write_string(name);
    buffer_ += compact_ ? ":" : ": ";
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
    buffer_ += "null";
  }
  template <typename T>
  void value(const std::optional<T>& value) {
    if (value) {
      this->value(*value);
    } else {
      null();
    }
  }

  void member(std::string_view name, std::string_view text) {
    key(name);
    value(text);
  }
  void member(std::string_view name, std::uint64_t number) {
    key(name);
    value(number);
  }
  template <typename T>
  void member(std::string_view name, const std::optional<T>& optional) {
    key(name);
    value(optional);
  }

  /// Writes what is left of the text to the stream; without one, hands it over.
  std::string finish() {
    if (out_ != nullptr) {
      flush();
    }
    return std::move(buffer_);
  }

 private:
  static constexpr std::size_t flush_size = std::size_t{1} << 16;

  struct Level {
    bool array;
    bool empty = true;
  };

  void begin(char bracket, bool array) {
    before_value();
    buffer_ += bracket;
    levels_.push_back(Level{array});
  }

  void end(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && !compact_) {
      buffer_ += '\n';
      indent();
    }
    buffer_ += bracket;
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
    if (compact_) {
      if (!level.empty) {
        buffer_ += ',';
      }
      level.empty = false;
      return;
    }
    buffer_ += level.empty ? "\n" : ",\n";
    level.empty = false;
    indent();
  }

  void indent() { buffer_.append(2 * levels_.size(), ' '); }

  template <typename Number>
  void write_number(Number number) {
    std::array<char, 32> text{};
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), number);
    buffer_.append(text.data(), written.ptr);
  }

  // A long text is escaped a piece at a time, each piece ending before a byte that cannot
  // continue a UTF-8 sequence, so that the pieces escape as the whole text does and the
  // buffer never holds a copy of the whole.
  void write_string(std::string_view text) {
    constexpr std::size_t piece_size = std::size_t{1} << 14;
    buffer_ += '"';
    while (text.size() > piece_size) {
      std::size_t cut = piece_size;
      while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80) {
        ++cut;
      }
      append_json_string_text(buffer_, text.substr(0, cut));
      text.remove_prefix(cut);
      flush_if_full();
    }
    append_json_string_text(buffer_, text);
    buffer_ += '"';
  }

  void flush_if_full() {
    if (out_ != nullptr && buffer_.size() >= flush_size) {
      flush();
    }
  }

  void flush() {
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  std::ostream* out_;
  bool compact_;
  std::string buffer_;
  std::vector<Level> levels_;
};

void write_position(JsonWriter& json, std::string_view name, const Position& position,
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

void write_byte_range(JsonWriter& json, std::string_view name, const ByteRange& range) {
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
    json.key(key);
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
    json.key(key);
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
