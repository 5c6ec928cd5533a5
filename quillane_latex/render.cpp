// Statement and expression rendering: one line of LaTeX per lowered statement, with
// parentheses by precedence, juxtaposed products, \frac, superscripts, calls through
// metadata templates and tensor index notation over subscripts and @ products.
#include "quillane_latex/render.hpp"

#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "quillane_ir/lower.hpp"
#include "quillane_latex/names.hpp"

namespace quillane::latex {
namespace {

using ir::Expr;
using ir::Operator;

constexpr std::uint8_t precedence_equal = 1;
constexpr std::uint8_t precedence_sum = 3;
constexpr std::uint8_t precedence_product = 5;
constexpr std::uint8_t precedence_unary = 7;
constexpr std::uint8_t precedence_power = 8;
constexpr std::uint8_t precedence_atom = 100;

constexpr std::string_view frac_open = "\\frac{";

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

const ir::BinOp* sum_node(const Expr& expr) {
  const auto* bin = std::get_if<ir::BinOp>(&expr.node);
  return bin != nullptr && (bin->op == Operator::Add || bin->op == Operator::Sub) ? bin : nullptr;
}

const ir::BinOp* product_node(const Expr& expr) {
  const auto* bin = std::get_if<ir::BinOp>(&expr.node);
  return bin != nullptr && (bin->op == Operator::Mul || bin->op == Operator::Div ||
                            bin->op == Operator::MatMul)
             ? bin
             : nullptr;
}

std::string wrap(std::string_view latex) {
  std::string out;
  out.reserve(latex.size() + 13);
  out += "\\left(";
  out += latex;
  out += "\\right)";
  return out;
}

void append_all(Diagnostics& to, Diagnostics&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  for (Diagnostic& diagnostic : from) {
    to.push_back(std::move(diagnostic));
  }
}

// The operands of an @ chain below `expr`, left to right. Chains the parser builds
// nest on the left only; an explicit stack also covers trees built by hand.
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

// The index a tensor subscript reports: its text without leading backslashes.
std::string bare_index(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\\');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// The indices and marker a node yields under the empty context, which is all a sum
// needs from the first rendering of an operand.
struct IndexProbe {
  std::optional<std::vector<std::string>> indices;
  bool indexed = false;
};

class Renderer {
 public:
  Renderer(const metadata::MetadataIndex& index, const RenderOptions& options,
           std::uint64_t span_start, std::uint64_t span_end)
      : index_(index), options_(options), range_{span_start, span_end} {}

  RenderedExpr render(const Expr& expr, const RenderContext& context);

 private:
  Diagnostic warning(std::string_view code, std::string message) const {
    return Diagnostic{std::string(code), std::move(message), range_, Severity::Warning};
  }

  RenderedExpr render_sum(const Expr& top);
  RenderedExpr render_product(const Expr& top);
  RenderedExpr render_power(const ir::BinOp& power);
  RenderedExpr render_unary(const ir::UnaryOp& unary, const RenderContext& context);
  RenderedExpr render_equal(const Expr& top, const RenderContext& context);
  RenderedExpr render_call(const ir::Call& call);
  RenderedExpr render_postfix(const Expr& top, const RenderContext& context);
  void render_subscripts(const std::vector<const ir::Subscript*>& run, RenderedExpr& result);
  std::string expand_template(std::string_view pattern, const std::vector<RenderedExpr>& args,
                              Diagnostics& diagnostics) const;
  IndexProbe probe(const Expr& operand);

  const metadata::MetadataIndex& index_;
  const RenderOptions& options_;
  ByteRange range_;
  // Results of nodes that ignore their context, rendered while a sum probed one of its
  // operands and taken back (once) when the operand is rendered again.
  std::unordered_map<const Expr*, RenderedExpr> pending_;
};

RenderedExpr Renderer::render(const Expr& expr, const RenderContext& context) {
  if (!pending_.empty()) {
    if (auto found = pending_.find(&expr); found != pending_.end()) {
      RenderedExpr result = std::move(found->second);
      pending_.erase(found);
      return result;
    }
  }
  return std::visit(
      Overloaded{
          [&](const ir::Name& name) { return render_name(name.id, index_, options_, context); },
          [&](const ir::Number& number) {
            RenderedExpr result;
            result.latex = escape_underscores(number.text);
            return result;
          },
          [&](const ir::Str& str) {
            RenderedExpr result;
            result.latex = "\\text{" + latex_escape(str.value) + "}";
            return result;
          },
          [&](const ir::UnaryOp& unary) { return render_unary(unary, context); },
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
            }
            return RenderedExpr{};
          },
          [&](const ir::Equal&) { return render_equal(expr, context); },
          [&](const ir::Call& call) { return render_call(call); },
          [&](const ir::Attribute&) { return render_postfix(expr, context); },
          [&](const ir::Subscript&) { return render_postfix(expr, context); },
          [&](const ir::Paren& paren) {
            RenderedExpr inner = render(*paren.inner, context);
            inner.latex = wrap(inner.latex);
            inner.precedence = precedence_atom;
            return inner;
          },
          [&](const ir::Unsupported& unsupported) {
            RenderedExpr result;
            result.latex = "\\text{" + latex_escape(unsupported.raw) + "}";
            result.diagnostics.push_back(
                warning(codes::unsupported, "unsupported expression: " + unsupported.raw));
            return result;
          },
      },
      expr.node);
}

IndexProbe Renderer::probe(const Expr& operand) {
  // Nodes that pass their context on are walked; the first node below them that
  // ignores its context is rendered now and kept for the second rendering.
  const Expr* current = &operand;
  while (true) {
    if (const auto* unary = std::get_if<ir::UnaryOp>(&current->node)) {
      current = unary->operand.get();
    } else if (const auto* paren = std::get_if<ir::Paren>(&current->node)) {
      current = paren->inner.get();
    } else if (const auto* attribute = std::get_if<ir::Attribute>(&current->node)) {
      current = attribute->value.get();
    } else if (std::holds_alternative<ir::Name>(current->node) ||
               std::holds_alternative<ir::Equal>(current->node)) {
      // Under the empty context a name is never drawn with indices, and an equation
      // carries none.
      return {};
    } else {
      RenderedExpr result = render(*current, {});
      IndexProbe found{result.indices, result.indexed};
      pending_.insert_or_assign(current, std::move(result));
      return found;
    }
  }
}

RenderedExpr Renderer::render_sum(const Expr& top) {
  // a + b + c nests on the left as deep as the chain is long, so the chain is walked
  // in a loop. Each operand is rendered twice (plain, then with the shared indices);
  // a node that ignores its context is rendered once and its result reused, which
  // keeps the work linear.
  std::vector<const ir::BinOp*> chain;
  const Expr* bottom = &top;
  while (const ir::BinOp* sum = sum_node(*bottom)) {
    chain.push_back(sum);
    bottom = sum->left.get();
  }

  RenderedExpr result;
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ir::BinOp& sum = **it;
    const Expr& right = *sum.right;

    // The chain so far is a sum, which ignores its context: its result stands for
    // both renderings of the left operand.
    IndexProbe left_probe =
        first ? probe(*bottom) : IndexProbe{std::move(result.indices), result.indexed};
    IndexProbe right_probe = probe(right);

    RenderContext shared;
    if (left_probe.indexed) {
      shared.indices = std::move(left_probe.indices);
    } else if (right_probe.indexed) {
      shared.indices = std::move(right_probe.indices);
    }

    if (first) {
      RenderedExpr left = render(*bottom, shared);
      result.latex = left.precedence < precedence_sum ? wrap(left.latex) : std::move(left.latex);
      result.diagnostics = std::move(left.diagnostics);
      first = false;
    }
    RenderedExpr rendered_right = render(right, shared);
    result.latex += sum.op == Operator::Add ? " + " : " - ";
    if (rendered_right.precedence < precedence_sum + 1) {
      result.latex += wrap(rendered_right.latex);
    } else {
      result.latex += rendered_right.latex;
    }
    append_all(result.diagnostics, std::move(rendered_right.diagnostics));
    result.indexed = shared.indices.has_value();
    result.indices = std::move(shared.indices);
    result.precedence = precedence_sum;
  }
  return result;
}

RenderedExpr Renderer::render_product(const Expr& top) {
  // a * b / c @ d nests on the left as deep as it is long: the chain is walked in a
  // loop. Every \frac{ opens before the innermost operand, so the text is written once
  // from left to right; `opened` counts the bytes of fractions not yet reached.
  std::vector<const ir::BinOp*> chain;
  const Expr* bottom = &top;
  std::size_t opened = 0;
  while (const ir::BinOp* product = product_node(*bottom)) {
    chain.push_back(product);
    if (product->op == Operator::Div) {
      opened += frac_open.size();
    }
    bottom = product->left.get();
  }

  SideBySide latex;
  for (std::size_t i = 0; i < opened; i += frac_open.size()) {
    latex.append(frac_open);
  }
  const ir::BinOp& innermost = *chain.back();
  RenderContext show_indices;
  show_indices.show_indices = true;
  RenderedExpr result =
      render(*bottom, innermost.op == Operator::MatMul ? show_indices : RenderContext{});
  if (innermost.op == Operator::Mul && result.precedence < precedence_product) {
    latex.append(wrap(result.latex));
  } else {
    latex.append(result.latex);
  }

  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ir::BinOp& product = **it;
    if (product.op != Operator::MatMul) {
      // Products and fractions carry no indices; their operands get the empty context.
      RenderedExpr right = render(*product.right, {});
      if (product.op == Operator::Div) {
        opened -= frac_open.size();
        latex.append("}{");
        latex.append(right.latex);
        latex.append("}");
      } else if (right.precedence < precedence_product + 1) {
        latex.append_factor(wrap(right.latex));
      } else if (latex.text().size() == opened) {
        latex.append(right.latex);
      } else {
        latex.append_factor(right.latex);
      }
      append_all(result.diagnostics, std::move(right.diagnostics));
      result.indices.reset();
      result.indexed = false;
      result.precedence = product.op == Operator::Div ? precedence_atom : precedence_product;
      continue;
    }
    // The left operand is the first factor, or the chain so far; its free indices
    // are the accumulated ones.
    std::vector<std::string> free = std::move(result.indices).value_or(std::vector<std::string>{});
    const auto contract = [&](const Expr& operand) {
      RenderedExpr factor = render(operand, show_indices);
      std::vector<std::string> own = std::move(factor.indices).value_or(std::vector<std::string>{});
      if (latex.text().size() == opened) {
        latex.append(factor.latex);
        free = std::move(own);
      } else {
        latex.append_factor(factor.latex);
        if (!free.empty() && !own.empty() && free.back() == own.front()) {
          free.pop_back();
          free.insert(free.end(), std::make_move_iterator(own.begin() + 1),
                      std::make_move_iterator(own.end()));
        } else {
          if (!free.empty() && !own.empty()) {
            result.diagnostics.push_back(warning(
                codes::tensor_index, "cannot infer contraction for indices ending in " +
                                         free.back() + " and starting with " + own.front()));
          }
          free.insert(free.end(), std::make_move_iterator(own.begin()),
                      std::make_move_iterator(own.end()));
        }
      }
      append_all(result.diagnostics, std::move(factor.diagnostics));
    };
    if (product_node(*product.right) != nullptr &&
        std::get<ir::BinOp>(product.right->node).op == Operator::MatMul) {
      for (const Expr* operand : flatten_matmul(*product.right)) {
        contract(*operand);
      }
    } else {
      contract(*product.right);  // the parser's chains: never an @ on the right
    }
    result.indices = std::move(free);
    result.indexed = true;
    result.precedence = precedence_product;
  }
  result.latex = latex.take();
  return result;
}

RenderedExpr Renderer::render_power(const ir::BinOp& power) {
  RenderedExpr base = render(*power.left, {});
  RenderedExpr exponent = render(*power.right, {});
  RenderedExpr result;
  result.latex.reserve(base.latex.size() + exponent.latex.size() + 16);
  if (base.precedence < precedence_power) {
    result.latex = wrap(base.latex);
  } else if (base.latex.find('^') != std::string::npos) {
    // e^{x}^{2} is a double superscript; {e^{x}}^{2} is what is meant.
    result.latex += '{';
    result.latex += base.latex;
    result.latex += '}';
  } else {
    result.latex = std::move(base.latex);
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

RenderedExpr Renderer::render_unary(const ir::UnaryOp& unary, const RenderContext& context) {
  RenderedExpr result = render(*unary.operand, context);
  std::string latex = unary.op == ir::UnaryOperator::Plus ? "+" : "-";
  if (result.precedence < precedence_unary) {
    latex += wrap(result.latex);
  } else {
    latex += result.latex;
  }
  result.latex = std::move(latex);
  result.precedence = precedence_unary;
  return result;
}

RenderedExpr Renderer::render_equal(const Expr& top, const RenderContext& context) {
  std::vector<const ir::Equal*> chain;
  const Expr* bottom = &top;
  while (const auto* equal = std::get_if<ir::Equal>(&bottom->node)) {
    chain.push_back(equal);
    bottom = equal->left.get();
  }
  RenderedExpr result = render(*bottom, context);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    RenderedExpr right = render(*(*it)->right, context);
    result.latex += " = ";
    result.latex += right.latex;
    append_all(result.diagnostics, std::move(right.diagnostics));
  }
  result.indices.reset();
  result.indexed = false;
  result.precedence = precedence_equal;
  return result;
}

RenderedExpr Renderer::render_call(const ir::Call& call) {
  const std::optional<std::string> qualified = ir::qualified_name(*call.func);
  std::string_view short_name = "call";
  if (qualified) {
    short_name = *qualified;
    if (const std::size_t dot = short_name.rfind('.'); dot != std::string_view::npos) {
      short_name.remove_prefix(dot + 1);
    }
  }

  std::vector<RenderedExpr> args;
  args.reserve(call.args.size());
  for (const ir::ExprPtr& arg : call.args) {
    args.push_back(render(*arg, {}));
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
  result.latex = operator_name(short_name) + "\\left(";
  for (std::size_t i = 0; i < args.size(); ++i) {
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
                                      Diagnostics& diagnostics) const {
  std::string out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  while (i < pattern.size()) {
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
  // a.b[i].c... nests on the left as deep as it is long. Walking down works out the
  // context of the innermost value: an attribute passes its own on, a subscript gives
  // its base one that suppresses indices.
  RenderContext suppress;
  suppress.suppress_indices = true;
  std::vector<const Expr*> chain;
  const Expr* bottom = &top;
  const RenderContext* bottom_context = &context;
  while (true) {
    if (!chain.empty() && !pending_.empty() && pending_.contains(bottom)) {
      break;  // already rendered while a sum probed its operand
    }
    if (const auto* attribute = std::get_if<ir::Attribute>(&bottom->node)) {
      chain.push_back(bottom);
      bottom = attribute->value.get();
    } else if (const auto* subscript = std::get_if<ir::Subscript>(&bottom->node)) {
      chain.push_back(bottom);
      bottom_context = &suppress;
      bottom = subscript->value.get();
    } else {
      break;
    }
  }

  RenderedExpr result = render(*bottom, *bottom_context);
  std::vector<const ir::Subscript*> run;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const auto* subscript = std::get_if<ir::Subscript>(&(*it)->node)) {
      run.push_back(subscript);
      continue;
    }
    render_subscripts(run, result);
    run.clear();
    const auto& attribute = std::get<ir::Attribute>((*it)->node);
    result.latex = operator_name(attribute.attr);
    result.precedence = precedence_atom;
  }
  render_subscripts(run, result);
  return result;
}

void Renderer::render_subscripts(const std::vector<const ir::Subscript*>& run,
                                 RenderedExpr& result) {
  // Consecutive subscripts a[i][j] write a_{i} as the kernel of the next one; each
  // kernel holding "_" is braced, so all the opening braces come first.
  if (run.empty()) {
    return;
  }
  bool holds_script = result.latex.find_first_of("_^") != std::string::npos;
  std::size_t braces = 0;
  std::string scripts;  // everything after the kernel: "}" closers and "_{...}" subscripts
  std::vector<std::string> texts;
  for (const ir::Subscript* subscript : run) {
    texts.clear();
    texts.reserve(subscript->indices.size());
    for (const ir::ExprPtr& item : subscript->indices) {
      if (const auto* name = std::get_if<ir::Name>(&item->node)) {
        const metadata::SymbolMetadata* entry = index_.symbol(name->id);
        texts.push_back(entry != nullptr ? entry->latex
                                         : render_name_piece(name->id, options_.auto_name_symbol));
      } else if (const auto* number = std::get_if<ir::Number>(&item->node)) {
        texts.push_back(number->text);
      } else {
        RenderedExpr rendered = render(*item, {});
        texts.push_back(std::move(rendered.latex));
        append_all(result.diagnostics, std::move(rendered.diagnostics));
      }
    }
    if (texts.empty()) {
      continue;  // a[] adds no subscript
    }
    if (holds_script) {
      ++braces;
      scripts += '}';
    }
    holds_script = true;
    SideBySide names;
    for (const std::string& text : texts) {
      names.append_piece(render_index_name(text, index_));
    }
    scripts += "_{";
    scripts += names.text();
    scripts += '}';
  }
  std::string latex(braces, '{');
  latex += result.latex;
  latex += scripts;
  result.latex = std::move(latex);

  std::vector<std::string> indices;
  indices.reserve(texts.size());
  for (const std::string& text : texts) {
    indices.push_back(bare_index(text));
  }
  result.indices = std::move(indices);
  result.indexed = true;
  result.precedence = precedence_atom;
}

}  // namespace

RenderedStatement render_statement(const ir::Statement& statement,
                                   const metadata::MetadataIndex& index,
                                   const RenderOptions& options, std::uint64_t span_start,
                                   std::uint64_t span_end) {
  Renderer renderer(index, options, span_start, span_end);
  return std::visit(
      Overloaded{
          [&](const ir::ExprStatement& expr) {
            RenderedExpr result = renderer.render(*expr.expr, {});
            return RenderedStatement{std::move(result.latex), std::move(result.diagnostics)};
          },
          [&](const ir::Assign& assign) {
            RenderedExpr value = renderer.render(*assign.value, {});
            const auto* target = std::get_if<ir::Name>(&assign.target->node);
            if (target != nullptr && target->id.starts_with("eq_") &&
                std::holds_alternative<ir::Equal>(assign.value->node)) {
              return RenderedStatement{std::move(value.latex), std::move(value.diagnostics)};
            }
            RenderContext context;
            context.show_indices = value.indices.has_value();
            context.indices = value.indices;
            RenderedExpr drawn = renderer.render(*assign.target, context);
            RenderedStatement result;
            result.latex = std::move(drawn.latex);
            result.latex += " = ";
            result.latex += value.latex;
            result.diagnostics = std::move(value.diagnostics);
            append_all(result.diagnostics, std::move(drawn.diagnostics));
            return result;
          },
      },
      statement);
}

RenderedExpr render_expr(const ir::Expr& expr, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context,
                         std::uint64_t span_start, std::uint64_t span_end) {
  return Renderer(index, options, span_start, span_end).render(expr, context);
}

std::string latex_escape(std::string_view text) {
  // Inside \text{} a bare "%" comments out the closing brace and "#", "&", "_", "^" are
  // errors; "$" would end a Markdown math fence.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\':
      out += "\\textbackslash{}";
      break;
    case '{':
    case '}':
    case '#':
    case '$':
    case '%':
    case '&':
    case '_':
      out += '\\';
      out += c;
      break;
    case '^':
      out += "\\textasciicircum{}";
      break;
    case '~':
      out += "\\textasciitilde{}";
      break;
    default:
      out += c;
    }
  }
  return out;
}

}  // namespace quillane::latex
