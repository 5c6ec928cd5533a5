// The two naming options of a run: set by the engine's defaults, the project
// configuration and a block's own overrides; read only where names are drawn.
#pragma once

namespace quillane::latex {

struct RenderOptions {
  /// Names the index does not hold split at "_" into a base and a subscript.
  bool auto_name_subscript = true;
  /// Greek letter names become Greek letters; other symbol-drawing rules apply.
  bool auto_name_symbol = true;
  friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

}  // namespace quillane::latex
