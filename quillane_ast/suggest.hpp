// The name a misspelt one was meant to be: "did you mean ...?" for keys, values, tables and
// directive options.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quillane {

/// The candidate nearest to `written` by edits (insertions, deletions, substitutions and
/// swaps of neighbours), when it is near enough to be meant: at most one edit for names of up
/// to four letters, two up to eight, three beyond; the first of equally near ones.
std::optional<std::string_view> closest(std::string_view written,
                                        const std::vector<std::string_view>& candidates);

}  // namespace quillane
