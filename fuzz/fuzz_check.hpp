// Shared by the fuzz targets: a broken invariant names itself on standard error and
// aborts, so libFuzzer saves the input and the replay test fails with the reason.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quillane::fuzz {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

}  // namespace quillane::fuzz
