// LaTeX as text: the escapes for text and operator names, and the joining writer.
#include "quillane_latex/text.hpp"

#include "quillane_ast/text.hpp"

namespace quillane::latex {

std::string latex_escape(std::string_view text) {
  // Inside \text{} a bare "%" comments out the closing brace and "#", "&", "_", "^" are
  // errors; "$" would end a Markdown math fence.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\':
      out += "\\textbackslash{}";
      break;
    case '{':
    case '}':
    case '#':
    case '$':
    case '%':
    case '&':
    case '_':
      out += '\\';
      out += c;
      break;
    case '^':
      out += "\\textasciicircum{}";
      break;
    case '~':
      out += "\\textasciitilde{}";
      break;
    default:
      out += c;
    }
  }
  return out;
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

std::string operator_name(std::string_view text) {
  return "\\operatorname{" + latex_escape(text) + "}";
}

std::string wrap(std::string_view latex) {
  std::string out;
  out.reserve(latex.size() + 13);
  out += "\\left(";
  out += latex;
  out += "\\right)";
  return out;
}

void LatexJoiner::append(std::string_view text) {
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

void LatexJoiner::append_piece(std::string_view piece) {
  if (!piece.empty() && is_ascii_letter(piece.front()) && ends_with_control_word()) {
    append(" ");
  }
  append(piece);
}

void LatexJoiner::append_factor(std::string_view factor) {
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

}  // namespace quillane::latex
