// The dispatcher: JSON-RPC checks, the lifecycle, cancellation and the method table.
// nlohmann json's exceptions are caught here, around the handlers that read the params,
// where they become `-32602`.
#include "cli/lsp_dispatcher.hpp"

#include <algorithm>
#include <utility>

namespace quillane::cli::lsp {

// Takes frames from the transport to the registered handlers in two stages. The first answers
// unusable frames at once, acts on cancellations and queues the rest with their byte counts; the
// second takes the oldest message, checks its JSON-RPC shape and routes it as a request or a
// notification. The lifecycle state decides what is let through, and `initialize`, `shutdown` and
// `exit` are handled here rather than looked up in the tables. Registering a method again replaces
// its handler.
void Dispatcher::on_request(const std::string& method, RequestHandler handler) {
  requests_.insert_or_assign(method, std::move(handler));
}

void Dispatcher::on_notification(const std::string& method, NotificationHandler handler) {
  notifications_.insert_or_assign(method, std::move(handler));
}

void Dispatcher::take(Frame frame) {
  if (frame.kind == Frame::Kind::BadHeader) {
    outbox_.error(json(nullptr), error_code::parse_error,
                  "malformed message header: no valid Content-Length");
    return;
  }
  if (frame.kind == Frame::Kind::TooLarge) {
    outbox_.error(json(nullptr), error_code::invalid_request,
                  "message of " + std::to_string(frame.length) + " bytes exceeds the limit of " +
                      std::to_string(max_bytes_) + " bytes; skipped");
    return;
  }
  // With exceptions turned off, malformed text yields a discarded value instead of a throw; no
  // handler for json exceptions surrounds this call.
  json message = json::parse(frame.body, nullptr, false);
  if (message.is_discarded()) {
    outbox_.error(json(nullptr), error_code::parse_error, "message is not valid JSON");
    return;
  }
  // A cancellation has to overtake the queue: waiting its turn, it would be seen only after the
  // request it names had been handled.
  if (const json* method = member(message, "method");
      method != nullptr && *method == "$/cancelRequest") {
    cancel(message);
    return;
  }
  // The size of the frame's body is stored with the message, so that removal subtracts exactly
  // what was added here.
  queued_bytes_ += frame.body.size();
  queue_.push_back(Queued{std::move(message), frame.body.size()});
}

void Dispatcher::cancel(const json& message) {
  const json* params = member(message, "params");
  const json* id = params != nullptr ? member(*params, "id") : nullptr;
  if (id == nullptr || !(id->is_number_integer() || id->is_string())) {
    return;
  }
  // Ids are compared as JSON values, so 1 does not match "1". Requiring a method passes over a
  // queued response from the client, whose id may equal that of one of its requests.
  const auto request = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& queued) {
    const json* queued_id = member(queued.message, "id");
    return queued_id != nullptr && *queued_id == *id && member(queued.message, "method") != nullptr;
  });
  // Without a match the request has been handled already or was never queued, and the cancellation
  // is dropped without an answer.
  if (request != queue_.end()) {
    queued_bytes_ -= request->bytes;
    queue_.erase(request);
    // `id` points into the cancellation message, not into the erased entry, so it is still valid
    // here.
    outbox_.error(*id, error_code::request_cancelled, "request cancelled");
  }
}

// The queue must not be empty. The byte count is read before the pop destroys the entry, and the
// message is moved out so that it outlives it.
void Dispatcher::handle_next() {
  const json message = std::move(queue_.front().message);
  queued_bytes_ -= queue_.front().bytes;
  queue_.pop_front();
  handle(message);
}

void Dispatcher::handle(const json& message) {
  const json* id = member(message, "id");
  const json* method = member(message, "method");
  const json* version = member(message, "jsonrpc");
  const bool valid_id = id != nullptr && (id->is_number_integer() || id->is_string());
  // An id that is present must be an integer or a string. With an id of 1.5 or null the message is
  // refused, and the error carries a null id because there is none to echo.
  if (!message.is_object() || version == nullptr || *version != "2.0" ||
      (id != nullptr && !valid_id)) {
    outbox_.error(valid_id ? *id : json(nullptr), error_code::invalid_request,
                  "not a JSON-RPC 2.0 message");
    return;
  }
  if (method == nullptr) {
    if (id == nullptr ||
        (member(message, "result") == nullptr && member(message, "error") == nullptr)) {
      outbox_.error(valid_id ? *id : json(nullptr), error_code::invalid_request,
                    "a message without a method");
    }
    return;  // a response to one of the server's requests: nothing waits for it
  }
  if (!method->is_string()) {
    outbox_.error(valid_id ? *id : json(nullptr), error_code::invalid_request,
                  "the method is not a string");
    return;
  }
  const json* params_found = member(message, "params");
  // Handlers get an empty object when `params` is absent; being static, it can be bound by
  // reference like a member of the message.
  static const json no_params = json::object();
  const json& params = params_found != nullptr ? *params_found : no_params;
  const std::string& name = method->get_ref<const std::string&>();
  try {
    if (id == nullptr) {
      notify(name, params);
    } else {
      request(*id, name, params);
    }
  } catch (const json::exception& e) {
    // A member missing or of the wrong type.
    if (id != nullptr) {
      outbox_.error(*id, error_code::invalid_params, std::string("invalid params: ") + e.what());
    }
  }
}

void Dispatcher::request(const json& id, const std::string& method, const json& params) {
  // Tested before the method names, so a second `shutdown` or a late `initialize` is refused as
  // well.
  if (lifecycle_ == Lifecycle::ShutDown) {
    outbox_.error(id, error_code::invalid_request, "the server is shut down");
    return;
  }
  if (method == "initialize") {
    if (lifecycle_ != Lifecycle::Uninitialized) {
      outbox_.error(id, error_code::invalid_request, "the server is initialized already");
      return;
    }
    lifecycle_ = Lifecycle::Running;
    outbox_.result(id, initialize_ ? initialize_(params) : json::object());
    return;
  }
  if (lifecycle_ == Lifecycle::Uninitialized) {
    outbox_.error(id, error_code::server_not_initialized, "the server is not initialized");
    return;
  }
  if (method == "shutdown") {
    lifecycle_ = Lifecycle::ShutDown;
    outbox_.result(id, json(nullptr));
    return;
  }
  const auto handler = requests_.find(method);
  if (handler == requests_.end()) {
    outbox_.error(id, error_code::method_not_found, "unknown method: " + method);
    return;
  }
  handler->second(id, params);
}

void Dispatcher::notify(const std::string& method, const json& params) {
  if (method == "exit") {
    // Only records the status; ending the process is left to whoever reads `exit_status()`.
    exit_status_ = lifecycle_ == Lifecycle::ShutDown ? 0 : 1;
    return;
  }
  if (lifecycle_ != Lifecycle::Running) {
    return;
  }
  if (const auto handler = notifications_.find(method); handler != notifications_.end()) {
    handler->second(params);
  }
}

}  // namespace quillane::cli::lsp
