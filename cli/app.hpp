// The command line: declares `render`, `symbols` and `check`, runs one of them and
// maps the outcome to an exit status (0 done, 1 failure, 2 usage error).
#pragma once

#include <iosfwd>

namespace quillane::cli {

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace quillane::cli
