// The language server's shared vocabulary: the JSON-RPC error codes, reading members
// of a message, `file:` URIs, positions and ranges as the client counts them, and the
// outbox every room writes its messages through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/lsp_document.hpp"
#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/source_file.hpp"

namespace quillane::cli::lsp {

using nlohmann::json;

/// The protocol's error codes.
namespace error_code {
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;
constexpr int request_cancelled = -32800;
}  // namespace error_code

/// The member `key` of `object`; nullptr when it is absent or `object` is no object.
const json* member(const json& object, const char* key);

/// One message's text; invalid UTF-8 in strings becomes U+FFFD.
std::string dump_json(const json& value);

/// The path of a `file:` URI on this machine (percent escapes decoded); nullopt for
/// other schemes and remote hosts.
std::optional<std::filesystem::path> uri_path(std::string_view uri);

/// The `file://` URI of an absolute path, bytes outside the unreserved set and "/" escaped.
std::string path_uri(std::string_view path);

/// The protocol's DiagnosticSeverity.
int lsp_severity(Severity severity);

/// A position of the client's (`{"line", "character"}`).
ClientPosition client_position_of(const json& position);

json position_json(const ast::SourceFile& text, std::uint64_t offset, PositionEncoding encoding);
json range_json(const ast::SourceFile& text, std::uint64_t start, std::uint64_t end,
                PositionEncoding encoding);

/// A block's or a statement's range ends after its line break; the client's ranges end
/// before it, on the statement's last line.
std::uint64_t before_line_break(std::string_view text, std::uint64_t start, std::uint64_t end);

/// Writes framed messages to the client; after a failed write it writes nothing more.
class Outbox {
 public:
  explicit Outbox(int fd) : fd_(fd) {}

  void result(const json& id, json result);
  void error(const json& id, int code, const std::string& message);
  void notification(const std::string& method, json params);
  /// A request of the server's; its answer is not awaited.
  void request(const json& id, const std::string& method, json params);
  void show_message(int type, const std::string& text);
  void send(const json& message) { write(dump_json(message)); }
  /// One message's content, already serialized.
  void write(std::string_view body);

  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace quillane::cli::lsp
