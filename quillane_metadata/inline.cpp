// Inline metadata. Placeholder until the inline scanner lands: nothing declared.
#include "quillane_metadata/inline.hpp"

namespace quillane::metadata {

MetadataIndex extract_inline_metadata(std::string_view /*text*/) { return {}; }

}  // namespace quillane::metadata
