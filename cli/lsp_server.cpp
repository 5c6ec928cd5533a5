// The language server: the event loop, the lifecycle, the document store and the
// requests it answers (hover, document symbols, `quillane/render`).
#include "cli/lsp_server.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/check_report.hpp"
#include "cli/json_output.hpp"
#include "cli/lsp_document.hpp"
#include "cli/lsp_transport.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/engine.hpp"
#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int server_not_initialized = -32002;
constexpr int request_cancelled = -32800;

// The protocol's DiagnosticSeverity and SymbolKind values.
int lsp_severity(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return 1;
  case Severity::Warning:
    return 2;
  case Severity::Information:
    break;
  }
  return 3;
}
constexpr int symbol_kind_string = 15;
constexpr int symbol_kind_variable = 13;

constexpr std::string_view too_large_code = "quillane::too-large";

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The path of a `file:` URI on this machine (percent escapes decoded); nullopt for
// other schemes and remote hosts.
std::optional<fs::path> uri_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) {
    return std::nullopt;
  }
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) {
    uri.remove_prefix(std::string_view("localhost").size());
  }
  if (!uri.starts_with('/')) {
    return std::nullopt;
  }
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') {
        return c - '0';
      }
      if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
      }
      return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return fs::path(path);
}

struct OpenDocument {
  std::optional<fs::path> path;
  std::string name;  // the path as text, or the URI
  ast::SourceFile text{"", ""};
  std::int64_t version = 0;
  bool too_large = false;
  /// When its diagnostics are due; unset once published for the current text.
  std::optional<Clock::time_point> due;
  /// The rendering of the current text, made when first needed.
  std::optional<markdown::RenderedDocument> rendered;
  std::optional<metadata::MetadataIndex> index;
};

// One symbol of the outline, in byte offsets; children nest by heading level.
struct OutlineItem {
  int level = 0;  // 1 to 6 for headings, 7 for statements
  std::string name;
  std::optional<std::string> detail;
  int kind = symbol_kind_variable;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t selection_start = 0;
  std::uint64_t selection_end = 0;
  std::vector<OutlineItem> children;
};

// The title of an ATX heading line ("## Title ##"), or nullopt.
std::optional<std::pair<int, std::string_view>> heading(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && indent < 3 && line[indent] == ' ') {
    ++indent;
  }
  line.remove_prefix(indent);
  int level = 0;
  while (static_cast<std::size_t>(level) < line.size() &&
         line[static_cast<std::size_t>(level)] == '#') {
    ++level;
  }
  if (level == 0 || level > 6) {
    return std::nullopt;
  }
  line.remove_prefix(static_cast<std::size_t>(level));
  if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
    return std::nullopt;
  }
  std::string_view title = trim(line);
  // A closing run of "#" goes when a space precedes it.
  const std::size_t closing = title.find_last_not_of('#');
  if (closing == std::string_view::npos) {
    title = {};
  } else if (closing + 1 < title.size() && (title[closing] == ' ' || title[closing] == '\t')) {
    title = trim(title.substr(0, closing + 1));
  }
  if (title.empty()) {
    return std::nullopt;
  }
  return std::pair{level, title};
}

// What a statement assigns or equates: the left side of its first top-level "=" or "=="
// (augmented operators and an annotation dropped); the first line when it has none.
std::string_view statement_target(std::string_view statement) {
  const std::size_t equals = find_at_top_level(statement, [&](std::size_t i) {
    if (statement[i] != '=') {
      return false;
    }
    const char before = i == 0 ? ' ' : statement[i - 1];
    return before != '<' && before != '>' && before != '!';
  });
  if (equals == std::string_view::npos) {
    return trim(statement.substr(0, statement.find('\n')));
  }
  std::string_view target = trim(statement.substr(0, equals));
  while (!target.empty() &&
         std::string_view("+-*/%@&|^").find(target.back()) != std::string_view::npos) {
    target.remove_suffix(1);
  }
  const std::size_t colon =
      find_at_top_level(target, [&](std::size_t i) { return target[i] == ':'; });
  return trim(target.substr(0, colon));
}

// Where the heading `title` is written in `span` (a block's source) from `from` on: an
// occurrence that only "#" marks and white space precede on its line.
std::size_t heading_in_source(std::string_view span, std::string_view title, std::size_t from) {
  for (std::size_t at = span.find(title, from); at != std::string_view::npos;
       at = span.find(title, at + 1)) {
    const std::size_t line_start =
        span.rfind('\n', at) == std::string_view::npos ? 0 : span.rfind('\n', at) + 1;
    const std::string_view before = trim(span.substr(line_start, at - line_start));
    if (!before.empty() && before.back() == '#') {
      return at;
    }
  }
  return std::string_view::npos;
}

// A block's or a statement's range ends after its line break; the client's ranges end
// before it, on the statement's last line.
std::uint64_t before_line_break(std::string_view text, std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, text.size());
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  return end;
}

// Nests `items` (in source order) under the headings before them.
std::vector<OutlineItem> nest(std::vector<OutlineItem> items) {
  std::vector<OutlineItem> roots;
  std::vector<OutlineItem*> open;  // the chain of headings the next item may go under
  for (OutlineItem& item : items) {
    while (!open.empty() && open.back()->level >= item.level) {
      open.pop_back();
    }
    std::vector<OutlineItem>& siblings = open.empty() ? roots : open.back()->children;
    siblings.push_back(std::move(item));
    if (siblings.back().level < 7) {
      open.push_back(&siblings.back());
    }
  }
  return roots;
}

class LanguageServer {
 public:
  LanguageServer(int in_fd, int out_fd, const LanguageServerOptions& options)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        options_(options),
        reader_(options.max_message_bytes),
        debounce_(options.debounce_milliseconds),
        engine_(latex::RenderOptions{true, true}) {}

  int run() {
    while (!exit_status_) {
      std::optional<int> timeout;  // none: wait for input
      if (!queue_.empty()) {
        timeout = 0;
      } else if (const std::optional<Clock::time_point> due = earliest_due()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
      } else if (input_closed_) {
        break;
      }
      // Reading waits while the messages read ahead fill their bounds.
      const bool can_read = !input_closed_ && queue_.size() < options_.max_queued_messages &&
                            queued_bytes_ < options_.max_message_bytes;
      if (can_read && read_input(timeout.value_or(-1))) {
        continue;
      }
      if (!can_read && timeout.value_or(0) > 0) {
        // The input is over; wait for the diagnostics that are due.
        ::poll(nullptr, 0, *timeout);
      }
      if (!queue_.empty()) {
        const json message = std::move(queue_.front().message);
        queued_bytes_ -= queue_.front().bytes;
        queue_.pop_front();
        handle(message);
      } else {
        publish_due();
      }
    }
    if (output_failed_) {
      return 1;
    }
    return exit_status_.value_or(shutdown_ ? 0 : 1);
  }

 private:
  // Waits up to `timeout` ms for input and takes the messages it completes; true when
  // something was read (or the input ended).
  bool read_input(int timeout) {
    pollfd descriptor{in_fd_, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, timeout);
    if (ready <= 0) {
      return ready < 0 && errno == EINTR;
    }
    std::array<char, std::size_t{1} << 16> chunk{};
    const ssize_t count = ::read(in_fd_, chunk.data(), chunk.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      return true;
    }
    if (count <= 0) {
      input_closed_ = true;
      return true;
    }
    reader_.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    while (std::optional<Frame> frame = reader_.next()) {
      take(std::move(*frame));
    }
    return true;
  }

  // A frame read: a parse error is answered at once, a cancellation takes its request
  // off the queue, everything else waits its turn.
  void take(Frame frame) {
    if (frame.kind == Frame::Kind::BadHeader) {
      send_error(json(nullptr), parse_error, "malformed message header: no valid Content-Length");
      return;
    }
    if (frame.kind == Frame::Kind::TooLarge) {
      send_error(json(nullptr), invalid_request,
                 "message of " + std::to_string(frame.length) + " bytes exceeds the limit of " +
                     std::to_string(options_.max_message_bytes) + " bytes; skipped");
      return;
    }
    json message = json::parse(frame.body, nullptr, false);
    if (message.is_discarded()) {
      send_error(json(nullptr), parse_error, "message is not valid JSON");
      return;
    }
    if (const json* method = find(message, "method");
        method != nullptr && *method == "$/cancelRequest") {
      cancel(message);
      return;
    }
    queued_bytes_ += frame.body.size();
    queue_.push_back(Queued{std::move(message), frame.body.size()});
  }

  void cancel(const json& message) {
    const json* params = find(message, "params");
    const json* id = params != nullptr ? find(*params, "id") : nullptr;
    if (id == nullptr || !(id->is_number_integer() || id->is_string())) {
      return;
    }
    const auto request = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& queued) {
      const json* queued_id = find(queued.message, "id");
      return queued_id != nullptr && *queued_id == *id && find(queued.message, "method") != nullptr;
    });
    if (request != queue_.end()) {
      queued_bytes_ -= request->bytes;
      queue_.erase(request);
      send_error(*id, request_cancelled, "request cancelled");
    }
  }

  static const json* find(const json& object, const char* key) {
    if (!object.is_object()) {
      return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  void handle(const json& message) {
    const json* id = find(message, "id");
    const json* method = find(message, "method");
    const json* version = find(message, "jsonrpc");
    const bool valid_id = id != nullptr && (id->is_number_integer() || id->is_string());
    if (!message.is_object() || version == nullptr || *version != "2.0" ||
        (id != nullptr && !valid_id)) {
      send_error(valid_id ? *id : json(nullptr), invalid_request, "not a JSON-RPC 2.0 message");
      return;
    }
    if (method == nullptr) {
      if (id == nullptr ||
          (find(message, "result") == nullptr && find(message, "error") == nullptr)) {
        send_error(valid_id ? *id : json(nullptr), invalid_request, "a message without a method");
      }
      return;  // a response: the server sends no requests
    }
    if (!method->is_string()) {
      send_error(valid_id ? *id : json(nullptr), invalid_request, "the method is not a string");
      return;
    }
    const json* params_found = find(message, "params");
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
        send_error(*id, invalid_params, std::string("invalid params: ") + e.what());
      }
    }
  }

  void request(const json& id, const std::string& method, const json& params) {
    if (shutdown_) {
      send_error(id, invalid_request, "the server is shut down");
      return;
    }
    if (method == "initialize") {
      if (initialized_) {
        send_error(id, invalid_request, "the server is initialized already");
        return;
      }
      send_result(id, initialize(params));
      return;
    }
    if (!initialized_) {
      send_error(id, server_not_initialized, "the server is not initialized");
      return;
    }
    if (method == "shutdown") {
      shutdown_ = true;
      send_result(id, json(nullptr));
    } else if (method == "textDocument/hover") {
      send_result(id, hover(params));
    } else if (method == "textDocument/documentSymbol") {
      send_result(id, document_symbols(params));
    } else if (method == "quillane/render") {
      render_request(id, params);
    } else {
      send_error(id, method_not_found, "unknown method: " + method);
    }
  }

  void notify(const std::string& method, const json& params) {
    if (method == "exit") {
      exit_status_ = shutdown_ ? 0 : 1;
      return;
    }
    if (!initialized_ || shutdown_) {
      return;
    }
    if (method == "textDocument/didOpen") {
      did_open(params.at("textDocument"));
    } else if (method == "textDocument/didChange") {
      did_change(params);
    } else if (method == "textDocument/didClose") {
      const std::string uri = params.at("textDocument").at("uri").get<std::string>();
      if (documents_.erase(uri) > 0) {
        publish(uri, nullptr, json::array());
      }
    } else if (method == "textDocument/didSave") {
      // Metadata and configuration on disk may have changed with it.
      for (auto& [uri, document] : documents_) {
        invalidate(document);
      }
    }
  }

  json initialize(const json& params) {
    initialized_ = true;
    const json* capabilities = find(params, "capabilities");
    const json* general = capabilities != nullptr ? find(*capabilities, "general") : nullptr;
    const json* encodings = general != nullptr ? find(*general, "positionEncodings") : nullptr;
    if (encodings != nullptr && encodings->is_array() &&
        std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end()) {
      encoding_ = PositionEncoding::Utf8;
    }
    const json* options = find(params, "initializationOptions");
    const json* debounce = options != nullptr ? find(*options, "debounceMilliseconds") : nullptr;
    if (debounce != nullptr && debounce->is_number_integer()) {
      debounce_ = std::chrono::milliseconds(
          std::clamp<std::int64_t>(debounce->get<std::int64_t>(), 0, 10000));
    }
    return json{{"capabilities",
                 {{"positionEncoding", encoding_name(encoding_)},
                  {"textDocumentSync",
                   {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
                  {"hoverProvider", true},
                  {"documentSymbolProvider", true}}},
                {"serverInfo", {{"name", "quillane"}, {"version", QUILLANE_VERSION}}}};
  }

  // Documents

  void did_open(const json& item) {
    const std::string uri = item.at("uri").get<std::string>();
    if (documents_.size() >= options_.max_documents && documents_.count(uri) == 0) {
      show_message(1, "quillane: " + std::to_string(options_.max_documents) +
                          " documents are open already; " + uri + " is not checked");
      return;
    }
    OpenDocument& document = documents_[uri];
    document.path = uri_path(uri);
    document.name = document.path ? path_text(*document.path) : uri;
    document.version = item.at("version").get<std::int64_t>();
    set_text(document, item.at("text").get<std::string>());
  }

  void did_change(const json& params) {
    const json& identifier = params.at("textDocument");
    const auto it = documents_.find(identifier.at("uri").get<std::string>());
    if (it == documents_.end()) {
      return;
    }
    OpenDocument& document = it->second;
    for (const json& change : params.at("contentChanges")) {
      const json* range = find(change, "range");
      const std::string& text = change.at("text").get_ref<const std::string&>();
      if (range == nullptr) {
        set_text(document, text);
        continue;
      }
      if (document.too_large) {
        continue;  // the text is gone; only a whole new text brings it back
      }
      const std::uint64_t start =
          offset_of(document.text, client_position_of(range->at("start")), encoding_);
      const std::uint64_t end =
          offset_of(document.text, client_position_of(range->at("end")), encoding_);
      std::optional<std::string> changed = replace_range(
          document.text.text(), start, std::max(start, end), text, options_.max_document_bytes);
      if (!changed) {
        mark_too_large(document);
        continue;
      }
      document.text = ast::SourceFile(document.name, std::move(*changed));
      invalidate(document);
    }
    document.version = identifier.at("version").get<std::int64_t>();
  }

  static ClientPosition client_position_of(const json& position) {
    return ClientPosition{position.at("line").get<std::uint32_t>(),
                          position.at("character").get<std::uint32_t>()};
  }

  void set_text(OpenDocument& document, const std::string& text) {
    if (text.size() > options_.max_document_bytes) {
      mark_too_large(document);
      return;
    }
    document.too_large = false;
    document.text = ast::SourceFile(document.name, text);
    invalidate(document);
  }

  void mark_too_large(OpenDocument& document) {
    if (!document.too_large) {
      show_message(2, "quillane: " + document.name + " is larger than " +
                          std::to_string(options_.max_document_bytes) +
                          " bytes; it is not checked until a smaller text replaces it");
    }
    document.too_large = true;
    document.text = ast::SourceFile(document.name, "");
    invalidate(document);
  }

  void invalidate(OpenDocument& document) {
    document.rendered.reset();
    document.index.reset();
    document.due = Clock::now() + debounce_;
  }

  std::optional<Clock::time_point> earliest_due() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [uri, document] : documents_) {
      if (document.due && (!earliest || *document.due < *earliest)) {
        earliest = document.due;
      }
    }
    return earliest;
  }

  void publish_due() {
    const Clock::time_point now = Clock::now();
    for (auto& [uri, document] : documents_) {
      if (document.due && *document.due <= now) {
        publish_diagnostics(uri, document);
      }
    }
  }

  const markdown::RenderedDocument& rendered(OpenDocument& document) {
    if (!document.rendered) {
      document.rendered = engine_.render_source(document.path, document.name, document.text.text());
    }
    return *document.rendered;
  }

  // The document rendered from its current text, its due diagnostics published first.
  const markdown::RenderedDocument& fresh(const std::string& uri, OpenDocument& document) {
    if (document.due) {
      publish_diagnostics(uri, document);
    }
    return rendered(document);
  }

  void publish_diagnostics(const std::string& uri, OpenDocument& document) {
    document.due.reset();
    json diagnostics = json::array();
    if (document.too_large) {
      diagnostics.push_back({{"range", range_json(document.text, 0, 0)},
                             {"severity", lsp_severity(Severity::Warning)},
                             {"code", too_large_code},
                             {"source", "quillane"},
                             {"message", "the document is larger than " +
                                             std::to_string(options_.max_document_bytes) +
                                             " bytes and is not checked"}});
      publish(uri, document.version, std::move(diagnostics));
      return;
    }
    const Diagnostics& found = rendered(document).diagnostics;
    const std::vector<std::uint64_t> offsets = diagnostic_offsets(document.text, found);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const Diagnostic& d = found[i];
      const std::uint64_t end = is_located_syntax_error(d)
                                    ? offsets[i]
                                    : before_line_break(document.text.text(), offsets[i],
                                                        std::max(offsets[i], d.range.end));
      diagnostics.push_back({{"range", range_json(document.text, offsets[i], end)},
                             {"severity", lsp_severity(d.severity)},
                             {"code", d.code},
                             {"source", "quillane"},
                             {"message", d.message}});
    }
    publish(uri, document.version, std::move(diagnostics));
  }

  void publish(const std::string& uri, const json& version, json diagnostics) {
    json params{{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    if (!version.is_null()) {
      params["version"] = version;
    }
    send(json{{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", std::move(params)}});
  }

  json position_json(const ast::SourceFile& text, std::uint64_t offset) const {
    const ClientPosition position = client_position(text, offset, encoding_);
    return json{{"line", position.line}, {"character", position.character}};
  }

  json range_json(const ast::SourceFile& text, std::uint64_t start, std::uint64_t end) const {
    return json{{"start", position_json(text, start)}, {"end", position_json(text, end)}};
  }

  // The open, checkable document a request names; nullptr otherwise.
  std::pair<const std::string*, OpenDocument*> requested(const json& params) {
    const auto it = documents_.find(params.at("textDocument").at("uri").get<std::string>());
    if (it == documents_.end() || it->second.too_large) {
      return {nullptr, nullptr};
    }
    return {&it->first, &it->second};
  }

  // Requests

  json hover(const json& params) {
    const auto [uri, document] = requested(params);
    if (document == nullptr) {
      return nullptr;
    }
    const std::uint64_t offset =
        offset_of(document->text, client_position_of(params.at("position")), encoding_);
    const markdown::RenderedDocument& document_rendered = fresh(*uri, *document);
    std::string contents;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> span;
    for (const markdown::RenderedBlock& block : document_rendered.blocks) {
      const std::uint64_t start =
          document->text.offset_at(block.range.start.line, block.range.start.character);
      const std::uint64_t end =
          document->text.offset_at(block.range.end.line, block.range.end.character);
      if (block.kind != "math" || offset < start || offset >= end) {
        continue;
      }
      contents = "$$\n" + block.latex.value_or("") + "\n$$";
      for (const Diagnostic& d : block.diagnostics) {
        contents +=
            "\n\n" + std::string(severity_name(d.severity)) + "[" + d.code + "]: " + d.message;
      }
      span = std::pair{start, before_line_break(document->text.text(), start, end)};
      break;
    }
    if (const std::optional<std::string> entry = symbol_entry(*document, offset)) {
      contents += (contents.empty() ? "" : "\n\n---\n\n") + *entry;
    }
    if (contents.empty()) {
      return nullptr;
    }
    json result{{"contents", {{"kind", "markdown"}, {"value", contents}}}};
    if (span) {
      result["range"] = range_json(document->text, span->first, span->second);
    }
    return result;
  }

  // The name under `offset` (with `dotted`, the dotted name it is part of); empty if none.
  static std::string_view name_at(std::string_view text, std::uint64_t offset, bool dotted) {
    const auto name_byte = [&](std::size_t i) {
      const auto c = static_cast<unsigned char>(text[i]);
      return c == '_' || c >= 0x80U || (c >= '0' && c <= '9') ||
             is_ascii_letter(static_cast<char>(c)) || (dotted && c == '.');
    };
    std::size_t start = std::min<std::size_t>(offset, text.size());
    std::size_t end = start;
    while (start > 0 && name_byte(start - 1)) {
      --start;
    }
    while (end < text.size() && name_byte(end)) {
      ++end;
    }
    return text.substr(start, end - start);
  }

  // The metadata entry of the name under `offset`, if it has one: a symbol's, or else the
  // template of the function the (dotted) name calls.
  std::optional<std::string> symbol_entry(OpenDocument& document, std::uint64_t offset) {
    const std::string& text = document.text.text();
    const std::string_view name = name_at(text, offset, false);
    if (name.empty()) {
      return std::nullopt;
    }
    if (!document.index) {
      document.index = metadata::load_metadata_for_path(document.path, text);
    }
    const metadata::SymbolMetadata* symbol = document.index->symbol(name);
    if (symbol == nullptr) {
      return function_entry(document, name_at(text, offset, true), name);
    }
    std::string entry = "`" + symbol->name + "` is drawn as $" + symbol->latex + "$\n\n- LaTeX: `" +
                        symbol->latex + "`";
    if (symbol->text) {
      entry += "\n- text: " + *symbol->text;
    }
    if (symbol->tensor) {
      entry += "\n- tensor: `" + symbol->tensor->latex + "`";
    }
    const metadata::MetadataIndex declared_here = metadata::extract_inline_metadata(text);
    const metadata::SymbolMetadata* inline_entry = declared_here.symbol(name);
    if (inline_entry != nullptr && *inline_entry == *symbol) {
      entry += "\n- from: this file, line " +
               std::to_string(document.text.position_at(symbol->source_range.start).line + 1);
    } else if (symbol->source_range == ByteRange{0, 0} && document.path) {
      entry += "\n- from: " + path_text(document.path->stem()) + ".quillane.toml";
    } else if (document.path) {
      fs::path stub = *document.path;
      stub.replace_extension("pyi");
      entry += "\n- from: " + path_text(stub.filename());
    }
    return entry;
  }

  std::optional<std::string> function_entry(const OpenDocument& document, std::string_view dotted,
                                            std::string_view name) const {
    const metadata::FunctionMetadata* function = document.index->function(dotted);
    if (function == nullptr) {
      function = document.index->function(name);
    }
    if (function == nullptr) {
      return std::nullopt;
    }
    std::string entry = "`" + function->qualified_name + "` is a function with metadata (" +
                        std::string(metadata::function_kind_name(function->kind)) + ")";
    if (function->latex_template) {
      entry += "\n\n- LaTeX: `" + *function->latex_template + "`";
    }
    if (function->text_template) {
      entry += "\n- text: " + *function->text_template;
    }
    const metadata::MetadataIndex inline_index =
        metadata::extract_inline_metadata(document.text.text());
    const metadata::MetadataIndex built_in_index = metadata::MetadataIndex::with_builtins();
    const metadata::FunctionMetadata* declared_here =
        inline_index.function(function->qualified_name);
    const metadata::FunctionMetadata* built_in = built_in_index.function(function->qualified_name);
    if (declared_here != nullptr && *declared_here == *function) {
      entry += "\n- from: this file";
    } else if (built_in != nullptr && *built_in == *function) {
      entry += "\n- from: the built-in templates";
    } else if (document.path) {
      fs::path stub = *document.path;
      stub.replace_extension("pyi");
      entry += "\n- from: " + path_text(stub.filename()) + " or " +
               path_text(document.path->stem()) + ".quillane.toml";
    }
    return entry;
  }

  json document_symbols(const json& params) {
    const auto [uri, document] = requested(params);
    if (document == nullptr) {
      return nullptr;
    }
    const markdown::RenderedDocument& outline_source = fresh(*uri, *document);
    const ast::SourceFile& source = document->text;
    std::vector<OutlineItem> items;
    for (const markdown::RenderedBlock& block : outline_source.blocks) {
      const std::uint64_t start =
          source.offset_at(block.range.start.line, block.range.start.character);
      const std::uint64_t end = source.offset_at(block.range.end.line, block.range.end.character);
      const std::string_view span = std::string_view(source.text()).substr(start, end - start);
      if (block.kind == "math") {
        std::string_view target = statement_target(span);
        if (target.empty()) {
          target = "(statement)";
        }
        const std::size_t at = span.find(target);
        const std::uint64_t selection = at == std::string_view::npos ? start : start + at;
        items.push_back(
            OutlineItem{7,
                        std::string(target),
                        block.latex,
                        symbol_kind_variable,
                        start,
                        before_line_break(source.text(), start, end),
                        selection,
                        at == std::string_view::npos ? start : selection + target.size(),
                        {}});
        continue;
      }
      if (block.kind != "markdown") {
        continue;
      }
      std::string_view lines = block.markdown;
      std::size_t searched = 0;  // headings are found in the source in order
      bool fenced = false;       // inside a fenced code block, "#" starts no heading
      while (!lines.empty()) {
        const std::size_t eol = lines.find('\n');
        const std::string_view line = lines.substr(0, eol);
        lines = eol == std::string_view::npos ? std::string_view() : lines.substr(eol + 1);
        if (trim(line).starts_with("```") || trim(line).starts_with("~~~")) {
          fenced = !fenced;
        }
        const auto found = fenced ? std::nullopt : heading(line);
        if (!found) {
          continue;
        }
        const auto [level, title] = *found;
        const std::size_t at = heading_in_source(span, title, searched);
        std::uint64_t line_start = start;
        std::uint64_t line_end = end;
        std::uint64_t title_start = start;
        std::uint64_t title_end = end;
        if (at != std::string_view::npos) {
          searched = at + title.size();
          title_start = start + at;
          title_end = title_start + title.size();
          const Position position = source.position_at(title_start);
          line_start = source.line_starts()[position.line];
          line_end = before_line_break(source.text(), line_start, source.line_end(position.line));
        }
        items.push_back(OutlineItem{level,
                                    std::string(title),
                                    std::nullopt,
                                    symbol_kind_string,
                                    line_start,
                                    line_end,
                                    title_start,
                                    title_end,
                                    {}});
      }
    }
    // A heading's section runs to the next heading of its level or above.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].level == 7) {
        continue;
      }
      items[i].end = source.text().size();
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        if (items[j].level <= items[i].level) {
          items[i].end = std::max(items[j].start, items[i].selection_end);
          break;
        }
      }
    }
    json symbols = json::array();
    for (const OutlineItem& item : nest(std::move(items))) {
      symbols.push_back(symbol_json(source, item));
    }
    return symbols;
  }

  json symbol_json(const ast::SourceFile& source, const OutlineItem& item) const {
    json symbol{{"name", item.name},
                {"kind", item.kind},
                {"range", range_json(source, item.start, item.end)},
                {"selectionRange", range_json(source, item.selection_start, item.selection_end)}};
    if (item.detail) {
      symbol["detail"] = *item.detail;
    }
    if (!item.children.empty()) {
      json children = json::array();
      for (const OutlineItem& child : item.children) {
        children.push_back(symbol_json(source, child));
      }
      symbol["children"] = std::move(children);
    }
    return symbol;
  }

  // The document of `render --format json`, written into the response as it is.
  void render_request(const json& id, const json& params) {
    const auto [uri, document] = requested(params);
    if (document == nullptr) {
      send_error(id, invalid_params,
                 "no open document that can be rendered: " +
                     params.at("textDocument").at("uri").get<std::string>());
      return;
    }
    std::ostringstream body;
    body << R"({"id":)" << dump(id) << R"(,"jsonrpc":"2.0","result":)";
    write_document_json(body, fresh(*uri, *document));
    body << '}';
    write(body.str());
  }

  // Output

  void show_message(int type, const std::string& text) {
    send(json{{"jsonrpc", "2.0"},
              {"method", "window/showMessage"},
              {"params", {{"type", type}, {"message", text}}}});
  }

  void send_result(const json& id, json result) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }

  void send_error(const json& id, int code, const std::string& message) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }

  void send(const json& message) { write(dump(message)); }

  void write(std::string_view body) {
    if (!output_failed_ && !write_all(out_fd_, frame_message(body))) {
      output_failed_ = true;
      exit_status_ = 1;
    }
  }

  int in_fd_;
  int out_fd_;
  LanguageServerOptions options_;
  MessageReader reader_;
  std::chrono::milliseconds debounce_;
  markdown::RenderEngine engine_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  // Messages read ahead of the one being handled, with the size of their content.
  struct Queued {
    json message;
    std::size_t bytes = 0;
  };
  std::deque<Queued> queue_;
  std::size_t queued_bytes_ = 0;
  std::map<std::string, OpenDocument, std::less<>> documents_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool input_closed_ = false;
  bool output_failed_ = false;
  std::optional<int> exit_status_;
};

}  // namespace

int serve_language_client(int in_fd, int out_fd, const LanguageServerOptions& options) {
  // A client that goes away makes writes fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  LanguageServer server(in_fd, out_fd, options);
  return server.run();
}

}  // namespace quillane::cli
