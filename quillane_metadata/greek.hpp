// The Greek letters that names and "::alpha::" lookups know: 15 lowercase letters,
// each with its ASCII name, its character and its LaTeX command.
#pragma once

#include <array>
#include <string_view>

namespace quillane::metadata {

struct GreekLetter {
  std::string_view name;     // "alpha"
  std::string_view letter;   // "α"
  std::string_view command;  // "\alpha"
};

// Only these 15 lowercase letters: eta, pi, chi and the capitals stay words.
inline constexpr std::array<GreekLetter, 15> greek_letters = {{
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

}  // namespace quillane::metadata
