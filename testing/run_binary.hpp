// Test support: runs a built executable in a directory and captures its standard
// output, standard error and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillane::testing_support {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// The whole file; empty when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path);

/// Runs `binary args...` with `dir` as the working directory; the captured streams pass
/// through two scratch files in `scratch`. A signal gives the status 128 + its number.
Outcome run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                   std::vector<std::string> args, const std::filesystem::path& scratch);

}  // namespace quillane::testing_support
