// The math language a project reads: the core language, or the opt-in extended one
// (`[render] syntax = "extended"` in quillane.toml). Every stage that reads statements
// takes it as a parameter, always explicitly; `RenderOptions` starts from the core language.
#pragma once

#include <cstdint>

namespace quillane {

enum class Syntax : std::uint8_t {
  Core,      ///< the default language: its limits and diagnostics unchanged
  Extended,  ///< tuples, keywords, containers, comparisons, statements over several lines, ...
};

}  // namespace quillane
