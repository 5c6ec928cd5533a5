// A stream buffer over a file descriptor that remembers why writing failed.
#include "cli/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillane::cli {

// Collects output in a fixed buffer and passes it to the descriptor when the buffer fills, on a
// flush or at destruction. Those paths all meet in write_through, which keeps the first errno;
// from then on nothing more is written, and the stream's owner can ask for the reason as text.
DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() {
  sync();
}

bool DescriptorBuffer::write_through(const char* data, std::size_t size) {
  const auto write_all = [this](const char* bytes, std::size_t count) {
    while (error_ == 0 && count > 0) {
      const ssize_t n = ::write(fd_, bytes, count);
      if (n < 0) {
        if (errno != EINTR) {
          error_ = errno;
        }
        continue;
      }
      bytes += n;
      count -= static_cast<std::size_t>(n);
    }
  };
  write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure, which discards the bytes that could not be
  // written.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  write_all(data, size);
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
  if (!write_through(nullptr, 0)) {
    return traits_type::eof();
  }
  // An eof argument asks only for a flush; a real character goes into the space just freed.
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  // With 6 bytes of room, 10 new bytes go out directly after the buffered ones, keeping their
  // order.
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(size));
    return size;
  }
  // Larger than the room left: written at once, without copying into the buffer.
  return write_through(data, count) ? size : 0;
}

int DescriptorBuffer::sync() {
  return write_through(nullptr, 0) ? 0 : -1;
}

// The base class is constructed before buffer_, so it starts with no buffer; rdbuf then attaches
// the finished one and clears the error state left by the null pointer.
DescriptorOutput::DescriptorOutput(int fd) : std::ostream(nullptr), buffer_(fd) {
  rdbuf(&buffer_);
}

std::optional<std::string> DescriptorOutput::error() const {
  if (buffer_.error() == 0) {
    return std::nullopt;
  }
  return std::string(std::strerror(buffer_.error()));
}

}  // namespace quillane::cli
