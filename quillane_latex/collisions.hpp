// Names one document would draw alike: found over every name its statements draw, so that
// the engine can have the one whose drawing drops something drawn as written.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_latex/options.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::latex {

/// A name a statement draws, with the options of the statement's block.
struct NameUse {
  std::string_view name;
  RenderOptions options;
  std::size_t block = 0;  ///< the caller's number for the statement that draws it
};

/// A name to draw as written, and the other name its own drawing would be alike.
struct NameCollision {
  std::string name;
  std::string other;
  std::string drawing;    ///< how `other` is drawn
  std::size_t block = 0;  ///< the first block whose drawing of `name` changes
  bool both = false;      ///< `other` is drawn as written too
};

/// Of two different names whose drawings typeset alike (u_{} is u), the one whose drawing
/// drops something (name_drawing_drops_something) is drawn as written; a name with metadata
/// is drawn as its entry says, so two entries alike, or a pair where neither drawing drops
/// anything, are left alone. Where both drop something, both are drawn as written. One
/// collision per pair, in the order of the first uses. Hashes each distinct name once.
std::vector<NameCollision> find_name_collisions(std::span<const NameUse> uses,
                                                const metadata::MetadataIndex& index);

/// `latex` as it typesets, for comparing drawings: without empty subscripts (u_{} is u).
std::string typeset_form(std::string_view latex);

}  // namespace quillane::latex
