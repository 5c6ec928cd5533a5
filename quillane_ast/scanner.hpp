// The line-oriented scanner that finds module-level renderable blocks and reads
// the "# quillane:" directive comments. Never fails; malformed constructs yield no block.
#pragma once

#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/source_file.hpp"

namespace quillane::ast {

/// The blocks of `source` in the order of their first lines.
std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& source);

}  // namespace quillane::ast
