// Equation strings: the argument a function's metadata marks, decoded, and drawn in its
// dialect through the same lowering and rendering as a statement.
#include "quillane_markdown/equations.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "quillane_ast/scanner.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/expr.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/render.hpp"
#include "quillane_latex/text.hpp"

namespace quillane::markdown {
namespace {

// Finds the equation string in a call statement and turns it into LaTeX. The search looks the
// callee up in the metadata index, so built-in entry points must be in that index before
// statements are searched. A literal argument yields decoded text, while a bare name yields the
// variable's name, which can be matched against a string assignment found separately. Drawing then
// splits the text into lines and picks a path by dialect; both paths lower and render through the
// same helper. Expected failures come back as empty optionals or messages, and the first bad line
// stops the whole drawing.
constexpr std::size_t npos = std::string_view::npos;

// The name of the template `@` is drawn through in an operator equation.
constexpr std::string_view dot_function = "__equation_dot__";

// Only ASCII counts. Digits pass too, so a caller that needs an identifier has to check the first
// character itself.
bool is_name_byte(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The content of one string literal that is all of `text` (prefixes r, u; single or triple
// quotes), escapes resolved unless raw; nothing for anything else (f-strings, bytes,
// concatenations).
std::optional<std::string> string_content(std::string_view text) {
  text = trim(text);
  bool raw = false;
  // Prefix letters are eaten before it is known that a quote follows. A plain name such as `rhs`
  // loses its `r`, then fails the quote test below and yields nothing.
  while (!text.empty() && (text.front() == 'r' || text.front() == 'R' || text.front() == 'u' ||
                           text.front() == 'U')) {
    raw = raw || text.front() == 'r' || text.front() == 'R';
    text.remove_prefix(1);
  }
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) {
    return std::nullopt;
  }
  const char quote = text.front();
  // The length test keeps the empty literal `""` from being taken for a triple quote: its second
  // byte is also a quote, but it has only two bytes.
  const bool triple = text.size() >= 6 && text[1] == quote && text[2] == quote;
  const std::size_t open = triple ? 3 : 1;
  std::string content;
  for (std::size_t k = open; k < text.size(); ++k) {
    const char c = text[k];
    // The byte after a backslash is consumed here, so an escaped quote never reaches the closing
    // test below. This holds for raw strings too, which keep both bytes. A backslash that is the
    // last byte falls through as content, and the literal then counts as unclosed.
    if (c == '\\' && k + 1 < text.size()) {
      const char next = text[++k];
      if (raw) {
        content += '\\';
        content += next;
      } else if (next == 'n') {
        content += '\n';
      } else if (next == 't') {
        content += '\t';
      } else if (next != '\n') {  // a backslash at a line's end joins the lines
        // An escape not handled here keeps its backslash, so `\d` stays two characters, while an
        // escaped backslash or quote loses it.
        content += next == '\\' || next == quote || next == '"' || next == '\''
                       ? std::string(1, next)
                       : std::string{'\\', next};
      }
      continue;
    }
    // In a triple-quoted literal a lone quote is content; only three in a row close it. Near the
    // end substr returns fewer than three bytes, which simply compares unequal.
    if (c == quote && (!triple || text.substr(k, 3) == std::string(3, quote))) {
      // The literal must end the argument.
      return k + (triple ? 3 : 1) == text.size() ? std::optional(std::move(content)) : std::nullopt;
    }
    // A bare line break ends a single-quoted literal without a closing quote, so the text is
    // refused instead of being read on into the next line.
    if (c == '\n' && !triple) {
      return std::nullopt;
    }
    content += c;
  }
  return std::nullopt;
}

// Where the parenthesis closes that was open before `text` began, outside strings; npos if
// it never does.
std::size_t closing_parenthesis(std::string_view text) {
  QuoteTracker quotes;
  // Depth starts at 1 for the parenthesis the caller has already stepped over. In `a, (b))` the
  // inner pair goes to 2 and back to 1, and the last byte brings it to 0.
  std::int64_t depth = 1;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (!quotes.is_code(c)) {
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
      // Bracket kinds are not paired along the way; only the bracket that brings the depth to zero
      // must be a round one.
      return c == ')' ? k : npos;
    }
  }
  return npos;
}

// The arguments of a call's argument list, a trailing comma left out.
std::vector<std::string_view> arguments_of(std::string_view list) {
  std::vector<std::string_view> pieces = split_top_level_commas(list);
  // For `f(a,)` the piece after the comma is empty and is dropped, leaving one argument. An empty
  // piece in the middle stays, so later positions do not shift.
  if (!pieces.empty() && pieces.back().empty()) {
    pieces.pop_back();
  }
  return pieces;
}

// The operators an operator equation writes as calls, and how each is drawn unless the
// document has a template of its own for that name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> operator_templates = {{
    {"dt", "\\partial_{t} {0}"},
    {"dx", "\\partial_{x} {0}"},
    {"dy", "\\partial_{y} {0}"},
    {"dz", "\\partial_{z} {0}"},
    {"lap", "\\nabla^{{2}} {0}"},
    {"grad", "\\nabla {0}"},
    {"div", "\\nabla\\cdot {0}"},
    {"curl", "\\nabla\\times {0}"},
    {"integ", "\\int {0}"},
    {"avg", "\\langle {0} \\rangle"},
    {"skew", "\\operatorname{skew}\\left({0}\\right)"},
    {"trace", "\\operatorname{tr}\\left({0}\\right)"},
    {dot_function, "{0} \\cdot {1}"},
}};

// Whether a prefix operator's template draws its argument bare, so that an argument that is
// not one factor needs brackets: lap(a + b) is the Laplacian of the sum.
bool is_prefix_operator(std::string_view name) {
  // Keep this in step with operator_templates. avg, skew and trace are left out because their
  // templates already put delimiters round the argument, and the dot template takes two arguments.
  return name == "dt" || name == "dx" || name == "dy" || name == "dz" || name == "lap" ||
         name == "grad" || name == "div" || name == "curl" || name == "integ";
}

// Whether an argument drawn after a prefix operator reads as its whole argument: a name, a
// number, a call, an index, an attribute, a bracket, a power.
bool reads_as_one_factor(const ir::Expr& expr) {
  // Of the binary operations only a power passes: `lap(u**2)` needs no brackets, while a sum, a
  // product or an `@` does. Node kinds not listed below also get brackets.
  if (const auto* binary = std::get_if<ir::BinOp>(&expr.node)) {
    return binary->op == ir::Operator::Pow;
  }
  return std::holds_alternative<ir::Name>(expr.node) ||
         std::holds_alternative<ir::Number>(expr.node) ||
         std::holds_alternative<ir::Call>(expr.node) ||
         std::holds_alternative<ir::Subscript>(expr.node) ||
         std::holds_alternative<ir::Attribute>(expr.node) ||
         std::holds_alternative<ir::Paren>(expr.node);
}

// The operator forms of an equation's tree: each `@` becomes a call of the dot template, and
// the argument of a prefix operator the equation draws with its own template (`drawn`) is
// bracketed unless it reads as one factor.
void operator_forms(ir::Expr& top, const std::vector<std::string_view>& drawn) {
  std::vector<ir::Expr*> stack{&top};
  while (!stack.empty()) {
    // A parent is handled before its children, and the order matters. In `lap(a @ b)` the argument
    // is still a MatMul when lap is looked at, so it is bracketed. Were the child rewritten first,
    // it would be a call, read as one factor, and the Laplacian would seem to apply to `a` alone.
    ir::Expr* expr = stack.back();
    stack.pop_back();
    if (auto* binary = std::get_if<ir::BinOp>(&expr->node);
        binary != nullptr && binary->op == ir::Operator::MatMul) {
      // The call is built apart and takes over both operands before the node is overwritten,
      // because `binary` points into that node. After the assignment `binary` is dangling and must
      // not be used.
      ir::Call call{std::make_unique<ir::Expr>(ir::Name{std::string(dot_function)}), {}};
      call.args.push_back(std::move(binary->left));
      call.args.push_back(std::move(binary->right));
      expr->node = std::move(call);
    }
    // The node is read afresh since it may just have become a dot call. That one has two
    // arguments, so it is never bracketed here.
    if (auto* call = std::get_if<ir::Call>(&expr->node);
        call != nullptr && call->args.size() == 1) {
      const auto* name = std::get_if<ir::Name>(&call->func->node);
      // A document that supplies its own template for the operator decides about brackets itself,
      // so its argument is left alone. Only a plain name matches; a callee written as an attribute
      // does not.
      if (name != nullptr && is_prefix_operator(name->id) &&
          std::find(drawn.begin(), drawn.end(), name->id) != drawn.end() &&
          !reads_as_one_factor(*call->args.front())) {
        ir::ExprPtr inner = std::move(call->args.front());
        call->args.front() = std::make_unique<ir::Expr>(ir::Paren{std::move(inner)});
      }
    }
    // Children are taken after the rewrites, so the walk also goes through a new Paren or dot call
    // and reaches operators nested inside it.
    for (const ir::Expr* child : ir::children(*expr)) {
      stack.push_back(const_cast<ir::Expr*>(child));  // NOLINT: the tree is ours to change
    }
  }
}

// The index an operator equation is drawn against: the document's, with the operators'
// templates where it has none of its own; `drawn` lists the operators drawn by those.
metadata::MetadataIndex operator_index(const metadata::MetadataIndex& index,
                                       std::vector<std::string_view>& drawn) {
  // Works on a copy, so the operator templates do not leak into the caller's index or into the
  // drawing of other statements.
  metadata::MetadataIndex with_operators = index;
  for (const auto& [name, latex] : operator_templates) {
    if (with_operators.function(name) == nullptr) {
      with_operators.insert(metadata::FunctionMetadata{std::string(name), std::string(latex),
                                                       std::nullopt, std::nullopt});
      // The views point at the constant table's literals, so the list stays valid whatever happens
      // to the index.
      drawn.push_back(name);
    }
  }
  return with_operators;
}

// One side of an equation lowered and drawn in the extended language; the first diagnostic's
// message when it cannot be.
struct Side {
  std::string latex;
  // Offset in `latex` at which the relation starts; an alignment mark can be inserted there.
  std::optional<std::size_t> relation;
  // When this is set, the other two fields are empty, so test it first.
  std::optional<std::string> failure;
};

// `operators`: the operator equation's own templates (operator_forms); nothing for a
// statement read as it is.
Side draw_statement(std::string_view text, const metadata::MetadataIndex& index,
                    const latex::RenderOptions& options, ByteRange span,
                    const std::vector<std::string_view>* operators) {
  // The span is passed through unchanged, so each line of one equation string is lowered with the
  // same span. Its offsets do not tell the lines apart.
  ir::LoweredStatement lowered =
      ir::lower_statement(text, span.start, span.end, Syntax::Extended, index);
  // Any diagnostic at all counts as failure, and only the message of the first is kept.
  if (!lowered.diagnostics.empty()) {
    return Side{{}, std::nullopt, lowered.diagnostics.front().message};
  }
  if (operators != nullptr) {
    // This has to happen between lowering and rendering: the dot call exists only in the tree, not
    // in the text, and the renderer must meet the tree already rewritten. An assignment has two
    // trees to rewrite, the other statement form one.
    std::visit(
        [&](auto& statement) {
          if constexpr (std::is_same_v<std::decay_t<decltype(statement)>, ir::Assign>) {
            operator_forms(*statement.target, *operators);
            operator_forms(*statement.value, *operators);
          } else {
            operator_forms(*statement.expr, *operators);
          }
        },
        lowered.statement);
  }
  latex::RenderedStatement drawn = latex::render_statement(lowered.statement, text, index, options,
                                                           Syntax::Extended, span.start, span.end);
  if (!drawn.diagnostics.empty()) {
    return Side{{}, std::nullopt, drawn.diagnostics.front().message};
  }
  return Side{std::move(drawn.latex),
              drawn.relation ? std::optional(drawn.relation->position) : std::nullopt,
              std::nullopt};
}

// The lines of an equation string that hold something: trimmed, comments removed.
std::vector<std::string_view> equation_lines(std::string_view text) {
  // The lines are views into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  // With no further line break `end` is the text's size, so `begin` becomes size + 1 and the loop
  // stops. The `<=` lets the empty piece after a final line break be visited, and the blank test
  // drops it.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, end - begin);
    if (const std::size_t hash = find_comment(line); hash != npos) {
      line = line.substr(0, hash);
    }
    if (!trim(line).empty()) {
      lines.push_back(trim(line));
    }
    begin = end + 1;
  }
  return lines;
}

// A unit drawn upright: "siemens/meter**2" is \mathrm{siemens/meter^{2}}.
std::string unit_latex(std::string_view unit) {
  std::string out = "[\\mathrm{";
  for (std::size_t k = 0; k < unit.size(); ++k) {
    const char c = unit[k];
    // Tested before the single `*`, which would otherwise turn a power into two thin spaces.
    if (unit.substr(k).starts_with("**")) {
      std::size_t end = k + 2;
      while (end < unit.size() && (unit[end] == '-' || (unit[end] >= '0' && unit[end] <= '9'))) {
        ++end;
      }
      out += "^{" + std::string(unit.substr(k + 2, end - k - 2)) + "}";
      // Stops on the exponent's last byte because the loop adds one. In `meter**-2` the `**` is at
      // 5, `end` reaches 9, `^{-2}` is written and k becomes 8.
      k = end - 1;
    } else if (c == '*') {
      out += "\\,";
    } else if (c == ' ') {
      continue;
    } else if (is_name_byte(c) || c == '/' || c == '(' || c == ')' || c == '.') {
      out += c == '_' ? std::string("\\_") : std::string(1, c);
    } else {
      // An empty result means the unit cannot be read. It cannot be confused with success, which
      // has at least the brackets; for that reason the caller tests for an empty unit separately.
      return {};
    }
  }
  return out + "}]";
}

// The name X of a time derivative written "dX/dt", or nothing.
std::optional<std::string_view> derivative_of(std::string_view side) {
  // The shortest text that passes is `d/dt`, four bytes, so the subtraction below cannot wrap. For
  // `dv/dt` it takes 5 - 4 = 1 byte from offset 1, giving `v`.
  if (!side.starts_with('d') || !side.ends_with("/dt")) {
    return std::nullopt;
  }
  const std::string_view name = trim(side.substr(1, side.size() - 4));
  // Only a single identifier is accepted. A left side such as `d(v)/dt` is therefore drawn as an
  // ordinary expression.
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_byte) ||
      (name.front() >= '0' && name.front() <= '9')) {
    return std::nullopt;
  }
  return name;
}

// Each line has the form `equation : unit (flags)`. A row is built with exactly one alignment mark
// by this code, which the single-row case later removes.
DrawnEquation draw_units(std::string_view text, const metadata::MetadataIndex& index,
                         const latex::RenderOptions& options, ByteRange span) {
  std::vector<std::string> rows;
  for (const std::string_view line : equation_lines(text)) {
    // The callback returns false for every position, so the scan runs to the end and the last
    // top-level colon wins.
    const std::size_t colon = [&] {
      std::size_t last = npos;
      find_at_top_level(line, [&](std::size_t k) {
        if (line[k] == ':') {
          last = k;
        }
        return false;
      });
      return last;
    }();
    if (colon == npos) {
      return DrawnEquation{
          {}, std::nullopt, "a line has no unit after \":\": " + std::string(line)};
    }
    std::string_view unit = trim(line.substr(colon + 1));
    std::string flags;
    // In `volt (unless refractory)` the part from the first parenthesis becomes upright text after
    // the row, and `volt` is left as the unit. If nothing stands before the parenthesis, the unit
    // is empty and the line is refused.
    if (const std::size_t open = unit.find('('); open != npos && unit.ends_with(')')) {
      flags = "\\quad\\text{" + latex::latex_escape(unit.substr(open)) + "}";
      unit = trim(unit.substr(0, open));
    }
    const std::string unit_drawn = unit_latex(unit);
    if (unit.empty() || unit_drawn.empty()) {
      return DrawnEquation{{}, std::nullopt, "a unit cannot be read: " + std::string(unit)};
    }
    const std::string_view equation = trim(line.substr(0, colon));
    const std::size_t equals = ast::find_assignment(equation);
    std::string row;
    if (equals == npos) {
      // A parameter's declaration: its name and unit.
      const Side name = draw_statement(equation, index, options, span, nullptr);
      if (name.failure) {
        return DrawnEquation{{}, std::nullopt, *name.failure};
      }
      row = name.latex + " &\\quad " + unit_drawn;
    } else {
      const std::string_view left = trim(equation.substr(0, equals));
      const std::string_view right = trim(equation.substr(equals + 1));
      std::string left_latex;
      if (const std::optional<std::string_view> variable = derivative_of(left)) {
        // Only the variable goes through lowering. Given whole, `dv/dt` would be read as the name
        // `dv` divided by the name `dt`.
        const Side name = draw_statement(*variable, index, options, span, nullptr);
        if (name.failure) {
          return DrawnEquation{{}, std::nullopt, *name.failure};
        }
        left_latex = "\\frac{\\mathrm{d}" + name.latex + "}{\\mathrm{d}t}";
      } else {
        const Side drawn = draw_statement(left, index, options, span, nullptr);
        if (drawn.failure) {
          return DrawnEquation{{}, std::nullopt, *drawn.failure};
        }
        left_latex = drawn.latex;
      }
      const Side value = draw_statement(right, index, options, span, nullptr);
      if (value.failure) {
        return DrawnEquation{{}, std::nullopt, *value.failure};
      }
      row = left_latex + " &= " + value.latex + " \\quad " + unit_drawn;
    }
    rows.push_back(row + flags);
  }
  if (rows.empty()) {
    return DrawnEquation{{}, std::nullopt, "the string holds no equation"};
  }
  if (rows.size() == 1) {
    std::string only = std::move(rows.front());
    // A lone row needs no alignment. `amp` is the space before the mark, so erasing one byte after
    // it turns ` &= ` into ` = ` and ` &\quad ` into ` \quad `.
    const std::size_t amp = only.find(" &");
    only.erase(amp + 1, 1);
    // The search finds the space, and adding one gives the sign itself: in `x = y` that is 1 + 1 =
    // 2. Without such a sign no relation is reported.
    const std::size_t relation = only.find(" = ") == npos ? npos : only.find(" = ") + 1;
    return DrawnEquation{only, relation == npos ? std::nullopt : std::optional(relation),
                         std::nullopt};
  }
  std::string latex = "\\begin{aligned}";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    latex += (k == 0 ? " " : " \\\\ ") + rows[k];
  }
  return DrawnEquation{latex + " \\end{aligned}", std::nullopt, std::nullopt};
}

DrawnEquation draw_operators(std::string_view text, const metadata::MetadataIndex& index,
                             const latex::RenderOptions& options, ByteRange span) {
  // Filled by operator_index in the next line, then read for each row to decide which arguments
  // get brackets.
  std::vector<std::string_view> operators;
  const metadata::MetadataIndex drawn_index = operator_index(index, operators);
  std::vector<Side> rows;
  for (const std::string_view line : equation_lines(text)) {
    const std::size_t equals = ast::find_assignment(line);
    if (equals == npos) {
      return DrawnEquation{{}, std::nullopt, "no \"=\" in " + std::string(line)};
    }
    const std::string_view right = line.substr(equals + 1);
    // A chain such as `a = b = c` is refused, since a row has a single point to align on.
    if (ast::find_assignment(right) != npos) {
      return DrawnEquation{{}, std::nullopt, "more than one \"=\" in " + std::string(line)};
    }
    // Read as an equation of its two sides.
    const std::string equation =
        std::string(trim(line.substr(0, equals))) + " == " + std::string(trim(right));
    // With `==`, a line such as `dt(u) = lap(u)` becomes a comparison, so its left side can be any
    // expression, where an assignment could not take a call as its target.
    Side side = draw_statement(equation, drawn_index, options, span, &operators);
    if (side.failure) {
      return DrawnEquation{{}, std::nullopt, *side.failure};
    }
    rows.push_back(std::move(side));
  }
  if (rows.empty()) {
    return DrawnEquation{{}, std::nullopt, "the string holds no equation"};
  }
  if (rows.size() == 1) {
    return DrawnEquation{std::move(rows.front().latex), rows.front().relation, std::nullopt};
  }
  std::string latex = "\\begin{aligned}";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::string row = rows[k].latex;
    // A row for which the renderer reported no relation goes in without a mark. The insertion
    // shifts the text after it, and a block of several rows reports no relation of its own.
    if (rows[k].relation) {
      row.insert(*rows[k].relation, "&");
    }
    latex += (k == 0 ? " " : " \\\\ ") + row;
  }
  return DrawnEquation{latex + " \\end{aligned}", std::nullopt, std::nullopt};
}

}  // namespace

namespace {

// The equation argument of a call statement (or of an assignment of a call), as written.
struct ArgumentText {
  metadata::EquationDialect dialect = metadata::EquationDialect::Operator;
  // This view and the callee point into the statement, so the public functions copy them before
  // returning.
  std::string_view value;
  std::string_view callee;
};

std::optional<ArgumentText> equation_argument(std::string_view statement,
                                              const metadata::MetadataIndex& index) {
  std::string_view call = trim(statement);
  // For `G = NeuronGroup(...)` only the right side is searched.
  if (const std::size_t equals = ast::find_assignment(call); equals != npos) {
    call = trim(call.substr(equals + 1));
  }
  std::size_t name_end = 0;
  while (name_end < call.size() && (is_name_byte(call[name_end]) || call[name_end] == '.')) {
    ++name_end;
  }
  // The callee must be a plain or dotted name directly followed by its parenthesis. `f(x)(y)`
  // fails later, because something other than a comment follows the first call.
  if (name_end == 0 || name_end >= call.size() || call[name_end] != '(') {
    return std::nullopt;
  }
  const std::string_view callee = call.substr(0, name_end);
  const metadata::FunctionMetadata* entry = index.function(callee);
  // The full dotted name has priority. `problem.add_equation` falls back to `add_equation` when
  // the full name is unknown or its entry marks no equation argument.
  if ((entry == nullptr || !entry->equation) && callee.find('.') != npos) {
    entry = index.function(callee.substr(callee.rfind('.') + 1));
  }
  if (entry == nullptr || !entry->equation) {
    return std::nullopt;
  }
  // The text starts just after the opening parenthesis, as closing_parenthesis expects.
  const std::string_view rest = call.substr(name_end + 1);
  const std::size_t close = closing_parenthesis(rest);
  if (close == npos) {
    return std::nullopt;
  }
  // Only a comment may follow the call.
  const std::string_view after = trim(rest.substr(close + 1));
  if (!after.empty() && after.front() != '#') {
    return std::nullopt;
  }
  // The keyword's argument, else the one at the position.
  const metadata::EquationArgument& wanted = *entry->equation;
  std::optional<std::string_view> by_keyword;
  std::optional<std::string_view> by_position;
  std::size_t position = 0;
  for (const std::string_view argument : arguments_of(rest.substr(0, close))) {
    const std::size_t equals = ast::find_assignment(argument);
    if (equals != npos) {
      if (wanted.keyword && trim(argument.substr(0, equals)) == *wanted.keyword) {
        by_keyword = argument.substr(equals + 1);
      }
    } else if (position++ == wanted.position) {
      by_position = argument;
    }
  }
  // The keyword wins wherever it stands in the list.
  const std::optional<std::string_view> value = by_keyword ? by_keyword : by_position;
  if (!value) {
    return std::nullopt;
  }
  return ArgumentText{wanted.dialect, trim(*value), callee};
}

// The empty test comes first because front() on an empty view is undefined.
bool is_identifier(std::string_view text) {
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') &&
         std::all_of(text.begin(), text.end(), is_name_byte);
}

}  // namespace

// Succeeds only for a literal. A quote is not a name byte, so no statement satisfies both this
// function and find_equation_name.
std::optional<EquationString> find_equation_string(std::string_view statement,
                                                   const metadata::MetadataIndex& index) {
  const std::optional<ArgumentText> argument = equation_argument(statement, index);
  if (!argument) {
    return std::nullopt;
  }
  std::optional<std::string> content = string_content(argument->value);
  if (!content) {
    return std::nullopt;
  }
  return EquationString{argument->dialect, std::move(*content), std::string(argument->callee)};
}

// Covers an equation passed through a variable, as in `add_equation(eqs)`. Expressions and
// attributes such as `self.eqs` yield nothing.
std::optional<EquationName> find_equation_name(std::string_view statement,
                                               const metadata::MetadataIndex& index) {
  const std::optional<ArgumentText> argument = equation_argument(statement, index);
  if (!argument || !is_identifier(argument->value)) {
    return std::nullopt;
  }
  return EquationName{argument->dialect, std::string(argument->value),
                      std::string(argument->callee)};
}

std::optional<StringAssignment> find_string_assignment(std::string_view statement) {
  const std::size_t equals = ast::find_assignment(statement);
  if (equals == npos) {
    return std::nullopt;
  }
  const std::string_view target = trim(statement.substr(0, equals));
  std::string_view value = statement.substr(equals + 1);
  // A trailing comment has to go first, since string_content refuses anything after the closing
  // quote.
  if (const std::size_t hash = find_comment(value); hash != npos) {
    value = value.substr(0, hash);
  }
  if (!is_identifier(target)) {
    return std::nullopt;
  }
  std::optional<std::string> content = string_content(value);
  if (!content) {
    return std::nullopt;
  }
  return StringAssignment{std::string(target), std::move(*content)};
}

// Failure is reported in the returned value's message, with the LaTeX left empty. A dialect other
// than Units takes the operator path.
DrawnEquation draw_equation_string(const EquationString& equation,
                                   const metadata::MetadataIndex& index,
                                   const latex::RenderOptions& options, ByteRange span) {
  return equation.dialect == metadata::EquationDialect::Units
             ? draw_units(equation.text, index, options, span)
             : draw_operators(equation.text, index, options, span);
}

void add_equation_entry_points(metadata::MetadataIndex& index) {
  using metadata::EquationArgument;
  using metadata::EquationDialect;
  // Positions count from zero. The first three entries name no keyword, so their equation is found
  // only by position; the last two also accept `model=`.
  const std::array<std::pair<std::string_view, EquationArgument>, 5> entry_points = {{
      {"add_equation", EquationArgument{EquationDialect::Operator, 0}},
      {"add_bc", EquationArgument{EquationDialect::Operator, 0}},
      {"Equations", EquationArgument{EquationDialect::Units, 0}},
      {"NeuronGroup", EquationArgument{EquationDialect::Units, 1, "model"}},
      {"Synapses", EquationArgument{EquationDialect::Units, 2, "model"}},
  }};
  for (const auto& [name, argument] : entry_points) {
    // A name the document already describes is left untouched, even if its entry marks no equation
    // argument. This also makes a second call harmless.
    if (index.function(name) == nullptr) {
      index.insert(metadata::FunctionMetadata{std::string(name),
                                              std::nullopt,
                                              std::nullopt,
                                              std::nullopt,
                                              metadata::FunctionKind::Template,
                                              {},
                                              argument});
    }
  }
}

}  // namespace quillane::markdown
