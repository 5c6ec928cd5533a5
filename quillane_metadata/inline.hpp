// Metadata written in Python text: render_as decorators above def lines and
// Annotated annotations holding Symbol(...) or Tensor(...). A line scanner; never fails.
#pragma once

#include <string_view>

#include "quillane_metadata/index.hpp"

namespace quillane::metadata {

/// Only what `text` declares (no built-in entries); source ranges are offsets into `text`.
MetadataIndex extract_inline_metadata(std::string_view text);

}  // namespace quillane::metadata
