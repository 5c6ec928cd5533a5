// The command line: declares `render`, `symbols` and `check`, runs one of them and
// maps the outcome to an exit status (0 done, 1 failure, 2 usage error).
#pragma once

#include <iosfwd>

#include "cli/output.hpp"

namespace quillane::cli {

/// Runs one command line. Failures, output that cannot be written and running out of
/// memory are reported on `err` as "Error: ..." with the status 1.
int run(int argc, const char* const* argv, DescriptorOutput& out, std::ostream& err);

}  // namespace quillane::cli
