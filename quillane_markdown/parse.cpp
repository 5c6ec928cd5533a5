// The parsing step. Placeholder until the Python syntax check lands: no check.
#include "quillane_markdown/parse.hpp"

#include "quillane_ast/scanner.hpp"

namespace quillane::markdown {

ParsedSource parse_source(std::string name, std::string text) {
  ast::SourceFile source(std::move(name), std::move(text));
  std::vector<ast::RenderableBlock> blocks = ast::scan_renderable_blocks(source);
  return ParsedSource{std::move(source), std::move(blocks), {}};
}

}  // namespace quillane::markdown
