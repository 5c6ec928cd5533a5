// The render engine: one pass over a source that parses it, loads metadata and
// configuration, renders each selected block and collects every diagnostic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/options.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

struct RenderedBlock {
  std::string kind;  // "markdown", "math" or "image"
  Range range;
  std::string markdown;
  std::optional<std::string> latex;  // math blocks only
  Diagnostics diagnostics;
};

struct RenderedDocument {
  std::string kind = "markdown";
  /// The whole source, also for a restricted call.
  Range range;
  std::string markdown;
  std::vector<RenderedBlock> blocks;
  /// The parse step's, then every block's, then possibly the empty-document note.
  Diagnostics diagnostics;
};

/// The file could not be read; `message` is the operating system's (or the UTF-8) error.
struct ReadFailure {
  std::string message;
};

/// What a block is rendered against.
struct BlockEnvironment {
  const std::filesystem::path* path = nullptr;  // the source's path, if any
  const metadata::MetadataIndex* index = nullptr;
  RenderOptions options;  // the configured options, before the block's overrides
};

/// Renders one block; `source` gives its range. Exposed for tests.
RenderedBlock render_block(const ast::RenderableBlock& block, const ast::SourceFile& source,
                           const BlockEnvironment& environment);

/// The Markdown of an image block: target classification, rewriting and escaping.
std::string image_markdown(const ast::ImageBlock& image, const std::filesystem::path* path);

/// `src` seen from `dir`, lexically normalised; no file-system access.
std::string relative_image_path(const std::filesystem::path& dir, std::string_view src);

/// A byte span of the source; blocks overlapping it are selected.
struct ByteSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

/// The engine's walk over already parsed blocks: selection, rendering, joining and
/// the diagnostics in order. Exposed so tests can feed hand-made blocks.
RenderedDocument render_blocks(const ast::SourceFile& source,
                               const std::vector<ast::RenderableBlock>& blocks,
                               Diagnostics parse_diagnostics, const BlockEnvironment& environment,
                               std::optional<ByteSpan> span);

/// Holds the default options; keeps nothing between calls.
class RenderEngine {
 public:
  explicit RenderEngine(RenderOptions defaults = {}) : defaults_(defaults) {}

  std::variant<RenderedDocument, ReadFailure> render_path(const std::filesystem::path& path) const;

  RenderedDocument render_source(const std::optional<std::filesystem::path>& path, std::string name,
                                 std::string source) const;

  /// Renders only the blocks that overlap start..end (both tests strict).
  RenderedDocument render_source_range(const std::optional<std::filesystem::path>& path,
                                       std::string name, std::string source, std::uint64_t start,
                                       std::uint64_t end) const;

  const RenderOptions& defaults() const { return defaults_; }

 private:
  RenderedDocument render(const std::optional<std::filesystem::path>& path, std::string name,
                          std::string source, std::optional<ByteSpan> span) const;

  RenderOptions defaults_;
};

}  // namespace quillane::markdown
