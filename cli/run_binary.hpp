// Test support: runs the built quillane executable in a directory and captures
// its standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillane::cli_testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `quillane args...` with `dir` as the working directory; the captured streams
/// pass through two scratch files in `scratch`.
inline Outcome run_quillane(const std::filesystem::path& dir, std::vector<std::string> args,
                            const std::filesystem::path& scratch) {
  const std::filesystem::path out_path = scratch / ".stdout";
  const std::filesystem::path err_path = scratch / ".stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    static char name[] = "quillane";
    argv.push_back(name);
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execv(QUILLANE_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                 read_file_bytes(out_path), read_file_bytes(err_path)};
}

}  // namespace quillane::cli_testing
