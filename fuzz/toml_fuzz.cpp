// Fuzz target of the TOML reader alone: arbitrary bytes through the guard and toml++
// (built with assertions on), then the sidecar reading of the same document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "quillane_metadata/loader.hpp"
#include "quillane_metadata/toml_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool parsed = quillane::metadata::parse_toml_document(text).has_value();
  const quillane::metadata::MetadataIndex index =
      quillane::metadata::extract_sidecar_metadata(text);
  // A document the reader refuses contributes nothing.
  quillane::fuzz::check(parsed || (index.symbols().empty() && index.functions().empty()),
                        "a refused document gave metadata");
  return 0;
}
