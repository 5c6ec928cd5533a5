// The render engine: one pass over a source that parses it, loads metadata and
// configuration, renders each selected block and collects every diagnostic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/file_system.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_latex/options.hpp"
#include "quillane_markdown/document.hpp"
#include "quillane_markdown/equations.hpp"
#include "quillane_markdown/layout.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

/// The file could not be read; `message` is the operating system's (or the UTF-8) error.
struct ReadFailure {
  std::string message;
};

/// What a block is rendered against.
struct BlockEnvironment {
  const std::filesystem::path* path = nullptr;  // the source's path, if any
  /// The document's metadata, its module-level imports declared as modules and, in the
  /// textbook style, the constants' names it binds recorded as variables.
  const metadata::MetadataIndex* index = nullptr;
  latex::RenderOptions options;  // the configured options, before the block's overrides
  /// What a relative `path` is taken from; the empty path leaves it relative.
  std::filesystem::path working_directory;
  /// The document's form; the defaults draw it as it always was.
  DocumentOptions document = {};
  /// The math language statements are read in.
  Syntax syntax = Syntax::Core;
  /// The equation string of each block drawn as one, by the block's first byte; when absent,
  /// a block marked as one finds its string in its own statement.
  const std::unordered_map<std::uint64_t, EquationString>* equations = nullptr;
  /// A rejected statement's diagnostics are folded into one, with what would draw it.
  bool explain = false;
  /// Where the document will be, when not beside its source: relative image targets are
  /// written as seen from there.
  std::optional<std::filesystem::path> images_from = std::nullopt;
};

/// The name of a drawn body's kind, as JSON and the block kinds give it: "function", "for", ...
std::string_view scope_kind_name(ast::ScopeKind kind);

/// Renders one block; `source` gives its range. Its Markdown is the block drawn alone, as
/// the document of a range over it is: a display with its annotation, fenced code, or
/// empty for a statement left out. Exposed for tests.
RenderedBlock render_block(const ast::RenderableBlock& block, const ast::SourceFile& source,
                           const BlockEnvironment& environment);

/// The engine's walk over already parsed blocks: selection, rendering, joining and
/// the diagnostics in order. With a `span` (byte offsets into the source), only the
/// blocks that overlap it are rendered. Exposed so tests can feed hand-made blocks.
RenderedDocument render_blocks(const ast::SourceFile& source,
                               const std::vector<ast::RenderableBlock>& blocks,
                               Diagnostics parse_diagnostics, const BlockEnvironment& environment,
                               std::optional<ByteRange> span);

/// Holds the default options; keeps nothing between calls. Every call reads `files`
/// (metadata, configuration) and the current directory, which image targets are
/// resolved from; `files` must outlive the engine.
class RenderEngine {
 public:
  explicit RenderEngine(latex::RenderOptions defaults = {},
                        const FileSystem& files = disk_file_system())
      : defaults_(defaults), files_(&files) {}

  std::variant<RenderedDocument, ReadFailure> render_path(const std::filesystem::path& path) const;

  RenderedDocument render_source(const std::optional<std::filesystem::path>& path, std::string name,
                                 std::string source) const;

  /// Renders only the blocks that overlap start..end (both tests strict).
  RenderedDocument render_source_range(const std::optional<std::filesystem::path>& path,
                                       std::string name, std::string source, std::uint64_t start,
                                       std::uint64_t end) const;

  const latex::RenderOptions& defaults() const { return defaults_; }

  /// For people reading diagnostics (`check`'s located forms, the language server, `config`):
  /// also look for mistakes in the settings each document is drawn with
  /// (`RenderedDocument::settings`), and say of each rejected statement what would draw it
  /// (`Diagnostic::plain` with its hint, `Diagnostic::folded`).
  void explain(bool on) { explain_ = on; }

  /// Relative image targets are written as seen from `directory`, where the document will
  /// be, instead of from the source's folder; nothing for beside the source.
  void images_relative_to(std::optional<std::filesystem::path> directory) {
    images_from_ = std::move(directory);
  }

 private:
  RenderedDocument render(const std::optional<std::filesystem::path>& path, std::string name,
                          std::string source, std::optional<ByteRange> span) const;

  latex::RenderOptions defaults_;
  const FileSystem* files_;
  bool explain_ = false;
  std::optional<std::filesystem::path> images_from_;
};

}  // namespace quillane::markdown
