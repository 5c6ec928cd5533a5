// Metadata loading. Placeholder until the sidecar and stub layers land: built-ins only.
#include "quillane_metadata/loader.hpp"

#include "quillane_metadata/inline.hpp"

namespace quillane::metadata {

MetadataIndex extract_sidecar_metadata(std::string_view /*text*/) { return {}; }

MetadataIndex load_metadata_for_path(const std::optional<std::filesystem::path>& /*path*/,
                                     std::string_view source) {
  MetadataIndex index = MetadataIndex::with_builtins();
  index.merge(extract_inline_metadata(source));
  return index;
}

}  // namespace quillane::metadata
