// Forked workers over a shared counter of files, one pipe each, read with poll(); results
// are framed as the file's index and the result's length, then its bytes.
#include "cli/workers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "quillane_markdown/python_check.hpp"

namespace quillane::cli {
namespace {

constexpr std::size_t frame_header = 16;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void append_number(std::string& bytes, std::uint64_t value) {
  for (int k = 0; k < 8; ++k) {
    bytes.push_back(static_cast<char>((value >> (8 * k)) & 0xffU));
  }
}

std::uint64_t read_number(std::string_view bytes) {
  std::uint64_t value = 0;
  for (int k = 0; k < 8; ++k) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)])}
             << (8 * k);
  }
  return value;
}

// A child's life: take the next index, compute, send, until none is left; never returns.
// A result that cannot be computed (the child ran out of memory) is left to the parent.
[[noreturn]] void serve(int fd, std::atomic<std::size_t>& next, std::size_t count,
                        const std::function<std::string(std::size_t)>& compute) {
  int status = 0;
  try {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
      const std::string result = compute(k);
      std::string frame;
      frame.reserve(frame_header + result.size());
      append_number(frame, k);
      append_number(frame, result.size());
      frame += result;
      if (!write_all(fd, frame.data(), frame.size())) {
        status = 1;
        break;
      }
    }
  } catch (...) {
    status = 1;
  }
  // No destructors, no atexit handlers, no flush of the parent's buffered output.
  ::_exit(status);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;  // bytes read and not yet a whole frame
};

}  // namespace

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

unsigned default_workers(const std::vector<std::string>& files) {
  constexpr std::uint64_t bytes_per_worker = std::uint64_t{64} << 10;
  std::uint64_t bytes = 0;
  for (const std::string& file : files) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      bytes += static_cast<std::uint64_t>(status.st_size);
    }
  }
  const std::uint64_t by_size = 1 + bytes / bytes_per_worker;
  return static_cast<unsigned>(
      std::min<std::uint64_t>({available_processors(), files.size(), by_size}));
}

bool run_in_workers(std::size_t count, unsigned workers,
                    const std::function<std::string(std::size_t)>& compute,
                    const std::function<void(std::size_t, std::string)>& consume) {
  // The counter the children share: each takes the next file when it is free, so that one
  // large file does not hold up a share of small ones.
  void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    return false;
  }
  auto* next = new (shared) std::atomic<std::size_t>(0);
  std::vector<Child> children;
  children.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      break;
    }
    const pid_t pid = markdown::fork_with_python();
    if (pid < 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      break;
    }
    if (pid == 0) {
      ::close(ends[0]);
      for (const Child& other : children) {
        ::close(other.fd);
      }
      serve(ends[1], *next, count, compute);
    }
    ::close(ends[1]);
    children.push_back(Child{pid, ends[0], {}});
  }
  if (children.empty()) {
    ::munmap(shared, sizeof(std::atomic<std::size_t>));
    return false;
  }

  std::map<std::size_t, std::string> arrived;  // results ahead of the next one to consume
  std::size_t taken = 0;                       // results consumed so far
  const auto deliver = [&] {
    for (auto at = arrived.find(taken); at != arrived.end(); at = arrived.find(taken)) {
      std::string result = std::move(at->second);
      arrived.erase(at);
      consume(taken++, std::move(result));
    }
  };
  std::vector<pollfd> watched;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t open = children.size();
  while (open > 0) {
    watched.clear();
    for (const Child& child : children) {
      if (child.fd >= 0) {
        watched.push_back(pollfd{child.fd, POLLIN, 0});
      }
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (const pollfd& ready : watched) {
      if (ready.revents == 0) {
        continue;
      }
      Child* child = nullptr;
      for (Child& candidate : children) {
        if (candidate.fd == ready.fd) {
          child = &candidate;
        }
      }
      const ssize_t got = ::read(child->fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        ::close(child->fd);
        child->fd = -1;
        --open;
        continue;
      }
      child->pending.append(buffer.data(), static_cast<std::size_t>(got));
      std::size_t used = 0;
      while (child->pending.size() - used >= frame_header) {
        const std::string_view rest = std::string_view(child->pending).substr(used);
        const std::uint64_t size = read_number(rest.substr(8));
        if (rest.size() - frame_header < size) {
          break;
        }
        arrived.emplace(read_number(rest), std::string(rest.substr(frame_header, size)));
        used += frame_header + size;
      }
      child->pending.erase(0, used);
      deliver();
    }
  }
  // Read ends still open (poll failed) are closed first, so that a child blocked on a full
  // pipe ends (SIGPIPE) instead of waiting for ever; what it held back is computed below.
  for (Child& child : children) {
    if (child.fd >= 0) {
      ::close(child.fd);
      child.fd = -1;
    }
  }
  for (Child& child : children) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::munmap(shared, sizeof(std::atomic<std::size_t>));
  // What a child took and never sent is computed here, as one process would have.
  while (taken < count) {
    if (arrived.find(taken) == arrived.end()) {
      arrived.emplace(taken, compute(taken));
    }
    deliver();
  }
  return true;
}

void ByteWriter::number(std::uint64_t value) {
  append_number(bytes_, value);
}

void ByteWriter::text(std::string_view value) {
  number(value.size());
  bytes_ += value;
}

std::uint64_t ByteReader::number() {
  if (bytes_.size() < 8) {
    bytes_ = {};
    return 0;
  }
  const std::uint64_t value = read_number(bytes_);
  bytes_.remove_prefix(8);
  return value;
}

std::string ByteReader::text() {
  const std::uint64_t size = number();
  const std::string_view value = bytes_.substr(0, std::min<std::uint64_t>(size, bytes_.size()));
  bytes_.remove_prefix(value.size());
  return std::string(value);
}

}  // namespace quillane::cli
