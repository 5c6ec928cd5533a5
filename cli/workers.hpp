// Many files on every processor: forked worker processes that share the files out, each
// handing its results back through a pipe, and the parent taking them in the order the files
// were named, so that what it prints is what one process would print.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::cli {

/// The processors this process may run on (its affinity), at least 1.
unsigned available_processors();

/// How many processes share out `files` when the command line does not say: one per
/// processor, but no more than one per 64 KiB of their sizes (a fork costs about what checking
/// a few kilobytes does) and no more than the files; 1 means none is forked.
unsigned default_workers(const std::vector<std::string>& files);

/// Runs `compute(k)` for every k below `count` in `workers` forked processes, which take the
/// next k as they become free, and hands each result to `consume` in order of k as soon as it
/// and every earlier one are in. A result no child delivered (a child that died) is computed
/// here, in order. The children inherit the interpreter already started and write nothing
/// but their results. False, with nothing done, when not even one process could be forked.
bool run_in_workers(std::size_t count, unsigned workers,
                    const std::function<std::string(std::size_t)>& compute,
                    const std::function<void(std::size_t, std::string)>& consume);

/// The bytes of a result sent from a worker: integers in eight bytes, strings with their
/// length before them.
class ByteWriter {
 public:
  void number(std::uint64_t value);
  void text(std::string_view value);
  void flag(bool value) { number(value ? 1 : 0); }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

/// Reads what a ByteWriter wrote, in the same order. A worker's result is never short, so a
/// read past the end is a fault of the program: it gives zeros and empty strings.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t number();
  std::string text();
  bool flag() { return number() != 0; }

 private:
  std::string_view bytes_;
};

}  // namespace quillane::cli
