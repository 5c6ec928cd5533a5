// Reading and writing framed messages.
#include "cli/lsp_transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "quillane_ast/text.hpp"

namespace quillane::cli {
namespace {

// Turns a byte stream into frames and writes messages back out in the same framing. Bytes gathered
// by feed stay in one buffer, and next takes at most one frame from its front, so a caller repeats
// next until it gives nullopt before feeding more. Two states outlive a call: a count of oversized
// content still to drop, handled first, and a flag that makes next search for a new header after a
// malformed one.
constexpr std::string_view header_end = "\r\n\r\n";
constexpr std::string_view length_field = "Content-Length:";

bool same_letter(char x, char y) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return lower(x) == lower(y);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

// The value of the one Content-Length field of `header` (its lines without the blank
// line that ends it); nullopt when it is missing, repeated or not a decimal number.
std::optional<std::uint64_t> content_length(std::string_view header) {
  std::optional<std::uint64_t> length;
  while (!header.empty()) {
    const std::size_t eol = header.find("\r\n");
    const std::string_view line = header.substr(0, eol);
    // The last line has no CR LF after it; npos + 2 would wrap round to 1 and parse part of that
    // line again.
    header = eol == std::string_view::npos ? std::string_view() : header.substr(eol + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    if (!equals_ignoring_case(trim(line.substr(0, colon)), "content-length")) {
      continue;  // Content-Type and any other field
    }
    const std::string_view digits = trim(line.substr(colon + 1));
    // A length already set means a repeated field. Fifteen digits, leading zeros included, keep
    // the value below 10^15, so the multiplication below cannot overflow.
    if (length || digits.empty() || digits.size() > 15 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    length = value;
  }
  return length;
}

}  // namespace

void MessageReader::feed(std::string_view bytes) {
  buffer_.append(bytes);
}

std::optional<Frame> MessageReader::next() {
  if (skip_ > 0) {
    const std::uint64_t dropped = std::min<std::uint64_t>(skip_, buffer_.size());
    buffer_.erase(0, dropped);
    skip_ -= dropped;
    if (skip_ > 0) {
      return std::nullopt;
    }
  }
  if (resyncing_) {
    // After a malformed header, the next message starts with its Content-Length field,
    // spelled in any case as field names may be.
    const auto found = std::search(buffer_.begin(), buffer_.end(), length_field.begin(),
                                   length_field.end(), same_letter);
    if (found == buffer_.end()) {
      // The field name may be split between two feeds, so the last 14 bytes, one less than its
      // length, stay for the next search.
      const std::size_t keep = std::min(buffer_.size(), length_field.size() - 1);
      buffer_.erase(0, buffer_.size() - keep);
      return std::nullopt;
    }
    buffer_.erase(buffer_.begin(), found);
    resyncing_ = false;
  }
  const std::size_t end = buffer_.find(header_end);
  if (end == std::string::npos || end > max_header_size) {
    // A header of exactly 4096 bytes may still be waiting for part of its four-byte terminator, so
    // the reader gives up only beyond 4100 bytes.
    if (buffer_.size() <= max_header_size + header_end.size()) {
      return std::nullopt;
    }
    // Without dropping a byte, the search could match the same rejected field at position 0 again.
    buffer_.erase(0, 1);
    resyncing_ = true;
    return Frame{Frame::Kind::BadHeader, {}, 0};
  }
  const std::optional<std::uint64_t> length =
      content_length(std::string_view(buffer_).substr(0, end));
  if (!length) {
    buffer_.erase(0, end + header_end.size());
    resyncing_ = true;
    return Frame{Frame::Kind::BadHeader, {}, 0};
  }
  if (*length > max_content_length_) {
    buffer_.erase(0, end + header_end.size());
    // Content already buffered goes on the next call: with 1000 announced and 300 present, 300 are
    // erased and 700 remain to skip.
    skip_ = *length;
    return Frame{Frame::Kind::TooLarge, {}, *length};
  }
  const std::size_t body_start = end + header_end.size();
  // The header stays in the buffer and is parsed again on the next call.
  if (buffer_.size() - body_start < *length) {
    return std::nullopt;
  }
  Frame frame{Frame::Kind::Message, buffer_.substr(body_start, *length), 0};
  buffer_.erase(0, body_start + *length);
  return frame;
}

std::string frame_message(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed += body;
  return framed;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // After a short write, the loop goes on with the unwritten tail.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace quillane::cli
