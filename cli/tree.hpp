// `render --out-dir DIR PATH...`: a tree of sources drawn into a tree of pages, with an index,
// in one process.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/notebook.hpp"
#include "quillane_markdown/document.hpp"

namespace quillane::cli {

/// A rendered document as `render` prints it: the Markdown, the LaTeX line of every math
/// block, or the JSON document (its positions in the cells of `notebook`, when given); each
/// ends with a line feed.
void write_document(std::ostream& out, const markdown::RenderedDocument& document,
                    const std::string& format, const Notebook* notebook = nullptr);

struct TreeOptions {
  std::filesystem::path out_dir;
  std::string format = "markdown";  // markdown, latex or json
  /// A progress line on standard error while pages are drawn (on a terminal).
  bool progress = false;
  /// After the first build, draw a page again when its source, sidecar or stub, or a
  /// quillane.toml above it, changes; until SIGINT or SIGTERM, then status 0.
  bool watch = false;
  /// The processes that draw pages at once (forked after the interpreter has started); by
  /// default as many as `default_workers` says for the sources.
  std::optional<unsigned> jobs = std::nullopt;
};

/// The Python sources PATHs name, in order: a file as it is, a directory's `*.py` files at any
/// depth (sorted; hidden folders, `__pycache__` and virtual environments, folders holding a
/// `pyvenv.cfg`, passed over), each once.
std::vector<std::filesystem::path> collect_sources(const std::vector<std::string>& paths,
                                                   std::vector<std::string>& missing);

/// Draws every source into `out_dir/<its path from the sources' common folder>` with the
/// format's extension (`.md`, `.tex`, `.json`) and writes `out_dir/index.md`; a page whose
/// bytes would not change is not written again. A source that cannot be read, or a page that
/// cannot be written, is reported on `err` and the others are still drawn. Status 1 then, else
/// 0; one line on `out` says what was written.
int render_tree(const std::vector<std::string>& paths, const TreeOptions& options,
                std::ostream& out, std::ostream& err);

}  // namespace quillane::cli
