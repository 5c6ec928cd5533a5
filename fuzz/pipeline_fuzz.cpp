// Fuzz target of the whole pipeline short of the Python syntax check: the bytes before
// the first NUL are a Python source, those after it a sidecar TOML document (without a
// NUL the whole input is both). Source → inline metadata → blocks → lowering → LaTeX →
// JSON document, plus both lookup rewritings and the expression parser on the whole source.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/json_output.hpp"
#include "fuzz/fuzz_check.hpp"
#include "quillane_ast/sanitize.hpp"
#include "quillane_ast/scanner.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_ir/parser.hpp"
#include "quillane_markdown/engine.hpp"
#include "quillane_markdown/equations.hpp"
#include "quillane_metadata/checks.hpp"
#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/loader.hpp"
#include "quillane_metadata/lookup.hpp"

namespace {

using quillane::fuzz::check;
namespace metadata = quillane::metadata;

// The built-in library: which names are modules.
const metadata::MetadataIndex& library() {
  static const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  return index;
}

// Braces outside \{ and \} never close more than is open and end balanced, and there are
// as many \left as \right. A control symbol (\{, \\) is read as one piece.
bool is_balanced_latex(std::string_view latex) {
  long depth = 0;
  long unclosed_lefts = 0;
  for (std::size_t i = 0; i < latex.size(); ++i) {
    const char c = latex[i];
    if (c == '\\') {
      std::size_t end = i + 1;
      while (end < latex.size() && ((latex[end] >= 'a' && latex[end] <= 'z') ||
                                    (latex[end] >= 'A' && latex[end] <= 'Z'))) {
        ++end;
      }
      const std::string_view word = latex.substr(i + 1, end - i - 1);
      if (word == "left") {
        ++unclosed_lefts;
      } else if (word == "right") {
        --unclosed_lefts;
      }
      i = word.empty() ? i + 1 : end - 1;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0 && unclosed_lefts == 0;
}

// A template keeps the output one balanced line when it has no line feed and is balanced
// both as written and with its literal braces ("{{", "}}") read as one brace each.
bool is_balanced_template(std::string_view latex) {
  if (latex.find('\n') != std::string_view::npos) {
    return false;
  }
  std::string collapsed;
  for (std::size_t i = 0; i < latex.size(); ++i) {
    collapsed += latex[i];
    if ((latex[i] == '{' || latex[i] == '}') && i + 1 < latex.size() && latex[i + 1] == latex[i]) {
      ++i;
    }
  }
  return is_balanced_latex(latex) && is_balanced_latex(collapsed);
}

// The rendered LaTeX copies user-supplied strings (templates, symbols, tensor indices)
// verbatim; its shape is checked only when all of them are balanced lines.
bool has_balanced_user_latex(const metadata::MetadataIndex& index) {
  for (const auto& [name, symbol] : index.symbols()) {
    if (!is_balanced_template(symbol.latex)) {
      return false;
    }
    if (symbol.tensor) {
      if (!is_balanced_template(symbol.tensor->latex)) {
        return false;
      }
      for (const metadata::TensorIndex& tensor_index : symbol.tensor->indices) {
        if (!is_balanced_template(tensor_index.name)) {
          return false;
        }
      }
    }
  }
  for (const auto& [name, function] : index.functions()) {
    if (function.latex_template && !is_balanced_template(*function.latex_template)) {
      return false;
    }
  }
  return true;
}

std::size_t line_feeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The checks of one statement and of one expression, on arbitrary text, in one language.
void check_statement(std::string_view text, quillane::Syntax syntax) {
  const quillane::ir::LoweredStatement lowered =
      quillane::ir::lower_statement(text, 1, 2, syntax, library());
  check(lowered.diagnostics.size() <= 2, "at most one diagnostic per side");
  for (const quillane::Diagnostic& diagnostic : lowered.diagnostics) {
    // Messages quote the input with escapes, so they stay valid UTF-8 for JSON output.
    check(quillane::is_valid_utf8(diagnostic.message), "diagnostic message is UTF-8");
    check(diagnostic.range == (quillane::ByteRange{1, 2}), "diagnostic range is the span");
  }
  check(!quillane::ir::dump(lowered.statement).empty(), "statement dumps");

  quillane::Diagnostics diagnostics;
  const quillane::ir::ExprPtr expr =
      quillane::ir::parse_expression(text, 0, 0, diagnostics, syntax);
  check(diagnostics.size() <= 1, "at most one parse diagnostic");
  // Exactly the rejected sides are Unsupported, and they keep their text unchanged.
  const auto* unsupported = std::get_if<quillane::ir::Unsupported>(&expr->node);
  check(diagnostics.empty() == (unsupported == nullptr), "Unsupported iff diagnosed");
  check(unsupported == nullptr || unsupported->raw == text, "Unsupported keeps its text");
  check(quillane::ir::tokenize(text, syntax).back().kind == quillane::ir::TokenKind::Eof,
        "tokens end with Eof");
}

void check_lookup_rewriting(std::string_view python, bool utf8) {
  const std::string sanitized = quillane::ast::sanitize_symbol_lookups_for_python_parse(python);
  const std::string expanded = metadata::expand_symbol_lookups(python);
  // Lookups sit on one line, so the syntax check's offsets keep their lines.
  check(line_feeds(sanitized) == line_feeds(python), "sanitizing keeps the lines");
  check(utf8 <= quillane::is_valid_utf8(sanitized), "sanitized text is UTF-8");
  check(utf8 <= quillane::is_valid_utf8(expanded), "expanded text is UTF-8");
  if (python.find("::") == std::string_view::npos) {
    check(sanitized == python && expanded == python, "no lookup, no change");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('\0');
  const std::string_view python = input.substr(0, separator);
  const std::string_view toml =
      separator == std::string_view::npos ? input : input.substr(separator + 1);
  const bool utf8 = quillane::is_valid_utf8(input);

  check_statement(python, quillane::Syntax::Core);
  check_statement(python, quillane::Syntax::Extended);
  check_lookup_rewriting(python, utf8);

  metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  index.merge(metadata::extract_sidecar_metadata(toml));
  index.merge(metadata::extract_inline_metadata(python));

  // The input's length also picks the language.
  const quillane::Syntax syntax =
      (size & 128U) == 0 ? quillane::Syntax::Core : quillane::Syntax::Extended;
  const quillane::ast::SourceFile source("fuzz/model.py", std::string(python));
  // And whether function bodies, loops and saved figures are drawn.
  const bool bodies = (size & 256U) != 0;
  quillane::ast::ScanNotes notes;
  const std::vector<quillane::ast::RenderableBlock> blocks =
      quillane::ast::scan_renderable_blocks(source, notes, syntax, {bodies, bodies, bodies});
  // The settings checks locate every problem inside its text.
  for (const quillane::ast::ScanNotes::DirectiveProblem& directive : notes.directives) {
    check(directive.offset < python.size(), "a directive's problem inside the source");
  }
  for (const quillane::SettingProblem& problem :
       metadata::check_inline_text("fuzz/model.py", python)) {
    check(problem.offset <= python.size(), "an inline problem inside the source");
  }
  std::uint64_t previous_start = 0;
  for (const quillane::ast::RenderableBlock& block : blocks) {
    check(previous_start <= block.start_offset && block.start_offset <= block.end_offset &&
              block.end_offset <= python.size(),
          "blocks in order, inside the source");
    previous_start = block.start_offset;
  }

  // The input's length picks the configured naming options, so every seed is read with
  // one combination and the fuzzer reaches all four; its next bits pick the document's form.
  const std::filesystem::path path = "fuzz/model.py";
  quillane::markdown::DocumentOptions layout;
  layout.group = (size & 4U) != 0;
  layout.comments = (size & 8U) != 0;
  layout.unsupported = static_cast<quillane::markdown::UnsupportedForm>((size >> 4U) % 3);
  layout.statements = (size & 64U) != 0 ? quillane::markdown::StatementSelection::Formulas
                                        : quillane::markdown::StatementSelection::All;
  layout.functions = bodies;
  layout.loops = bodies;
  layout.figures = bodies;
  const quillane::latex::RenderOptions options{(size & 1U) == 0, (size & 2U) == 0};
  if (syntax == quillane::Syntax::Extended) {
    for (std::string& module : quillane::ast::module_level_imports(source)) {
      index.insert(metadata::ModuleMetadata{std::move(module), true});
    }
  }
  const quillane::markdown::BlockEnvironment environment{&path, &index, options,
                                                         {},    layout, syntax};
  const quillane::markdown::RenderedDocument document =
      quillane::markdown::render_blocks(source, blocks, {}, environment, std::nullopt);
  check(document.blocks.size() == blocks.size(), "every block is rendered");

  const bool balanced_user_latex = has_balanced_user_latex(index);
  for (const quillane::markdown::RenderedBlock& block : document.blocks) {
    if (!block.latex) {
      continue;
    }
    if (utf8) {
      check(quillane::is_valid_utf8(*block.latex), "LaTeX is UTF-8");
    }
    if (utf8 && balanced_user_latex) {
      check(block.latex->find('\n') == std::string::npos, "LaTeX is one line");
      check(is_balanced_latex(*block.latex), "LaTeX braces and \\left/\\right balance");
    }
  }
  // The input as an equation string in each dialect, and as a call that passes one.
  metadata::MetadataIndex equations = index;
  quillane::markdown::add_equation_entry_points(equations);
  for (const auto dialect :
       {metadata::EquationDialect::Operator, metadata::EquationDialect::Units}) {
    const quillane::markdown::DrawnEquation drawn = quillane::markdown::draw_equation_string(
        quillane::markdown::EquationString{dialect, std::string(python), "f"}, equations, options,
        {0, 1});
    check(drawn.failure.has_value() || !utf8 || quillane::is_valid_utf8(drawn.latex),
          "an equation string's LaTeX is UTF-8");
  }
  if (const auto found = quillane::markdown::find_equation_string(python, equations)) {
    quillane::markdown::draw_equation_string(*found, equations, options, {0, 1});
  }
  std::ostringstream json;
  quillane::cli::write_document_json(json, document);
  check(!json.str().empty(), "JSON document");
  return 0;
}
