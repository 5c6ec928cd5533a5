// Inline metadata: a line scanner that collects render_as decorators for the next
// def line and reads Annotated[..., Symbol(...)] / Tensor(...) annotations. It does
// not parse Python; every scan is linear in the length of the text.
#include "quillane_metadata/inline.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "quillane_ast/text.hpp"

namespace quillane::metadata {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Letters and blanks that may stand before a literal's opening quote: string prefixes
// written in any case, r/R making the literal raw.
bool is_prefix_character(char c) {
  switch (c) {
  case ' ':
  case '\t':
  case 'B':
  case 'F':
  case 'U':
  case 'b':
  case 'f':
  case 'u':
  case 'R':
  case 'r':
    return true;
  default:
    return false;
  }
}

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

struct Prefix {
  std::size_t quote = 0;  // the first character after the prefix run (may be the end)
  bool raw = false;
};

Prefix skip_prefix(std::string_view text, std::size_t pos) {
  Prefix prefix{pos, false};
  while (prefix.quote < text.size() && is_prefix_character(text[prefix.quote])) {
    prefix.raw = prefix.raw || text[prefix.quote] == 'r' || text[prefix.quote] == 'R';
    ++prefix.quote;
  }
  return prefix;
}

// The closing quote of the literal opened at `open`, or npos. In a non-raw literal a
// backslash followed by any character is an escape, so an escaped quote does not close.
std::size_t find_closing_quote(std::string_view text, std::size_t open, bool raw) {
  const char quote = text[open];
  if (raw) {
    return text.find(quote, open + 1);
  }
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == quote) {
      return i;
    }
  }
  return npos;
}

std::string literal_content(std::string_view text, std::size_t open, std::size_t close, bool raw) {
  const std::string_view body = text.substr(open + 1, close - open - 1);
  if (raw) {
    return std::string(body);
  }
  std::string content;
  content.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      content.push_back(body[i]);
      continue;
    }
    ++i;
    // Only \n and \t name other characters; any other escaped byte stands for itself
    // (a multi-byte character loses the backslash and keeps its bytes).
    content.push_back(body[i] == 'n' ? '\n' : body[i] == 't' ? '\t' : body[i]);
  }
  return content;
}

// The first occurrence of `word` immediately followed by `next`, or npos.
std::size_t find_followed_by(std::string_view text, std::string_view word, char next) {
  std::size_t at = text.find(word);
  while (at != npos && (at + word.size() >= text.size() || text[at + word.size()] != next)) {
    at = text.find(word, at + 1);
  }
  return at;
}

std::optional<std::string_view> function_name_of_def(std::string_view trimmed) {
  constexpr std::string_view def = "def ";
  if (!trimmed.starts_with(def)) {
    return std::nullopt;
  }
  const std::size_t paren = trimmed.find('(', def.size());
  if (paren == npos) {
    return std::nullopt;
  }
  return trim(trimmed.substr(def.size(), paren - def.size()));
}

// Where the line being read sits; made into an entry's origin only when one is stored.
struct Declared {
  Layer layer;
  const std::filesystem::path& file;
  std::uint32_t line;
  EntryOrigin origin() const { return EntryOrigin{layer, file, line}; }
};

// equation="operator" | "units", with argument=N or keyword="K": which argument of the
// function's calls is an equation string. An unknown dialect leaves no equation.
std::optional<EquationArgument> equation_argument(std::string_view arguments) {
  const std::optional<std::string> name = keyword_string(arguments, "equation");
  const std::optional<EquationDialect> dialect =
      name ? equation_dialect_named(*name) : std::nullopt;
  if (!dialect) {
    return std::nullopt;
  }
  EquationArgument equation{*dialect};
  if (const std::optional<std::uint64_t> position = integer_argument(arguments, "argument");
      position && *position < 256) {
    equation.position = static_cast<std::size_t>(*position);
  }
  equation.keyword = keyword_string(arguments, "keyword");
  return equation;
}

void apply_decorator(std::string_view decorator, std::string_view function_name,
                     const Declared& declared, MetadataIndex& index) {
  const std::optional<std::string_view> arguments = call_argument_text(decorator, "render_as");
  if (!arguments) {
    return;
  }
  index.insert(FunctionMetadata{std::string(function_name), keyword_string(*arguments, "latex"),
                                keyword_string(*arguments, "text"), precedence_argument(*arguments),
                                FunctionKind::Template, declared.origin(),
                                equation_argument(*arguments)});
}

void apply_annotation(std::string_view trimmed, ByteRange line_range, const Declared& declared,
                      MetadataIndex& index) {
  const std::size_t colon = trimmed.find(':');
  if (colon == npos) {
    return;
  }
  const std::string_view target = trim(trimmed.substr(0, colon));
  if (target.empty() || trimmed.find("Annotated", colon) == npos) {
    return;
  }
  if (const auto tensor = call_argument_text(trimmed, "Tensor")) {
    std::vector<std::string> literals = string_literals(*tensor);
    if (literals.empty()) {
      return;  // a Symbol(...) call on the same line is not tried
    }
    TensorMetadata metadata{literals.front(), {}};
    metadata.indices.reserve(literals.size() - 1);
    for (std::size_t i = 1; i < literals.size(); ++i) {
      metadata.indices.push_back(TensorIndex{std::move(literals[i]), Variance::Covariant});
    }
    index.insert(SymbolMetadata{std::string(target), std::move(literals.front()), std::nullopt,
                                std::move(metadata), line_range, declared.origin()});
    return;
  }
  if (const auto symbol = call_argument_text(trimmed, "Symbol")) {
    std::vector<std::string> literals = string_literals(*symbol);
    if (literals.empty()) {
      return;
    }
    index.insert(SymbolMetadata{std::string(target), std::move(literals.front()),
                                keyword_string(*symbol, "text"), std::nullopt, line_range,
                                declared.origin()});
  }
}

}  // namespace

std::optional<StringLiteral> read_string_literal(std::string_view text, std::size_t pos) {
  const Prefix prefix = skip_prefix(text, pos);
  if (prefix.quote >= text.size() || !is_quote(text[prefix.quote])) {
    return std::nullopt;
  }
  const std::size_t close = find_closing_quote(text, prefix.quote, prefix.raw);
  if (close == npos) {
    return std::nullopt;
  }
  return StringLiteral{literal_content(text, prefix.quote, close, prefix.raw), close + 1};
}

// The literal reader applied at every position, made linear by two observations:
//  - When the reader fails at p after skipping prefix characters up to q, it fails at every
//    position up to q as well (they reach the same quote with no more raw-ness), so the
//    scan goes on at q + 1, not p + 1.
//  - When no closing quote follows an opening quote at q, none follows a later opening
//    quote of the same kind: for a raw literal there is no such quote character left; for
//    an escaped literal, a later quote the scan passed over was escaped, so a scan from
//    just after it retraces the failed one. Each kind of failure is scanned out once.
std::vector<std::string> string_literals(std::string_view arguments) {
  std::vector<std::string> literals;
  // Per quote character (0: double quote, 1: apostrophe): the earliest opening quote from
  // which a raw or an escaped literal was found unclosed.
  std::size_t unclosed_raw[2] = {npos, npos};
  std::size_t unclosed_escaped[2] = {npos, npos};
  std::size_t pos = 0;
  while (pos < arguments.size()) {
    const Prefix prefix = skip_prefix(arguments, pos);
    const std::size_t open = prefix.quote;
    if (open >= arguments.size() || !is_quote(arguments[open])) {
      pos = open + 1;
      continue;
    }
    const std::size_t kind = arguments[open] == '"' ? 0 : 1;
    std::size_t& unclosed = prefix.raw ? unclosed_raw[kind] : unclosed_escaped[kind];
    std::size_t close = npos;
    if (open < unclosed) {
      close = find_closing_quote(arguments, open, prefix.raw);
      if (close == npos) {
        unclosed = open;
        // Without any quote character left, an escaped literal cannot close either.
        unclosed_escaped[kind] = std::min(unclosed_escaped[kind], open);
      }
    }
    if (close == npos) {
      pos = open + 1;
      continue;
    }
    literals.push_back(literal_content(arguments, open, close, prefix.raw));
    pos = close + 1;
  }
  return literals;
}

std::optional<std::string_view> call_argument_text(std::string_view text, std::string_view name) {
  const std::size_t open = find_followed_by(text, name, '(');
  if (open == npos) {
    return std::nullopt;
  }
  const std::size_t start = open + name.size() + 1;
  std::size_t depth = 1;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (is_quote(c)) {
      // A quoted run: brackets inside do not count, a backslash skips the next character.
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') {
          ++i;
        }
      }
      if (i >= text.size()) {
        return std::nullopt;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 1) {
        return text.substr(start, i - start);
      }
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<std::string> keyword_string(std::string_view arguments, std::string_view keyword) {
  const std::size_t at = find_followed_by(arguments, keyword, '=');
  if (at == npos) {
    return std::nullopt;
  }
  std::optional<StringLiteral> literal = read_string_literal(arguments, at + keyword.size() + 1);
  if (!literal) {
    return std::nullopt;
  }
  return std::move(literal->content);
}

std::optional<std::uint64_t> integer_argument(std::string_view arguments,
                                              std::string_view keyword) {
  const std::size_t at = find_followed_by(arguments, keyword, '=');
  if (at == npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + keyword.size() + 1; i < arguments.size(); ++i, ++digits) {
    const char c = arguments[i];
    if (c < '0' || c > '9') {
      break;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::nullopt;  // does not fit in 64 bits
    }
    value = value * 10 + digit;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint8_t> precedence_argument(std::string_view arguments) {
  const std::optional<std::uint64_t> value = integer_argument(arguments, "precedence");
  if (!value) {
    return std::nullopt;
  }
  // The field holds 8 bits. A larger number still asks for the tightest binding there
  // is, so it is clamped to 255; wrapping would turn 256 into 0, the loosest.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(*value, 255));
}

namespace {

// Calls `visit(trimmed, line_range, line_number)` for each line of `text` (numbered from 1; CR LF
// ends a line, a lone CR belongs to it).
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t offset = 0;
  std::uint32_t line_number = 0;
  while (offset < text.size()) {
    ++line_number;
    const std::size_t newline = text.find('\n', offset);
    const std::size_t next = newline == npos ? text.size() : newline + 1;
    std::string_view line = text.substr(offset, (newline == npos ? text.size() : newline) - offset);
    if (newline != npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    visit(trim(line), ByteRange{offset, offset + line.size()}, line_number);
    offset = next;
  }
}

}  // namespace

MetadataIndex extract_inline_metadata(std::string_view text, Layer layer,
                                      const std::filesystem::path& file) {
  MetadataIndex index;
  // Views into `text`: the decorators seen since the last line that ended the list, with
  // the lines they are written on.
  std::vector<std::pair<std::string_view, std::uint32_t>> pending;
  for_each_line(
      text, [&](std::string_view trimmed, ByteRange line_range, std::uint32_t line_number) {
        if (trimmed.empty()) {
          return;
        }
        if (trimmed.front() == '@') {
          pending.emplace_back(trimmed, line_number);
          return;
        }
        if (const std::optional<std::string_view> name = function_name_of_def(trimmed)) {
          for (const auto& [decorator, decorator_line] : pending) {
            apply_decorator(decorator, *name, Declared{layer, file, decorator_line}, index);
          }
          pending.clear();
        } else if (trimmed.front() != '#') {
          pending.clear();  // comment lines leave the decorators for the def line below
        }
        apply_annotation(trimmed, line_range, Declared{layer, file, line_number}, index);
      });
  return index;
}

void add_parameter_metadata(std::string_view text, const std::filesystem::path& file,
                            MetadataIndex& index) {
  for_each_line(text,
                [&](std::string_view trimmed, ByteRange line_range, std::uint32_t line_number) {
                  if (!function_name_of_def(trimmed)) {
                    return;
                  }
                  const std::string_view parameters = trimmed.substr(trimmed.find('(') + 1);
                  std::size_t begin = 0;
                  const auto apply_parameter = [&](std::size_t end) {
                    apply_annotation(trim(parameters.substr(begin, end - begin)), line_range,
                                     Declared{Layer::Inline, file, line_number}, index);
                    begin = end + 1;
                  };
                  const std::size_t close = find_at_top_level(parameters, [&](std::size_t k) {
                    if (parameters[k] == ',') {
                      apply_parameter(k);
                    }
                    return parameters[k] == ')';
                  });
                  apply_parameter(close == npos ? parameters.size() : close);
                });
}

}  // namespace quillane::metadata
