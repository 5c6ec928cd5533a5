// The language server's dispatcher: messages read ahead wait in a queue (a cancellation
// takes its request off it), then each is checked as JSON-RPC 2.0, held against the
// lifecycle and given to the handler its method names; errors go back with their codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/lsp_protocol.hpp"
#include "cli/lsp_transport.hpp"

namespace quillane::cli::lsp {

/// Where the server is in its life: requests other than `initialize` wait for it;
/// after `shutdown` only `exit` counts.
enum class Lifecycle : std::uint8_t { Uninitialized, Running, ShutDown };

class Dispatcher {
 public:
  /// Answers the request `id` itself, through the outbox.
  using RequestHandler = std::function<void(const json& id, const json& params)>;
  using NotificationHandler = std::function<void(const json& params)>;
  /// The result of `initialize`.
  using InitializeHandler = std::function<json(const json& params)>;

  /// Reading waits once `max_messages` messages or `max_bytes` of their content are queued.
  Dispatcher(Outbox& outbox, std::uint64_t max_bytes, std::size_t max_messages)
      : outbox_(outbox), max_bytes_(max_bytes), max_messages_(max_messages) {}

  void on_initialize(InitializeHandler handler) { initialize_ = std::move(handler); }
  void on_request(const std::string& method, RequestHandler handler);
  /// Notifications are handled only while the server runs (`exit` always).
  void on_notification(const std::string& method, NotificationHandler handler);

  /// A frame read: a parse error is answered at once, a cancellation takes its request
  /// off the queue, everything else waits its turn.
  void take(Frame frame);
  bool has_queued() const { return !queue_.empty(); }
  /// Whether the queue has room for more messages.
  bool accepts_input() const { return queue_.size() < max_messages_ && queued_bytes_ < max_bytes_; }
  /// Handles the oldest queued message.
  void handle_next();

  Lifecycle lifecycle() const { return lifecycle_; }
  /// Set by `exit`: 0 when `shutdown` came first, 1 otherwise.
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  struct Queued {
    json message;
    std::size_t bytes = 0;
  };

  void cancel(const json& message);
  void handle(const json& message);
  void request(const json& id, const std::string& method, const json& params);
  void notify(const std::string& method, const json& params);

  Outbox& outbox_;
  std::uint64_t max_bytes_;
  std::size_t max_messages_;
  InitializeHandler initialize_;
  std::map<std::string, RequestHandler, std::less<>> requests_;
  std::map<std::string, NotificationHandler, std::less<>> notifications_;
  std::deque<Queued> queue_;
  std::size_t queued_bytes_ = 0;
  Lifecycle lifecycle_ = Lifecycle::Uninitialized;
  std::optional<int> exit_status_;
};

}  // namespace quillane::cli::lsp
