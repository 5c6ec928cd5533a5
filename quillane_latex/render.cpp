// Statement and expression rendering: one line of LaTeX per lowered statement, with
// parentheses by precedence, juxtaposed products, \frac, superscripts, calls through
// metadata templates and tensor index notation over subscripts and @ products.
#include "quillane_latex/render.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>

#include "quillane_ast/text.hpp"
#include "quillane_ir/grammar.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_latex/notation.hpp"
#include "quillane_latex/tensors.hpp"
#include "quillane_latex/text.hpp"

namespace quillane::latex {
namespace {

using ir::Expr;
using ir::Operator;
using metadata::StartArgument;

// The precedences a drawn node carries come with Python's operator precedence from the one
// table in quillane_ir/grammar.hpp.
constexpr std::uint8_t precedence_equal = ir::grammar::precedence_equation;
// The extended language's comparisons, logic, bitwise operators, `%` and conditionals share
// one precedence; `logic_rank` orders them among themselves by their level.
constexpr std::uint8_t precedence_logic = ir::grammar::row_of(Operator::BitOr).precedence;
constexpr std::uint8_t precedence_sum = ir::grammar::row_of(Operator::Add).precedence;
constexpr std::uint8_t precedence_big_operator = ir::grammar::precedence_big_operator;
constexpr std::uint8_t precedence_product = ir::grammar::row_of(Operator::Mul).precedence;
constexpr std::uint8_t precedence_unary = ir::grammar::precedence_unary;
constexpr std::uint8_t precedence_power = ir::grammar::row_of(Operator::Pow).precedence;
constexpr std::uint8_t precedence_atom = ir::grammar::precedence_atom;

constexpr std::string_view frac_open = "\\frac{";

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void append_all(Diagnostics& to, Diagnostics&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  for (Diagnostic& diagnostic : from) {
    to.push_back(std::move(diagnostic));
  }
}

// A chain that nests on the left (a + b + c, a * b / c, a == b == c, a.b[i].c): its links
// from the top down and the operand below the last link. Such chains are as deep as they
// are long, so they are walked in a loop. `left_of` gives a link's left operand, or nullptr
// for a node that is not a link of the chain.
struct LeftChain {
  std::vector<const Expr*> links;
  const Expr* bottom = nullptr;
};

template <typename LeftOf>
LeftChain left_chain(const Expr& top, LeftOf left_of) {
  LeftChain chain{{}, &top};
  while (const Expr* next = left_of(*chain.bottom)) {
    chain.links.push_back(chain.bottom);
    chain.bottom = next;
  }
  return chain;
}

// The operands of the @ products in `expr`, left to right; `expr` itself when it is
// none. An explicit stack: trees built by hand may nest @ on either side.
std::vector<const Expr*> flatten_matmul(const Expr& expr) {
  std::vector<const Expr*> operands;
  std::vector<const Expr*> stack{&expr};
  while (!stack.empty()) {
    const Expr* current = stack.back();
    stack.pop_back();
    const auto* bin = std::get_if<ir::BinOp>(&current->node);
    if (bin != nullptr && bin->op == Operator::MatMul) {
      stack.push_back(bin->right.get());
      stack.push_back(bin->left.get());
    } else {
      operands.push_back(current);
    }
  }
  return operands;
}

const Expr* sum_left(const Expr& expr) {
  const auto* bin = std::get_if<ir::BinOp>(&expr.node);
  return bin != nullptr && (bin->op == Operator::Add || bin->op == Operator::Sub) ? bin->left.get()
                                                                                  : nullptr;
}

const Expr* product_left(const Expr& expr) {
  const auto* bin = std::get_if<ir::BinOp>(&expr.node);
  return bin != nullptr && (bin->op == Operator::Mul || bin->op == Operator::Div ||
                            bin->op == Operator::MatMul)
             ? bin->left.get()
             : nullptr;
}

const Expr* equal_left(const Expr& expr) {
  const auto* equal = std::get_if<ir::Equal>(&expr.node);
  return equal != nullptr ? equal->left.get() : nullptr;
}

const Expr* postfix_value(const Expr& expr) {
  if (const auto* attribute = std::get_if<ir::Attribute>(&expr.node)) {
    return attribute->value.get();
  }
  if (const auto* subscript = std::get_if<ir::Subscript>(&expr.node)) {
    return subscript->value.get();
  }
  return nullptr;
}

// The name at the root of a chain of attributes and subscripts (y in y[i].x), or none.
const ir::Name* root_name(const Expr& expr) {
  const Expr* current = &expr;
  while (const Expr* value = postfix_value(*current)) {
    current = value;
  }
  return std::get_if<ir::Name>(&current->node);
}

// `None` in a subscript adds an axis (a[:, None]); it is no index.
bool adds_axis(std::string_view name) {
  return name == "None";
}

// An index equation, y[i] = M[i, j] @ x[j]: the target is indexed by names only, and each of
// them also indexes a subscript of the value.
bool index_equation(const Expr& target, const Expr& value) {
  const auto* indexed = std::get_if<ir::Subscript>(&target.node);
  if (indexed == nullptr || indexed->indices.empty()) {
    return false;
  }
  std::vector<std::string_view> names;
  for (const ir::ExprPtr& item : indexed->indices) {
    const auto* name = std::get_if<ir::Name>(&item->node);
    if (name == nullptr || adds_axis(name->id)) {
      return false;
    }
    names.push_back(name->id);
  }
  std::vector<bool> found(names.size(), false);
  std::size_t missing = names.size();
  std::vector<const Expr*> stack{&value};
  while (!stack.empty() && missing > 0) {
    const Expr* current = stack.back();
    stack.pop_back();
    if (const auto* subscript = std::get_if<ir::Subscript>(&current->node)) {
      for (const ir::ExprPtr& item : subscript->indices) {
        const auto* name = std::get_if<ir::Name>(&item->node);
        for (std::size_t i = 0; name != nullptr && i < names.size(); ++i) {
          if (!found[i] && names[i] == name->id) {
            found[i] = true;
            --missing;
          }
        }
      }
    }
    for (const Expr* child : ir::children(*current)) {
      stack.push_back(child);
    }
  }
  return missing == 0;
}

const ir::BinOp& binop(const Expr* link) {
  return std::get<ir::BinOp>(link->node);
}

// What a node does with the context its parent gives it: hands it to one child (signs,
// parentheses, attributes), reads it itself (names, equations), or ignores it and gives
// its children contexts of their own (everything else).
struct ContextUse {
  const Expr* passed_to = nullptr;
  bool reads = false;
};

ContextUse context_use(const Expr& expr) {
  return std::visit(
      Overloaded{
          [](const ir::Name&) {
            return ContextUse{nullptr, true};
          },
          [](const ir::Number&) { return ContextUse{}; },
          [](const ir::Str&) { return ContextUse{}; },
          [](const ir::UnaryOp& unary) { return ContextUse{unary.operand.get()}; },
          [](const ir::BinOp&) { return ContextUse{}; },
          [](const ir::Equal&) {
            return ContextUse{nullptr, true};
          },
          [](const ir::Call&) { return ContextUse{}; },
          [](const ir::Attribute& attribute) { return ContextUse{attribute.value.get()}; },
          [](const ir::Subscript&) { return ContextUse{}; },
          [](const ir::Paren& paren) { return ContextUse{paren.inner.get()}; },
          [](const ir::Unsupported&) { return ContextUse{}; },
          [](const ir::Keyword&) { return ContextUse{}; },
          [](const ir::Compare&) { return ContextUse{}; },
          [](const ir::Conditional&) { return ContextUse{}; },
          [](const ir::Container&) { return ContextUse{}; },
          [](const ir::Comprehension&) { return ContextUse{}; },
          [](const ir::Slice&) { return ContextUse{}; },
      },
      expr.node);
}

constexpr int rank_of(ir::grammar::Level level) {
  return static_cast<int>(level);
}

// The order among the operators of precedence_logic, loosest first: their level in the
// grammar; 100 for the others.
constexpr auto operator_ranks = [] {
  std::array<int, static_cast<std::size_t>(Operator::Or) + 1> ranks{};
  for (std::size_t op = 0; op < ranks.size(); ++op) {
    const ir::grammar::InfixRow& row = ir::grammar::row_of(static_cast<Operator>(op));
    ranks[op] = row.precedence == precedence_logic ? rank_of(row.level) : 100;
  }
  return ranks;
}();

int operator_rank(Operator op) {
  return operator_ranks[static_cast<std::size_t>(op)];
}

// The order among the nodes of precedence_logic, loosest first; 100 for any other node.
int logic_rank(const Expr& expr) {
  const Expr* inner = &expr;
  while (const auto* paren = std::get_if<ir::Paren>(&inner->node)) {
    inner = paren->inner.get();
  }
  if (std::holds_alternative<ir::Conditional>(inner->node)) {
    return rank_of(ir::grammar::Level::Conditional);
  }
  if (std::holds_alternative<ir::Compare>(inner->node)) {
    return rank_of(ir::grammar::Level::Comparison);
  }
  const auto* bin = std::get_if<ir::BinOp>(&inner->node);
  return bin != nullptr ? operator_rank(bin->op) : 100;
}

bool textbook(const RenderOptions& options) {
  return options.style == Style::Textbook;
}

// In the textbook style an operand that begins with a sign is bracketed after an operator
// or a factor: a + \left(-b\right), k\left(-x\right), never a + -b.
bool begins_with_sign(std::string_view latex) {
  return !latex.empty() && (latex.front() == '-' || latex.front() == '+');
}

// The context of an operand of @: drawn with its indices.
RenderContext showing_indices() {
  RenderContext context;
  context.show_indices = true;
  return context;
}

// The drawing that a node passing its context on adds around its child's result.
RenderedExpr draw_sign(ir::UnaryOperator op, RenderedExpr operand, const RenderOptions& options) {
  if (op == ir::UnaryOperator::Not || op == ir::UnaryOperator::Invert) {
    // not x and ~mask are both the negation \lnot.
    operand.latex =
        "\\lnot " + (operand.precedence < precedence_unary ? wrap(operand.latex) : operand.latex);
    operand.precedence = precedence_unary;
    return operand;
  }
  std::string latex = op == ir::UnaryOperator::Plus ? "+" : "-";
  // -(k*x) is -kx in the textbook style: a sign before a product or a power reads the same.
  const bool wrapped =
      textbook(options) ? operand.precedence < precedence_product || begins_with_sign(operand.latex)
                        : operand.precedence < precedence_unary;
  if (wrapped) {
    latex += wrap(operand.latex);
  } else {
    latex += operand.latex;
  }
  operand.latex = std::move(latex);
  operand.precedence = precedence_unary;
  return operand;
}

// The textbook style draws the parentheses written in the source only where the reading
// needs them: the node keeps its child's precedence, and its parent brackets it by that
// precedence. An equation stays bracketed: y = (a == b) is not y = a = b.
// A number times a power of ten (1.8 * 10**-5), which the textbook style writes with
// \times as scientific notation is written.
bool scientific_notation(const ir::BinOp& product) {
  const auto* power = std::get_if<ir::BinOp>(&product.right->node);
  if (!std::holds_alternative<ir::Number>(product.left->node) || power == nullptr ||
      power->op != Operator::Pow) {
    return false;
  }
  const auto* base = std::get_if<ir::Number>(&power->left->node);
  return base != nullptr && base->text == "10";
}

RenderedExpr draw_paren(RenderedExpr inner, const RenderOptions& options) {
  if (textbook(options) && inner.precedence > precedence_equal) {
    return inner;
  }
  inner.latex = wrap(inner.latex);
  inner.precedence = precedence_atom;
  inner.word = false;
  return inner;
}

// A library constant (np.pi) the index holds, which the textbook style draws as its symbol.
std::optional<std::string_view> module_constant(const ir::Attribute& attribute,
                                                const metadata::MetadataIndex& index) {
  const auto* object = std::get_if<ir::Name>(&attribute.value->node);
  return object == nullptr ? std::nullopt
                           : index.constant(metadata::DottedName{object->id, attribute.attr});
}

// In the extended language an attribute of an object that is no module keeps its object:
// C.T is C^{\top}, x.real is \operatorname{Re}\left(x\right), p.mass is p.\operatorname{mass}.
RenderedExpr draw_object_attribute(const ir::Attribute& attribute, RenderedExpr value) {
  value.word = value.word && attribute.attr == "T";
  value.script = NameScript::None;
  if (attribute.attr == "real" || attribute.attr == "imag") {
    value.latex = (attribute.attr == "real" ? "\\operatorname{Re}" : "\\operatorname{Im}") +
                  wrap(value.latex);
    value.precedence = precedence_atom;
    return value;
  }
  if (value.precedence < precedence_atom) {
    value.latex = wrap(value.latex);
  }
  if (attribute.attr == "T") {
    if (value.latex.find('^') != std::string::npos) {
      value.latex = "{" + value.latex + "}";
    }
    value.latex += "^{\\top}";
    value.precedence = precedence_power;
    return value;
  }
  value.latex += '.';
  value.latex += operator_name(attribute.attr);
  value.precedence = precedence_atom;
  return value;
}

// An attribute is drawn by its own name; the free indices of its value stay with it.
RenderedExpr draw_attribute(const ir::Attribute& attribute, RenderedExpr value,
                            const metadata::MetadataIndex& index, const RenderOptions& options,
                            Syntax syntax) {
  if (syntax == Syntax::Extended && !ir::is_module_path(*attribute.value, index)) {
    return draw_object_attribute(attribute, std::move(value));
  }
  const std::optional<std::string_view> constant =
      options.style == Style::Textbook ? module_constant(attribute, index) : std::nullopt;
  value.latex = constant ? std::string(*constant) : operator_name(attribute.attr);
  value.precedence = precedence_atom;
  value.word = false;
  value.script = NameScript::None;
  return value;
}

// An operand of a sum as seen before the shared indices are known: the spine of nodes
// that pass their context on, from the operand down, and the node below them. A node
// that ignores its context is rendered at once and `settled` holds the result; the
// second rendering re-walks only the spine above it, so each node is rendered once.
struct Probe {
  LeftChain spine;
  std::optional<RenderedExpr> settled;

  // Under the empty context a name is never drawn with indices, and an equation
  // carries none.
  bool indexed() const { return settled && settled->indexed; }
};

class Renderer {
 public:
  Renderer(const metadata::MetadataIndex& index, const RenderOptions& options, Syntax syntax,
           std::uint64_t span_start, std::uint64_t span_end,
           std::size_t limit = std::numeric_limits<std::size_t>::max())
      : index_(index),
        options_(options),
        syntax_(syntax),
        range_{span_start, span_end},
        limit_(limit) {}

  RenderedExpr render(const Expr& expr, const RenderContext& context);

  /// Marks `top` and the equations chained to it as the statement's equations. In the
  /// extended language any other equality is a test, a truth value: \left[a = b\right].
  void mark_equations(const Expr& top);

  /// The statement being drawn, for the extended language's indices: the target's own name
  /// never travels, and in an index equation every other named index does.
  void set_statement(std::string_view target, bool index_equation) {
    target_ = target;
    index_equation_ = index_equation;
  }

  /// Whether some LaTeX outgrew the limit; everything rendered since is empty.
  bool too_large() const { return too_large_; }
  /// Notes LaTeX of `size` bytes; true once the limit is passed.
  bool over_limit(std::size_t size) {
    too_large_ = too_large_ || size > limit_;
    return too_large_;
  }
  /// Where the names drawn from now on are appended (render_statement's `names`).
  void record_names(std::vector<std::string_view>* names) { names_ = names; }

 private:
  Diagnostic warning(std::string_view code, std::string message) const {
    return Diagnostic{std::string(code), std::move(message), range_, Severity::Warning};
  }

  // Products: the text written so far and the bytes of "\frac{" openers not yet reached;
  // whether the last factor ends in an italic word, and whether a denominator is still open
  // for the next divisor of a chain (a / b / c is \frac{a}{bc} in the textbook style).
  struct ProductText {
    LatexJoiner latex;
    std::size_t opened = 0;
    bool word = false;
    bool denominator_open = false;
    bool empty() const { return latex.text().size() == opened; }
  };

  Probe probe(const Expr& operand);
  RenderedExpr render_probed(Probe&& probe, const RenderContext& context);
  RenderedExpr render_sum(const Expr& top);
  RenderedExpr render_product(const Expr& top);
  std::size_t quantity_units(const LeftChain& chain, std::string& units) const;
  std::optional<std::string> unit_factor(const Expr& operand, bool divisor) const;
  void append_factor(const ir::BinOp& product, bool divides_on, ProductText& text,
                     RenderedExpr& result);
  void join_factor(ProductText& text, std::string_view latex, bool bracketed, bool star,
                   bool word = false);
  void contract(const Expr& operand, ProductText& text, IndexChain& indices, RenderedExpr& result);
  RenderedExpr render_power(const ir::BinOp& power);
  RenderedExpr render_equal(const Expr& top, const RenderContext& context);
  RenderedExpr render_call(const ir::Call& call);
  RenderedExpr render_postfix(const Expr& top, const RenderContext& context);
  bool index_travels(const Expr& base, std::string_view name) const;
  void render_subscripts(const Expr& base, const std::vector<const ir::Subscript*>& run,
                         RenderedExpr& result);
  std::string expand_template(std::string_view pattern, const std::vector<RenderedExpr>& args,
                              Diagnostics& diagnostics);

  // The extended language.
  bool extended() const { return syntax_ == Syntax::Extended; }
  RenderedExpr render_number(const ir::Number& number) const;
  RenderedExpr render_logic(const ir::BinOp& bin);
  RenderedExpr render_floor_division(const ir::BinOp& bin);
  RenderedExpr render_compare(const ir::Compare& compare);
  RenderedExpr render_conditional(const ir::Conditional& conditional);
  RenderedExpr render_container(const ir::Container& container);
  RenderedExpr render_comprehension(const ir::Comprehension& comprehension);
  RenderedExpr render_big_operator(metadata::BigOperatorKind kind,
                                   const ir::Comprehension& generator);
  RenderedExpr render_started_big_operator(metadata::BigOperatorKind kind, const Expr& start,
                                           const ir::Comprehension& generator);
  RenderedExpr render_slice(const ir::Slice& slice);
  RenderedExpr render_keyword(const ir::Keyword& keyword);
  bool is_test(const Expr& expr) const;
  RenderedExpr render_test(const Expr& test, const RenderContext& context);
  std::optional<RenderedExpr> render_extended_call(const ir::Call& call);
  void render_clause(const ir::ForClause& clause, bool bounds, std::string& lower,
                     std::string& upper, Diagnostics& diagnostics);
  void append_rendered(std::string& out, const Expr& expr, Diagnostics& diagnostics,
                       bool wrapped_below = false, std::uint8_t below = 0);

  const metadata::MetadataIndex& index_;
  const RenderOptions& options_;
  Syntax syntax_;
  ByteRange range_;
  std::vector<const Expr*> equations_;
  // Templates that repeat an argument and indices shared across a sum can make LaTeX grow
  // far faster than the source. Every loop that joins pieces checks the limit; past it,
  // rendering stops.
  std::size_t limit_;
  bool too_large_ = false;
  std::vector<std::string_view>* names_ = nullptr;
  std::string_view target_;
  bool index_equation_ = false;
};

RenderedExpr Renderer::render(const Expr& expr, const RenderContext& context) {
  if (too_large_) {
    return {};
  }
  return std::visit(
      Overloaded{
          [&](const ir::Name& name) {
            if (names_ != nullptr) {
              names_->push_back(name.id);
            }
            return render_name(name.id, index_, options_, context);
          },
          [&](const ir::Number& number) { return render_number(number); },
          [&](const ir::Str& str) {
            RenderedExpr result;
            result.latex = "\\text{" + latex_escape(str.value) + "}";
            return result;
          },
          [&](const ir::UnaryOp& unary) {
            return draw_sign(unary.op, render(*unary.operand, context), options_);
          },
          [&](const ir::BinOp& bin) {
            switch (bin.op) {
            case Operator::Add:
            case Operator::Sub:
              return render_sum(expr);
            case Operator::Mul:
            case Operator::Div:
            case Operator::MatMul:
              return render_product(expr);
            case Operator::Pow:
              return render_power(bin);
            case Operator::FloorDiv:
              return render_floor_division(bin);
            case Operator::Mod:
            case Operator::BitAnd:
            case Operator::BitOr:
            case Operator::BitXor:
            case Operator::LShift:
            case Operator::RShift:
            case Operator::And:
            case Operator::Or:
              return render_logic(bin);
            }
            return RenderedExpr{};
          },
          [&](const ir::Equal&) {
            return is_test(expr) ? render_test(expr, context) : render_equal(expr, context);
          },
          [&](const ir::Call& call) { return render_call(call); },
          [&](const ir::Attribute&) { return render_postfix(expr, context); },
          [&](const ir::Subscript&) { return render_postfix(expr, context); },
          [&](const ir::Paren& paren) {
            // The brackets of a test stand for the parentheses around it.
            RenderedExpr inner = render(*paren.inner, context);
            return is_test(*paren.inner) ? inner : draw_paren(std::move(inner), options_);
          },
          [&](const ir::Unsupported& unsupported) {
            RenderedExpr result;
            result.latex = "\\text{" + latex_escape(unsupported.raw) + "}";
            result.diagnostics.push_back(
                warning(codes::unsupported, "unsupported expression: " + unsupported.raw));
            return result;
          },
          [&](const ir::Keyword& keyword) { return render_keyword(keyword); },
          [&](const ir::Compare& compare) { return render_compare(compare); },
          [&](const ir::Conditional& conditional) { return render_conditional(conditional); },
          [&](const ir::Container& container) { return render_container(container); },
          [&](const ir::Comprehension& comprehension) {
            return render_comprehension(comprehension);
          },
          [&](const ir::Slice& slice) { return render_slice(slice); },
      },
      expr.node);
}

Probe Renderer::probe(const Expr& operand) {
  Probe probe;
  probe.spine.bottom = &operand;
  while (true) {
    const ContextUse use = context_use(*probe.spine.bottom);
    if (use.passed_to == nullptr) {
      if (!use.reads) {
        probe.settled = render(*probe.spine.bottom, {});
      }
      return probe;
    }
    probe.spine.links.push_back(probe.spine.bottom);
    probe.spine.bottom = use.passed_to;
  }
}

RenderedExpr Renderer::render_probed(Probe&& probe, const RenderContext& context) {
  // Every node of the spine hands the context down unchanged, so the bottom sees it whole.
  if (probe.spine.links.empty()) {
    return probe.settled ? std::move(*probe.settled) : render(*probe.spine.bottom, context);
  }
  RenderedExpr result =
      probe.settled ? std::move(*probe.settled) : render(*probe.spine.bottom, context);
  for (auto it = probe.spine.links.rbegin(); it != probe.spine.links.rend(); ++it) {
    result = std::visit(
        Overloaded{
            [&](const ir::UnaryOp& unary) {
              return draw_sign(unary.op, std::move(result), options_);
            },
            [&](const ir::Paren&) { return draw_paren(std::move(result), options_); },
            [&](const ir::Attribute& attribute) {
              return draw_attribute(attribute, std::move(result), index_, options_, syntax_);
            },
            // context_use passes the context through no other kind
            [&](const auto&) { return std::move(result); },
        },
        (*it)->node);
  }
  return result;
}

RenderedExpr Renderer::render_sum(const Expr& top) {
  // Each operand is probed under the empty context, then rendered with the indices of the
  // first operand drawn with indices. The chain so far is itself a sum, which ignores its
  // context: its result stands for both renderings of the next left operand.
  const LeftChain chain = left_chain(top, sum_left);
  RenderedExpr result;
  std::optional<Probe> left = probe(*chain.bottom);  // the first link's left operand
  for (auto it = chain.links.rbegin(); it != chain.links.rend(); ++it) {
    const ir::BinOp& sum = binop(*it);
    Probe right = probe(*sum.right);

    RenderContext shared;
    if (left ? left->indexed() : result.indexed) {
      shared.indices = std::move(left ? left->settled->indices : result.indices);
    } else if (right.indexed()) {
      shared.indices = std::move(right.settled->indices);
    }

    if (left) {
      RenderedExpr rendered_left = render_probed(std::move(*left), shared);
      left.reset();
      result.latex = rendered_left.precedence < precedence_sum ? wrap(rendered_left.latex)
                                                               : std::move(rendered_left.latex);
      result.diagnostics = std::move(rendered_left.diagnostics);
    }
    RenderedExpr rendered_right = render_probed(std::move(right), shared);
    result.latex += sum.op == Operator::Add ? " + " : " - ";
    if (rendered_right.precedence < precedence_sum + 1 ||
        (textbook(options_) && begins_with_sign(rendered_right.latex))) {
      result.latex += wrap(rendered_right.latex);
    } else {
      result.latex += rendered_right.latex;
    }
    append_all(result.diagnostics, std::move(rendered_right.diagnostics));
    result.indexed = shared.indices.has_value();
    result.indices = std::move(shared.indices);
    result.precedence = precedence_sum;
    if (over_limit(result.latex.size())) {
      break;
    }
  }
  return result;
}

RenderedExpr Renderer::render_product(const Expr& top) {
  // Every \frac{ opens before the innermost operand, so the text is written once from
  // left to right; `opened` counts the bytes of fractions not yet reached.
  // In the textbook style a divisor that follows a divisor joins its denominator: one
  // fraction for the whole run, a / b / c being a / (b c).
  // A number times units is drawn first, as one quantity: its links are no fractions.
  const LeftChain chain = left_chain(top, product_left);
  std::string units;
  const std::size_t unit_links = quantity_units(chain, units);
  const std::size_t links = chain.links.size() - unit_links;
  const auto divides = [&](std::size_t link) {
    return link < links && binop(chain.links[link]).op == Operator::Div;
  };
  ProductText text;
  for (std::size_t link = 0; link < links; ++link) {
    if (divides(link) && !(textbook(options_) && divides(link + 1))) {
      text.latex.append(frac_open);
      text.opened += frac_open.size();
    }
  }
  const ir::BinOp& innermost = binop(chain.links.back());
  const RenderContext show_indices = showing_indices();
  RenderedExpr result =
      render(*chain.bottom, innermost.op == Operator::MatMul ? show_indices : RenderContext{});
  // A numerator is never bracketed whole; in the textbook style the first operand of @ is
  // bracketed as that of * is, since source parentheses are not drawn for it.
  const bool bracketed_first =
      innermost.op == Operator::Mul || (innermost.op == Operator::MatMul && textbook(options_));
  if (unit_links > 0) {
    // -70 mV: the sign of the number is the quantity's.
    text.latex.append(result.latex);
    text.latex.append("\\,\\mathrm{");
    text.latex.append(units);
    text.latex.append("}");
    text.word = true;
    result.precedence = precedence_product;
  } else if (bracketed_first && result.precedence < precedence_product) {
    text.latex.append(wrap(result.latex));
  } else {
    text.latex.append(result.latex);
    text.word = result.word;
  }

  for (auto it = chain.links.rbegin() + static_cast<std::ptrdiff_t>(unit_links);
       it != chain.links.rend(); ++it) {
    if (over_limit(text.latex.text().size())) {
      break;
    }
    const ir::BinOp& product = binop(*it);
    if (product.op != Operator::MatMul) {
      const auto outer = std::next(it);
      append_factor(
          product,
          textbook(options_) && outer != chain.links.rend() && binop(*outer).op == Operator::Div,
          text, result);
      continue;
    }
    // The left operand is the first factor, or the chain so far; its free indices are
    // the accumulated ones.
    IndexChain indices(std::move(result.indices).value_or(DrawnIndices{}));
    if (product_left(*product.right) != nullptr &&
        binop(product.right.get()).op == Operator::MatMul) {
      // The parser's chains never nest @ on the right; trees built by hand may.
      for (const Expr* operand : flatten_matmul(*product.right)) {
        contract(*operand, text, indices, result);
      }
    } else {
      contract(*product.right, text, indices, result);
    }
    result.indices = indices.take();
    result.indexed = true;
    result.precedence = precedence_product;
  }
  result.latex = text.latex.take();
  result.word = false;
  return result;
}

// In the textbook style, how many links of `chain`, from its number up, multiply or divide
// it by a unit (600 * second, 0.2 / umolar / second); their upright LaTeX goes to `units`,
// separated by thin spaces, a divisor with a negative power (\mu M^{-1}\,s^{-1}).
std::size_t Renderer::quantity_units(const LeftChain& chain, std::string& units) const {
  const Expr* number = chain.bottom;
  if (const auto* sign = std::get_if<ir::UnaryOp>(&number->node);
      sign != nullptr &&
      (sign->op == ir::UnaryOperator::Minus || sign->op == ir::UnaryOperator::Plus)) {
    number = sign->operand.get();
  }
  if (!textbook(options_) || !std::holds_alternative<ir::Number>(number->node)) {
    return 0;
  }
  std::size_t count = 0;
  for (auto it = chain.links.rbegin(); it != chain.links.rend(); ++it) {
    const ir::BinOp& link = binop(*it);
    if (link.op != Operator::Mul && link.op != Operator::Div) {
      break;
    }
    const std::optional<std::string> unit = unit_factor(*link.right, link.op == Operator::Div);
    if (!unit) {
      break;
    }
    if (count > 0) {
      units += "\\,";
    }
    units += *unit;
    ++count;
  }
  return count;
}

// The upright LaTeX of a unit factor: a name the index knows as a unit, that the source
// does not bind and that has no metadata, alone or raised to a whole number (cm**-2); a
// divisor's power is negated. Nothing for any other operand.
std::optional<std::string> Renderer::unit_factor(const Expr& operand, bool divisor) const {
  const Expr* name = &operand;
  std::string_view power = "1";
  bool negative = false;
  if (const auto* bin = std::get_if<ir::BinOp>(&operand.node)) {
    if (bin->op != Operator::Pow) {
      return std::nullopt;
    }
    name = bin->left.get();
    const Expr* exponent = bin->right.get();
    if (const auto* sign = std::get_if<ir::UnaryOp>(&exponent->node);
        sign != nullptr && sign->op == ir::UnaryOperator::Minus) {
      negative = true;
      exponent = sign->operand.get();
    }
    const auto* number = std::get_if<ir::Number>(&exponent->node);
    if (number == nullptr || number->text.empty() ||
        !std::all_of(number->text.begin(), number->text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    power = number->text;
  }
  const auto* id = std::get_if<ir::Name>(&name->node);
  if (id == nullptr || index_.is_bound(id->id) || index_.symbol(id->id) != nullptr) {
    return std::nullopt;
  }
  const std::optional<std::string_view> unit = index_.unit(id->id);
  if (!unit) {
    return std::nullopt;
  }
  std::string latex(*unit);
  negative = negative != divisor;
  if (power != "1" || negative) {
    latex += "^{";
    latex += negative ? "-" : "";
    latex += power;
    latex += "}";
  }
  return latex;
}

// Appends the right operand of `product`. A divisor is the denominator of its fraction;
// when `divides_on` (the next link divides too) the denominator stays open and the next
// divisor joins it as a factor, so both are bracketed as the factors of a product are.
void Renderer::append_factor(const ir::BinOp& product, bool divides_on, ProductText& text,
                             RenderedExpr& result) {
  // Products and fractions carry no indices; their operands get the empty context.
  RenderedExpr right = render(*product.right, {});
  if (product.op == Operator::Div && text.denominator_open) {
    join_factor(text, right.latex,
                right.precedence < precedence_product + 1 || begins_with_sign(right.latex), true,
                right.word);
  } else if (product.op == Operator::Div) {
    text.opened -= frac_open.size();
    text.latex.append("}{");
    if (divides_on && (right.precedence < precedence_product || begins_with_sign(right.latex))) {
      text.latex.append(wrap(right.latex));
      text.word = false;
    } else {
      text.latex.append(right.latex);
      text.word = right.word;
    }
  } else if (textbook(options_) && options_.multiplication == Multiplication::Juxtapose &&
             scientific_notation(product)) {
    text.latex.append(" \\times ");
    text.latex.append(right.latex);
    text.word = false;
  } else {
    join_factor(text, right.latex,
                right.precedence < precedence_product + 1 ||
                    (textbook(options_) && begins_with_sign(right.latex)),
                true, right.word);
  }
  if (product.op == Operator::Div) {
    text.denominator_open = divides_on;
    if (!divides_on) {
      text.latex.append("}");
      text.word = false;
    }
  }
  append_all(result.diagnostics, std::move(right.diagnostics));
  result.indices.reset();
  result.indexed = false;
  result.precedence = product.op == Operator::Div ? precedence_atom : precedence_product;
}

// Joins a factor to a product: after the first, with the sign that `multiplication` asks for
// between the factors of `*` (`star`), else side by side; the textbook style sets "\," before
// a bracketed factor that would read as the arguments of a call (er\,\left(a + b\right)),
// and between two factors of which either is an italic word (`word`, or the factor before),
// which would otherwise run together (\mathit{density}\,T); a number before a word needs none.
void Renderer::join_factor(ProductText& text, std::string_view latex, bool bracketed, bool star,
                           bool word) {
  if (bracketed) {
    join_factor(text, wrap(latex), false, star);
    return;
  }
  const bool after_word = text.word;
  text.word = word;
  if (text.empty()) {
    text.latex.append(latex);
    return;
  }
  if (star && options_.multiplication != Multiplication::Juxtapose) {
    text.latex.append(options_.multiplication == Multiplication::Cdot ? " \\cdot " : " \\times ");
    text.latex.append(latex);
    return;
  }
  const std::string& so_far = text.latex.text();
  const bool after_letters = is_ascii_letter(so_far.back()) || so_far.back() == '}';
  if (textbook(options_) && after_letters &&
      ((latex.starts_with("\\left(") && latex.ends_with("\\right)")) ||
       ((after_word || word) && !latex.empty() && (latex.front() < '0' || latex.front() > '9')))) {
    text.latex.append("\\,");
    text.latex.append(latex);
    return;
  }
  text.latex.append_factor(latex);
}

void Renderer::contract(const Expr& operand, ProductText& text, IndexChain& indices,
                        RenderedExpr& result) {
  const RenderContext show_indices = showing_indices();
  RenderedExpr factor = render(operand, show_indices);
  DrawnIndices own = std::move(factor.indices).value_or(DrawnIndices{});
  if (text.empty()) {
    join_factor(text, factor.latex, textbook(options_) && factor.precedence < precedence_product,
                false);
    indices = IndexChain(std::move(own));
  } else {
    join_factor(text, factor.latex,
                textbook(options_) &&
                    (factor.precedence < precedence_product + 1 || begins_with_sign(factor.latex)),
                false);
    if (std::optional<Diagnostic> mismatch = indices.add(std::move(own), range_)) {
      result.diagnostics.push_back(std::move(*mismatch));
    }
  }
  append_all(result.diagnostics, std::move(factor.diagnostics));
}

// The root an exponent stands for in the textbook style: 2 for 0.5 and 1/2, n for 1/n.
std::optional<std::string_view> root_degree(const Expr& exponent) {
  const Expr* inner = &exponent;
  while (const auto* paren = std::get_if<ir::Paren>(&inner->node)) {
    inner = paren->inner.get();
  }
  if (const auto* number = std::get_if<ir::Number>(&inner->node)) {
    return number->text == "0.5" ? std::optional<std::string_view>("2") : std::nullopt;
  }
  const auto* bin = std::get_if<ir::BinOp>(&inner->node);
  if (bin == nullptr || bin->op != Operator::Div) {
    return std::nullopt;
  }
  const auto* one = std::get_if<ir::Number>(&bin->left->node);
  const auto* degree = std::get_if<ir::Number>(&bin->right->node);
  if (one == nullptr || degree == nullptr || one->text != "1" || degree->text.empty() ||
      degree->text.front() == '0' ||
      !std::all_of(degree->text.begin(), degree->text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return degree->text;
}

// A quotient under the parentheses the source wrote: the textbook style, which does not draw
// them, brackets it as the base of a power, since \frac{a}{b}^{2} reads as a over b squared.
bool is_quotient(const Expr& base) {
  const Expr* inner = &base;
  while (const auto* paren = std::get_if<ir::Paren>(&inner->node)) {
    inner = paren->inner.get();
  }
  const auto* bin = std::get_if<ir::BinOp>(&inner->node);
  return bin != nullptr && bin->op == Operator::Div;
}

RenderedExpr Renderer::render_power(const ir::BinOp& power) {
  RenderedExpr base = render(*power.left, {});
  const std::optional<std::string_view> root =
      textbook(options_) ? root_degree(*power.right) : std::nullopt;
  if (root && *root != "1") {
    // x**0.5 is \sqrt{x}, x**(1/3) is \sqrt[3]{x}; the root's bar brackets the base.
    RenderedExpr result = std::move(base);
    result.latex =
        (*root == "2" ? "\\sqrt{" : "\\sqrt[" + std::string(*root) + "]{") + result.latex + "}";
    result.precedence = precedence_atom;
    result.word = false;
    return result;
  }
  RenderedExpr exponent = render(*power.right, {});
  RenderedExpr result;
  result.latex.reserve(base.latex.size() + exponent.latex.size() + 16);
  // (x**2)**3 keeps its brackets in the textbook style, where source parentheses are not
  // drawn: {x^{2}}^{3} would hide that the base is a power.
  // (2j)**2 keeps its brackets: 2i^{2} would square i alone. The textbook style, which draws
  // no source parentheses, looks through them, and draws 1j as i alone, which needs none.
  const Expr* base_node = power.left.get();
  while (textbook(options_) && std::holds_alternative<ir::Paren>(base_node->node)) {
    base_node = std::get<ir::Paren>(base_node->node).inner.get();
  }
  const auto* number = std::get_if<ir::Number>(&base_node->node);
  const bool imaginary =
      extended() && number != nullptr &&
      (number->text.ends_with('j') || number->text.ends_with('J')) &&
      !(textbook(options_) &&
        without_bare_point(std::string_view(number->text).substr(0, number->text.size() - 1)) ==
            "1");
  if (base.precedence < precedence_power || imaginary ||
      (textbook(options_) && (base.precedence == precedence_power || is_quotient(*power.left)))) {
    result.latex = wrap(base.latex);
  } else if (base.latex.find('^') != std::string::npos) {
    result.word = base.word;
    // e^{x}^{2} is a double superscript; {e^{x}}^{2} is what is meant.
    result.latex += '{';
    result.latex += base.latex;
    result.latex += '}';
  } else {
    result.latex = std::move(base.latex);
    result.word = base.word;
  }
  result.latex += "^{";
  result.latex += exponent.latex;
  result.latex += '}';
  result.diagnostics = std::move(base.diagnostics);
  append_all(result.diagnostics, std::move(exponent.diagnostics));
  result.indices = std::move(base.indices);
  result.indexed = base.indexed;
  result.precedence = precedence_power;
  return result;
}

void Renderer::mark_equations(const Expr& top) {
  std::vector<const Expr*> stack{&top};
  while (!stack.empty()) {
    const Expr* expr = stack.back();
    stack.pop_back();
    if (const auto* equal = std::get_if<ir::Equal>(&expr->node)) {
      equations_.push_back(expr);
      stack.push_back(equal->left.get());
      stack.push_back(equal->right.get());
    }
  }
}

bool Renderer::is_test(const Expr& expr) const {
  return extended() && std::holds_alternative<ir::Equal>(expr.node) &&
         std::find(equations_.begin(), equations_.end(), &expr) == equations_.end();
}

// An equality used as a value (stars = (y == 0), data[kind == 6]): an Iverson bracket, so
// that it cannot be read as an equation.
RenderedExpr Renderer::render_test(const Expr& test, const RenderContext& context) {
  RenderedExpr result = render_equal(test, context);
  result.latex = "\\left[" + result.latex + "\\right]";
  result.relation.reset();
  result.precedence = precedence_atom;
  return result;
}

RenderedExpr Renderer::render_equal(const Expr& top, const RenderContext& context) {
  const LeftChain chain = left_chain(top, equal_left);
  // a & b == c is (a & b) == c in Python, but \land reads looser than =: the extended
  // language brackets a bitwise or shift operand (not a \bmod b, which reads as meant).
  const auto side = [&](const Expr& operand) {
    RenderedExpr drawn = render(operand, context);
    const int rank = logic_rank(operand);
    if (extended() && drawn.precedence == precedence_logic &&
        rank >= operator_rank(Operator::BitOr) && rank <= operator_rank(Operator::LShift)) {
      drawn.latex = wrap(drawn.latex);
      drawn.precedence = precedence_atom;
    }
    return drawn;
  };
  RenderedExpr result = side(*chain.bottom);
  result.relation = result.latex.size() + 1;
  for (auto it = chain.links.rbegin(); it != chain.links.rend(); ++it) {
    RenderedExpr right = side(*std::get<ir::Equal>((*it)->node).right);
    result.latex += " = ";
    result.latex += right.latex;
    append_all(result.diagnostics, std::move(right.diagnostics));
    if (over_limit(result.latex.size())) {
      break;
    }
  }
  result.indices.reset();
  result.indexed = false;
  result.precedence = precedence_equal;
  return result;
}
RenderedExpr Renderer::render_call(const ir::Call& call) {
  if (extended()) {
    if (std::optional<RenderedExpr> drawn = render_extended_call(call)) {
      return std::move(*drawn);
    }
  }
  const std::optional<std::string> qualified = ir::qualified_name(*call.func);
  // A method on a call result, a subscript or a parenthesised value (x.astype(...)) is
  // named by its attribute; "call" stands only where there is no name at all (f(x)(y)).
  std::string_view short_name = "call";
  if (qualified) {
    short_name = *qualified;
    if (const std::size_t dot = short_name.rfind('.'); dot != std::string_view::npos) {
      short_name.remove_prefix(dot + 1);
    }
  } else if (const auto* method = std::get_if<ir::Attribute>(&call.func->node)) {
    short_name = method->attr;
  }

  std::vector<RenderedExpr> args;
  args.reserve(call.args.size());
  for (const ir::ExprPtr& arg : call.args) {
    args.push_back(render(*arg, {}));
    // A template may place an argument where its own parentheses are needed: those written
    // around a whole argument stay in every style.
    if (textbook(options_) && std::holds_alternative<ir::Paren>(arg->node) &&
        args.back().precedence < precedence_atom) {
      args.back().latex = wrap(args.back().latex);
      args.back().precedence = precedence_atom;
    }
  }

  const metadata::FunctionMetadata* entry = nullptr;
  if (qualified) {
    entry = index_.function(*qualified);
  }
  if (entry == nullptr) {
    entry = index_.function(short_name);
  }

  RenderedExpr result;
  for (RenderedExpr& arg : args) {
    append_all(result.diagnostics, std::move(arg.diagnostics));
  }
  if (entry != nullptr && entry->latex_template) {
    Diagnostics raised;
    result.latex = expand_template(*entry->latex_template, args, raised);
    append_all(result.diagnostics, std::move(raised));
    result.precedence = entry->precedence.value_or(precedence_atom);
    return result;
  }
  result.latex = render_function_name(short_name, options_) + "\\left(";
  for (std::size_t i = 0; i < args.size() && !over_limit(result.latex.size()); ++i) {
    if (i > 0) {
      result.latex += ", ";
    }
    result.latex += args[i].latex;
  }
  result.latex += "\\right)";
  return result;
}

std::string Renderer::expand_template(std::string_view pattern,
                                      const std::vector<RenderedExpr>& args,
                                      Diagnostics& diagnostics) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  while (i < pattern.size() && !over_limit(out.size())) {
    const char c = pattern[i];
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t end = i + 1;
      std::uint64_t number = 0;
      constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
      while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') {
        const auto digit = static_cast<std::uint64_t>(pattern[end] - '0');
        number = number > (saturated - digit) / 10 ? saturated : number * 10 + digit;
        ++end;
      }
      if (end > i + 1 && end < pattern.size() && pattern[end] == '}') {
        if (number < args.size()) {
          out += args[static_cast<std::size_t>(number)].latex;
        } else {
          diagnostics.push_back(
              warning(codes::template_arity, "template references argument " +
                                                 std::to_string(number) + ", but call has " +
                                                 std::to_string(args.size()) + " argument(s)"));
        }
        i = end + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

RenderedExpr Renderer::render_postfix(const Expr& top, const RenderContext& context) {
  // An attribute passes its context on; a subscript gives its base one that suppresses
  // indices, so the innermost value gets the suppressing context below any subscript.
  const LeftChain chain = left_chain(top, postfix_value);
  RenderContext suppress;
  suppress.suppress_indices = true;
  const bool subscripted = std::any_of(
      chain.links.begin(), chain.links.end(),
      [](const Expr* link) { return std::holds_alternative<ir::Subscript>(link->node); });
  RenderedExpr result = render(*chain.bottom, subscripted ? suppress : context);
  const bool transposed = std::any_of(chain.links.begin(), chain.links.end(), [](const Expr* link) {
    const auto* attribute = std::get_if<ir::Attribute>(&link->node);
    return attribute != nullptr && attribute->attr == "T";
  });
  if (textbook(options_) && ((subscripted && result.precedence < precedence_atom) ||
                             ((subscripted || transposed) && is_quotient(*chain.bottom)))) {
    // (a + b)[i]: the parentheses the source wrote are not drawn by themselves; a quotient
    // keeps them under a subscript or a transpose, as under a power.
    result.latex = wrap(result.latex);
    result.precedence = precedence_atom;
  }
  std::vector<const ir::Subscript*> run;
  for (auto it = chain.links.rbegin(); it != chain.links.rend(); ++it) {
    if (const auto* subscript = std::get_if<ir::Subscript>(&(*it)->node)) {
      run.push_back(subscript);
      continue;
    }
    render_subscripts(*chain.bottom, run, result);
    run.clear();
    result = draw_attribute(std::get<ir::Attribute>((*it)->node), std::move(result), index_,
                            options_, syntax_);
  }
  render_subscripts(*chain.bottom, run, result);
  return result;
}

// Whether an index `name` written in a subscript of `base` travels (to the target, across a
// sum, into a contraction). In the core language every named index does. In the extended
// language a mask (f[cutoff]) or a position (x[i] - x0) is no index of the result: only the
// indices of a declared tensor and those of an index equation travel, and never None or the
// target's own name (i = a[i]).
bool Renderer::index_travels(const Expr& base, std::string_view name) const {
  if (!extended()) {
    return true;
  }
  if (adds_axis(name) || name == target_) {
    return false;
  }
  if (index_equation_) {
    return true;
  }
  const auto* kernel = std::get_if<ir::Name>(&base.node);
  const metadata::SymbolMetadata* entry = kernel != nullptr ? index_.symbol(kernel->id) : nullptr;
  return entry != nullptr && entry->tensor.has_value();
}

void Renderer::render_subscripts(const Expr& base, const std::vector<const ir::Subscript*>& run,
                                 RenderedExpr& result) {
  if (run.empty()) {
    return;
  }
  // Only names are indices that travel (to the target, across a sum, into a contraction);
  // numbers, slices, strings and other expressions stay in their own subscript. In the
  // textbook style the indices join a name's subscript of labels (a_{\mathrm{res},0,1}: the
  // labels are upright, the indices are not), and a name with any other subscript is bracketed
  // (\left(x_{i}\right)_{j}), so that two subscripts never stack into what reads as one.
  const NameScript script = textbook(options_) ? result.script : NameScript::None;
  result.script = NameScript::None;
  std::string labels;
  if (script == NameScript::Labels) {
    labels = std::move(result.latex);
    labels.pop_back();  // the closing brace of the labels
  }
  SubscriptRun scripts(script == NameScript::Indices ? wrap(result.latex) : std::move(result.latex),
                       script == NameScript::Indices);
  DrawnIndices drawn;
  DrawnIndices travelling;
  for (const ir::Subscript* subscript : run) {
    drawn.clear();
    travelling.clear();
    drawn.reserve(subscript->indices.size());
    travelling.reserve(subscript->indices.size());
    for (const ir::ExprPtr& item : subscript->indices) {
      if (const auto* name = std::get_if<ir::Name>(&item->node)) {
        // A symbol's LaTeX is drawn as declared: x_{1} stays x_{1}, not x\_{1}.
        const metadata::SymbolMetadata* entry = index_.symbol(name->id);
        if (entry != nullptr) {
          drawn.push_back({index_name(entry->latex), entry->latex});
        } else if (textbook(options_)) {
          // An index is drawn as the name it is (m_{:,\mathit{cas}_{\mathrm{idx}}}), as the
          // same name is drawn anywhere else in the formula.
          RenderedExpr index_drawn = render(*item, {});
          drawn.push_back({name->id, std::move(index_drawn.latex)});
          append_all(result.diagnostics, std::move(index_drawn.diagnostics));
        } else {
          drawn.push_back(draw_index(
              render_name_piece(name->id, options_.auto_name_symbol, options_.style), index_));
        }
        if (index_travels(base, name->id)) {
          travelling.push_back(drawn.back());
        }
      } else if (const auto* number = std::get_if<ir::Number>(&item->node)) {
        drawn.push_back(draw_index(number->text, index_));
      } else {
        RenderedExpr rendered = render(*item, {});
        if (extended()) {
          // Already LaTeX: i + n_{x} and 1:n_{x} stay as drawn.
          drawn.push_back({rendered.latex, rendered.latex});
        } else {
          drawn.push_back(draw_index(rendered.latex, index_));
        }
        append_all(result.diagnostics, std::move(rendered.diagnostics));
      }
    }
    if (script == NameScript::Labels) {
      for (const DrawnIndex& index : drawn) {
        labels += ',';
        labels += index.latex;
      }
    } else {
      scripts.add(drawn);
    }
  }
  if (script == NameScript::Labels) {
    labels += '}';
    scripts = SubscriptRun(std::move(labels));
  }
  result.latex = scripts.take();
  // The last subscript's names are the indices the result carries.
  result.indexed = !travelling.empty();
  if (result.indexed) {
    result.indices = std::move(travelling);
  } else {
    result.indices.reset();
  }
  result.precedence = precedence_atom;
}

// The extended language.

RenderedExpr Renderer::render_number(const ir::Number& number) const {
  RenderedExpr result;
  if (!extended()) {
    result.latex = escape_underscores(textbook(options_) ? without_bare_point(number.text)
                                                         : std::string_view(number.text));
    return result;
  }
  DrawnNumber drawn = draw_number(number.text, options_.style);
  result.latex = std::move(drawn.latex);
  if (drawn.scientific) {
    // 2 \times 10^{6} is a product, 10^{-3} a power.
    result.precedence = result.latex.starts_with("10^") ? precedence_power : precedence_product;
  }
  return result;
}

// Renders `expr` into `out`, bracketed when its precedence is below `below` (when
// `wrapped_below`); its diagnostics go to `diagnostics`.
void Renderer::append_rendered(std::string& out, const Expr& expr, Diagnostics& diagnostics,
                               bool wrapped_below, std::uint8_t below) {
  RenderedExpr rendered = render(expr, {});
  if (wrapped_below && rendered.precedence < below) {
    out += wrap(rendered.latex);
  } else {
    out += rendered.latex;
  }
  append_all(diagnostics, std::move(rendered.diagnostics));
}

// `%`, the bitwise operators and `and`/`or`: an operand of the same precedence is
// bracketed when it binds more loosely (a right operand: or as loosely).
RenderedExpr Renderer::render_logic(const ir::BinOp& bin) {
  const int rank = operator_rank(bin.op);
  const std::uint8_t tightest = bin.op == Operator::Mod ? precedence_product : precedence_logic;
  RenderedExpr result;
  const auto operand = [&](const Expr& side, bool right) {
    RenderedExpr drawn = render(side, {});
    const int side_rank = logic_rank(side);
    const bool bracketed =
        drawn.precedence < tightest ||
        (drawn.precedence == precedence_logic && (right ? side_rank <= rank : side_rank < rank));
    result.latex += bracketed ? wrap(drawn.latex) : drawn.latex;
    append_all(result.diagnostics, std::move(drawn.diagnostics));
  };
  operand(*bin.left, false);
  result.latex += operator_sign(bin.op);
  operand(*bin.right, true);
  result.precedence = precedence_logic;
  return result;
}

// a // b is the floor of the fraction.
RenderedExpr Renderer::render_floor_division(const ir::BinOp& bin) {
  RenderedExpr result;
  result.latex = "\\left\\lfloor \\frac{";
  append_rendered(result.latex, *bin.left, result.diagnostics);
  result.latex += "}{";
  append_rendered(result.latex, *bin.right, result.diagnostics);
  result.latex += "} \\right\\rfloor";
  return result;
}

RenderedExpr Renderer::render_compare(const ir::Compare& compare) {
  RenderedExpr result;
  append_rendered(result.latex, *compare.left, result.diagnostics, true, precedence_sum);
  for (std::size_t i = 0; i < compare.ops.size() && !over_limit(result.latex.size()); ++i) {
    result.latex += ' ';
    result.latex += comparison_sign(compare.ops[i]);
    result.latex += ' ';
    append_rendered(result.latex, *compare.comparators[i], result.diagnostics, true,
                    precedence_sum);
  }
  result.precedence = precedence_logic;
  return result;
}

// a if c else b if d else e: one cases environment, its rows in order.
RenderedExpr Renderer::render_conditional(const ir::Conditional& conditional) {
  RenderedExpr result;
  result.latex = "\\begin{cases} ";
  const ir::Conditional* row = &conditional;
  while (row != nullptr && !over_limit(result.latex.size())) {
    append_rendered(result.latex, *row->body, result.diagnostics);
    result.latex += " & \\text{if } ";
    // After "if", an equality is the condition it states, not an equation of the statement.
    if (std::holds_alternative<ir::Equal>(row->test->node)) {
      mark_equations(*row->test);
    }
    append_rendered(result.latex, *row->test, result.diagnostics);
    result.latex += " \\\\ ";
    const auto* next = std::get_if<ir::Conditional>(&row->orelse->node);
    if (next == nullptr) {
      append_rendered(result.latex, *row->orelse, result.diagnostics);
      result.latex += " & \\text{otherwise}";
    }
    row = next;
  }
  result.latex += " \\end{cases}";
  result.precedence = precedence_logic;
  return result;
}

RenderedExpr Renderer::render_container(const ir::Container& container) {
  RenderedExpr result;
  const bool dict = container.kind == ir::ContainerKind::Dict;
  const bool braces = dict || container.kind == ir::ContainerKind::Set;
  result.latex = container.kind == ir::ContainerKind::List ? "\\left["
                 : braces                                  ? "\\left\\{"
                                                           : "\\left(";
  for (std::size_t i = 0; i < container.items.size() && !over_limit(result.latex.size()); ++i) {
    if (i > 0) {
      result.latex += dict && i % 2 == 1 ? ": " : ", ";
    }
    append_rendered(result.latex, *container.items[i], result.diagnostics);
  }
  if (container.kind == ir::ContainerKind::Tuple && container.items.size() == 1) {
    result.latex += ',';  // (a,) is a tuple, not a bracketed a
  }
  result.latex += container.kind == ir::ContainerKind::List ? "\\right]"
                  : braces                                  ? "\\right\\}"
                                                            : "\\right)";
  return result;
}

const std::string* number_text(const Expr& expr) {
  const auto* number = std::get_if<ir::Number>(&expr.node);
  return number != nullptr ? &number->text : nullptr;
}

// The bounds of one "for" clause. Over range(stop) or range(start, stop) with `bounds`,
// `lower` is "i=start" and `upper` the last value; otherwise `lower` is "x \in iter" and
// `upper` stays empty. Conditions follow in `lower`, each on a row of its own.
void Renderer::render_clause(const ir::ForClause& clause, bool bounds, std::string& lower,
                             std::string& upper, Diagnostics& diagnostics) {
  const auto* call = std::get_if<ir::Call>(&clause.iter->node);
  const std::optional<std::string> function =
      call != nullptr ? ir::qualified_name(*call->func) : std::nullopt;
  const bool range = function && *function == "range" && !call->args.empty() &&
                     call->args.size() <= 2 &&
                     std::none_of(call->args.begin(), call->args.end(), [](const ir::ExprPtr& a) {
                       return std::holds_alternative<ir::Keyword>(a->node);
                     });
  std::string head;
  append_rendered(head, *clause.target, diagnostics);
  if (range) {
    const ir::Expr& stop = *call->args.back();
    head += bounds ? "=" : " = ";
    if (call->args.size() == 2) {
      append_rendered(head, *call->args.front(), diagnostics);
    } else {
      head += '0';
    }
    // The last value: stop - 1, with 10 - 1 written 9 and n + 1 - 1 written n.
    std::string last;
    const auto* number = std::get_if<ir::Number>(&stop.node);
    const auto* sum = std::get_if<ir::BinOp>(&stop.node);
    const auto* one = sum != nullptr && sum->op == Operator::Add
                          ? std::get_if<ir::Number>(&sum->right->node)
                          : nullptr;
    // n - 1 less one is n - 2.
    const std::optional<std::string> larger =
        sum != nullptr && sum->op == Operator::Sub && number_text(*sum->right)
            ? increment(*number_text(*sum->right))
            : std::nullopt;
    if (const std::optional<std::string> less =
            number != nullptr ? decrement(number->text) : std::nullopt) {
      last = *less;
    } else if (one != nullptr && one->text == "1") {
      append_rendered(last, *sum->left, diagnostics);
    } else if (larger) {
      append_rendered(last, *sum->left, diagnostics);
      last += " - " + *larger;
    } else {
      append_rendered(last, stop, diagnostics, true, precedence_sum);
      last += " - 1";
    }
    if (bounds) {
      upper = std::move(last);
    } else {
      head += ", \\ldots, " + last;
    }
  } else {
    head += " \\in ";
    append_rendered(head, *clause.iter, diagnostics, true, precedence_sum);
  }
  if (clause.conditions.empty()) {
    lower = std::move(head);
    return;
  }
  lower = bounds ? "\\substack{" + head : head;
  for (const ir::ExprPtr& condition : clause.conditions) {
    lower += bounds ? " \\\\ " : ", ";
    append_rendered(lower, *condition, diagnostics);
  }
  if (bounds) {
    lower += '}';
  }
}

// Other comprehensions in set-builder form: \left\{x^{2} \mid x \in xs\right\}; a list
// comprehension in square brackets.
RenderedExpr Renderer::render_comprehension(const ir::Comprehension& comprehension) {
  RenderedExpr result;
  const bool list = comprehension.kind == ir::ContainerKind::List;
  result.latex = list ? "\\left[" : "\\left\\{";
  append_rendered(result.latex, *comprehension.element, result.diagnostics);
  if (comprehension.value != nullptr) {
    result.latex += ": ";
    append_rendered(result.latex, *comprehension.value, result.diagnostics);
  }
  result.latex += " \\mid ";
  std::string lower;
  std::string upper;
  for (std::size_t i = 0; i < comprehension.clauses.size(); ++i) {
    render_clause(comprehension.clauses[i], false, lower, upper, result.diagnostics);
    result.latex += i > 0 ? ", " + lower : lower;
  }
  result.latex += list ? "\\right]" : "\\right\\}";
  return result;
}

// sum(f(i) for i in range(a, n)) is \sum_{i=a}^{n - 1} f\left(i\right); every clause adds
// its own operator.
RenderedExpr Renderer::render_big_operator(metadata::BigOperatorKind kind,
                                           const ir::Comprehension& generator) {
  const std::string_view command = kind == metadata::BigOperatorKind::Sum ? "\\sum" : "\\prod";
  RenderedExpr result;
  for (const ir::ForClause& clause : generator.clauses) {
    std::string lower;
    std::string upper;
    render_clause(clause, true, lower, upper, result.diagnostics);
    result.latex += command;
    result.latex += "_{" + lower + "}";
    if (!upper.empty()) {
      result.latex += "^{" + upper + "}";
    }
    result.latex += ' ';
  }
  append_rendered(result.latex, *generator.element, result.diagnostics, true,
                  precedence_big_operator);
  result.precedence = precedence_big_operator;
  return result;
}

// sum(gen, start) is start + \sum ..., math.prod(gen, start) is start \cdot \prod ....
RenderedExpr Renderer::render_started_big_operator(metadata::BigOperatorKind kind,
                                                   const Expr& start,
                                                   const ir::Comprehension& generator) {
  const bool sum = kind == metadata::BigOperatorKind::Sum;
  RenderedExpr result;
  append_rendered(result.latex, start, result.diagnostics, true,
                  sum ? precedence_sum : precedence_product);
  result.latex += sum ? " + " : " \\cdot ";
  RenderedExpr operator_part = render_big_operator(kind, generator);
  result.latex += operator_part.latex;
  append_all(result.diagnostics, std::move(operator_part.diagnostics));
  result.precedence = sum ? precedence_sum : precedence_product;
  return result;
}

RenderedExpr Renderer::render_slice(const ir::Slice& slice) {
  RenderedExpr result;
  const auto part = [&](const ir::ExprPtr& bound) {
    if (bound != nullptr) {
      append_rendered(result.latex, *bound, result.diagnostics);
    }
  };
  part(slice.lower);
  result.latex += ':';
  part(slice.upper);
  if (slice.step != nullptr) {
    result.latex += ':';
    part(slice.step);
  }
  return result;
}

RenderedExpr Renderer::render_keyword(const ir::Keyword& keyword) {
  RenderedExpr result;
  result.latex = "\\mathrm{" + latex_escape(keyword.name) + "}=";
  append_rendered(result.latex, *keyword.value, result.diagnostics);
  result.precedence = precedence_equal;
  return result;
}

// The calls the extended language draws its own way: sum and prod over a generator, a
// method of an object that is no module (x.sum() is \operatorname{sum}\left(x\right)), and
// a call with keyword arguments, which no template can place. Nothing for any other call.
std::optional<RenderedExpr> Renderer::render_extended_call(const ir::Call& call) {
  const std::optional<std::string> qualified = ir::qualified_name(*call.func);
  if (qualified && (call.args.size() == 1 || call.args.size() == 2)) {
    const auto* generator = std::get_if<ir::Comprehension>(&call.args.front()->node);
    if (generator != nullptr && (generator->kind == ir::ContainerKind::Tuple ||
                                 generator->kind == ir::ContainerKind::List)) {
      const std::optional<metadata::BigOperator> big = index_.big_operator(*qualified);
      if (call.args.size() == 1 && big) {
        return render_big_operator(big->kind, *generator);
      }
      // sum(gen, 10) and sum(gen, start=10) are 10 + \sum ...; math.prod takes its start
      // as a keyword only.
      const auto* keyword = std::get_if<ir::Keyword>(&call.args.back()->node);
      const bool start =
          big && (keyword != nullptr ? keyword->name == "start" && big->start != StartArgument::None
                                     : big->start == StartArgument::Positional);
      if (call.args.size() == 2 && start) {
        return render_started_big_operator(
            big->kind, keyword != nullptr ? *keyword->value : *call.args.back(), *generator);
      }
    }
  }
  const auto* method = std::get_if<ir::Attribute>(&call.func->node);
  if (method == nullptr && !std::holds_alternative<ir::Name>(call.func->node)) {
    // A call of a call or of a subscript (f(a)(b), x[i](y)): the callee drawn whole, then
    // the arguments.
    RenderedExpr result;
    append_rendered(result.latex, *call.func, result.diagnostics, true, precedence_atom);
    result.latex += "\\left(";
    for (std::size_t i = 0; i < call.args.size() && !over_limit(result.latex.size()); ++i) {
      if (i > 0) {
        result.latex += ", ";
      }
      append_rendered(result.latex, *call.args[i], result.diagnostics);
    }
    result.latex += "\\right)";
    return result;
  }
  const bool on_object = method != nullptr && !ir::is_module_path(*method->value, index_);
  const bool keywords = std::any_of(call.args.begin(), call.args.end(), [](const ir::ExprPtr& a) {
    return std::holds_alternative<ir::Keyword>(a->node);
  });
  const metadata::FunctionMetadata* entry = qualified ? index_.function(*qualified) : nullptr;
  // A method declared by its whole path (solver.step) is drawn by its template.
  if ((!on_object && !keywords) || (entry != nullptr && entry->latex_template && !keywords)) {
    return std::nullopt;
  }
  std::string_view name = "call";
  if (method != nullptr) {
    name = method->attr;
  } else if (qualified) {
    name = *qualified;
    name.remove_prefix(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
  }
  RenderedExpr result;
  result.latex = render_function_name(name, options_) + "\\left(";
  bool first = true;
  const auto argument = [&](const Expr& arg) {
    if (!first) {
      result.latex += ", ";
    }
    first = false;
    append_rendered(result.latex, arg, result.diagnostics);
  };
  if (on_object) {
    argument(*method->value);
  }
  for (const ir::ExprPtr& arg : call.args) {
    if (over_limit(result.latex.size())) {
      break;
    }
    argument(*arg);
  }
  result.latex += "\\right)";
  return result;
}

// The relation of a statement whose top node is `top`, drawn as `drawn`: an equation's first
// "=", nothing for any other node.
std::optional<Relation> equation_relation(const Expr& top, const RenderedExpr& drawn) {
  if (!std::holds_alternative<ir::Equal>(top.node) || !drawn.relation) {
    return std::nullopt;
  }
  return Relation{*drawn.relation, RelationSign::Equals};
}

}  // namespace

namespace {

// 16 times `size` plus 64 KiB, saturated: how much LaTeX a text of `size` bytes may give.
std::size_t latex_bound(std::size_t size) {
  constexpr std::size_t slack = std::size_t{64} * 1024;
  constexpr std::size_t growth = 16;
  return size > (std::numeric_limits<std::size_t>::max() - slack) / growth
             ? std::numeric_limits<std::size_t>::max()
             : growth * size + slack;
}

}  // namespace

DocumentBudget::DocumentBudget(std::size_t source_size)
    : bound(latex_bound(source_size)), left(bound) {}

RenderedStatement render_statement(const ir::Statement& statement, std::string_view source,
                                   const metadata::MetadataIndex& index,
                                   const RenderOptions& options, Syntax syntax,
                                   std::uint64_t span_start, std::uint64_t span_end,
                                   std::vector<std::string_view>* names, DocumentBudget* budget) {
  const std::size_t own_limit = latex_bound(source.size());
  const bool document_bound = budget != nullptr && budget->left < own_limit;
  const std::size_t limit = document_bound ? budget->left : own_limit;
  Renderer renderer(index, options, syntax, span_start, span_end, limit);
  const std::size_t names_before = names != nullptr ? names->size() : 0;
  renderer.record_names(names);
  RenderedStatement result = std::visit(
      Overloaded{
          [&](const ir::ExprStatement& expr) {
            renderer.mark_equations(*expr.expr);
            RenderedExpr drawn = renderer.render(*expr.expr, {});
            return RenderedStatement{std::move(drawn.latex), std::move(drawn.diagnostics),
                                     equation_relation(*expr.expr, drawn)};
          },
          [&](const ir::Assign& assign) {
            if (syntax == Syntax::Extended) {
              const ir::Name* target_name = root_name(*assign.target);
              renderer.set_statement(
                  target_name != nullptr ? std::string_view(target_name->id) : std::string_view(),
                  index_equation(*assign.target, *assign.value));
            }
            const auto* target = std::get_if<ir::Name>(&assign.target->node);
            const bool equation = target != nullptr && target->id.starts_with("eq_") &&
                                  std::holds_alternative<ir::Equal>(assign.value->node);
            if (equation) {
              renderer.mark_equations(*assign.value);
            }
            RenderedExpr value = renderer.render(*assign.value, {});
            if (equation) {
              RenderedStatement drawn{std::move(value.latex), std::move(value.diagnostics),
                                      equation_relation(*assign.value, value)};
              if (target->id.size() > 3) {
                drawn.label = target->id.substr(3);
              }
              return drawn;
            }
            RenderContext context;
            context.show_indices = value.indices.has_value();
            context.indices = value.indices;
            RenderedExpr drawn = renderer.render(*assign.target, context);
            RenderedStatement both;
            both.latex = std::move(drawn.latex);
            both.relation = Relation{both.latex.size() + 1, assign.update ? RelationSign::LeftArrow
                                                                          : RelationSign::Equals};
            both.latex += assign.update ? " \\leftarrow " : " = ";
            both.latex += value.latex;
            both.diagnostics = std::move(value.diagnostics);
            append_all(both.diagnostics, std::move(drawn.diagnostics));
            return both;
          },
      },
      statement);
  if (renderer.too_large() || renderer.over_limit(result.latex.size())) {
    result.latex = "\\text{" + latex_escape(source) + "}";
    result.relation.reset();
    result.label.reset();
    result.diagnostics = {Diagnostic{
        std::string(codes::unsupported),
        document_bound ? "formula too large to draw: the document's LaTeX would exceed " +
                             std::to_string(budget->bound) + " bytes"
                       : "formula too large to draw: its LaTeX would exceed " +
                             std::to_string(limit) + " bytes",
        ByteRange{span_start, span_end}, Severity::Warning}};
    if (names != nullptr) {
      names->resize(names_before);
    }
    if (document_bound) {
      budget->left = 0;  // what follows is drawn as text too
      return result;
    }
  }
  if (budget != nullptr) {
    budget->left -= std::min(budget->left, result.latex.size());
  }
  return result;
}

RenderedExpr render_expr(const ir::Expr& expr, const metadata::MetadataIndex& index,
                         const RenderOptions& options, Syntax syntax, const RenderContext& context,
                         std::uint64_t span_start, std::uint64_t span_end) {
  return Renderer(index, options, syntax, span_start, span_end).render(expr, context);
}

}  // namespace quillane::latex
