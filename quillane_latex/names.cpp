// Name drawing: metadata entries, prime marks, subscripts split at "_", Greek letters,
// single characters and operator names; index names inside tensor subscripts.
#include "quillane_latex/names.hpp"

#include <algorithm>
#include <array>

#include "quillane_ast/text.hpp"
#include "quillane_latex/tensors.hpp"
#include "quillane_latex/text.hpp"
#include "quillane_metadata/greek.hpp"

namespace quillane::latex {
namespace {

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

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_ascii_alphanumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); });
}

// Python's own constants read as words; a library's (a bare "inf") are the index's.
std::optional<std::string_view> constant_name(std::string_view text,
                                              const metadata::MetadataIndex& index) {
  if (text == "None") {
    return "\\mathrm{None}";
  }
  if (text == "True") {
    return "\\mathrm{True}";
  }
  if (text == "False") {
    return "\\mathrm{False}";
  }
  return index.constant(text);
}

// The textbook drawing of a whole name or of the part before its subscript: a Greek
// letter, a constant, a single character, one italic word. A `variable` (a constant's name
// the source binds, as in pi = 0) is never drawn as the constant, and a name that reads like
// an operator is never drawn as one (max_timestep is no maximum): only a call is.
std::string textbook_base(std::string_view text, bool auto_name_symbol, bool variable,
                          const metadata::MetadataIndex& index) {
  if (!auto_name_symbol) {
    return render_base_name(text, false);
  }
  if (!variable) {
    if (const auto command = textbook_greek_command(text)) {
      return std::string(*command);
    }
    if (const auto constant = constant_name(text, index)) {
      return std::string(*constant);
    }
  }
  if (text.size() > 1 && all_ascii_letters(text)) {
    return "\\mathit{" + std::string(text) + "}";
  }
  // Letters with digits inside (v12e, K1a) are one italic name, not a product of letters and
  // a number; trailing digits alone (v0, with subscripts off) stay as written.
  if (text.size() > 1 && all_ascii_alphanumeric(text) && is_ascii_letter(text.front()) &&
      is_ascii_letter(text.back())) {
    return "\\mathit{" + std::string(text) + "}";
  }
  return escape_underscores(text);
}

// One piece of a name's subscript in the textbook style: a word is upright (v_max), a
// letter, a number or a Greek letter stays as it is.
std::string textbook_piece(std::string_view text, bool auto_name_symbol) {
  if (auto_name_symbol) {
    if (const auto command = textbook_greek_command(text)) {
      return std::string(*command);
    }
  }
  if (text.size() > 1 && !all_ascii_digits(text) && all_ascii_alphanumeric(text)) {
    return "\\mathrm{" + std::string(text) + "}";
  }
  return escape_underscores(text);
}

// A name in the textbook style: trailing digits of the base and the pieces after each "_"
// form one subscript, its pieces separated by commas (r12_mag is r_{12,\mathrm{mag}});
// empty pieces are dropped, so lambda_ (Python's spelling beside the keyword) is \lambda.
std::string textbook_name(std::string_view name, const RenderOptions& options, bool variable,
                          const metadata::MetadataIndex& index, NameScript& script) {
  if (!options.auto_name_subscript) {
    return textbook_base(name, options.auto_name_symbol, variable, index);
  }
  const std::size_t underscore = name.find('_');
  std::string_view base = name.substr(0, underscore);
  std::size_t digits_start = base.size();
  while (digits_start > 0 && base[digits_start - 1] >= '0' && base[digits_start - 1] <= '9') {
    --digits_start;
  }
  if (digits_start == 0) {
    // No letters before the digits, or an empty base (_x): the name stays one word.
    return base.empty() ? escape_underscores(name)
                        : textbook_base(name, options.auto_name_symbol, variable, index);
  }
  std::string subscript(base.substr(digits_start));
  bool labels = subscript.empty();
  base = base.substr(0, digits_start);
  if (underscore != std::string_view::npos) {
    std::string_view rest = name.substr(underscore + 1);
    while (true) {
      const std::size_t next = rest.find('_');
      const std::string_view piece = rest.substr(0, next);
      if (!piece.empty()) {
        if (!subscript.empty()) {
          subscript += ',';
        }
        const std::string drawn = textbook_piece(piece, options.auto_name_symbol);
        labels = labels && drawn.starts_with("\\mathrm{");
        subscript += drawn;
      }
      if (next == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(next + 1);
    }
  }
  std::string latex =
      textbook_base(base, options.auto_name_symbol, variable && base.size() == name.size(), index);
  if (!subscript.empty()) {
    latex += "_{";
    latex += subscript;
    latex += '}';
    script = labels ? NameScript::Labels : NameScript::Indices;
  }
  return latex;
}

// A Greek letter spelled otherwise than its command (lam for \lambda): the drawing cannot
// tell it from the letter's own name. The fifteen letters are all spelled as their commands.
bool greek_spelling_variant(std::string_view text) {
  for (const metadata::GreekLetter& greek : metadata::more_greek_letters) {
    if (text == greek.name) {
      return greek.command.substr(1) != text;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string_view> textbook_greek_command(std::string_view text) {
  if (const auto command = greek_command(text)) {
    return command;
  }
  for (const metadata::GreekLetter& greek : metadata::more_greek_letters) {
    if (text == greek.name || (!greek.letter.empty() && text == greek.letter)) {
      return greek.command;
    }
  }
  return std::nullopt;
}

std::string render_function_name(std::string_view name, const RenderOptions& options) {
  if (options.style == Style::Textbook && options.auto_name_symbol) {
    if (name.size() == 1 && is_ascii_letter(name.front())) {
      return std::string(name);
    }
    if (const auto command = textbook_greek_command(name)) {
      return std::string(*command);
    }
  }
  return operator_name(name);
}

std::optional<std::string_view> greek_command(std::string_view text) {
  // Names are drawn by the hundred thousand; most (x, i, dt, velocity) fail on length.
  constexpr std::size_t shortest = 2;  // a letter's UTF-8, and mu, nu, pi
  constexpr std::size_t longest =
      std::max_element(metadata::greek_letters.begin(), metadata::greek_letters.end(),
                       [](const auto& a, const auto& b) { return a.name.size() < b.name.size(); })
          ->name.size();
  if (text.size() < shortest || text.size() > longest) {
    return std::nullopt;
  }
  for (const metadata::GreekLetter& greek : metadata::greek_letters) {
    if (text == greek.name || text == greek.letter) {
      return greek.command;
    }
  }
  return std::nullopt;
}

constexpr std::string_view prime_suffix = "_prime";

RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context) {
  RenderedExpr result;
  if (const metadata::SymbolMetadata* entry = index.symbol(id)) {
    if (entry->tensor) {
      DrawnIndices own;
      own.reserve(entry->tensor->indices.size());
      for (const metadata::TensorIndex& tensor_index : entry->tensor->indices) {
        own.push_back(draw_index(tensor_index.name, index));
      }
      if (!context.suppress_indices && (context.show_indices || context.indices)) {
        result.latex = tensor_form(entry->latex, context.indices ? *context.indices : own);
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

  if (index.drawn_as_written(id)) {
    // Its own drawing would be another name's: the whole name, underscores escaped.
    result.latex = render_name_as_written(id, options);
    if (context.indices && !context.suppress_indices) {
      result.latex = tensor_form(result.latex, *context.indices);
      result.indexed = true;
    }
    return result;
  }

  std::string_view name = id;
  std::string_view mark;
  if (name.ends_with(prime_suffix)) {
    name.remove_suffix(prime_suffix.size());
    mark = "'";
  }

  const bool textbook = options.style == Style::Textbook;
  const bool variable = textbook && mark.empty() && index.is_bound(name);
  if (!context.indices || context.suppress_indices) {
    if (textbook) {
      result.latex = textbook_name(name, options, variable, index, result.script);
      result.word = result.latex.starts_with("\\mathit{");
      if (!mark.empty()) {
        // T_{\mathrm{wall}}' ends in its prime: an index cannot join the subscript.
        result.script = result.script == NameScript::None ? NameScript::None : NameScript::Indices;
      }
      result.latex += mark;
      return result;
    }
    const std::size_t underscore = name.find('_');
    if (options.auto_name_subscript && underscore != std::string_view::npos) {
      LatexJoiner latex(render_base_name(name.substr(0, underscore), options.auto_name_symbol));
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
  // Indices from the context: in the plain style the whole name is the kernel, never split at
  // "_"; the textbook style draws the name as anywhere else, and the indices join a subscript
  // of labels (q_{\mathrm{wall},i}) or follow a bracketed name (\left(x_{0}\right)_{i}).
  if (textbook) {
    NameScript script = NameScript::None;
    std::string kernel = textbook_name(name, options, variable, index, script);
    if (script == NameScript::Labels && mark.empty() && !context.indices->empty()) {
      kernel.pop_back();  // the closing brace of the labels
      for (const DrawnIndex& drawn : *context.indices) {
        kernel += ',';
        kernel += drawn.latex;
      }
      kernel += '}';
      result.latex = std::move(kernel);
    } else if (script != NameScript::None && !context.indices->empty()) {
      kernel += mark;
      SubscriptRun bracketed(wrap(kernel), true);
      bracketed.add(*context.indices);
      result.latex = bracketed.take();
    } else {
      kernel += mark;
      result.latex = tensor_form(kernel, *context.indices);
    }
    result.indexed = true;
    return result;
  }
  std::string kernel = render_base_name(name, options.auto_name_symbol);
  kernel += mark;
  result.latex = tensor_form(kernel, *context.indices);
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
    return escape_underscores(text);  // "_" is \_, never a bare subscript sign
  }
  if (all_ascii_letters(text)) {
    return operator_name(text);
  }
  return escape_underscores(text);
}

std::string render_name_piece(std::string_view text, bool auto_name_symbol, Style style) {
  if (text.starts_with('\\')) {
    return std::string(text);
  }
  if (auto_name_symbol) {
    if (const auto command =
            style == Style::Textbook ? textbook_greek_command(text) : greek_command(text)) {
      return std::string(*command);
    }
  }
  return escape_underscores(text);
}

std::string render_name_as_written(std::string_view id, const RenderOptions& options) {
  if (options.style == Style::Textbook) {
    return "\\mathit{" + escape_underscores(id) + "}";
  }
  // A word, as the plain style draws other words: u\_ beside a factor r would read u\_r.
  return operator_name(id);
}

bool name_drawing_drops_something(std::string_view id, const RenderOptions& options) {
  std::string_view name = id;
  if (name.ends_with(prime_suffix)) {
    name.remove_suffix(prime_suffix.size());
  }
  const bool textbook = options.style == Style::Textbook;
  const std::size_t underscore = name.find('_');
  if (!options.auto_name_subscript || underscore == std::string_view::npos) {
    return textbook && options.auto_name_symbol && greek_spelling_variant(name);
  }
  if (underscore == 0) {
    // An empty base: the plain style subscripts nothing, the textbook style draws the whole
    // name, escaped.
    return !textbook;
  }
  const bool greek = textbook && options.auto_name_symbol;
  bool variant = greek && greek_spelling_variant(name.substr(0, underscore));
  std::string_view rest = name.substr(underscore + 1);
  std::size_t pieces = 0;
  while (true) {
    const std::size_t next = rest.find('_');
    const std::string_view piece = rest.substr(0, next);
    // An empty piece is a leading, doubled or trailing "_" that no drawing shows.
    if (piece.empty()) {
      return true;
    }
    variant = variant || (greek && greek_spelling_variant(piece));
    ++pieces;
    if (next == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(next + 1);
  }
  // The plain style runs the pieces together: x_i_j is x_{ij}, as x_ij is.
  return variant || (!textbook && pieces > 1);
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

}  // namespace quillane::latex
