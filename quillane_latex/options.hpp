// The naming options of a run: set by the engine's defaults, the project
// configuration and a block's own overrides; read only where names and formulas are drawn.
#pragma once

#include <cstdint>

namespace quillane::latex {

/// How names and formulas are drawn.
enum class Style : std::uint8_t {
  Plain,     ///< the default drawing
  Textbook,  ///< upright descriptive subscripts, italic words, the whole Greek alphabet, fewer
             ///< brackets
};

/// How `*` between two factors is drawn.
enum class Multiplication : std::uint8_t {
  Juxtapose,  ///< side by side, with " \cdot " where two factors would read as one
  Cdot,       ///< " \cdot " between every two factors
  Times,      ///< " \times " between every two factors
};

struct RenderOptions {
  /// Names the index does not hold split at "_" into a base and a subscript.
  bool auto_name_subscript = true;
  /// Greek letter names become Greek letters; other symbol-drawing rules apply.
  bool auto_name_symbol = true;
  Style style = Style::Plain;
  Multiplication multiplication = Multiplication::Juxtapose;
  friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

}  // namespace quillane::latex
