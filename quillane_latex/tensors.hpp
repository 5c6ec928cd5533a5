// Tensor index notation: the free indices of an @ chain, subscripts written one after
// another on a kernel, and a kernel drawn with a list of index names.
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

/// The free indices of an @ chain, built factor by factor: the chain's last free index
/// contracts with the next factor's first when the two are equal, so A_{ij}B_{jk} leaves
/// i and k free.
class IndexChain {
 public:
  IndexChain() = default;
  explicit IndexChain(std::vector<std::string> free) : free_(std::move(free)) {}

  /// Adds the next factor's indices. When both sides have indices and the ends differ,
  /// nothing contracts, the indices are concatenated and the warning (with `range`) says so.
  std::optional<Diagnostic> add(std::vector<std::string> own, ByteRange range);

  const std::vector<std::string>& free() const { return free_; }
  std::vector<std::string> take() { return std::move(free_); }

 private:
  std::vector<std::string> free_;
};

/// Subscripts written one after another on one kernel, a[i][j] as {a_{i}}_{j}: every
/// kernel that already holds "_" or "^" is braced, so all the opening braces come first.
class SubscriptRun {
 public:
  explicit SubscriptRun(std::string kernel);

  /// Adds one subscript of index texts, each drawn as an index name; none (a[]) adds nothing.
  void add(const std::vector<std::string>& texts, const metadata::MetadataIndex& index);
  /// The kernel with every subscript added.
  std::string take();

 private:
  std::string kernel_;
  bool holds_script_;
  std::size_t braces_ = 0;
  std::string scripts_;  // everything after the kernel: "}" closers and "_{...}" subscripts
};

/// The names a subscript's index texts stand for, to compare and to carry on: the texts
/// without their leading backslashes.
std::vector<std::string> index_names(const std::vector<std::string>& texts);

/// kernel_{names...}, the kernel braced when it holds "_" or "^".
std::string tensor_form(std::string_view kernel, const std::vector<std::string>& names,
                        const metadata::MetadataIndex& index);

}  // namespace quillane::latex
