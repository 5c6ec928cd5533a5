// The render engine's pass: parse, load metadata and configuration, render the
// selected blocks by kind, join their Markdown and collect the diagnostics.
#include "quillane_markdown/engine.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>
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
#include "quillane_markdown/equations.hpp"
#include "quillane_markdown/formulas.hpp"
#include "quillane_markdown/images.hpp"
#include "quillane_markdown/parse.hpp"
#include "quillane_markdown/summary.hpp"
#include "quillane_markdown/values.hpp"
#include "quillane_metadata/checks.hpp"
#include "quillane_metadata/inline.hpp"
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
                       std::optional<std::size_t> relation, BlockRendering& rendering,
                       const std::optional<std::string>& label = std::nullopt) {
  const auto& math = std::get<ast::MathBlock>(block.kind);
  const std::string& statement = math.source;
  const bool unsupported = is_unsupported(rendering.block.diagnostics);
  Piece& piece = rendering.piece;
  // The whole statement is judged, the lines that continue it included; a function's value
  // as the equation it is drawn as; an equation string is no plumbing.
  if ((layout.statements == StatementSelection::Formulas && !math.equation &&
       is_plumbing(math.function_value ? math.source : statement_code(block, source), index)) ||
      (unsupported && layout.unsupported == UnsupportedForm::Omit)) {
    piece.left_out = true;
  } else if (unsupported && layout.unsupported == UnsupportedForm::Code) {
    piece.markdown = code_markdown(statement_code(block, source));
  } else {
    DisplayPiece display{*rendering.block.latex,
                         layout.comments ? comment_annotation(statement) : std::nullopt, relation,
                         layout.equation_labels ? label : std::nullopt};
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

// The language a math block is read in: a piecewise function's conditional is extended.
Syntax block_syntax(const ast::RenderableBlock& block, Syntax syntax) {
  return std::get<ast::MathBlock>(block.kind).extended ? Syntax::Extended : syntax;
}

latex::RenderedStatement draw_statement(const ast::RenderableBlock& block,
                                        const DrawnStatement& drawn,
                                        const metadata::MetadataIndex& index, Syntax syntax,
                                        std::vector<std::string_view>* names = nullptr,
                                        latex::DocumentBudget* budget = nullptr) {
  return latex::render_statement(
      drawn.lowered.statement, std::get<ast::MathBlock>(block.kind).source, index, drawn.options,
      block_syntax(block, syntax), block.start_offset, block.end_offset, names, budget);
}

// Lowers and draws a math block; given `names`, appends the names it draws.
DrawnStatement lower_and_draw(const ast::RenderableBlock& block,
                              const BlockEnvironment& environment,
                              std::vector<std::string_view>* names = nullptr,
                              latex::DocumentBudget* budget = nullptr) {
  const auto& math = std::get<ast::MathBlock>(block.kind);
  DrawnStatement drawn{
      ir::lower_statement(math.source, block.start_offset, block.end_offset,
                          block_syntax(block, environment.syntax), index_of(environment)),
      block_options(block, environment),
      {}};
  drawn.names_begin = names != nullptr ? names->size() : 0;
  drawn.statement =
      draw_statement(block, drawn, index_of(environment), environment.syntax, names, budget);
  drawn.names_end = names != nullptr ? names->size() : 0;
  return drawn;
}

// Whether `text` writes a number in scientific notation (1e-2, 6.674E-11) outside strings.
bool has_scientific_notation(std::string_view text) {
  QuoteTracker quotes;
  bool in_name = false;  // inside a name, where digits and "e" are letters of it
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (!quotes.is_code(c)) {
      in_name = false;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (!in_name && digit) {
      std::size_t end = k;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
      }
      std::size_t exponent = end + 1;
      if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
          ++exponent;
        }
        if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
          return true;
        }
      }
      k = end - 1;
      continue;
    }
    in_name = c == '_' || is_ascii_letter(c) || (in_name && digit) ||
              static_cast<unsigned char>(c) >= 0x80;
  }
  return false;
}

// One diagnostic per statement for the located forms: the first rejected side's, in plain
// words, with what to do; the statement's other rejections are folded into it. Whether the
// extended language draws what the core language does not is asked of the extended lowering.
void explain_rejection(const ast::RenderableBlock& block, const BlockEnvironment& environment,
                       Diagnostics& diagnostics) {
  const auto first = std::find_if(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) {
    return d.code == codes::unsupported && d.plain;
  });
  if (first == diagnostics.end()) {
    return;
  }
  for (Diagnostic& diagnostic : diagnostics) {
    diagnostic.folded =
        diagnostic.folded || (&diagnostic != &*first && diagnostic.code == codes::unsupported);
  }
  const auto& math = std::get<ast::MathBlock>(block.kind);
  bool extended_draws = false;
  if (block_syntax(block, environment.syntax) == Syntax::Core) {
    const ir::LoweredStatement extended = ir::lower_statement(
        math.source, block.start_offset, block.end_offset, Syntax::Extended, index_of(environment));
    extended_draws = !is_unsupported(extended.diagnostics);
  }
  if (!extended_draws) {
    *first->plain += "; put `# quillane: ignore` on the line above to leave it out";
  } else if (has_scientific_notation(math.source)) {
    *first->plain +=
        "; scientific notation needs `[render] syntax = \"extended\"` in quillane.toml";
  } else {
    *first->plain +=
        "; the extended language draws it: `[render] syntax = \"extended\"` in quillane.toml";
  }
}

// An expression of a header drawn in the extended language, or nothing when it cannot be.
std::optional<std::string> header_math(std::string_view text, const ast::RenderableBlock& block,
                                       const BlockEnvironment& environment) {
  const metadata::MetadataIndex& index = index_of(environment);
  const ir::LoweredStatement lowered =
      ir::lower_statement(text, block.start_offset, block.end_offset, Syntax::Extended, index);
  if (is_unsupported(lowered.diagnostics)) {
    return std::nullopt;
  }
  latex::RenderedStatement drawn =
      latex::render_statement(lowered.statement, text, index, block_options(block, environment),
                              Syntax::Extended, block.start_offset, block.end_offset, nullptr);
  if (is_unsupported(drawn.diagnostics) || drawn.latex.empty()) {
    return std::nullopt;
  }
  return std::move(drawn.latex);
}

// Where the word `in` stands between a loop's target and its iterable, or npos.
std::size_t loop_in(std::string_view text) {
  return find_at_top_level(text, [&](std::size_t k) {
    return text.substr(k).starts_with(" in ") || text.substr(k).starts_with("\tin ");
  });
}

// Whether `text` is a decimal integer, maybe with a sign.
std::optional<long long> integer_literal(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (text.starts_with('-') || text.starts_with('+')) {
    negative = text.front() == '-';
    text = trim(text.substr(1));
  }
  if (text.empty() || text.size() > 15 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The last value of range(..., stop): stop - 1, with "n + 1" read as n.
std::string range_last(std::string_view stop) {
  stop = trim(stop);
  if (const std::optional<long long> value = integer_literal(stop)) {
    return std::to_string(*value - 1);
  }
  const std::size_t plus = find_at_top_level(
      stop, [&](std::size_t k) { return stop[k] == '+' && trim(stop.substr(k + 1)) == "1"; });
  if (plus != std::string_view::npos) {
    return std::string(trim(stop.substr(0, plus)));
  }
  return std::string(stop) + " - 1";
}

// The lead line of a for loop: "for each $i = 0, \dots, n - 1$:".
std::optional<std::string> for_lead(std::string_view text, const ast::RenderableBlock& block,
                                    const BlockEnvironment& environment) {
  const std::size_t in = loop_in(text);
  if (in == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view target_text = trim(text.substr(0, in));
  const std::string_view iterable = trim(text.substr(in + 4));
  std::optional<std::string> target = header_math(target_text, block, environment);
  if (!target) {
    return std::nullopt;
  }
  // "for _ in range(n)" names no variable: the body is repeated.
  if (target_text == "_" && iterable.starts_with("range(") && iterable.ends_with(')')) {
    const std::string_view count = trim(iterable.substr(6, iterable.size() - 7));
    if (count.find(',') == std::string_view::npos) {
      if (std::optional<std::string> times = header_math(count, block, environment)) {
        return "repeat $" + *times + "$ times:";
      }
    }
  }
  if (iterable.starts_with("range(") && iterable.ends_with(')')) {
    const std::vector<std::string_view> arguments =
        split_top_level_commas(iterable.substr(6, iterable.size() - 7));
    const bool plain = std::none_of(arguments.begin(), arguments.end(), [](std::string_view a) {
      return a.empty() || a.find('=') != std::string_view::npos;
    });
    if (plain && (arguments.size() == 1 || arguments.size() == 2)) {
      const std::string first = arguments.size() == 1 ? "0" : std::string(arguments[0]);
      const std::string last = range_last(arguments.back());
      std::optional<std::string> from = header_math(first, block, environment);
      std::optional<std::string> to = header_math(last, block, environment);
      if (from && to) {
        if (first == last) {
          return "for $" + *target + " = " + *from + "$:";
        }
        return "for each $" + *target + " = " + *from + ", \\dots, " + *to + "$:";
      }
    } else if (plain && arguments.size() == 3) {
      const std::optional<long long> step = integer_literal(arguments[2]);
      std::optional<std::string> from = header_math(arguments[0], block, environment);
      std::optional<std::string> stop = header_math(arguments[1], block, environment);
      if (step && *step != 0 && from && stop) {
        const long long size = *step < 0 ? -*step : *step;
        const std::optional<long long> start = integer_literal(arguments[0]);
        std::optional<std::string> second = header_math(
            start ? std::to_string(*start + *step)
                  : std::string(arguments[0]) + (*step < 0 ? " - " : " + ") + std::to_string(size),
            block, environment);
        if (second) {
          return "for each $" + *target + " = " + *from + ", " + *second + ", \\dots$ with $" +
                 *target + (*step < 0 ? " > " : " < ") + *stop + "$:";
        }
      }
    }
  }
  std::optional<std::string> values = header_math(iterable, block, environment);
  if (!values) {
    return std::nullopt;
  }
  return "for each $" + *target + " \\in " + *values + "$:";
}

// "`text`", fenced by more backticks than any run in it.
std::string code_span(std::string_view text) {
  const std::string fence(longest_backtick_run(text) + 1, '`');
  const bool pad = text.starts_with('`') || text.ends_with('`');
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

// A Markdown heading's text: the characters that would start emphasis or a link escaped.
std::string heading_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '_' || c == '*' || c == '[' || c == ']' || c == '\\' || c == '`' || c == '#') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string_view scope_kind_name(ast::ScopeKind kind) {
  switch (kind) {
  case ast::ScopeKind::Function:
    return "function";
  case ast::ScopeKind::Class:
    return "class";
  case ast::ScopeKind::For:
    return "for";
  case ast::ScopeKind::While:
    return "while";
  case ast::ScopeKind::If:
    return "if";
  case ast::ScopeKind::Elif:
    return "elif";
  case ast::ScopeKind::Else:
    return "else";
  case ast::ScopeKind::With:
    return "with";
  }
  return "function";
}

namespace {

// A header's Markdown: a function's or class's heading (a method's one level down), or the
// lead line of a loop, branch or with block as a list item whose body is indented under it.
std::string header_markdown(const ast::RenderableBlock& block, const ast::HeaderBlock& header,
                            const BlockEnvironment& environment) {
  const std::string_view text = header.text;
  const auto math_or_code = [&](std::string_view words) {
    const std::optional<std::string> math = header_math(text, block, environment);
    return "- " + std::string(words) + " " + (math ? "$" + *math + "$" : code_span(text)) + ":";
  };
  switch (header.kind) {
  case ast::ScopeKind::Function: {
    const std::string level =
        block.scope && block.scope->kind == ast::ScopeKind::Class ? "#### " : "### ";
    std::string head = header.name + "(";
    for (std::size_t k = 0; k < header.parameters.size(); ++k) {
      head += (k == 0 ? "" : ", ") + header.parameters[k];
    }
    head += ")";
    const std::optional<std::string> math = header_math(head, block, environment);
    return level + (math ? "$" + *math + "$" : code_span(head));
  }
  case ast::ScopeKind::Class:
    return "### " + heading_text(header.name);
  case ast::ScopeKind::For: {
    if (std::optional<std::string> lead = for_lead(text, block, environment)) {
      return "- " + *lead;
    }
    return "- for " + code_span(text) + ":";
  }
  case ast::ScopeKind::While:
    return math_or_code("while");
  case ast::ScopeKind::If:
    return math_or_code("if");
  case ast::ScopeKind::Elif:
    return math_or_code("else if");
  case ast::ScopeKind::Else:
    return "- otherwise:";
  case ast::ScopeKind::With:
    return "- with " + code_span(text) + ":";
  }
  return {};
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
  if (environment.document.functions || environment.document.loops) {
    // A body's statements are indented: they continue a group from where their line begins.
    rendering.piece.line_start = source.line_starts()[static_cast<std::size_t>(block.line)];
  }
  if (block.scope) {
    rendered.scope = block.scope;
    rendering.piece.depth = block.depth;
    rendering.piece.scope = block.scope->start_offset;
  }
  if (const auto* header = std::get_if<ast::HeaderBlock>(&block.kind)) {
    rendered.kind = scope_kind_name(header->kind);
    rendered.markdown = header_markdown(block, *header, environment);
    rendering.piece.depth = block.depth;
  } else if (const auto* markdown = std::get_if<ast::MarkdownBlock>(&block.kind)) {
    rendered.kind = "markdown";
    rendered.markdown = markdown->text;
  } else if (const auto* image = std::get_if<ast::ImageBlock>(&block.kind)) {
    rendered.kind = "image";
    rendered.markdown = image_markdown(
        *image, environment.path, environment.working_directory, environment.document.front_matter,
        environment.images_from ? &*environment.images_from : nullptr);
  } else {
    const auto& math = std::get<ast::MathBlock>(block.kind);
    Diagnostics equation_warnings;
    if (math.equation) {
      // Drawn as the equation its string holds; when the string does not read in its
      // dialect, as the statement it is, with a warning.
      std::optional<EquationString> equation;
      if (environment.equations == nullptr) {
        equation = find_equation_string(statement_code(block, source), index_of(environment));
      } else if (const auto found = environment.equations->find(block.start_offset);
                 found != environment.equations->end()) {
        equation = found->second;
      }
      if (equation) {
        DrawnEquation drawn_equation = draw_equation_string(
            *equation, index_of(environment), block_options(block, environment),
            ByteRange{block.start_offset, block.end_offset});
        if (!drawn_equation.failure) {
          rendered.kind = "math";
          rendered.markdown = "$$\n" + drawn_equation.latex + "\n$$";
          rendered.latex = std::move(drawn_equation.latex);
          lay_out_statement(block, source, environment.document, index_of(environment),
                            drawn_equation.relation, rendering);
          return rendering;
        }
        const std::string dialect(metadata::equation_dialect_name(equation->dialect));
        equation_warnings.push_back(Diagnostic{
            std::string(codes::equation_string),
            equation->name.empty()
                ? "the " + dialect + " equation in " + equation->function + " cannot be read (" +
                      *drawn_equation.failure + "); drawn as the call"
                : "the " + dialect + " equation " + equation->name + ", passed to " +
                      equation->function + ", cannot be read (" + *drawn_equation.failure +
                      "); drawn as the assignment",
            ByteRange{block.start_offset, block.end_offset}, Severity::Warning});
      }
    }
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
    for (Diagnostic& diagnostic : equation_warnings) {
      rendered.diagnostics.push_back(std::move(diagnostic));
    }
    if (environment.explain) {
      explain_rejection(block, environment, rendered.diagnostics);
    }
    lay_out_statement(block, source, environment.document, index_of(environment), relation,
                      rendering, statement.label);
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
    if ((index.names_constant(binding.name) || index.unit(binding.name)) &&
        !binds_own_constant(binding, index)) {
      index.bind(binding.name);
    }
  }
}

// Two different names never drawn alike in one document: every math block is drawn (the
// blocks a span leaves out too, so that a name's drawing never depends on the span); where
// two names would typeset alike, the index of `document_index` marks the one whose drawing
// drops something as drawn as written and the blocks that draw it are drawn again. Returns
// the warning for each name so drawn, by block; `statements` is by block, empty for blocks
// that are no math. The statements share the LaTeX a document of `source_size` bytes may draw.
std::vector<Diagnostics> draw_names_apart(const std::vector<ast::RenderableBlock>& blocks,
                                          std::size_t source_size,
                                          const BlockEnvironment& environment,
                                          std::vector<std::optional<DrawnStatement>>& statements,
                                          metadata::MetadataIndex& document_index,
                                          BlockEnvironment& document_environment) {
  std::vector<std::string_view> names;
  latex::DocumentBudget budget(source_size);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const auto* math = std::get_if<ast::MathBlock>(&blocks[k].kind);
    if (math != nullptr && !math->equation) {
      statements[k] = lower_and_draw(blocks[k], environment, &names, &budget);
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
  // Drawn again in order against a fresh budget: a statement drawn again, or one that no longer
  // fits behind those that grew, takes its share anew.
  latex::DocumentBudget again(source_size);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!statements[k]) {
      continue;
    }
    const auto first = names.begin() + static_cast<std::ptrdiff_t>(statements[k]->names_begin);
    const auto last = names.begin() + static_cast<std::ptrdiff_t>(statements[k]->names_end);
    const std::size_t size = statements[k]->statement.latex.size();
    if (std::any_of(first, last,
                    [&](std::string_view name) { return document_index.drawn_as_written(name); }) ||
        size > again.left) {
      statements[k]->statement = draw_statement(blocks[k], *statements[k], document_index,
                                                environment.syntax, nullptr, &again);
    } else {
      again.left -= size;
    }
  }
  return warnings;
}

// The equation strings of a document, by the first byte of the block drawn as each: a call's
// string argument, or a string assigned to a name that is used only as calls' equation
// argument (eqs = """...""", then NeuronGroup(N, eqs)), in the dialect those calls read.
// Marks those math blocks and adds a block for each call statement that holds one; nothing
// when no function of `index` takes an equation.
std::unordered_map<std::uint64_t, EquationString> mark_equation_strings(
    ParsedSource& parsed, const metadata::MetadataIndex& index) {
  std::unordered_map<std::uint64_t, EquationString> equations;
  const auto& functions = index.functions();
  if (std::none_of(functions.begin(), functions.end(),
                   [](const auto& entry) { return entry.second.equation.has_value(); })) {
    return equations;
  }
  // A name passed as an equation: the first call's dialect and function, and how many calls
  // pass it; nothing once two calls read it in different dialects.
  struct Passed {
    std::optional<EquationName> first;
    std::size_t calls = 0;
  };
  std::unordered_map<std::string, Passed> passed;
  std::vector<std::pair<ast::MathBlock*, std::uint64_t>> assignments;  // NAME = "..." blocks
  std::vector<StringAssignment> assigned;
  for (ast::RenderableBlock& block : parsed.blocks) {
    auto* math = std::get_if<ast::MathBlock>(&block.kind);
    if (math == nullptr || math->function_value) {
      continue;
    }
    const std::string code = statement_code(block, parsed.source);
    if (std::optional<EquationString> equation = find_equation_string(code, index)) {
      math->equation = true;
      equations.emplace(block.start_offset, std::move(*equation));
    } else if (std::optional<EquationName> name = find_equation_name(code, index)) {
      Passed& uses = passed[name->name];
      if (uses.calls == 0) {
        uses.first = std::move(name);
      } else if (uses.first && uses.first->dialect != name->dialect) {
        uses.first.reset();
      }
      ++uses.calls;
    } else if (std::optional<StringAssignment> assignment = find_string_assignment(code)) {
      assignments.emplace_back(math, block.start_offset);
      assigned.push_back(std::move(*assignment));
    }
  }
  // A string assigned once and otherwise only passed as an equation is that equation.
  std::vector<std::string_view> names;
  std::vector<std::size_t> candidates;
  for (std::size_t k = 0; k < assigned.size(); ++k) {
    const auto found = passed.find(assigned[k].name);
    if (found != passed.end() && found->second.first) {
      names.push_back(assigned[k].name);
      candidates.push_back(k);
    }
  }
  if (!names.empty()) {
    const std::vector<std::size_t> uses = ast::count_name_uses(parsed.source, names);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      StringAssignment& assignment = assigned[candidates[c]];
      const Passed& by = passed.at(assignment.name);
      if (uses[c] != by.calls + 1) {
        continue;  // assigned twice, or used otherwise
      }
      auto& [math, start] = assignments[candidates[c]];
      math->equation = true;
      equations.emplace(start, EquationString{by.first->dialect, std::move(assignment.text),
                                              by.first->function, assignment.name});
    }
  }
  std::vector<ast::RenderableBlock> calls;
  for (const ast::ScanNotes::Call& call : parsed.calls) {
    ast::RenderableBlock block{ast::MathBlock{}, call.start, call.end, call.line, {}};
    block.depth = call.depth;
    block.scope = call.scope;
    std::string code = statement_code(block, parsed.source);
    if (std::optional<EquationString> equation = find_equation_string(code, index)) {
      equations.emplace(block.start_offset, std::move(*equation));
      block.kind = ast::MathBlock{std::move(code), false, false, true};
      calls.push_back(std::move(block));
    }
  }
  if (!calls.empty()) {
    parsed.blocks = merge_blocks(std::move(parsed.blocks), std::move(calls));
  }
  return equations;
}

// A header whose body draws nothing (no statement, image or header that does) is left out:
// plumbing, plotting and file handling leave no trace. A function's docstring stays.
void leave_out_empty_headers(const std::vector<ast::RenderableBlock>& blocks,
                             const std::vector<std::size_t>& selected, std::vector<Piece>& pieces,
                             std::vector<RenderedBlock>& rendered) {
  std::unordered_map<std::uint64_t, std::size_t> headers;  // header's first byte → piece
  std::vector<bool> drawn(pieces.size(), false);
  // The depth of a body as drawn: the loops and branches around it whose headers are in the
  // document (a range may begin inside a body).
  std::vector<std::uint32_t> body_depth(pieces.size(), 0);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const ast::RenderableBlock& block = blocks[selected[k]];
    std::uint32_t depth = 0;
    if (block.scope) {
      if (const auto found = headers.find(block.scope->start_offset); found != headers.end()) {
        depth = body_depth[found->second];
      }
    }
    pieces[k].depth = depth;
    if (const auto* header = std::get_if<ast::HeaderBlock>(&block.kind)) {
      headers.emplace(block.start_offset, k);
      const bool heading =
          header->kind == ast::ScopeKind::Function || header->kind == ast::ScopeKind::Class;
      body_depth[k] = depth + (heading ? 0 : 1);
      continue;
    }
    if (pieces[k].left_out || std::holds_alternative<ast::MarkdownBlock>(block.kind)) {
      continue;
    }
    // Marks the headers around it, up to one already marked.
    for (const ast::ScopeRef* scope = block.scope ? &*block.scope : nullptr; scope != nullptr;) {
      const auto found = headers.find(scope->start_offset);
      if (found == headers.end() || drawn[found->second]) {
        break;
      }
      drawn[found->second] = true;
      const ast::RenderableBlock& header = blocks[selected[found->second]];
      scope = header.scope ? &*header.scope : nullptr;
    }
  }
  // An else or elif that draws something keeps the branches before it in its chain, so that
  // no condition goes missing; backwards, so that a chain is followed to its if.
  for (std::size_t k = pieces.size(); k-- > 0;) {
    const auto* header = std::get_if<ast::HeaderBlock>(&blocks[selected[k]].kind);
    if (header != nullptr && drawn[k] && header->follows) {
      if (const auto found = headers.find(*header->follows); found != headers.end()) {
        drawn[found->second] = true;
      }
    }
  }
  for (const auto& [offset, k] : headers) {
    if (!drawn[k]) {
      pieces[k].left_out = true;
      pieces[k].markdown.clear();
      rendered[k].markdown.clear();
    }
  }
}

// A comment's title over code of which nothing is drawn before the next prose (plotting,
// plumbing, file handling) is left out, as an empty body's header is.
void leave_out_empty_titles(const std::vector<ast::RenderableBlock>& blocks,
                            const std::vector<std::size_t>& selected, std::vector<Piece>& pieces,
                            std::vector<RenderedBlock>& rendered) {
  bool drawn = false;  // since the title below, going backwards: something is drawn
  for (std::size_t k = pieces.size(); k-- > 0;) {
    const auto* markdown = std::get_if<ast::MarkdownBlock>(&blocks[selected[k]].kind);
    if (markdown == nullptr) {
      drawn = drawn || !pieces[k].left_out;
      continue;
    }
    if (markdown->title && !drawn) {
      pieces[k].left_out = true;
      pieces[k].markdown.clear();
      rendered[k].markdown.clear();
    }
    drawn = false;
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

// The document's YAML front matter: its title, the module docstring's first heading, taken
// out of the docstring's Markdown (the file's name when it has none), and its source.
std::string take_title(const ast::SourceFile& source,
                       const std::vector<ast::RenderableBlock>& blocks,
                       const std::vector<std::size_t>& selected, std::vector<Piece>& pieces) {
  std::string title = path_text(fs::path(source.path()).stem());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const ast::RenderableBlock& block = blocks[selected[k]];
    if (pieces[k].left_out) {
      continue;
    }
    // The module docstring, if anything, comes first; comment prose begins with "#".
    const std::string_view text = source.text();
    const bool docstring = std::holds_alternative<ast::MarkdownBlock>(block.kind) &&
                           block.depth == 0 && block.start_offset < text.size() &&
                           text[block.start_offset] != '#';
    if (!docstring) {
      break;
    }
    std::string& markdown = pieces[k].markdown;
    if (const std::optional<Heading> heading = first_heading(markdown)) {
      title = heading->text;
      // The line and the blank lines after it leave the docstring.
      std::size_t after = heading->end;
      while (after < markdown.size() && markdown[after] == '\n') {
        ++after;
      }
      markdown.erase(heading->begin, after - heading->begin);
      while (!markdown.empty() && markdown.back() == '\n') {
        markdown.pop_back();
      }
      pieces[k].left_out = markdown.empty();  // a docstring that was its title alone
    }
    break;
  }
  return "---\ntitle: " + yaml_quoted(title) + "\nsource: " + yaml_quoted(source.path()) +
         "\n---\n\n";
}

namespace {

// A computed number as the document draws numbers.
std::string value_latex(const StatementValue& value, const ast::RenderableBlock& block,
                        const DrawnStatement& drawn, const BlockEnvironment& environment) {
  const ir::ExprPtr number = number_expr(value.number, environment.document.precision);
  return latex::render_expr(*number, index_of(environment), drawn.options,
                            block_syntax(block, environment.syntax), {}, block.start_offset,
                            block.end_offset)
      .latex;
}

// `[document] values`: each statement with a value ends with it, after its substitution
// line under "steps" when that says more than the formula and the number; the values for
// JSON by block.
std::vector<std::optional<RenderedBlock::Value>> draw_values(
    const ast::SourceFile& source, const std::vector<ast::RenderableBlock>& blocks,
    std::vector<std::optional<DrawnStatement>>& statements, const BlockEnvironment& environment) {
  std::vector<std::optional<RenderedBlock::Value>> drawn_values(blocks.size());
  std::vector<const ir::Statement*> lowered(blocks.size(), nullptr);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (statements[k] && !is_unsupported(statements[k]->lowered.diagnostics)) {
      lowered[k] = &statements[k]->lowered.statement;
    }
  }
  const int precision = environment.document.precision;
  const std::vector<std::optional<StatementValue>> values =
      statement_values(source, blocks, lowered, precision);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!values[k]) {
      continue;
    }
    const ast::RenderableBlock& block = blocks[k];
    DrawnStatement& drawn = *statements[k];
    const std::string number = value_latex(*values[k], block, drawn, environment);
    std::string suffix = " = " + number;
    if (environment.document.values == ValueForm::Steps && !values[k]->used.empty()) {
      const auto& math = std::get<ast::MathBlock>(block.kind);
      ir::LoweredStatement again =
          ir::lower_statement(math.source, block.start_offset, block.end_offset,
                              block_syntax(block, environment.syntax), index_of(environment));
      if (auto* assign = std::get_if<ir::Assign>(&again.statement)) {
        substitute_values(*assign->value, values[k]->used, precision);
        // Numbers side by side would read as one: every product of the line has its sign.
        latex::RenderOptions options = drawn.options;
        options.multiplication = latex::Multiplication::Cdot;
        const std::string steps = latex::render_expr(*assign->value, index_of(environment), options,
                                                     block_syntax(block, environment.syntax), {},
                                                     block.start_offset, block.end_offset)
                                      .latex;
        if (steps != number) {
          suffix = " = " + steps + suffix;
        }
      }
    }
    drawn.statement.latex += suffix;
    drawn_values[k] = RenderedBlock::Value{values[k]->number.integer
                                               ? static_cast<double>(values[k]->number.whole)
                                               : values[k]->number.real,
                                           values[k]->text, number};
    if (values[k]->number.complex) {
      drawn_values[k]->imaginary = values[k]->number.imaginary;
    }
  }
  return drawn_values;
}

}  // namespace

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
  std::vector<Diagnostics> warnings = draw_names_apart(
      blocks, source.text().size(), environment, statements, document_index, document_environment);
  std::vector<std::optional<RenderedBlock::Value>> values;
  if (environment.document.values != ValueForm::None) {
    values = draw_values(source, blocks, statements, document_environment);
  }
  std::vector<Piece> pieces;
  std::vector<std::size_t> selected;  // the block of each piece
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const ast::RenderableBlock& block = blocks[k];
    // Both tests strict: a block that only touches the span is not selected.
    if (span && !(block.start_offset < span->end && span->start < block.end_offset)) {
      continue;
    }
    BlockRendering rendering = render_with_layout(block, source, document_environment,
                                                  statements[k] ? &*statements[k] : nullptr);
    RenderedBlock& rendered = rendering.block;
    if (!values.empty()) {
      rendered.value = std::move(values[k]);
    }
    for (Diagnostic& warning : warnings[k]) {
      rendered.diagnostics.push_back(std::move(warning));
    }
    document.diagnostics.insert(document.diagnostics.end(), rendered.diagnostics.begin(),
                                rendered.diagnostics.end());
    document.blocks.push_back(std::move(rendered));
    pieces.push_back(std::move(rendering.piece));
    selected.push_back(k);
  }
  if (environment.document.functions || environment.document.loops) {
    leave_out_empty_headers(blocks, selected, pieces, document.blocks);
  }
  if (environment.document.comments) {
    leave_out_empty_titles(blocks, selected, pieces, document.blocks);
  }
  std::string front_matter;
  if (environment.document.front_matter && !span) {
    front_matter = take_title(source, blocks, selected, pieces);
  }
  document.markdown = front_matter + document_markdown(pieces, environment.document.group);
  if (document.blocks.empty() && document.diagnostics.empty()) {
    document.diagnostics.push_back(Diagnostic{std::string(codes::empty),
                                              "no renderable blocks found", ByteRange{0, 0},
                                              Severity::Information});
  }
  return document;
}

namespace {

// The parse step's diagnostics go first, as if the document had been drawn with them: a
// document with one has no "no renderable blocks" note.
void add_syntax_diagnostics(RenderedDocument& document, Diagnostics syntax) {
  if (syntax.empty()) {
    return;
  }
  if (document.blocks.empty() && document.diagnostics.size() == 1 &&
      document.diagnostics.front().code == codes::empty) {
    document.diagnostics.clear();
  }
  document.diagnostics.insert(document.diagnostics.begin(), std::make_move_iterator(syntax.begin()),
                              std::make_move_iterator(syntax.end()));
}

}  // namespace

// The mistakes in the settings a source is drawn with, each in its file: quillane.toml (as
// the search found it), the sidecar, the stub, the metadata and the directives of the source.
SettingProblems find_setting_problems(const std::optional<fs::path>& path,
                                      const ParsedSource& parsed, const FileSystem& files) {
  SettingProblems problems;
  const auto append = [&](SettingProblems more) {
    problems.insert(problems.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
  };
  if (const SettingsInForce settings = settings_in_force({}, path, files); settings.file) {
    append(settings.problems);
  }
  if (path) {
    if (const std::optional<fs::path> sidecar = metadata::sidecar_path(*path)) {
      if (const ReadResult text = files.read_regular_text(*sidecar); text.ok()) {
        append(metadata::check_sidecar_text(path_text(*sidecar), text.text));
      }
    }
    const fs::path stub = metadata::stub_path(*path);
    if (const ReadResult text = files.read_regular_text(stub); text.ok()) {
      append(metadata::check_inline_text(path_text(stub), text.text));
    }
  }
  const std::string& name = parsed.source.path();
  append(metadata::check_inline_text(name, parsed.source.text()));
  for (const ast::ScanNotes::DirectiveProblem& directive : parsed.directives) {
    const Position position = parsed.source.position_at(directive.offset);
    const std::string_view before =
        parsed.source.line_span(position.line).substr(0, position.character);
    const auto column =
        static_cast<std::uint32_t>(1 + std::count_if(before.begin(), before.end(), [](char c) {
                                     return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
                                   }));
    problems.push_back(SettingProblem{name, directive.offset, position.line + 1, column,
                                      Severity::Warning, directive.message});
  }
  return problems;
}

RenderedDocument RenderEngine::render(const std::optional<fs::path>& path, std::string name,
                                      std::string source, std::optional<ByteRange> span) const {
  const ProjectConfig config = load_project(defaults_, path, *files_);
  // Python parses the file on its own thread while the rest is drawn here. Comments read as
  // prose ask Python of their lines, which waits for a parse under way: their document
  // starts the parse once they are read.
  std::optional<SyntaxStep> syntax_check;
  if (!config.document.comments) {
    syntax_check.emplace(source);
  }
  ParsedSource parsed = scan_source(
      std::move(name), std::move(source), config.syntax,
      ast::BodyOptions{config.document.functions, config.document.loops, config.document.figures});
  metadata::MetadataIndex index =
      metadata::load_metadata_for_path(path, parsed.source.text(), *files_);
  // The source's module-level imports are its last layer: a name it imports is a module,
  // whatever a sidecar says.
  for (std::string& module : parsed.imports) {
    index.insert(metadata::ModuleMetadata{std::move(module), true});
  }
  // A document that draws function bodies reads its parameters' annotations too.
  if (config.document.functions) {
    metadata::add_parameter_metadata(parsed.source.text(), path.value_or(fs::path()), index);
  }
  // The constants' and units' names the source binds are variables to the textbook style
  // (pi = 0, for pi in ..., mV = 1e-3), the only style that draws constants and units as
  // symbols; a name bound only to its own constant (pi = np.pi) stays that constant.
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
  if (config.document.equation_strings) {
    add_equation_entry_points(index);
  }
  const std::unordered_map<std::uint64_t, EquationString> equations =
      mark_equation_strings(parsed, index);
  BlockEnvironment environment{path ? &*path : nullptr,      &index,          config.render,
                               std::move(working_directory), config.document, config.syntax};
  environment.images_from = images_from_;
  environment.equations = &equations;
  environment.explain = explain_;
  if (config.document.comments) {
    // The docstrings' reST is read as the comments' is.
    for (ast::RenderableBlock& block : parsed.blocks) {
      if (auto* markdown = std::get_if<ast::MarkdownBlock>(&block.kind)) {
        markdown->text = rest_docstring(markdown->text);
      }
    }
    parsed.blocks =
        merge_blocks(std::move(parsed.blocks), comment_prose(parsed.source, parsed.comments));
    syntax_check.emplace(parsed.source.text());
  }
  SettingProblems settings =
      explain_ ? find_setting_problems(path, parsed, *files_) : SettingProblems{};
  RenderedDocument document = render_blocks(parsed.source, parsed.blocks, {}, environment, span);
  document.settings = std::move(settings);
  add_syntax_diagnostics(document, syntax_check->wait());
  return document;
}

}  // namespace quillane::markdown
