// The extended language's notation for numbers and operator signs.
#include "quillane_latex/notation.hpp"

#include <algorithm>

#include "quillane_latex/text.hpp"

namespace quillane::latex {
namespace {

// Digit groups separated by "_" are drawn with a thin space: 1_000 is 1\,000.
std::string draw_digits(std::string_view digits) {
  std::string out;
  out.reserve(digits.size());
  for (const char c : digits) {
    if (c == '_') {
      out += "\\,";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string_view without_bare_point(std::string_view text) {
  // The digit check stops before the last character, the point itself, so "1_0." becomes "1_0"
  // while "1.5." and "1:n" come back whole.
  if (text.size() > 1 && text.back() == '.' && text.front() != '.' &&
      std::all_of(text.begin(), text.end() - 1,
                  [](char c) { return (c >= '0' && c <= '9') || c == '_'; })) {
    // Only the view is shortened, so the result still points into the caller's characters and must
    // not outlive them.
    text.remove_suffix(1);
  }
  return text;
}

DrawnNumber draw_number(std::string_view text, Style style) {
  DrawnNumber drawn;
  // Prefixed literals leave before the exponent search, because hex digits include e: 0xe1 would
  // otherwise split into "0x" and the power 1.
  if (text.size() > 2 && text[0] == '0' &&
      std::string_view("xXoObB").find(text[1]) != std::string_view::npos) {
    drawn.latex = "\\mathtt{" + latex_escape(text) + "}";
    return drawn;
  }
  std::string_view imaginary;
  // The suffix comes off before the exponent is read and goes back on at the end, so 1e3j is
  // 10^{3}i with the unit outside the braces.
  if (text.ends_with('j') || text.ends_with('J')) {
    text.remove_suffix(1);
    imaginary = style == Style::Textbook ? "\\mathrm{i}" : "i";
  }
  if (style == Style::Textbook) {
    // 70. is 70 on paper, and 1j is i: a float and an imaginary unit all the same.
    text = without_bare_point(text);
    // The point is already gone here, so 1.j is the bare unit too, while 1.0j keeps its number.
    if (!imaginary.empty() && text == "1") {
      drawn.latex = imaginary;
      return drawn;
    }
  }
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) {
    drawn.latex = draw_digits(text);
  } else {
    // The mantissa needs its own trim: in 2.e6 the point is not last in the whole literal.
    const std::string_view mantissa =
        style == Style::Textbook ? without_bare_point(text.substr(0, e)) : text.substr(0, e);
    std::string_view exponent = text.substr(e + 1);
    std::string_view sign;
    if (exponent.starts_with('+') || exponent.starts_with('-')) {
      sign = exponent.front() == '-' ? "-" : "";
      exponent.remove_prefix(1);
    }
    // One character is always left, so 1e-05 gives 10^{-5} and 1e00 gives 10^{0}.
    while (exponent.size() > 1 && (exponent.front() == '0' || exponent.front() == '_')) {
      exponent.remove_prefix(1);
    }
    const std::string power = "10^{" + std::string(sign) + draw_digits(exponent) + "}";
    drawn.scientific = true;
    // The match is on spelling, not value: 1.00e3 keeps its mantissa.
    if (mantissa == "1" || mantissa == "1." || mantissa == "1.0") {
      // render_number tells a power from a product by a leading "10^", so nothing may be written
      // before it.
      drawn.latex = power;
    } else {
      drawn.latex = draw_digits(mantissa) + " \\times " + power;
    }
  }
  drawn.latex += imaginary;
  return drawn;
}

// These signs carry their own spaces, since render_logic joins them directly to both operands.
std::string_view operator_sign(ir::Operator op) {
  switch (op) {
  case ir::Operator::Mod:
    return " \\bmod ";
  case ir::Operator::BitAnd:
  case ir::Operator::And:
    return " \\land ";
  case ir::Operator::BitOr:
  case ir::Operator::Or:
    return " \\lor ";
  case ir::Operator::BitXor:
    return " \\oplus ";
  case ir::Operator::LShift:
    return " \\ll ";
  case ir::Operator::RShift:
    return " \\gg ";
  case ir::Operator::Add:
    return " + ";
  case ir::Operator::Sub:
    return " - ";
  case ir::Operator::Mul:
  case ir::Operator::Div:
  case ir::Operator::Pow:
  case ir::Operator::MatMul:
  case ir::Operator::FloorDiv:
    break;
  }
  return " ";
}

// Unlike operator_sign, the signs come bare; render_compare adds the spaces.
std::string_view comparison_sign(ir::CompareOperator op) {
  switch (op) {
  case ir::CompareOperator::Lt:
    return "<";
  case ir::CompareOperator::LtE:
    return "\\le";
  case ir::CompareOperator::Gt:
    return ">";
  case ir::CompareOperator::GtE:
    return "\\ge";
  case ir::CompareOperator::Eq:
    return "=";
  case ir::CompareOperator::NotEq:
    return "\\ne";
  case ir::CompareOperator::In:
    return "\\in";
  case ir::CompareOperator::NotIn:
    return "\\notin";
  }
  return "=";
}

namespace {

// The value of a plain decimal integer of at most 18 digits, without leading zeros.
std::optional<unsigned long long> small_integer(std::string_view text) {
  // Eighteen digits keep both stoull and the later plus one within range; "0" passes but "007"
  // does not.
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  return std::stoull(std::string(text));
}

}  // namespace

std::optional<std::string> decrement(std::string_view text) {
  const std::optional<unsigned long long> value = small_integer(text);
  if (!value) {
    return std::nullopt;
  }
  // Zero is taken apart because the unsigned subtraction would wrap; range(0) thus gets the upper
  // bound -1.
  return *value == 0 ? std::string("-1") : std::to_string(*value - 1);
}

std::optional<std::string> increment(std::string_view text) {
  const std::optional<unsigned long long> value = small_integer(text);
  // render_clause uses this for a stop such as n - 1, whose last value is n - 2.
  return value ? std::optional<std::string>(std::to_string(*value + 1)) : std::nullopt;
}

}  // namespace quillane::latex
