// LaTeX read back as plain Unicode text, for places that cannot draw mathematics (a hover
// in a terminal): E = mc^{2} reads "E = mc²", \sqrt{\omega_{0}^{2} - \gamma^{2}} reads
// "√(ω₀² − γ²)".
#pragma once

#include <string>
#include <string_view>

namespace quillane::latex {

/// A one-line Unicode approximation of `latex`: Greek and symbol commands become their
/// characters, fractions "a/b" (each side bracketed unless it is one term), roots "√x",
/// powers and indices superscript and subscript characters where Unicode has one for
/// every character of them, else "^x" and "_(ab)"; other commands give their name, the
/// rest is kept. Never fails; linear in the text.
std::string unicode_approximation(std::string_view latex);

}  // namespace quillane::latex
