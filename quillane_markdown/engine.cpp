// The render engine's pass: parse, load metadata and configuration, render the
// selected blocks by kind, join their Markdown and collect the diagnostics.
#include "quillane_markdown/engine.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "quillane_ast/bindings.hpp"
#include "quillane_ast/file.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/render.hpp"
#include "quillane_markdown/comments.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_markdown/formulas.hpp"
#include "quillane_markdown/images.hpp"
#include "quillane_markdown/parse.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::markdown {
namespace fs = std::filesystem;

namespace {

// A rendered block and how the document draws it.
struct BlockRendering {
  RenderedBlock block;
  Piece piece;
};

bool is_unsupported(const Diagnostics& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& diagnostic) {
    return diagnostic.code == codes::unsupported;
  });
}

// The statement's source lines, continued lines included, with "\n" line breaks.
std::string statement_code(const ast::RenderableBlock& block, const ast::SourceFile& source) {
  const std::uint64_t end = block.statement_end.value_or(block.end_offset);
  const std::string_view text = std::string_view(source.text())
                                    .substr(static_cast<std::size_t>(block.start_offset),
                                            static_cast<std::size_t>(end - block.start_offset));
  std::string code;
  code.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\r' || (k + 1 < text.size() && text[k + 1] != '\n')) {
      code += text[k] == '\r' ? '\n' : text[k];
    }
  }
  while (!code.empty() && code.back() == '\n') {
    code.pop_back();
  }
  return code;
}

// How the document draws a math statement: a display (annotated by its trailing comment),
// fenced code, or nothing.
void lay_out_statement(const ast::RenderableBlock& block, const ast::SourceFile& source,
                       const DocumentOptions& layout, const metadata::MetadataIndex& index,
                       std::optional<std::size_t> relation, BlockRendering& rendering) {
  const std::string& statement = std::get<ast::MathBlock>(block.kind).source;
  const bool unsupported = is_unsupported(rendering.block.diagnostics);
  Piece& piece = rendering.piece;
  // The whole statement is judged, the lines that continue it included.
  if ((layout.statements == StatementSelection::Formulas &&
       is_plumbing(statement_code(block, source), index)) ||
      (unsupported && layout.unsupported == UnsupportedForm::Omit)) {
    piece.left_out = true;
  } else if (unsupported && layout.unsupported == UnsupportedForm::Code) {
    piece.markdown = code_markdown(statement_code(block, source));
  } else {
    DisplayPiece display{*rendering.block.latex,
                         layout.comments ? comment_annotation(statement) : std::nullopt, relation};
    piece.markdown = display_markdown(display);
    piece.display = std::move(display);
  }
  rendering.block.markdown = piece.markdown;
}

BlockRendering render_with_layout(const ast::RenderableBlock& block, const ast::SourceFile& source,
                                  const BlockEnvironment& environment) {
  BlockRendering rendering;
  RenderedBlock& rendered = rendering.block;
  rendered.range = source.range(block.start_offset, block.end_offset);
  rendered.span = ByteRange{block.start_offset, block.end_offset};
  rendering.piece.start_offset = block.start_offset;
  rendering.piece.end_offset = block.end_offset;
  if (const auto* markdown = std::get_if<ast::MarkdownBlock>(&block.kind)) {
    rendered.kind = "markdown";
    rendered.markdown = markdown->text;
  } else if (const auto* image = std::get_if<ast::ImageBlock>(&block.kind)) {
    rendered.kind = "image";
    rendered.markdown = image_markdown(*image, environment.path, environment.working_directory);
  } else {
    const auto& math = std::get<ast::MathBlock>(block.kind);
    const metadata::MetadataIndex empty_index;
    const metadata::MetadataIndex& index =
        environment.index != nullptr ? *environment.index : empty_index;
    ir::LoweredStatement lowered = ir::lower_statement(math.source, block.start_offset,
                                                       block.end_offset, environment.syntax, index);
    latex::RenderOptions options = environment.options;
    options.auto_name_subscript =
        block.options.auto_name_subscript.value_or(environment.options.auto_name_subscript);
    options.auto_name_symbol =
        block.options.auto_name_symbol.value_or(environment.options.auto_name_symbol);
    latex::RenderedStatement statement =
        latex::render_statement(lowered.statement, math.source, index, options, environment.syntax,
                                block.start_offset, block.end_offset);
    rendered.kind = "math";
    rendered.markdown = "$$\n" + statement.latex + "\n$$";
    rendered.latex = std::move(statement.latex);
    const std::optional<std::size_t> relation =
        statement.relation ? std::optional(statement.relation->position) : std::nullopt;
    rendered.diagnostics = std::move(lowered.diagnostics);
    for (Diagnostic& diagnostic : statement.diagnostics) {
      rendered.diagnostics.push_back(std::move(diagnostic));
    }
    lay_out_statement(block, source, environment.document, index, relation, rendering);
    return rendering;
  }
  rendering.piece.markdown = rendered.markdown;
  return rendering;
}

// Whether `binding` gives its name the value of the very constant the name names: pi = np.pi.
bool binds_own_constant(const ast::Binding& binding, const metadata::MetadataIndex& index) {
  const std::size_t dot = binding.alias.rfind('.');
  if (dot == std::string::npos) {
    return false;
  }
  const std::string_view alias = binding.alias;
  const std::string_view attribute = alias.substr(dot + 1);
  return attribute == binding.name &&
         index.constant(metadata::DottedName{alias.substr(0, dot), attribute}).has_value();
}

void bind_variables(const std::vector<ast::Binding>& bindings, metadata::MetadataIndex& index) {
  for (const ast::Binding& binding : bindings) {
    if (index.names_constant(binding.name) && !binds_own_constant(binding, index)) {
      index.bind(binding.name);
    }
  }
}

}  // namespace

RenderedBlock render_block(const ast::RenderableBlock& block, const ast::SourceFile& source,
                           const BlockEnvironment& environment) {
  return render_with_layout(block, source, environment).block;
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
  std::vector<Piece> pieces;
  for (const ast::RenderableBlock& block : blocks) {
    // Both tests strict: a block that only touches the span is not selected.
    if (span && !(block.start_offset < span->end && span->start < block.end_offset)) {
      continue;
    }
    BlockRendering rendering = render_with_layout(block, source, environment);
    RenderedBlock& rendered = rendering.block;
    document.diagnostics.insert(document.diagnostics.end(), rendered.diagnostics.begin(),
                                rendered.diagnostics.end());
    document.blocks.push_back(std::move(rendered));
    pieces.push_back(std::move(rendering.piece));
  }
  document.markdown = document_markdown(pieces, environment.document.group);
  if (document.blocks.empty() && document.diagnostics.empty()) {
    document.diagnostics.push_back(Diagnostic{std::string(codes::empty),
                                              "no renderable blocks found", ByteRange{0, 0},
                                              Severity::Information});
  }
  return document;
}

RenderedDocument RenderEngine::render(const std::optional<fs::path>& path, std::string name,
                                      std::string source, std::optional<ByteRange> span) const {
  const ProjectConfig config = load_project(defaults_, path, *files_);
  ParsedSource parsed = parse_source(std::move(name), std::move(source), config.syntax);
  metadata::MetadataIndex index =
      metadata::load_metadata_for_path(path, parsed.source.text(), *files_);
  // The source's module-level imports are its last layer: a name it imports is a module,
  // whatever a sidecar says.
  for (std::string& module : parsed.imports) {
    index.insert(metadata::ModuleMetadata{std::move(module), true});
  }
  // The constants' names the source binds are variables to the textbook style (pi = 0,
  // for pi in ...), the only style that draws constants as symbols; a name bound only to
  // its own constant (pi = np.pi) stays that constant.
  if (config.render.style == latex::Style::Textbook) {
    bind_variables(ast::source_bindings(parsed.source), index);
  }
  // Read once per call: image targets are resolved from it. When it cannot be read,
  // relative paths stay relative.
  std::error_code error;
  fs::path working_directory = fs::current_path(error);
  if (error) {
    working_directory.clear();
  }
  const BlockEnvironment environment{path ? &*path : nullptr,      &index,          config.render,
                                     std::move(working_directory), config.document, config.syntax};
  if (config.document.comments) {
    parsed.blocks =
        merge_blocks(std::move(parsed.blocks), comment_prose(parsed.source, parsed.comments));
  }
  return render_blocks(parsed.source, parsed.blocks, std::move(parsed.diagnostics), environment,
                       span);
}

}  // namespace quillane::markdown
