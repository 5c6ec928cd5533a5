// The block scanner. Placeholder until the scanner lands: no blocks.
#include "quillane_ast/scanner.hpp"

namespace quillane::ast {

std::vector<RenderableBlock> scan_renderable_blocks(const SourceFile& /*source*/) { return {}; }

}  // namespace quillane::ast
