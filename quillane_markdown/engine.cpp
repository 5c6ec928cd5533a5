// The render engine's pass: parse, load metadata and configuration, render the
// selected blocks by kind, join their Markdown and collect the diagnostics.
#include "quillane_markdown/engine.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "quillane_ast/bindings.hpp"
#include "quillane_ast/file.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/collisions.hpp"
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

// A math block's statement, lowered once and drawn; the names it draws are views into
// `lowered`, which stays with them.
struct DrawnStatement {
  ir::LoweredStatement lowered;
  latex::RenderOptions options;
  latex::RenderedStatement statement;
  // The names it drew: [names_begin, names_end) of the document's list.
  std::size_t names_begin = 0;
  std::size_t names_end = 0;
};

const metadata::MetadataIndex& index_of(const BlockEnvironment& environment) {
  static const metadata::MetadataIndex empty_index;
  return environment.index != nullptr ? *environment.index : empty_index;
}

// The configured options under the block's own overrides.
latex::RenderOptions block_options(const ast::RenderableBlock& block,
                                   const BlockEnvironment& environment) {
  latex::RenderOptions options = environment.options;
  options.auto_name_subscript =
      block.options.auto_name_subscript.value_or(environment.options.auto_name_subscript);
  options.auto_name_symbol =
      block.options.auto_name_symbol.value_or(environment.options.auto_name_symbol);
  return options;
}

latex::RenderedStatement draw_statement(const ast::RenderableBlock& block,
                                        const DrawnStatement& drawn,
                                        const metadata::MetadataIndex& index, Syntax syntax,
                                        std::vector<std::string_view>* names = nullptr) {
  return latex::render_statement(drawn.lowered.statement,
                                 std::get<ast::MathBlock>(block.kind).source, index, drawn.options,
                                 syntax, block.start_offset, block.end_offset, names);
}

// Lowers and draws a math block; given `names`, appends the names it draws.
DrawnStatement lower_and_draw(const ast::RenderableBlock& block,
                              const BlockEnvironment& environment,
                              std::vector<std::string_view>* names = nullptr) {
  const auto& math = std::get<ast::MathBlock>(block.kind);
  DrawnStatement drawn{ir::lower_statement(math.source, block.start_offset, block.end_offset,
                                           environment.syntax, index_of(environment)),
                       block_options(block, environment),
                       {}};
  drawn.names_begin = names != nullptr ? names->size() : 0;
  drawn.statement = draw_statement(block, drawn, index_of(environment), environment.syntax, names);
  drawn.names_end = names != nullptr ? names->size() : 0;
  return drawn;
}

BlockRendering render_with_layout(const ast::RenderableBlock& block, const ast::SourceFile& source,
                                  const BlockEnvironment& environment,
                                  DrawnStatement* drawn = nullptr) {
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
    DrawnStatement own;
    if (drawn == nullptr) {
      own = lower_and_draw(block, environment);
      drawn = &own;
    }
    latex::RenderedStatement& statement = drawn->statement;
    rendered.kind = "math";
    rendered.markdown = "$$\n" + statement.latex + "\n$$";
    rendered.latex = std::move(statement.latex);
    const std::optional<std::size_t> relation =
        statement.relation ? std::optional(statement.relation->position) : std::nullopt;
    rendered.diagnostics = std::move(drawn->lowered.diagnostics);
    for (Diagnostic& diagnostic : statement.diagnostics) {
      rendered.diagnostics.push_back(std::move(diagnostic));
    }
    lay_out_statement(block, source, environment.document, index_of(environment), relation,
                      rendering);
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

// Two different names never drawn alike in one document: every math block is drawn (the
// blocks a span leaves out too, so that a name's drawing never depends on the span); where
// two names would typeset alike, the index of `document_index` marks the one whose drawing
// drops something as drawn as written and the blocks that draw it are drawn again. Returns
// the warning for each name so drawn, by block; `statements` is by block, empty for blocks
// that are no math.
std::vector<Diagnostics> draw_names_apart(const std::vector<ast::RenderableBlock>& blocks,
                                          const BlockEnvironment& environment,
                                          std::vector<std::optional<DrawnStatement>>& statements,
                                          metadata::MetadataIndex& document_index,
                                          BlockEnvironment& document_environment) {
  std::vector<std::string_view> names;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (std::holds_alternative<ast::MathBlock>(blocks[k].kind)) {
      statements[k] = lower_and_draw(blocks[k], environment, &names);
    }
  }
  std::vector<latex::NameUse> uses;
  uses.reserve(names.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (statements[k]) {
      for (std::size_t n = statements[k]->names_begin; n < statements[k]->names_end; ++n) {
        uses.push_back(latex::NameUse{names[n], statements[k]->options, k});
      }
    }
  }
  std::vector<Diagnostics> warnings(blocks.size());
  const std::vector<latex::NameCollision> collisions =
      latex::find_name_collisions(uses, index_of(environment));
  if (collisions.empty()) {
    return warnings;
  }
  document_index = index_of(environment);
  for (const latex::NameCollision& collision : collisions) {
    document_index.draw_as_written(collision.name);
    if (collision.both) {
      document_index.draw_as_written(collision.other);
    }
    const ast::RenderableBlock& block = blocks[collision.block];
    warnings[collision.block].push_back(Diagnostic{
        std::string(codes::name_collision),
        // The name drawn as written comes second; two drawn as written come in document order.
        "names \"" + (collision.both ? collision.name : collision.other) + "\" and \"" +
            (collision.both ? collision.other : collision.name) + "\" would both be drawn " +
            collision.drawing + "; " +
            (collision.both ? "both are" : "\"" + collision.name + "\" is") + " drawn as written",
        ByteRange{block.start_offset, block.end_offset}, Severity::Warning});
  }
  document_environment.index = &document_index;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!statements[k]) {
      continue;
    }
    const auto first = names.begin() + static_cast<std::ptrdiff_t>(statements[k]->names_begin);
    const auto last = names.begin() + static_cast<std::ptrdiff_t>(statements[k]->names_end);
    if (std::any_of(first, last,
                    [&](std::string_view name) { return document_index.drawn_as_written(name); })) {
      statements[k]->statement =
          draw_statement(blocks[k], *statements[k], document_index, environment.syntax);
    }
  }
  return warnings;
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
  std::vector<std::optional<DrawnStatement>> statements(blocks.size());
  metadata::MetadataIndex document_index;
  BlockEnvironment document_environment = environment;
  std::vector<Diagnostics> warnings =
      draw_names_apart(blocks, environment, statements, document_index, document_environment);
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const ast::RenderableBlock& block = blocks[k];
    // Both tests strict: a block that only touches the span is not selected.
    if (span && !(block.start_offset < span->end && span->start < block.end_offset)) {
      continue;
    }
    BlockRendering rendering = render_with_layout(block, source, document_environment,
                                                  statements[k] ? &*statements[k] : nullptr);
    RenderedBlock& rendered = rendering.block;
    for (Diagnostic& warning : warnings[k]) {
      rendered.diagnostics.push_back(std::move(warning));
    }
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
