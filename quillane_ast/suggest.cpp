// Edit distance with swaps of neighbours (optimal string alignment), over bytes; names are
// short, so the table is small.
#include "quillane_ast/suggest.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace quillane {
namespace {

// Names longer than this are never compared: a misspelt key is short.
constexpr std::size_t longest_name = 64;

// The cast matters because std::tolower is undefined for a negative char other than EOF, which a
// non-ASCII byte can be.
char folded(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Keeps three rows of the table: `before` for i - 2, `previous` for i - 1, `current` for i.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // A swap reaches back two rows and columns, hence both guards; "ab" against "ba" costs 1,
      // not 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // In this order the rows shift down by one and the oldest becomes scratch space; reversed,
    // `before` would receive the newest row.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

}  // namespace

std::optional<std::string_view> closest(std::string_view written,
                                        const std::vector<std::string_view>& candidates) {
  // An empty name would otherwise be one insertion from any one-byte candidate.
  if (written.empty() || written.size() > longest_name) {
    return std::nullopt;
  }
  const std::size_t allowed = written.size() <= 4 ? 1 : written.size() <= 8 ? 2 : 3;
  std::optional<std::string_view> best;
  // Starting one above the limit lets the strict `<` below both reject distant candidates and keep
  // the earliest tie.
  std::size_t best_distance = allowed + 1;
  for (const std::string_view candidate : candidates) {
    if (candidate.size() > longest_name) {
      continue;
    }
    const std::size_t d = distance(written, candidate);
    if (d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace quillane
