// The language server's framing: messages on a byte stream, each a header block
// ("Content-Length: N", other fields ignored, CR LF after each line and once more at its
// end) followed by N bytes of JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillane::cli {

/// What the reader found next in the stream.
struct Frame {
  enum class Kind : std::uint8_t {
    Message,    // `body` holds one message's content
    BadHeader,  // a header block without a valid Content-Length; skipped
    TooLarge,   // a message longer than the limit; its content is skipped unread
  };
  Kind kind = Kind::Message;
  std::string body;
  /// The announced length of a message that was too large.
  std::uint64_t length = 0;
};

/// Splits the bytes read from the client into frames. Holds at most one header block
/// (bounded) and one message body (at most `max_content_length` bytes) at a time.
class MessageReader {
 public:
  explicit MessageReader(std::uint64_t max_content_length)
      : max_content_length_(max_content_length) {}

  /// Appends bytes read from the stream.
  void feed(std::string_view bytes);
  /// The next complete frame, or nullopt until more bytes arrive.
  std::optional<Frame> next();
  /// Bytes held that belong to no complete frame yet.
  std::size_t pending() const { return buffer_.size(); }

  /// The longest header block read before it counts as malformed.
  static constexpr std::size_t max_header_size = 4096;

 private:
  std::uint64_t max_content_length_;
  std::string buffer_;
  std::uint64_t skip_ = 0;  // content of a too large message still to drop
  bool resyncing_ = false;  // a malformed header was met: look for the next message
};

/// The header and content of one message.
std::string frame_message(std::string_view body);

/// Writes all of `bytes` to `fd`, retrying after interruptions and short writes;
/// false when a write fails.
bool write_all(int fd, std::string_view bytes);

}  // namespace quillane::cli
