// Name drawing: metadata entries, prime marks, subscripts split at "_", Greek letters,
// single characters and operator names; index names inside tensor subscripts.
#include "quillane_latex/names.hpp"

#include <algorithm>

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

}  // namespace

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
  // Indices from the context: the whole name is the kernel, never split at "_".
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

}  // namespace quillane::latex
