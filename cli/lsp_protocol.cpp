// The JSON-RPC helpers shared by the language server's rooms.
#include "cli/lsp_protocol.hpp"

#include <algorithm>
#include <utility>

#include "cli/lsp_transport.hpp"

namespace quillane::cli::lsp {

// The pointer leads into `object`, so it is good only while that value lives unchanged. Since a
// non-object gives nullptr, callers can walk down nested members by checking each step for null.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An indent of -1 keeps the message on one line. The library's default error handler would throw
// on invalid UTF-8 instead of replacing it.
std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::filesystem::path> uri_path(std::string_view uri) {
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
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // Decodes in a single pass: `%20` gives 2 * 16 + 0 = 32, a space, and `%2541` gives `%41`,
    // which is not decoded again. A cut-off or malformed escape is kept as it stands.
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return std::filesystem::path(path);
}

std::string path_uri(std::string_view path) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Escaping goes byte by byte, so `é` in UTF-8 becomes `%C3%A9`. The cast matters where `char`
    // is signed: a negative value would give a wrong index into `digits`.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += digits[byte >> 4U];
      uri += digits[byte & 0xFU];
    }
  }
  return uri;
}

int lsp_severity(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return 1;
  case Severity::Warning:
    return 2;
  // Information leaves the switch for the final return, which also serves as the fallback for a
  // value that is no enumerator.
  case Severity::Information:
    break;
  case Severity::Hint:
    return 4;
  }
  return 3;
}

// Throws a JSON exception when a member is missing or is not a number; `did_change` relies on that
// to notice a malformed change.
ClientPosition client_position_of(const json& position) {
  return ClientPosition{position.at("line").get<std::uint32_t>(),
                        position.at("character").get<std::uint32_t>()};
}

json position_json(const ast::SourceFile& text, std::uint64_t offset, PositionEncoding encoding) {
  const ClientPosition position = client_position(text, offset, encoding);
  return json{{"line", position.line}, {"character", position.character}};
}

json range_json(const ast::SourceFile& text, std::uint64_t start, std::uint64_t end,
                PositionEncoding encoding) {
  return json{{"start", position_json(text, start, encoding)},
              {"end", position_json(text, end, encoding)}};
}

std::uint64_t before_line_break(std::string_view text, std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, text.size());
  // Strips every trailing CR and LF, not just one pair: `x = 1\r\n` with the range 0..7 ends at 5.
  // A range of nothing but line breaks shrinks to an empty one at `start`.
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  return end;
}

void Outbox::result(const json& id, json result) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Outbox::error(const json& id, int code, const std::string& message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Carries no id, which is what tells the client that no answer is expected.
void Outbox::notification(const std::string& method, json params) {
  send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Outbox::request(const json& id, const std::string& method, json params) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

void Outbox::show_message(int type, const std::string& text) {
  notification("window/showMessage", {{"type", type}, {"message", text}});
}

void Outbox::write(std::string_view body) {
  // The failure is remembered because a frame may have been cut off midway, and anything sent
  // after it would be misread. The server's loop checks `failed()` and stops.
  if (!failed_ && !write_all(fd_, frame_message(body))) {
    failed_ = true;
  }
}

}  // namespace quillane::cli::lsp
