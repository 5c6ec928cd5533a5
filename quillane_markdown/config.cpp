// Project configuration. Placeholder until configuration lands: the defaults.
#include "quillane_markdown/config.hpp"

namespace quillane::markdown {

RenderOptions load_project_config(const RenderOptions& defaults,
                                  const std::optional<std::filesystem::path>& /*path*/) {
  return defaults;
}

}  // namespace quillane::markdown
