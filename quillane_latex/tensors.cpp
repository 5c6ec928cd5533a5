// Tensor index notation: contraction along @ chains, runs of subscripts and the tensor
// form of a kernel. Index names are drawn by the naming rules (`render_index_name`).
#include "quillane_latex/tensors.hpp"

#include <algorithm>

#include "quillane_ast/text.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_latex/text.hpp"

namespace quillane::latex {
namespace {

// One alphabetic character ("i", "α") or one control word ("\mu"): indices that can stand
// side by side without reading as one.
bool is_compact_index(std::string_view latex) {
  // The size check sends a lone backslash past this branch; `all_of` over the empty rest would
  // otherwise accept it as a control word.
  if (latex.size() > 1 && latex.front() == '\\') {
    return std::all_of(latex.begin() + 1, latex.end(), is_ascii_letter);
  }
  if (latex.empty()) {
    return false;
  }
  // `decode_utf8` moves `pos` past one character, so "ж" (two bytes) ends at the size and passes,
  // while "ab" stops at 1 and fails.
  std::size_t pos = 0;
  return is_alphabetic(decode_utf8(latex, pos)) && pos == latex.size();
}

}  // namespace

std::string index_name(std::string_view text) {
  // Only leading backslashes go: "\mu" becomes "mu", "n\_x" stays whole, and a text of nothing but
  // backslashes gives an empty name.
  const std::size_t first = text.find_first_not_of('\\');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

DrawnIndex draw_index(std::string_view text, const metadata::MetadataIndex& index) {
  return DrawnIndex{index_name(text), render_index_name(text, index)};
}

std::optional<Diagnostic> IndexChain::add(DrawnIndices own, ByteRange range) {
  // At most one pair contracts per factor: free i, j with own j, i leaves i, i. An empty side
  // skips both this and the warning, and the indices are just appended.
  if (!free_.empty() && !own.empty() && free_.back().name == own.front().name) {
    free_.pop_back();
    free_.insert(free_.end(), std::make_move_iterator(own.begin() + 1),
                 std::make_move_iterator(own.end()));
    return std::nullopt;
  }
  std::optional<Diagnostic> warning;
  if (!free_.empty() && !own.empty()) {
    // The message must be built before the insert below, which moves the names out of `own`.
    warning = Diagnostic{std::string(codes::tensor_index),
                         "cannot infer contraction for indices ending in " + free_.back().name +
                             " and starting with " + own.front().name,
                         range, Severity::Warning};
  }
  free_.insert(free_.end(), std::make_move_iterator(own.begin()),
               std::make_move_iterator(own.end()));
  return warning;
}

// `kernel_` is declared before `holds_script_`, so it is already initialised when searched; the
// parameter has been moved from by then.
SubscriptRun::SubscriptRun(std::string kernel, bool bracketed)
    : kernel_(std::move(kernel)),
      holds_script_(!bracketed && kernel_.find_first_of("_^") != std::string::npos) {}

void SubscriptRun::add(const DrawnIndices& indices) {
  if (indices.empty()) {
    return;
  }
  // The closer is written now and its opener only counted. For a[i][j] the second call makes
  // `scripts_` "_{i}}_{j}" with `braces_` at 1, and `take` puts "{a" in front.
  if (holds_script_) {
    ++braces_;
    scripts_ += '}';
  }
  holds_script_ = true;
  scripts_ += "_{";
  const bool compact = std::all_of(indices.begin(), indices.end(), [](const DrawnIndex& drawn) {
    return is_compact_index(drawn.latex);
  });
  if (compact) {
    // The joiner adds the space in "\alpha i", which plain concatenation would turn into
    // "\alphai".
    LatexJoiner names;
    for (const DrawnIndex& drawn : indices) {
      names.append_piece(drawn.latex);
    }
    scripts_ += names.text();
  } else {
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (i > 0) {
        scripts_ += ',';
      }
      scripts_ += indices[i].latex;
    }
  }
  scripts_ += '}';
}

std::string SubscriptRun::take() {
  // This path moves the kernel out, so call `take` once, after the last `add`.
  if (scripts_.empty()) {
    return std::move(kernel_);
  }
  std::string latex(braces_, '{');
  latex.reserve(braces_ + kernel_.size() + scripts_.size());
  latex += kernel_;
  latex += scripts_;
  return latex;
}

std::string tensor_form(std::string_view kernel, const DrawnIndices& indices) {
  SubscriptRun run{std::string(kernel)};
  run.add(indices);
  return run.take();
}

}  // namespace quillane::latex
