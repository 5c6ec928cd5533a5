// Tensor index notation: indices that travel with their drawing, the free indices of an
// @ chain, subscripts written one after another on a kernel, and a kernel's tensor form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::latex {

/// An index that travels from where it was written (a subscript, a tensor symbol) to the
/// target, the other operands of a sum and the contraction: the name contraction compares,
/// and the LaTeX it was drawn with where it came from.
struct DrawnIndex {
  std::string name;
  std::string latex;
  friend bool operator==(const DrawnIndex&, const DrawnIndex&) = default;
};
using DrawnIndices = std::vector<DrawnIndex>;

/// The name an index written as `text` is compared by: the text without leading backslashes.
std::string index_name(std::string_view text);

/// An index written as `text` (a name, or LaTeX such as "\mu" or "n\_x"): its `index_name`, and
/// the text drawn as an index name.
DrawnIndex draw_index(std::string_view text, const metadata::MetadataIndex& index);

/// The free indices of an @ chain, built factor by factor: the chain's last free index
/// contracts with the next factor's first when their names are equal, so A_{ij}B_{jk}
/// leaves i and k free.
class IndexChain {
 public:
  IndexChain() = default;
  explicit IndexChain(DrawnIndices free) : free_(std::move(free)) {}

  /// Adds the next factor's indices. When both sides have indices and the ends differ,
  /// nothing contracts, the indices are concatenated and the warning (with `range`) says so.
  std::optional<Diagnostic> add(DrawnIndices own, ByteRange range);

  const DrawnIndices& free() const { return free_; }
  DrawnIndices take() { return std::move(free_); }

 private:
  DrawnIndices free_;
};

/// Subscripts written one after another on one kernel, a[i][j] as {a_{i}}_{j}: every
/// kernel that already holds "_" or "^" is braced, so all the opening braces come first.
class SubscriptRun {
 public:
  /// A `bracketed` kernel (\left(x_{i}\right)) takes a subscript without braces.
  explicit SubscriptRun(std::string kernel, bool bracketed = false);

  /// Adds one subscript of drawn indices; none (a[]) adds nothing. The indices run together
  /// when each is a single letter or a single control word (A_{ij}, T_{\mu\nu}) and are
  /// separated by commas otherwise (a_{2,0}), so that they never read as one.
  void add(const DrawnIndices& indices);
  /// The kernel with every subscript added.
  std::string take();

 private:
  std::string kernel_;
  bool holds_script_;
  std::size_t braces_ = 0;
  std::string scripts_;  // everything after the kernel: "}" closers and "_{...}" subscripts
};

/// kernel_{indices...}, the kernel braced when it holds "_" or "^".
std::string tensor_form(std::string_view kernel, const DrawnIndices& indices);

}  // namespace quillane::latex
