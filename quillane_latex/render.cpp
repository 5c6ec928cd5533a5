// Statement rendering. Placeholder until the renderer lands: an Unsupported
// statement is drawn as its text, everything else as nothing.
#include "quillane_latex/render.hpp"

#include <variant>

namespace quillane::latex {

RenderedStatement render_statement(const ir::Statement& statement,
                                   const metadata::MetadataIndex& index,
                                   const RenderOptions& options, std::uint64_t span_start,
                                   std::uint64_t span_end) {
  if (const auto* expr = std::get_if<ir::ExprStatement>(&statement)) {
    RenderedExpr r = render_expr(*expr->expr, index, options, {}, span_start, span_end);
    return RenderedStatement{std::move(r.latex), {}};
  }
  return {};
}

RenderedExpr render_expr(const ir::Expr& expr, const metadata::MetadataIndex& /*index*/,
                         const RenderOptions& /*options*/, const RenderContext& /*context*/,
                         std::uint64_t /*span_start*/, std::uint64_t /*span_end*/) {
  RenderedExpr result;
  if (const auto* unsupported = std::get_if<ir::Unsupported>(&expr.node)) {
    result.latex = "\\text{" + latex_escape(unsupported->raw) + "}";
  }
  return result;
}

std::string latex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\':
      out += "\\textbackslash{}";
      break;
    case '{':
      out += "\\{";
      break;
    case '}':
      out += "\\}";
      break;
    default:
      out += c;
    }
  }
  return out;
}

}  // namespace quillane::latex
