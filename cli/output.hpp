// Standard output for the commands: a buffered stream over a file descriptor that keeps
// the operating system's reason when a write fails, so that the failure can be reported.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace quillane::cli {

/// Writes to `fd` through a buffer; after the first failed write, everything is dropped.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
  ~DescriptorBuffer() override;

  /// errno of the first failed write; 0 while every write succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // Writes the buffered bytes, then `size` bytes from `data`; false once a write failed.
  bool write_through(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::array<char, std::size_t{1} << 16> buffer_{};
};

/// An output stream over a file descriptor (standard output in the program).
class DescriptorOutput : public std::ostream {
 public:
  explicit DescriptorOutput(int fd);

  /// The operating system's message for the first failed write, if any.
  std::optional<std::string> error() const;

 private:
  DescriptorBuffer buffer_;
};

}  // namespace quillane::cli
