// Whole-file reads and the lexical parent of a path.
#include "quillane_ast/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "quillane_ast/text.hpp"

namespace quillane {
namespace {

constexpr std::string_view not_regular = "not a regular file";

ReadResult os_error(int error) {
  return ReadResult{{}, std::string(std::strerror(error))};
}

// Closes the descriptor on every way out, after the result (and errno) has been read.
struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

// Reads the open file `fd` to its end, then checks the text.
ReadResult read_open_file(int fd) {
  // Read straight into the string: sized from the file's status, grown if the
  // file turns out longer (or has no size, like a pipe).
  ReadResult result;
  struct stat status {};
  std::size_t capacity = 1 << 16;
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    capacity = static_cast<std::size_t>(status.st_size) + 1;
  }
  std::string& text = result.text;
  std::size_t length = 0;
  try {
    text.resize(capacity);
    for (;;) {
      if (length == text.size()) {
        text.resize(text.size() * 2);
      }
      const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        return os_error(errno);  // a directory fails here with EISDIR
      }
      if (n == 0) {
        break;
      }
      length += static_cast<std::size_t>(n);
    }
  } catch (const std::exception&) {
    // A file without end (a device such as /dev/zero) grows the buffer until memory
    // runs out (std::bad_alloc, or std::length_error past the largest string): a read
    // failure like any other, not a crash.
    return os_error(ENOMEM);
  }
  text.resize(length);
  if (!is_valid_utf8(result.text)) {
    return ReadResult{{}, std::string("stream did not contain valid UTF-8")};
  }
  return result;
}

}  // namespace

ReadResult read_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return os_error(errno);
  }
  const Closer closer{fd};
  return read_open_file(fd);
}

ReadResult read_regular_text_file(const std::filesystem::path& path) {
  // The status is read twice. Before opening: opening a FIFO blocks until a writer comes,
  // and opening a device can have effects of its own. After opening, on what was opened:
  // the name may have changed in between; O_NONBLOCK keeps that open from waiting (it
  // changes nothing for a regular file).
  if (!regular_file_exists(path)) {
    return ReadResult{{}, std::string(not_regular)};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return os_error(errno);
  }
  const Closer closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return ReadResult{{}, std::string(not_regular)};
  }
  return read_open_file(fd);
}

bool regular_file_exists(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::filesystem::path> parent_directory(const std::filesystem::path& path) {
  std::string text = path.native();
  // Trailing separators are not components: "a/b/" has the parent "a".
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  if (text.empty() || text.find_first_not_of('/') == std::string::npos) {
    return std::nullopt;
  }
  // std::filesystem gives "" for a bare name, which stands for the current directory.
  return std::filesystem::path(text).parent_path();
}

}  // namespace quillane
