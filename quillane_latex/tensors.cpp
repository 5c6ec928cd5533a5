// Tensor index notation: contraction along @ chains, runs of subscripts and the tensor
// form of a kernel. Index names are drawn by the naming rules (`render_index_name`).
#include "quillane_latex/tensors.hpp"

#include "quillane_latex/names.hpp"
#include "quillane_latex/text.hpp"

namespace quillane::latex {

std::optional<Diagnostic> IndexChain::add(std::vector<std::string> own, ByteRange range) {
  if (!free_.empty() && !own.empty() && free_.back() == own.front()) {
    free_.pop_back();
    free_.insert(free_.end(), std::make_move_iterator(own.begin() + 1),
                 std::make_move_iterator(own.end()));
    return std::nullopt;
  }
  std::optional<Diagnostic> warning;
  if (!free_.empty() && !own.empty()) {
    warning = Diagnostic{std::string(codes::tensor_index),
                         "cannot infer contraction for indices ending in " + free_.back() +
                             " and starting with " + own.front(),
                         range, Severity::Warning};
  }
  free_.insert(free_.end(), std::make_move_iterator(own.begin()),
               std::make_move_iterator(own.end()));
  return warning;
}

SubscriptRun::SubscriptRun(std::string kernel)
    : kernel_(std::move(kernel)), holds_script_(kernel_.find_first_of("_^") != std::string::npos) {}

void SubscriptRun::add(const std::vector<std::string>& texts,
                       const metadata::MetadataIndex& index) {
  if (texts.empty()) {
    return;
  }
  if (holds_script_) {
    ++braces_;
    scripts_ += '}';
  }
  holds_script_ = true;
  LatexJoiner names;
  for (const std::string& text : texts) {
    names.append_piece(render_index_name(text, index));
  }
  scripts_ += "_{";
  scripts_ += names.text();
  scripts_ += '}';
}

std::string SubscriptRun::take() {
  if (scripts_.empty()) {
    return std::move(kernel_);
  }
  std::string latex(braces_, '{');
  latex.reserve(braces_ + kernel_.size() + scripts_.size());
  latex += kernel_;
  latex += scripts_;
  return latex;
}

std::vector<std::string> index_names(const std::vector<std::string>& texts) {
  std::vector<std::string> names;
  names.reserve(texts.size());
  for (const std::string& text : texts) {
    const std::size_t first = text.find_first_not_of('\\');
    names.push_back(first == std::string::npos ? std::string() : text.substr(first));
  }
  return names;
}

std::string tensor_form(std::string_view kernel, const std::vector<std::string>& names,
                        const metadata::MetadataIndex& index) {
  SubscriptRun run{std::string(kernel)};
  run.add(names, index);
  return run.take();
}

}  // namespace quillane::latex
