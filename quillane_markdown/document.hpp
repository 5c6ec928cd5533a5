// The rendered document: the records the engine returns and the command line prints
// as Markdown, LaTeX lines, JSON or a check report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/source_file.hpp"

namespace quillane::markdown {

struct RenderedBlock {
  /// "markdown", "math" or "image"; for the header of a drawn body "function", "class",
  /// "for", "while", "if", "elif", "else" or "with".
  std::string kind;
  Range range;
  std::string markdown;
  std::optional<std::string> latex;  // math blocks only
  Diagnostics diagnostics;
  /// The extent of `range` in bytes of the source.
  ByteRange span = {};
  /// The innermost drawn function, class, loop or branch the block belongs to.
  std::optional<ast::ScopeRef> scope = std::nullopt;
  /// The value computed for the statement under `[document] values`: the number (the real
  /// part of a complex one, whose imaginary part follows), its text at the document's
  /// precision, and its LaTeX as drawn after the last `=`.
  struct Value {
    double number = 0.0;
    std::string text;
    std::string latex;
    std::optional<double> imaginary = std::nullopt;
  };
  std::optional<Value> value = std::nullopt;
};

struct RenderedDocument {
  std::string kind = "markdown";
  /// The whole source, also for a restricted call.
  Range range;
  std::string markdown;
  std::vector<RenderedBlock> blocks;
  /// The parse step's, then every block's, then possibly the empty-document note.
  Diagnostics diagnostics;
  /// Mistakes in the settings the document is drawn with (quillane.toml, the sidecar, the
  /// stub, the source's metadata and directives), when the engine was asked to look for them.
  SettingProblems settings = {};
};

}  // namespace quillane::markdown
