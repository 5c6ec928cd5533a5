// Runs a child process with fork and execv, its streams redirected to files.
#include "testing/run_binary.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quillane::testing_support {

std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file makes this insertion set failbit on `text`, but str() still returns the empty
  // string.
  text << in.rdbuf();
  return text.str();
}

Outcome run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                   std::vector<std::string> args, const std::filesystem::path& scratch,
                   const RunOptions& options) {
  // The child opens these paths after its chdir, the parent reads them from its own directory:
  // relative ones match only if both directories are the same.
  const std::filesystem::path out_path =
      options.stdout_path.empty() ? scratch / ".stdout" : options.stdout_path;
  const std::filesystem::path err_path = scratch / ".stderr";
  std::string name = binary.filename().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Setup failures end in _exit, which skips the exit handlers and stdio buffers copied from the
    // parent by fork.
    if (::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    // Soft and hard limits are both set, and execv preserves them.
    if (options.address_space_limit != 0) {
      const rlimit limit{options.address_space_limit, options.address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(125);
      }
    }
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The pointers borrow from `name` and `args`, which stay alive until execv replaces the
    // process; execv needs the closing null.
    std::vector<char*> argv;
    argv.push_back(name.data());
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Evaluated after the wait, so the child has finished writing; death by SIGSEGV (11) gives 139.
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                 options.stdout_path.empty() ? read_file_bytes(out_path) : std::string(),
                 read_file_bytes(err_path)};
}

}  // namespace quillane::testing_support
