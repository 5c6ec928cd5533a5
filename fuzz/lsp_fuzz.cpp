// Fuzz target of the language server: an `initialize` request, then arbitrary bytes as the
// client's stream, served to the end of the input under small bounds so that every limit is
// reached. Every frame the server writes must be well framed JSON-RPC 2.0: a Content-Length
// header, a JSON object with "jsonrpc": "2.0", and either a method or an id with exactly
// one of result and error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/lsp_server.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

using quillane::fuzz::check;

std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A file in memory holding `bytes`, read from its start; -1 when none can be made.
int memory_file(std::string_view bytes) {
  const int fd = ::memfd_create("quillane-lsp-fuzz", 0);
  std::size_t written = 0;
  while (fd >= 0 && written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    check(count > 0, "the input is written");
    written += static_cast<std::size_t>(count);
  }
  if (fd >= 0) {
    ::lseek(fd, 0, SEEK_SET);
  }
  return fd;
}

std::string read_all(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  std::string text;
  char chunk[1 << 14];
  ssize_t count = 0;
  while ((count = ::read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(count));
  }
  return text;
}

void check_frames(std::string_view output) {
  constexpr std::string_view header = "Content-Length: ";
  while (!output.empty()) {
    check(output.starts_with(header), "a frame starts with its Content-Length");
    output.remove_prefix(header.size());
    const std::size_t end = output.find("\r\n\r\n");
    check(end != std::string_view::npos && end > 0 && end <= 20, "the header ends");
    std::size_t length = 0;
    for (const char c : output.substr(0, end)) {
      check(c >= '0' && c <= '9', "the length is decimal");
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    output.remove_prefix(end + 4);
    check(length <= output.size(), "the body is as long as its header says");
    const nlohmann::json message = nlohmann::json::parse(output.substr(0, length), nullptr, false);
    check(message.is_object(), "the body is a JSON object");
    check(message.value("jsonrpc", "") == "2.0", "the message is JSON-RPC 2.0");
    if (message.contains("method")) {
      check(message["method"].is_string(), "a method is a string");
    } else {
      check(message.contains("id"), "a response has an id");
      check(message.contains("result") != message.contains("error"),
            "a response has a result or an error");
    }
    output.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input =
      framed(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{)"
             R"("workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}},)"
             R"("initializationOptions":{"debounceMilliseconds":0}}})") +
      std::string(reinterpret_cast<const char*>(data), size);
  const int in = memory_file(input);
  const int out = memory_file("");
  check(in >= 0 && out >= 0, "memory files can be made");
  quillane::cli::LanguageServerOptions options;
  options.max_message_bytes = 4096;
  options.max_document_bytes = 2048;
  options.max_documents = 4;
  options.max_queued_messages = 8;
  options.debounce_milliseconds = 0;
  const int status = quillane::cli::serve_language_client(in, out, options);
  check(status == 0 || status == 1, "the exit status is 0 or 1");
  check_frames(read_all(out));
  ::close(in);
  ::close(out);
  return 0;
}
