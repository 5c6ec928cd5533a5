// Test support: runs a built executable in a directory and captures its standard
// output, standard error and exit status.
#pragma once

#include <cstdint>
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

/// What the child gets besides its arguments.
struct RunOptions {
  /// Standard output goes to this file instead of being captured (`out` stays empty).
  std::filesystem::path stdout_path;
  /// The child's address-space limit in bytes (RLIMIT_AS); 0 leaves it unlimited.
  std::uint64_t address_space_limit = 0;
};

/// Runs `binary args...` with `dir` as the working directory; the captured streams pass
/// through two scratch files in `scratch`. A signal gives the status 128 + its number.
Outcome run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                   std::vector<std::string> args, const std::filesystem::path& scratch,
                   const RunOptions& options = {});

}  // namespace quillane::testing_support
