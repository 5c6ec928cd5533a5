// `quillane lsp`: a language server on a pair of file descriptors (standard input and
// output in the program). One thread and one event loop: messages are read as they come,
// answered in order, and a document's diagnostics are published once its edits pause.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillane::cli {

/// The server's bounds and its pause before publishing diagnostics.
struct LanguageServerOptions {
  /// A longer message is skipped unread and answered with an error.
  std::uint64_t max_message_bytes = std::uint64_t{64} << 20;
  /// A longer document is not checked; the client is told so.
  std::uint64_t max_document_bytes = std::uint64_t{4} << 20;
  std::size_t max_documents = 256;
  /// Messages read ahead of the one being handled; reading waits beyond it, and beyond
  /// `max_message_bytes` of their content.
  std::size_t max_queued_messages = 1024;
  /// How long a document's edits must pause before its diagnostics are published; the
  /// client may change it with the initialization option `debounceMilliseconds`.
  int debounce_milliseconds = 50;
};

/// Serves one client until the `exit` notification or the end of its input. The exit
/// status: 0 when `shutdown` came first, 1 otherwise (or when the output failed).
int serve_language_client(int in_fd, int out_fd, const LanguageServerOptions& options = {});

}  // namespace quillane::cli
