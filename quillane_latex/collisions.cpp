// Name collisions of one document: each distinct name is drawn once with its block's
// options, and drawings are grouped by how they typeset.
#include "quillane_latex/collisions.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "quillane_latex/names.hpp"

namespace quillane::latex {
namespace {

// A distinct name under one set of options, and how the naming rules draw it.
struct DrawnName {
  std::string_view name;
  RenderOptions options;
  std::size_t block = 0;
  std::string form;
  bool drops_something = false;
};

}  // namespace

std::string typeset_form(std::string_view latex) {
  std::string out;
  out.reserve(latex.size());
  for (std::size_t k = 0; k < latex.size(); ++k) {
    // "_{}" subscripts nothing; "\_{}" is an underscore and an empty group, which stays.
    if (latex.compare(k, 3, "_{}") == 0 && (k == 0 || latex[k - 1] != '\\')) {
      k += 2;
      continue;
    }
    out += latex[k];
  }
  return out;
}

std::vector<NameCollision> find_name_collisions(std::span<const NameUse> uses,
                                                const metadata::MetadataIndex& index) {
  // Most documents have no name whose drawing drops anything, and then nothing collides:
  // that is found without drawing or hashing a name.
  if (std::none_of(uses.begin(), uses.end(), [&](const NameUse& use) {
        return name_drawing_drops_something(use.name, use.options) &&
               index.symbol(use.name) == nullptr;
      })) {
    return {};
  }
  // Distinct names in the order of their first uses; a name drawn under other options in
  // another block counts once for each.
  std::vector<DrawnName> drawn;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  for (const NameUse& use : uses) {
    std::vector<std::size_t>& seen = by_name[use.name];
    bool known = false;
    for (const std::size_t k : seen) {
      known = known || drawn[k].options == use.options;
    }
    if (known) {
      continue;
    }
    seen.push_back(drawn.size());
    const bool rules = index.symbol(use.name) == nullptr;
    drawn.push_back(DrawnName{use.name, use.options, use.block,
                              typeset_form(render_name(use.name, index, use.options, {}).latex),
                              rules && name_drawing_drops_something(use.name, use.options)});
  }
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_form;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    by_form[drawn[k].form].push_back(k);
  }

  std::vector<NameCollision> collisions;
  std::unordered_set<std::string_view> as_written;
  for (const DrawnName& name : drawn) {
    if (!name.drops_something || as_written.contains(name.name)) {
      continue;
    }
    // The partner: the first other name drawn alike whose drawing drops nothing, else the
    // first other name (itself drawn as written then).
    const DrawnName* other = nullptr;
    for (const std::size_t k : by_form[name.form]) {
      const DrawnName& candidate = drawn[k];
      if (candidate.name != name.name &&
          (other == nullptr || (other->drops_something && !candidate.drops_something))) {
        other = &candidate;
      }
    }
    if (other == nullptr) {
      continue;
    }
    as_written.insert(name.name);
    // Two drawings that both drop something: both names are drawn as written, one warning.
    const bool both = other->drops_something && !as_written.contains(other->name);
    if (both) {
      as_written.insert(other->name);
    }
    collisions.push_back(NameCollision{std::string(name.name), std::string(other->name),
                                       render_name(other->name, index, other->options, {}).latex,
                                       name.block, both});
  }
  return collisions;
}

}  // namespace quillane::latex
