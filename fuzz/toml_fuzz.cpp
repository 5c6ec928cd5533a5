// Fuzz target of the TOML reader alone: arbitrary bytes through the guard and toml++
// (built with assertions on), then the sidecar reading of the same document and the checks
// of it as a sidecar and as a quillane.toml.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_metadata/checks.hpp"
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
  // A refused document is exactly one problem, an error; every problem lies in the text.
  for (const quillane::SettingProblems& problems :
       {quillane::metadata::check_sidecar_text("s.quillane.toml", text),
        quillane::markdown::check_config_text("quillane.toml", text)}) {
    quillane::fuzz::check(
        parsed || (problems.size() == 1 && problems.front().severity == quillane::Severity::Error),
        "a refused document is not one error");
    for (const quillane::SettingProblem& problem : problems) {
      quillane::fuzz::check(
          problem.offset <= text.size() && problem.line >= 1 && problem.column >= 1,
          "a problem outside the text");
    }
  }
  return 0;
}
