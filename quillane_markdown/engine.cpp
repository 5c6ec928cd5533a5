// The render engine's pass: parse, load metadata and configuration, render the
// selected blocks by kind, join their Markdown and collect the diagnostics.
#include "quillane_markdown/engine.hpp"

#include <system_error>
#include <utility>

#include "quillane_ast/file.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/render.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_markdown/images.hpp"
#include "quillane_markdown/parse.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::markdown {
namespace fs = std::filesystem;

RenderedBlock render_block(const ast::RenderableBlock& block, const ast::SourceFile& source,
                           const BlockEnvironment& environment) {
  RenderedBlock rendered;
  rendered.range = source.range(block.start_offset, block.end_offset);
  if (const auto* markdown = std::get_if<ast::MarkdownBlock>(&block.kind)) {
    rendered.kind = "markdown";
    rendered.markdown = markdown->text;
  } else if (const auto* image = std::get_if<ast::ImageBlock>(&block.kind)) {
    rendered.kind = "image";
    rendered.markdown = image_markdown(*image, environment.path, environment.working_directory);
  } else {
    const auto& math = std::get<ast::MathBlock>(block.kind);
    ir::LoweredStatement lowered = ir::lower_statement(
        math.source, block.start_offset, block.end_offset, environment.options.syntax);
    latex::RenderOptions options = environment.options;
    options.auto_name_subscript =
        block.options.auto_name_subscript.value_or(environment.options.auto_name_subscript);
    options.auto_name_symbol =
        block.options.auto_name_symbol.value_or(environment.options.auto_name_symbol);
    const metadata::MetadataIndex empty_index;
    const metadata::MetadataIndex& index =
        environment.index != nullptr ? *environment.index : empty_index;
    latex::RenderedStatement statement = latex::render_statement(
        lowered.statement, math.source, index, options, block.start_offset, block.end_offset);
    rendered.kind = "math";
    rendered.markdown = "$$\n" + statement.latex + "\n$$";
    rendered.latex = std::move(statement.latex);
    rendered.diagnostics = std::move(lowered.diagnostics);
    for (Diagnostic& diagnostic : statement.diagnostics) {
      rendered.diagnostics.push_back(std::move(diagnostic));
    }
  }
  return rendered;
}

std::variant<RenderedDocument, ReadFailure> RenderEngine::render_path(const fs::path& path) const {
  ReadResult file = read_text_file(path);
  if (!file.ok()) {
    return ReadFailure{std::move(*file.error)};
  }
  return render_source(path, path_text(path), std::move(file.text));
}

RenderedDocument RenderEngine::render_source(const std::optional<fs::path>& path, std::string name,
                                             std::string source) const {
  return render(path, std::move(name), std::move(source), std::nullopt);
}

RenderedDocument RenderEngine::render_source_range(const std::optional<fs::path>& path,
                                                   std::string name, std::string source,
                                                   std::uint64_t start, std::uint64_t end) const {
  return render(path, std::move(name), std::move(source), ByteRange{start, end});
}

RenderedDocument render_blocks(const ast::SourceFile& source,
                               const std::vector<ast::RenderableBlock>& blocks,
                               Diagnostics parse_diagnostics, const BlockEnvironment& environment,
                               std::optional<ByteRange> span) {
  RenderedDocument document;
  document.range = source.range(0, source.text().size());
  document.diagnostics = std::move(parse_diagnostics);
  for (const ast::RenderableBlock& block : blocks) {
    // Both tests strict: a block that only touches the span is not selected.
    if (span && !(block.start_offset < span->end && span->start < block.end_offset)) {
      continue;
    }
    RenderedBlock rendered = render_block(block, source, environment);
    document.diagnostics.insert(document.diagnostics.end(), rendered.diagnostics.begin(),
                                rendered.diagnostics.end());
    if (!document.blocks.empty()) {
      document.markdown += "\n\n";
    }
    document.markdown += rendered.markdown;
    document.blocks.push_back(std::move(rendered));
  }
  if (document.blocks.empty() && document.diagnostics.empty()) {
    document.diagnostics.push_back(Diagnostic{std::string(codes::empty),
                                              "no renderable blocks found", ByteRange{0, 0},
                                              Severity::Information});
  }
  return document;
}

RenderedDocument RenderEngine::render(const std::optional<fs::path>& path, std::string name,
                                      std::string source, std::optional<ByteRange> span) const {
  latex::RenderOptions options = load_project_config(defaults_, path);
  ParsedSource parsed = parse_source(std::move(name), std::move(source), options.syntax);
  std::vector<std::string> modules;
  if (options.syntax == Syntax::Extended) {
    modules = ast::module_level_imports(parsed.source);
    options.modules = &modules;
  }
  const metadata::MetadataIndex index =
      metadata::load_metadata_for_path(path, parsed.source.text());
  // Read once per call: image targets are resolved from it. When it cannot be read,
  // relative paths stay relative.
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (error) {
    working_directory.clear();
  }
  const BlockEnvironment environment{path ? &*path : nullptr, &index, options,
                                     std::move(working_directory)};
  return render_blocks(parsed.source, parsed.blocks, std::move(parsed.diagnostics), environment,
                       span);
}

}  // namespace quillane::markdown
