// The language server's event loop and the wiring of its rooms: it reads ahead and hands
// frames to the dispatcher, handles queued messages in order, and publishes a document's
// diagnostics once its edits pause. The methods' handlers sit here, each a few lines that
// call into the document store and a feature.
#include "cli/lsp_server.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/lsp_dispatcher.hpp"
#include "cli/lsp_features.hpp"
#include "cli/lsp_store.hpp"
#include "cli/lsp_transport.hpp"
#include "quillane_ast/suggest.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::cli {
namespace {

using lsp::json;
using lsp::member;

// The command that writes a document's preview and asks the client to show it.
constexpr std::string_view preview_command = "quillane.preview";

// The files whose changes on disk the server asks to hear of, when the client can watch
// files for it: configuration, sidecars and stubs.
constexpr std::array<std::string_view, 3> watched_globs = {"**/quillane.toml", "**/*.quillane.toml",
                                                           "**/*.pyi"};

// `Off` both withdraws `hoverProvider` from the announced capabilities and makes the hover handler
// answer null.
enum class HoverMode : std::uint8_t { Math, Text, Off };

// Runs on one thread: input is read, complete frames go to the dispatcher, and the handlers
// registered in `wire` work on the store and answer through the outbox. What `initialize` learns
// about the client is kept in the fields below and steers the later handlers.
class LanguageServer {
 public:
  // The dispatcher and the store are handed `outbox_`, so it has to be declared before them. The
  // handlers that `wire` registers capture `this`, so the object must stay where it was built.
  LanguageServer(int in_fd, int out_fd, const LanguageServerOptions& options)
      : in_fd_(in_fd),
        options_(options),
        outbox_(out_fd),
        reader_(options.max_message_bytes),
        dispatcher_(outbox_, options.max_message_bytes, options.max_queued_messages),
        store_(options, outbox_) {
    wire();
  }

  // Each round prefers input, then one queued message, then diagnostics that are due. The result
  // is the process's exit status: 1 when the client can no longer be written to, otherwise the
  // dispatcher's, or, when the input merely ended, 0 only if the client had asked for a shutdown.
  int run() {
    while (!dispatcher_.exit_status() && !outbox_.failed()) {
      std::optional<int> timeout;  // none: wait for input
      if (dispatcher_.has_queued()) {
        // With work queued, input is only looked at, not waited for.
        timeout = 0;
      } else if (const std::optional<lsp::Clock::time_point> due = store_.earliest_due()) {
        // Rounded up so that the loop does not wake just before the due time: with 0.4 ms left,
        // cutting off would give 0 and the loop would spin until the time came.
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*due - lsp::Clock::now()).count();
        // An overdue time gives a negative wait, which `poll` would take as waiting without end,
        // so it becomes 0. A wait cut to 60000 ms is worked out anew in a later round.
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
      } else if (input_closed_) {
        // Reached only when nothing is queued and no diagnostics are due, so work taken in before
        // the input ended is still finished.
        break;
      }
      // Reading waits while the messages read ahead fill their bounds.
      const bool can_read = !input_closed_ && dispatcher_.accepts_input();
      // Going round again after each read takes in what is already waiting before the next message
      // is handled. Without a timeout, -1 makes `poll` block until something arrives.
      if (can_read && read_input(timeout.value_or(-1))) {
        continue;
      }
      if (!can_read && timeout.value_or(0) > 0) {
        // The input is over; wait for the diagnostics that are due.
        ::poll(nullptr, 0, *timeout);
      }
      // One message per round, so that input is looked at between messages. Diagnostics wait until
      // the queue is empty, which lets queued edits go in before the text is checked.
      if (dispatcher_.has_queued()) {
        dispatcher_.handle_next();
      } else {
        publish_due();
      }
    }
    if (outbox_.failed()) {
      return 1;
    }
    return dispatcher_.exit_status().value_or(
        dispatcher_.lifecycle() == lsp::Lifecycle::ShutDown ? 0 : 1);
  }

 private:
  // Waits up to `timeout` ms for input and takes the messages it completes; true when
  // something was read (or the input ended).
  bool read_input(int timeout) {
    pollfd descriptor{in_fd_, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, timeout);
    // 0 means the time ran out, and false sends the loop on to its queued or due work. An
    // interrupted wait counts as read, so that the loop works out its timeout afresh.
    if (ready <= 0) {
      return ready < 0 && errno == EINTR;
    }
    std::array<char, std::size_t{1} << 16> chunk{};
    const ssize_t count = ::read(in_fd_, chunk.data(), chunk.size());
    // Nothing was lost in these cases; the loop simply polls again.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      return true;
    }
    // A count of 0 is the end of the input, and other read errors are treated the same way.
    // Messages already queued are still handled afterwards.
    if (count <= 0) {
      input_closed_ = true;
      return true;
    }
    // A chunk may hold part of a message or several. Each complete one is taken out here, and an
    // unfinished one waits in `reader_` for the next chunk.
    reader_.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    while (std::optional<Frame> frame = reader_.next()) {
      dispatcher_.take(std::move(*frame));
    }
    return true;
  }

  // Handlers read required members with `at`, which throws a JSON exception out of the handler
  // when one is missing. Requests about a document go through `requested`, so its due diagnostics
  // are sent before the answer.
  void wire() {
    dispatcher_.on_initialize([this](const json& params) { return initialize(params); });
    // The registration is a request to the client, which the protocol does not allow before
    // `initialize` has been answered.
    dispatcher_.on_notification("initialized", [this](const json&) { register_watchers(); });
    dispatcher_.on_notification("textDocument/didOpen", [this](const json& params) {
      const json& item = params.at("textDocument");
      store_.open(item.at("uri").get<std::string>(), item.at("version").get<std::int64_t>(),
                  item.at("text").get<std::string>());
    });
    dispatcher_.on_notification("textDocument/didChange",
                                [this](const json& params) { did_change(params); });
    dispatcher_.on_notification("textDocument/didClose", [this](const json& params) {
      const std::string uri = params.at("textDocument").at("uri").get<std::string>();
      const lsp::OpenDocument* document = store_.find(uri);
      // Read before `close`, after which `document` may no longer point to an open document.
      const bool published = document != nullptr && document->python;
      // Only stops the preview from following the buffer; the file already written stays on disk.
      previews_.erase(uri);
      if (store_.close(uri) && published) {
        lsp::publish_no_diagnostics(outbox_, uri);
      }
    });
    // Metadata and configuration on disk may have changed with a save, or under a
    // watched file.
    dispatcher_.on_notification("textDocument/didSave",
                                [this](const json&) { store_.invalidate_all(); });
    dispatcher_.on_notification("workspace/didChangeWatchedFiles",
                                [this](const json&) { store_.invalidate_all(); });
    dispatcher_.on_request("textDocument/hover", [this](const json& id, const json& params) {
      lsp::OpenDocument* document = requested(params);
      // `requested` has run by now, so due diagnostics go out even when hovering is off and the
      // answer is null.
      outbox_.result(
          id, document == nullptr || hover_ == HoverMode::Off
                  ? json(nullptr)
                  : lsp::hover(store_, *document, lsp::client_position_of(params.at("position")),
                               encoding_, hover_ == HoverMode::Text));
    });
    dispatcher_.on_request("textDocument/definition", [this](const json& id, const json& params) {
      lsp::OpenDocument* document = requested(params);
      outbox_.result(
          id, document == nullptr
                  ? json(nullptr)
                  : lsp::definition(store_, *document,
                                    lsp::client_position_of(params.at("position")), encoding_));
    });
    dispatcher_.on_request("textDocument/codeAction", [this](const json& id, const json& params) {
      lsp::OpenDocument* document = requested(params);
      outbox_.result(id, document == nullptr
                             ? json(nullptr)
                             : lsp::code_actions(store_, *document, params, encoding_,
                                                 create_files_, preview_directory_.has_value()));
    });
    dispatcher_.on_request("workspace/executeCommand",
                           [this](const json& id, const json& params) { execute(id, params); });
    dispatcher_.on_request("textDocument/documentSymbol", [this](const json& id,
                                                                 const json& params) {
      lsp::OpenDocument* document = requested(params);
      outbox_.result(id, document == nullptr ? json(nullptr)
                                             : lsp::document_symbols(store_, *document, encoding_));
    });
    dispatcher_.on_request("quillane/render", [this](const json& id, const json& params) {
      lsp::OpenDocument* document = requested(params);
      if (document == nullptr) {
        // Here a missing document is an error, where the handlers above answer null.
        outbox_.error(id, lsp::error_code::invalid_params,
                      "no open document that can be rendered: " +
                          params.at("textDocument").at("uri").get<std::string>());
        return;
      }
      // The response is already serialized, so it goes straight to `write` and not through
      // `result`.
      outbox_.write(lsp::render_response(id, store_.rendered(*document)));
    });
  }

  // Reads what the client can do one step at a time through `member`, so an absent or mistyped
  // level counts as not supported. The options and the encoding have to be settled before `result`
  // is built, because it announces them.
  json initialize(const json& params) {
    const json* capabilities = member(params, "capabilities");
    const json* general = capabilities != nullptr ? member(*capabilities, "general") : nullptr;
    const json* encodings = general != nullptr ? member(*general, "positionEncodings") : nullptr;
    // UTF-8 is used only if the client lists it; otherwise `encoding_` keeps UTF-16, the
    // protocol's default.
    if (encodings != nullptr && encodings->is_array() &&
        std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end()) {
      encoding_ = PositionEncoding::Utf8;
    }
    const json* workspace = capabilities != nullptr ? member(*capabilities, "workspace") : nullptr;
    const json* watched =
        workspace != nullptr ? member(*workspace, "didChangeWatchedFiles") : nullptr;
    const json* dynamic = watched != nullptr ? member(*watched, "dynamicRegistration") : nullptr;
    // Comparing with `true` also refuses values that are not booleans. The flag is kept for
    // `register_watchers`, which runs on `initialized`.
    watch_files_ = dynamic != nullptr && *dynamic == true;
    const json* options = member(params, "initializationOptions");
    const json* debounce = options != nullptr ? member(*options, "debounceMilliseconds") : nullptr;
    if (debounce != nullptr && debounce->is_number_integer()) {
      // Out-of-range values are pulled in rather than refused: -5 becomes 0 and 20000 becomes
      // 10000.
      store_.set_debounce(std::chrono::milliseconds(
          std::clamp<std::int64_t>(debounce->get<std::int64_t>(), 0, 10000)));
    }
    const json* hover = options != nullptr ? member(*options, "hover") : nullptr;
    if (hover != nullptr) {
      hover_ = hover_mode(*hover).value_or(HoverMode::Math);
    }
    // Only tells the user about odd options, since the values have been read above.
    // `window/showMessage` is one of the few messages the protocol allows before `initialize` is
    // answered.
    check_initialization_options(options);
    // A `change` of 2 asks for incremental edits, which is why `did_change` reads a range with
    // each change.
    json result{{"capabilities",
                 {{"positionEncoding", encoding_name(encoding_)},
                  {"textDocumentSync",
                   {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
                  {"hoverProvider", hover_ != HoverMode::Off},
                  {"documentSymbolProvider", true}}},
                {"serverInfo", {{"name", "quillane"}, {"version", QUILLANE_VERSION}}}};
    // The newer features are offered to the clients that say they can use them.
    const json* text_document =
        capabilities != nullptr ? member(*capabilities, "textDocument") : nullptr;
    if (text_document != nullptr && member(*text_document, "definition") != nullptr) {
      result["capabilities"]["definitionProvider"] = true;
    }
    if (text_document != nullptr && member(*text_document, "codeAction") != nullptr) {
      result["capabilities"]["codeActionProvider"] = {{"codeActionKinds", {"quickfix"}}};
    }
    const json* window = capabilities != nullptr ? member(*capabilities, "window") : nullptr;
    const json* show = window != nullptr ? member(*window, "showDocument") : nullptr;
    const json* show_support = show != nullptr ? member(*show, "support") : nullptr;
    if (show_support != nullptr && *show_support == true) {
      const json* folder = options != nullptr ? member(*options, "previewDirectory") : nullptr;
      // Having a folder here doubles as the sign that previews are on: `execute` refuses without
      // it, and code actions offer the preview command only with it.
      preview_directory_ = folder != nullptr && folder->is_string()
                               ? std::filesystem::path(folder->get<std::string>())
                               : default_preview_directory();
      result["capabilities"]["executeCommandProvider"] = {
          {"commands", json::array({preview_command})}};
    }
    const json* edits = workspace != nullptr ? member(*workspace, "workspaceEdit") : nullptr;
    const json* document_changes = edits != nullptr ? member(*edits, "documentChanges") : nullptr;
    const json* operations = edits != nullptr ? member(*edits, "resourceOperations") : nullptr;
    // Both are needed: creating a file is an operation inside `documentChanges`, so a client with
    // only one of the two could not apply such an edit.
    create_files_ =
        document_changes != nullptr && *document_changes == true && operations != nullptr &&
        operations->is_array() &&
        std::find(operations->begin(), operations->end(), "create") != operations->end();
    return result;
  }

  // What the initialization option "hover" asks for: true or "math" (the default), "text"
  // (a formula's Unicode approximation first), false or "off".
  static std::optional<HoverMode> hover_mode(const json& value) {
    if (value.is_boolean()) {
      return value.get<bool>() ? HoverMode::Math : HoverMode::Off;
    }
    if (value == "math") {
      return HoverMode::Math;
    }
    if (value == "text") {
      return HoverMode::Text;
    }
    if (value == "off") {
      return HoverMode::Off;
    }
    return std::nullopt;
  }

  // Options the server does not read, or of a type it cannot read, are told to the user:
  // a misspelt option looks exactly like one that has no effect.
  void check_initialization_options(const json* options) {
    if (options == nullptr || options->is_null()) {
      return;
    }
    if (!options->is_object()) {
      outbox_.show_message(2,
                           "quillane: initializationOptions must be an object, such as "
                           "{\"debounceMilliseconds\": 100}; they are passed over");
      return;
    }
    // A new option has to be added to this loop, to the list given to `closest` and to the
    // fallback text; otherwise it would be reported as unknown even though `initialize` reads it.
    for (const auto& [key, value] : options->items()) {
      if (key == "debounceMilliseconds") {
        if (!value.is_number_integer()) {
          outbox_.show_message(2,
                               "quillane: the initialization option \"debounceMilliseconds\" "
                               "takes a whole number of milliseconds from 0 to 10000; it is "
                               "passed over");
        }
        continue;
      }
      if (key == "previewDirectory") {
        if (!value.is_string()) {
          outbox_.show_message(2,
                               "quillane: the initialization option \"previewDirectory\" takes "
                               "the path of a folder; it is passed over");
        }
        continue;
      }
      if (key == "hover") {
        if (!hover_mode(value)) {
          outbox_.show_message(2,
                               "quillane: the initialization option \"hover\" takes true, "
                               "false, \"math\", \"text\" or \"off\"; it is passed over");
        }
        continue;
      }
      const std::optional<std::string_view> near =
          closest(key, {"debounceMilliseconds", "hover", "previewDirectory"});
      outbox_.show_message(2, "quillane: unknown initialization option \"" + key + "\"" +
                                  (near ? "; did you mean \"" + std::string(*near) + "\"?"
                                        : "; the server reads debounceMilliseconds, hover and "
                                          "previewDirectory"));
    }
  }

  // Asks the client to watch the files metadata and configuration are read from.
  void register_watchers() {
    // Without dynamic registration the client is not asked to watch, and the server depends on
    // `didSave` or on notifications the client sends unasked.
    if (!watch_files_) {
      return;
    }
    json watchers = json::array();
    for (const std::string_view glob : watched_globs) {
      watchers.push_back({{"globPattern", glob}});
    }
    // The registered method must match the notification handled in `wire`, or the reported changes
    // would reach no handler.
    outbox_.request("quillane/watch-files", "client/registerCapability",
                    {{"registrations",
                      {{{"id", "quillane/watched-files"},
                        {"method", "workspace/didChangeWatchedFiles"},
                        {"registerOptions", {{"watchers", std::move(watchers)}}}}}}});
  }

  // The protocol counts each change's positions in the text as the earlier changes left it, so the
  // batch keeps the order in which it was sent. Changes to a document that is not open are
  // ignored.
  void did_change(const json& params) {
    const json& identifier = params.at("textDocument");
    lsp::OpenDocument* document = store_.find(identifier.at("uri").get<std::string>());
    if (document == nullptr) {
      return;
    }
    // Read whole, then applied as one batch; the changes before a malformed one still count.
    std::vector<lsp::TextChange> changes;
    try {
      for (const json& change : params.at("contentChanges")) {
        lsp::TextChange read;
        // Points at the string inside `params` instead of copying it, so `params` has to outlive
        // the call to `apply`.
        read.text = &change.at("text").get_ref<const std::string&>();
        // A change without a range leaves `read.range` empty; in the protocol its text then
        // replaces the whole document.
        if (const json* range = member(change, "range")) {
          read.range.emplace(lsp::client_position_of(range->at("start")),
                             lsp::client_position_of(range->at("end")));
        }
        changes.push_back(read);
      }
    } catch (const json::exception&) {
      store_.apply(*document, changes, encoding_);
      // Passed on after the good changes are in, so the caller still learns of the malformed
      // message. The version is not moved in that case.
      throw;
    }
    store_.apply(*document, changes, encoding_);
    document->version = identifier.at("version").get<std::int64_t>();
  }

  // The open, checkable document a request names, its due diagnostics published first;
  // nullptr otherwise.
  lsp::OpenDocument* requested(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    lsp::OpenDocument* document = store_.checkable(uri);
    if (document != nullptr && document->due) {
      publish(uri, *document);
    }
    return document;
  }

  void publish_due() {
    for (const std::string& uri : store_.due_by(lsp::Clock::now())) {
      // Looked up again by URI; one that is not open is passed over.
      if (lsp::OpenDocument* document = store_.find(uri)) {
        publish(uri, *document);
      }
    }
  }

  // The diagnostics of a document whose edits have paused; its preview follows, if open.
  void publish(const std::string& uri, lsp::OpenDocument& document) {
    lsp::publish_diagnostics(outbox_, store_, uri, document, encoding_);
    const auto preview = previews_.find(uri);
    if (preview != previews_.end() && document.python && !document.too_large) {
      // The result is ignored: if the write fails, the earlier preview stays in place and the next
      // publication tries again.
      lsp::write_preview(preview->second, store_.rendered(document).markdown);
    }
  }

  // The cache folder the previews go to: $XDG_CACHE_HOME/quillane/preview, else
  // ~/.cache/quillane/preview, else one in the temporary folder.
  static std::filesystem::path default_preview_directory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts; an empty or relative value falls through to the next choice.
    if (cache != nullptr && cache[0] == '/') {
      return std::filesystem::path(cache) / "quillane" / "preview";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
      return std::filesystem::path(home) / ".cache" / "quillane" / "preview";
    }
    // The user's id in the name keeps the folders of several users apart in a shared temporary
    // folder.
    return std::filesystem::temp_directory_path() /
           ("quillane-preview-" + std::to_string(::getuid()));
  }

  // `quillane.preview` with the document's URI: its rendered Markdown written to the
  // preview folder, then the client asked to show that file.
  void execute(const json& id, const json& params) {
    const json& command = params.at("command");
    const json* arguments = member(params, "arguments");
    // The order of these tests matters: the first argument may be looked at only once `arguments`
    // is known to be an array with something in it. `preview_directory_` is tested here because it
    // is dereferenced below.
    if (command != preview_command || !preview_directory_ || arguments == nullptr ||
        !arguments->is_array() || arguments->empty() || !(*arguments)[0].is_string()) {
      outbox_.error(id, lsp::error_code::invalid_params,
                    "the server runs \"quillane.preview\" with a document's URI, for a client "
                    "that can show documents");
      return;
    }
    const std::string uri = (*arguments)[0].get<std::string>();
    // Builds the same shape of parameters a document request has, so that the due diagnostics go
    // out first here too.
    lsp::OpenDocument* document = requested({{"textDocument", {{"uri", uri}}}});
    if (document == nullptr || document->too_large) {
      outbox_.error(id, lsp::error_code::invalid_params,
                    "no open document that can be rendered: " + uri);
      return;
    }
    const std::filesystem::path file = lsp::preview_path(*preview_directory_, *document);
    if (!lsp::write_preview(file, store_.rendered(*document).markdown)) {
      outbox_.error(id, lsp::error_code::internal_error,
                    "the preview cannot be written to " + path_text(file));
      return;
    }
    // Recorded only once the file has been written; from here on `publish` rewrites it whenever
    // the document's diagnostics are published.
    previews_[uri] = file;
    const std::string preview_uri = lsp::path_uri(path_text(file));
    // The counter gives each request its own id, such as `quillane/show-preview/1` and then `/2`.
    // `takeFocus` is false so that the cursor can stay in the editor.
    outbox_.request("quillane/show-preview/" + std::to_string(++previews_shown_),
                    "window/showDocument", {{"uri", preview_uri}, {"takeFocus", false}});
    outbox_.result(id, {{"uri", preview_uri}});
  }

  int in_fd_;
  LanguageServerOptions options_;
  // Fields are built in the order of declaration, so this must stay above the dispatcher and the
  // store that are given it.
  lsp::Outbox outbox_;
  MessageReader reader_;
  lsp::Dispatcher dispatcher_;
  lsp::DocumentStore store_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  HoverMode hover_ = HoverMode::Math;
  bool watch_files_ = false;
  bool create_files_ = false;  // the client applies workspace edits that create files
  // The folder previews are written to, for a client that can show documents.
  std::optional<std::filesystem::path> preview_directory_;
  std::map<std::string, std::filesystem::path> previews_;  // by the document's URI
  int previews_shown_ = 0;
  // Set once and never cleared; the loop then stops reading but still finishes queued and due
  // work.
  bool input_closed_ = false;
};

}  // namespace

// Blocks until the session ends and returns the exit status from `run`. Ignoring the signal
// affects the whole process and comes before the first write. A write to a closed pipe then fails
// with an error, the outbox marks itself failed, and `run` returns 1.
int serve_language_client(int in_fd, int out_fd, const LanguageServerOptions& options) {
  // A client that goes away makes writes fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  LanguageServer server(in_fd, out_fd, options);
  return server.run();
}

}  // namespace quillane::cli
