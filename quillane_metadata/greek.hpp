// The Greek letters that names and "::alpha::" lookups know: 15 lowercase letters,
// each with its ASCII name, its character and its LaTeX command; and the rest of the
// alphabet, which only the textbook style draws.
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

// The rest of the alphabet where LaTeX has a command (omicron and the capitals that look
// Latin have none), the capitals, and the variant forms, which have no character of their
// own. Only the textbook style draws them; lookups and the plain style never see them.
inline constexpr std::array<GreekLetter, 27> more_greek_letters = {{
    {"zeta", "\u03b6", "\\zeta"},
    {"eta", "\u03b7", "\\eta"},
    {"iota", "\u03b9", "\\iota"},
    {"kappa", "\u03ba", "\\kappa"},
    {"xi", "\u03be", "\\xi"},
    {"pi", "\u03c0", "\\pi"},
    {"upsilon", "\u03c5", "\\upsilon"},
    {"chi", "\u03c7", "\\chi"},
    {"Gamma", "\u0393", "\\Gamma"},
    {"Delta", "\u0394", "\\Delta"},
    {"Theta", "\u0398", "\\Theta"},
    {"Lambda", "\u039b", "\\Lambda"},
    {"Xi", "\u039e", "\\Xi"},
    {"Pi", "\u03a0", "\\Pi"},
    {"Sigma", "\u03a3", "\\Sigma"},
    {"Upsilon", "\u03a5", "\\Upsilon"},
    {"Phi", "\u03a6", "\\Phi"},
    {"Psi", "\u03a8", "\\Psi"},
    {"Omega", "\u03a9", "\\Omega"},
    {"varepsilon", "", "\\varepsilon"},
    {"vartheta", "\u03d1", "\\vartheta"},
    {"varkappa", "\u03f0", "\\varkappa"},
    {"varpi", "\u03d6", "\\varpi"},
    {"varrho", "\u03f1", "\\varrho"},
    {"varsigma", "\u03c2", "\\varsigma"},
    {"varphi", "", "\\varphi"},
    {"lam", "", "\\lambda"},
}};

}  // namespace quillane::metadata
