// Name drawing: metadata entries, prime marks, subscripts split at "_", the Greek
// table, single characters and operator names; tensor subscripts of index names.
#include "quillane_latex/names.hpp"

#include <array>

#include "quillane_ast/text.hpp"

namespace quillane::latex {
namespace {

struct GreekLetter {
  std::string_view ascii;
  std::string_view letter;
  std::string_view command;
};

// Only these 15 lowercase letters: eta, pi, chi and the capitals stay words.
constexpr std::array<GreekLetter, 15> greek_letters = {{
    {"alpha", "\u03b1", "\\alpha"},
    {"beta", "\u03b2", "\\beta"},
    {"gamma", "\u03b3", "\\gamma"},
    {"delta", "\u03b4", "\\delta"},
    {"epsilon", "\u03b5", "\\epsilon"},
    {"theta", "\u03b8", "\\theta"},
    {"lambda", "\u03bb", "\\lambda"},
    {"mu", "\u03bc", "\\mu"},
    {"nu", "\u03bd", "\\nu"},
    {"rho", "\u03c1", "\\rho"},
    {"sigma", "\u03c3", "\\sigma"},
    {"tau", "\u03c4", "\\tau"},
    {"phi", "\u03c6", "\\phi"},
    {"psi", "\u03c8", "\\psi"},
    {"omega", "\u03c9", "\\omega"},
}};

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_ascii_letters(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_letter(c)) {
      return false;
    }
  }
  return true;
}

// Invalid UTF-8 decodes to U+FFFD, which is not alphabetic.
bool all_alphabetic(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_alphabetic(decode_utf8(text, pos))) {
      return false;
    }
  }
  return true;
}

// Index texts can already be LaTeX (a subscript piece such as n\_x): an escaped "_"
// stays as it is, since escaping it again would write a line break "\\".
std::string escape_bare_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char previous = '\0';
  for (const char c : text) {
    if (c == '_' && previous != '\\') {
      out += "\\_";
    } else {
      out += c;
    }
    previous = c;
  }
  return out;
}

std::string with_subscript(std::string_view kernel, std::string_view subscript) {
  std::string out;
  const bool brace = kernel.find_first_of("_^") != std::string_view::npos;
  out.reserve(kernel.size() + subscript.size() + 5);
  if (brace) {
    out += '{';
  }
  out += kernel;
  if (brace) {
    out += '}';
  }
  out += "_{";
  out += subscript;
  out += '}';
  return out;
}

}  // namespace

void SideBySide::append(std::string_view text) {
  // Only the new text is scanned: its trailing letters, then the backslashes before
  // them; a run that covers the whole text continues the one already there.
  std::size_t i = text.size();
  while (i > 0 && is_ascii_letter(text[i - 1])) {
    --i;
  }
  const std::size_t letters = text.size() - i;
  std::size_t j = i;
  while (j > 0 && text[j - 1] == '\\') {
    --j;
  }
  std::size_t backslashes = i - j;
  text_ += text;
  if (i == 0) {
    if (letters == 0) {
      return;
    }
    if (letters_ == 0) {
      control_word_ = backslashes_ % 2 == 1;
    }
    letters_ += letters;
    backslashes_ = 0;
    return;
  }
  if (j == 0 && letters_ == 0) {
    backslashes += backslashes_;
  }
  letters_ = letters;
  control_word_ = letters > 0 && backslashes % 2 == 1;
  backslashes_ = letters > 0 ? 0 : backslashes;
}

void SideBySide::append_piece(std::string_view piece) {
  if (!piece.empty() && is_ascii_letter(piece.front()) && ends_with_control_word()) {
    append(" ");
  }
  append(piece);
}

void SideBySide::append_factor(std::string_view factor) {
  if (!text_.empty() && !factor.empty()) {
    const char first = factor.front();
    if ((first >= '0' && first <= '9') || first == '.' || first == '+' || first == '-') {
      append(" \\cdot ");
      append(factor);
      return;
    }
  }
  append_piece(factor);
}

std::optional<std::string_view> greek_command(std::string_view text) {
  for (const GreekLetter& greek : greek_letters) {
    if (text == greek.ascii || text == greek.letter) {
      return greek.command;
    }
  }
  return std::nullopt;
}

RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context) {
  RenderedExpr result;
  if (const metadata::SymbolMetadata* entry = index.symbol(id)) {
    if (entry->tensor) {
      std::vector<std::string> own;
      own.reserve(entry->tensor->indices.size());
      for (const metadata::TensorIndex& tensor_index : entry->tensor->indices) {
        own.push_back(tensor_index.name);
      }
      if (!context.suppress_indices && (context.show_indices || context.indices)) {
        result.latex = tensor_form(entry->latex, context.indices ? *context.indices : own, index);
        result.indexed = true;
      } else {
        result.latex = entry->latex;
      }
      result.indices = std::move(own);
    } else {
      result.latex = entry->latex;
    }
    return result;
  }

  constexpr std::string_view prime_suffix = "_prime";
  std::string_view name = id;
  std::string_view mark;
  if (name.ends_with(prime_suffix)) {
    name.remove_suffix(prime_suffix.size());
    mark = "'";
  }

  if (!context.indices || context.suppress_indices) {
    const std::size_t underscore = name.find('_');
    if (options.auto_name_subscript && underscore != std::string_view::npos) {
      SideBySide latex(render_base_name(name.substr(0, underscore), options.auto_name_symbol));
      latex.append("_{");
      std::string_view rest = name.substr(underscore + 1);
      while (true) {
        const std::size_t next = rest.find('_');
        latex.append_piece(render_name_piece(rest.substr(0, next), options.auto_name_symbol));
        if (next == std::string_view::npos) {
          break;
        }
        rest.remove_prefix(next + 1);
      }
      latex.append("}");
      latex.append(mark);
      result.latex = latex.take();
    } else {
      result.latex = render_base_name(name, options.auto_name_symbol);
      result.latex += mark;
    }
    return result;
  }
  // Indices from the context: the whole name is the kernel, never split at "_".
  std::string kernel = render_base_name(name, options.auto_name_symbol);
  kernel += mark;
  result.latex = tensor_form(kernel, *context.indices, index);
  result.indexed = true;
  return result;
}

std::string render_base_name(std::string_view text, bool auto_name_symbol) {
  if (auto_name_symbol) {
    if (const auto command = greek_command(text)) {
      return std::string(*command);
    }
  } else if (all_alphabetic(text)) {
    return operator_name(text);
  }
  if (text.size() == 1) {
    return std::string(text);
  }
  if (all_ascii_letters(text)) {
    return operator_name(text);
  }
  return escape_underscores(text);
}

std::string render_name_piece(std::string_view text, bool auto_name_symbol) {
  if (text.starts_with('\\')) {
    return std::string(text);
  }
  if (auto_name_symbol) {
    if (const auto command = greek_command(text)) {
      return std::string(*command);
    }
  }
  return escape_underscores(text);
}

std::string render_index_name(std::string_view text, const metadata::MetadataIndex& index) {
  if (const metadata::SymbolMetadata* entry = index.symbol(text)) {
    return entry->latex;
  }
  if (text.starts_with('\\')) {
    return std::string(text);
  }
  if (const auto command = greek_command(text)) {
    return std::string(*command);
  }
  return escape_bare_underscores(text);
}

std::string escape_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '_') {
      out += "\\_";
    } else {
      out += c;
    }
  }
  return out;
}

std::string operator_name(std::string_view text) {
  return "\\operatorname{" + latex_escape(text) + "}";
}

std::string tensor_form(std::string_view kernel, const std::vector<std::string>& names,
                        const metadata::MetadataIndex& index) {
  if (names.empty()) {
    return std::string(kernel);
  }
  SideBySide subscript;
  for (const std::string& name : names) {
    subscript.append_piece(render_index_name(name, index));
  }
  return with_subscript(kernel, subscript.text());
}

}  // namespace quillane::latex
