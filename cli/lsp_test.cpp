// The language server: its framing and positions in process, then `quillane lsp` driven
// over pipes by a small client, with the exact messages it answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lsp_document.hpp"
#include "cli/lsp_store.hpp"
#include "cli/lsp_transport.hpp"
#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillane::cli::ClientPosition;
using quillane::cli::Frame;
using quillane::cli::MessageReader;
using quillane::cli::PositionEncoding;

// The frames a reader makes of `chunks`, fed one after another, as text: the body of a
// message, "bad header" or "too large N".
std::vector<std::string> frames(std::uint64_t limit, const std::vector<std::string>& chunks) {
  // One reader takes all the chunks, so the part of a message that one chunk leaves unfinished is
  // completed by a later one. A new reader per call keeps one case's leftovers out of the next.
  MessageReader reader(limit);
  std::vector<std::string> found;
  for (const std::string& chunk : chunks) {
    reader.feed(chunk);
    // A chunk may complete no frame, one or several, so the reader is drained until next() returns
    // nothing, and only then gets the next chunk.
    while (std::optional<Frame> frame = reader.next()) {
      switch (frame->kind) {
      case Frame::Kind::Message:
        found.push_back(frame->body);
        break;
      case Frame::Kind::BadHeader:
        found.emplace_back("bad header");
        break;
      case Frame::Kind::TooLarge:
        // The length here is the one the header announces, not the bytes received: a body
        // announced as 12 bytes gives "too large 12" although it arrives in pieces.
        found.push_back("too large " + std::to_string(frame->length));
        break;
      }
    }
  }
  return found;
}

// Every case runs with a limit of 10 bytes per body. A frame the reader cannot take must show up
// as one entry in the list, and the frames after it must still be read, so several cases end with
// a good message.
TEST(LspFraming, SplitsMessagesAndRecoversFromBadFrames) {
  // The field is 11 + 5000 + 2 = 5013 bytes and ends its line, but no blank line follows, so the
  // header block stays open. The reader has to give up on it without waiting for an end.
  const std::string huge_header = "X-Padding: " + std::string(5000, 'x') + "\r\n";
  struct Case {
    const char* name;
    // Each string is one feed() of the reader, so the places where the strings are divided are
    // part of the case.
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  // After a bad header there is no length that says where the body ends, so the reader goes on at
  // the next Content-Length field, whatever its case: the "{}" or "{" in between is dropped. In
  // "two lengths" no further field follows, so nothing comes after "bad header". The oversized
  // body is 12 bytes, 4 in the first chunk and 8 in the second, and the header after it must be
  // found exactly there.
  const std::vector<Case> cases = {
      {"two messages in one chunk",
       {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]"},
       {"{}", "[1]"}},
      {"a message split at every part",
       {"Content-Len", "gth: 7\r", "\n\r\n{\"a\"", ":1}"},
       {"{\"a\":1}"}},
      {"other fields and any case",
       {"content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  2 \r\n\r\n{}"},
       {"{}"}},
      {"no length, then the next message",
       {"Content-Type: x\r\n\r\n{}Content-Length: 2\r\n\r\n[]"},
       {"bad header", "[]"}},
      {"a length that is no number",
       {"Content-Length: 1x\r\n\r\n{Content-Length: 2\r\n\r\n[]"},
       {"bad header", "[]"}},
      {"a bad frame, then a message whose field is in lower case",
       {"garbage\r\n\r\ncontent-length: 2\r\n\r\n[]"},
       {"bad header", "[]"}},
      {"two lengths", {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"}, {"bad header"}},
      {"a header block that never ends",
       {huge_header, "Content-Length: 2\r\n\r\n{}"},
       {"bad header", "{}"}},
      {"too large: skipped unread, arriving in pieces",
       {"Content-Length: 12\r\n\r\n0123", "456789ab", "Content-Length: 2\r\n\r\n{}"},
       {"too large 12", "{}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of 10 lets the longest good body through, the 7 bytes of {"a":1}, and refuses the
    // one of 12.
    EXPECT_EQ(frames(10, c.chunks), c.expected);
  }
  // The server's own frames have this one field, and the length counts the bytes of the body
  // alone.
  EXPECT_EQ(quillane::cli::frame_message("{}"), "Content-Length: 2\r\n\r\n{}");
}

TEST(LspPositions, ConvertBetweenBytesAndTheNegotiatedUnits) {
  // "θ" is two bytes and one UTF-16 unit; "🙂" four bytes and two units (a surrogate pair).
  const quillane::ast::SourceFile text("<t>", "a θ 🙂 b\r\nx\n");
  struct Case {
    // A zero-based line and a character, counted in the units of the encoding below.
    ClientPosition position;
    PositionEncoding encoding;
    std::uint64_t offset;       // what the position means
    ClientPosition round_trip;  // the offset as the client counts it
  };
  // Bytes of the first line: a 0, space 1, θ 2 to 3, space 4, emoji 5 to 8, space 9, b 10, CR 11,
  // LF 12; "x" is at 13 and the text ends at 15. In UTF-16 units the emoji takes 4 and 5, the
  // space after it is 6 and the line ends at 8. So character 6 means byte 9 in UTF-16, and in
  // UTF-8 character 9 does.
  const std::vector<Case> cases = {
      {{0, 2}, PositionEncoding::Utf16, 2, {0, 2}},
      {{0, 3}, PositionEncoding::Utf16, 4, {0, 3}},
      {{0, 4}, PositionEncoding::Utf16, 5, {0, 4}},
      {{0, 5}, PositionEncoding::Utf16, 5, {0, 4}},  // inside the pair: the emoji's start
      {{0, 6}, PositionEncoding::Utf16, 9, {0, 6}},
      {{0, 8}, PositionEncoding::Utf16, 11, {0, 8}},
      {{0, 99}, PositionEncoding::Utf16, 11, {0, 8}},  // past the end: before CR LF
      {{0, 9}, PositionEncoding::Utf8, 9, {0, 9}},
      {{0, 7}, PositionEncoding::Utf8, 5, {0, 5}},  // inside the emoji: its start
      {{1, 1}, PositionEncoding::Utf8, 14, {1, 1}},
      {{2, 0}, PositionEncoding::Utf16, 15, {2, 0}},
      {{7, 3}, PositionEncoding::Utf16, 15, {2, 0}},  // past the last line: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position.line) + ":" + std::to_string(c.position.character) +
                 " " + std::string(quillane::cli::encoding_name(c.encoding)));
    // The way back starts from the offset just computed. For a position that had to be moved, it
    // gives the place it was moved to and not the one the client sent: character 99 comes back as
    // 8.
    const std::uint64_t offset = quillane::cli::offset_of(text, c.position, c.encoding);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(quillane::cli::client_position(text, offset, c.encoding), c.round_trip);
  }
  // The end of the range is exclusive: bytes 1 and 2, "bc", go and "XYZ" takes their place. The
  // last argument bounds the size of the result, which is 7 bytes here.
  EXPECT_EQ(quillane::cli::replace_range("abcdef", 1, 3, "XYZ", 100), "aXYZdef");
  // The same edit with a bound of 6: the 7 bytes do not fit, and there is no result instead of a
  // shortened one.
  EXPECT_EQ(quillane::cli::replace_range("abcdef", 1, 3, "XYZ", 6), std::nullopt);
}

// A didChange's changes applied as a batch give the text the same changes give one by one,
// whichever order they come in, and a batch that outgrows the bound on the way is too large.
TEST(LspEdits, ABatchIsTheChangesOneByOne) {
  using quillane::cli::lsp::TextChange;
  // The store is built with an outbox, and the outbox with a descriptor to write to. This test
  // looks at the documents alone, so messages may go to /dev/null.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  quillane::cli::lsp::Outbox outbox(null);
  quillane::cli::LanguageServerOptions options;
  // 1 MiB, well above the source of roughly 140 KB, so that the renames stay below it and only the
  // insertion of `big` goes past it.
  options.max_document_bytes = std::uint64_t{1} << 20;
  // Declared after the options and the outbox it is made from, so it is destroyed before them.
  quillane::cli::lsp::DocumentStore store(options, outbox);

  // A time loop of a heat equation, one update per line; "dt" is renamed on every line.
  constexpr std::uint32_t lines = 4000;
  std::string source = "# Explizites Euler-Verfahren, θ = 0 🙂\n";
  for (std::uint32_t k = 1; k < lines; ++k) {
    source += "u_" + std::to_string(k) + " = u + dt * kappa * lap_" + std::to_string(k) + "\n";
  }
  // A TextChange holds the address of its new text, not a copy. These strings are named and live
  // to the end of the test so that the changes made below can point at them.
  const std::string renamed = "delta_t";
  // As long as the bound itself, so inserting it into a text that is not empty must exceed the
  // bound.
  const std::string big(options.max_document_bytes, 'x');
  const std::string none;
  const std::string marker = "# ok";
  const auto rename = [&](std::uint32_t line) {
    const std::uint32_t at = 9 + static_cast<std::uint32_t>(std::to_string(line).size());
    return TextChange{std::pair{ClientPosition{line, at}, ClientPosition{line, at + 2}}, &renamed};
  };
  // Takes the text by reference and keeps its address: pass one of the named strings, since a
  // temporary would be gone before the change is applied.
  const auto at = [](std::uint32_t line, std::uint32_t from, std::uint32_t to,
                     const std::string& text) {
    return TextChange{std::pair{ClientPosition{line, from}, ClientPosition{line, to}}, &text};
  };
  // The same renames in two orders. Each lies on its own line and adds no line break, so a rename
  // does not move the position of any other, and both orders must give the same text.
  std::vector<TextChange> descending;
  std::vector<TextChange> ascending;
  for (std::uint32_t k = lines - 1; k >= 1; --k) {
    descending.push_back(rename(k));
  }
  for (std::uint32_t k = 1; k < lines; ++k) {
    ascending.push_back(rename(k));
  }
  // Changes in the order the client would list them: each one's positions refer to the text the
  // changes before it have left.
  struct Case {
    const char* name;
    std::vector<TextChange> changes;
    PositionEncoding encoding = PositionEncoding::Utf16;
  };
  const std::vector<Case> cases = {
      {"each range before the one before it", descending},
      {"ranges in the order of the text", ascending},
      // Touching ranges, in UTF-16 and in bytes past the "θ" and the emoji.
      {"touching", {at(0, 36, 38, marker), at(0, 30, 36, none), at(0, 0, 1, marker)}},
      {"bytes", {at(0, 37, 41, marker), at(0, 30, 37, none)}, PositionEncoding::Utf8},
      // Past the line's end: clamped, then read in the text the first change made.
      {"clamped", {at(1, 99, 99, marker), at(1, 98, 98, marker)}},
      {"inside a surrogate pair", {at(0, 38, 38, marker), at(0, 37, 37, marker)}},
      {"overlapping", {at(2, 4, 9, marker), at(2, 2, 6, none)}},
      {"outgrowing the bound on the way", {at(3, 0, 0, big), at(3, 0, 1, none)}},
      {"a whole text among ranges",
       {at(3, 0, 1, marker), TextChange{std::nullopt, &marker}, at(0, 1, 2, none)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening a URI that is open already puts the source and the version back, so each case starts
    // from the same text, even after one that left the documents too large.
    ASSERT_TRUE(store.open("file:///lecture/batch.py", 1, source));
    ASSERT_TRUE(store.open("file:///lecture/one_by_one.py", 1, source));
    // Both references are taken after both documents are open, so nothing is opened while they are
    // in use.
    quillane::cli::lsp::OpenDocument& batch = *store.find("file:///lecture/batch.py");
    quillane::cli::lsp::OpenDocument& one = *store.find("file:///lecture/one_by_one.py");
    // The whole list in one call, against one call per change below. Any shortcut apply() takes
    // for a list must not show in the text, the line count or the verdict on the size.
    store.apply(batch, c.changes, c.encoding);
    for (const TextChange& change : c.changes) {
      store.apply(one, {change}, c.encoding);
    }
    // Inserting `big` goes past the bound, and removing one character afterwards does not undo
    // that: the size is judged after each change, not at the end of the batch.
    EXPECT_EQ(batch.too_large, one.too_large);
    EXPECT_EQ(batch.text.text(), one.text.text());
    EXPECT_EQ(batch.text.line_count(), one.text.line_count());
  }
  // The comparison above would also pass with an empty list, so this makes sure there is one
  // rename for each of the 3999 update lines.
  EXPECT_EQ(cases[0].changes.size(), std::size_t{lines - 1});
  ASSERT_TRUE(store.open("file:///lecture/batch.py", 1, source));
  quillane::cli::lsp::OpenDocument& batch = *store.find("file:///lecture/batch.py");
  // The cases compare two results with each other; here one is held against known values, which
  // catches an error that both ways of applying share.
  store.apply(batch, descending, PositionEncoding::Utf16);
  // Each rename puts 7 bytes in the place of 2, so the text grows by 3999 * 5 = 19995 bytes.
  EXPECT_EQ(batch.text.text().size(), source.size() + (lines - 1) * (renamed.size() - 2));
  EXPECT_EQ(batch.text.text().find(" dt "), std::string::npos);
  ::close(null);
}

// Renderings are kept for the documents last asked about while their texts fit in the
// document bound; one dropped is made again, the same.
TEST(LspRenderings, AreKeptWithinTheDocumentBound) {
  // Renderings are read from the store directly, so what the store may send to a client can be
  // dropped.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  quillane::cli::lsp::Outbox outbox(null);
  quillane::cli::LanguageServerOptions options;
  // The one option does two jobs: it bounds the size of a document, which each script of about 15
  // KB meets, and the total size of the texts whose renderings are kept.
  options.max_document_bytes = 40000;
  quillane::cli::lsp::DocumentStore store(options, outbox);
  // Four lecture scripts of about 15 KB: two fit in the bound together, three do not.
  std::string script = "\"\"\"Damped oscillator, explicit Euler steps.\"\"\"\nimport numpy as np\n";
  // The size decides when to stop, not a count of steps, so the script ends within one block of
  // 15000 bytes.
  for (int k = 0; script.size() < 15000; ++k) {
    const std::string n = std::to_string(k);
    script += "# Schritt " + n + "\nv_" + n + " = v - dt * (gamma * v + omega**2 * x)\nx_" + n +
              " = x + dt * v_" + n + "\nE_" + n + " = m * v_" + n + "**2 / 2\n";
  }
  // The same text under four names. As the sizes are equal, what is dropped depends on the order
  // of use alone.
  const std::vector<std::string> uris = {"file:///course/a.py", "file:///course/b.py",
                                         "file:///course/c.py", "file:///course/d.py"};
  for (const std::string& uri : uris) {
    ASSERT_TRUE(store.open(uri, 1, script));
  }
  // Looks at which documents hold a rendering without asking for one, which would change the
  // answer. The names come in the order of `uris`, not in the order of use.
  const auto kept = [&] {
    std::vector<std::string> held;
    for (const std::string& uri : uris) {
      if (store.find(uri)->rendered) {
        held.push_back(uri.substr(15));
      }
    }
    return held;
  };
  // Copied out of the rendering, because that rendering is dropped further down and its Markdown
  // is compared again at the end.
  const std::string first = store.rendered(*store.find(uris[0])).markdown;
  EXPECT_GT(first.size(), script.size());
  // Two texts make about 30 KB and fit in 40000 together, so both renderings are still there.
  store.rendered(*store.find(uris[1]));
  EXPECT_EQ(kept(), (std::vector<std::string>{"a.py", "b.py"}));
  store.rendered(*store.find(uris[0]));  // asked for again: a comes before b
  // A third would make about 45 KB, so one has to go. It is b, the one not asked about for
  // longest; going by the order in which they were first rendered, it would have been a.
  store.rendered(*store.find(uris[2]));
  EXPECT_EQ(kept(), (std::vector<std::string>{"a.py", "c.py"}));
  // Now a is the oldest in use, as c came after it.
  store.rendered(*store.find(uris[3]));
  EXPECT_EQ(kept(), (std::vector<std::string>{"c.py", "d.py"}));
  // The rendering of a was dropped in the step before, so this makes it anew. It has to equal the
  // first one, and it pushes out c in turn.
  EXPECT_EQ(store.rendered(*store.find(uris[0])).markdown, first);
  EXPECT_EQ(kept(), (std::vector<std::string>{"a.py", "d.py"}));
  ::close(null);
}

// An edit of an open quillane.toml makes the Python documents below its directory due again,
// however deep they lie, and no others.
TEST(LspOverlay, AnEditedConfigurationReachesEveryDocumentBelowIt) {
  // The test reads the documents' due times straight from the store; messages are not looked at.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  quillane::cli::lsp::Outbox outbox(null);
  quillane::cli::lsp::DocumentStore store(quillane::cli::LanguageServerOptions{}, outbox);
  // 20000 steps of 5 characters give a URI of some 100 KB. Finding the documents below a directory
  // has to cope with that depth.
  std::string deep = "file:///course";
  for (int k = 0; k < 20000; ++k) {
    deep += "/week";
  }
  struct Case {
    std::string uri;
    // Whether the edit of /course/quillane.toml must make the document due.
    bool due;
  };
  const std::vector<Case> cases = {
      {deep + "/heat.py", true},
      {"file:///course/heat.py", true},
      {"file:///course/week/../heat.py", true},
      {"file:///courses/heat.py", false},
      {"file:///heat.py", false},
      {"file:///course", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.open(c.uri, 1, "x = 1\n"));
  }
  // Opened after the Python documents, which makes it an open document that the edit below can
  // find.
  ASSERT_TRUE(store.open("file:///course/quillane.toml", 1, "[render]\n"));
  for (const Case& c : cases) {
    // Opening documents may itself leave them due. Clearing that first means that a time found
    // afterwards was set by the edit.
    store.find(c.uri)->due.reset();
  }
  const std::string extended = "[render]\nsyntax = \"extended\"\n";
  // A change without a range replaces the whole text, so the encoding has no position to count
  // here.
  store.apply(*store.find("file:///course/quillane.toml"), {{std::nullopt, &extended}},
              PositionEncoding::Utf8);
  for (const Case& c : cases) {
    // One of the URIs is about 100 KB long; a failure should not print all of it.
    SCOPED_TRACE(c.uri.substr(0, 40));
    EXPECT_EQ(store.find(c.uri)->due.has_value(), c.due);
  }
  ::close(null);
}

// `quillane lsp` in a child process: requests go in through one pipe, messages come out
// of another; standard error goes to a file.
class LspClient {
 public:
  // Starts the server with `dir` as its working directory. If a pipe cannot be made, the failure
  // is reported and the members keep their -1, which the destructor takes as nothing to close or
  // kill. The server is not initialized: that is up to the test.
  LspClient(const fs::path& dir) : err_path_(dir / "lsp.stderr") {
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    if (::pipe(in.data()) != 0 || ::pipe(out.data()) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    // From here two processes run this code. The child gets 0, puts the pipes and the error file
    // in place of its standard streams and becomes the server. It also closes its copy of the
    // writing end of its own input, as it would otherwise never see that input end.
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened before the change of directory, so a relative path still means the same as it does
      // in the parent, where standard_error() reads it. O_TRUNC drops what an earlier client in
      // the same directory has left.
      const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      // When this or the exec fails, the child leaves with 127 through _exit, which skips the exit
      // handlers and buffered output it has inherited from the test process. wait() then returns
      // 127.
      if (::chdir(dir.c_str()) == 0) {
        ::execl(QUILLANE_BINARY, QUILLANE_BINARY, "lsp", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the two ends that belong to the child. If it kept the writing end of
    // the output, a read would go on waiting after the server has ended instead of seeing the end
    // of the output.
    to_server_ = in[1];
    from_server_ = out[0];
  }
  // The client owns a child process and two descriptors; a copy would close and kill them a second
  // time.
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;
  // Cleans up after a test that stopped early, too. A status of 0 or more means that wait() has
  // collected the child already, and its process id may by then belong to another process, so it
  // is not killed. Otherwise it is killed and then waited for, which leaves no zombie behind.
  ~LspClient() {
    close_input();
    if (from_server_ >= 0) {
      ::close(from_server_);
    }
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Sends bytes as they are, so a test can send a broken frame or several messages in one write.
  void send_raw(std::string_view bytes) {
    // Writing to a server that has ended would otherwise end the whole test process by SIGPIPE.
    // With the signal ignored, the write fails and becomes a failure of this test. The setting
    // stays in force for the process.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_TRUE(quillane::cli::write_all(to_server_, bytes));
  }
  void send(const json& message) { send_raw(quillane::cli::frame_message(message.dump())); }
  // Does not wait for the answer. The caller picks the id and has to receive() what comes back, in
  // the order in which the server writes it.
  void request(int id, const std::string& method, json params) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  }
  // Without an id the message is a notification, and the server owes no answer to it; what it
  // triggers, such as diagnostics, is still to be received.
  void notify(const std::string& method, json params) {
    send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  /// The next message's content; "" after a failure reported to the test (a timeout, a
  /// malformed header, the end of the output).
  std::string receive() {
    // Read one byte at a time, so that nothing after the blank line is taken. The bytes of the
    // body and of the next message stay in the pipe, and the client needs no buffer of its own.
    std::string header;
    while (!header.ends_with("\r\n\r\n")) {
      char c = 0;
      if (!read_exactly(&c, 1)) {
        ADD_FAILURE() << "no message; header so far: " << header;
        return "";
      }
      header += c;
    }
    constexpr std::string_view prefix = "Content-Length: ";
    // The server is held to a header that begins with this field, spelled exactly so, although a
    // client might accept more.
    if (!header.starts_with(prefix)) {
      ADD_FAILURE() << "unexpected header: " << header;
      return "";
    }
    // The conversion stops at the carriage return after the digits.
    const std::size_t length = std::stoul(header.substr(prefix.size()));
    // Builds the header again from the number and compares. A second field, a leading zero or an
    // extra space would pass the conversion but not this.
    EXPECT_EQ(header, std::string(prefix) + std::to_string(length) + "\r\n\r\n");
    // The length counts bytes, not characters, so a body with "θ" or an emoji is read to its end.
    std::string body(length, '\0');
    if (!read_exactly(body.data(), length)) {
      ADD_FAILURE() << "message cut short";
      return "";
    }
    return body;
  }

  /// Whether the server wrote nothing more within `milliseconds`.
  bool silent_for(int milliseconds) {
    pollfd descriptor{from_server_, POLLIN, 0};
    return ::poll(&descriptor, 1, milliseconds) == 0;
  }

  // For a server that reads its input, this is the end of the input. The -1 makes a second call
  // harmless, which matters as the destructor calls it again after tests that did.
  void close_input() {
    if (to_server_ >= 0) {
      ::close(to_server_);
      to_server_ = -1;
    }
  }

  /// The exit status once the server has ended (after at most a minute).
  int wait() {
    // 600 rounds of 100 ms make up the minute. A status found by an earlier call is returned at
    // once, because a child can be waited for only once. If the server is still running at the
    // end, the result is -1 and the destructor kills it.
    for (int i = 0; i < 600 && status_ < 0; ++i) {
      int raw = 0;
      // With WNOHANG the call returns 0 while the child runs, so the loop can sleep and look
      // again.
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        // A death by signal is told apart from an exit in the way shells do it: SIGKILL, which is
        // 9, gives 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else {
        ::poll(nullptr, 0, 100);
      }
    }
    return status_;
  }

  // Reads the whole file as it is now, so call it after wait(), when the server can write no more.
  std::string standard_error() const {
    return quillane::testing_support::read_file_bytes(err_path_);
  }

 private:
  // Returns false on an error, on a timeout and when the output ends before `size` bytes have
  // come. A size of 0 succeeds without reading.
  bool read_exactly(char* data, std::size_t size) {
    // A read from a pipe may return less than was asked for, so the loop goes on with what is
    // still missing.
    while (size > 0) {
      pollfd descriptor{from_server_, POLLIN, 0};
      // The minute applies to each wait for more bytes and not to the whole message. It keeps a
      // server that does not answer from hanging the test run.
      if (::poll(&descriptor, 1, 60000) <= 0) {
        return false;
      }
      const ssize_t count = ::read(from_server_, data, size);
      // 0 means that the server has closed its output, and a negative count is an error; neither
      // can complete the message.
      if (count <= 0) {
        return false;
      }
      data += count;
      size -= static_cast<std::size_t>(count);
    }
    return true;
  }

  // Lies in the directory the client was given, so clients started there one after another write
  // to the same file.
  fs::path err_path_;
  // -1 until the fork, and for good when the pipes could not be made.
  pid_t pid_ = -1;
  // The writing end of the server's standard input; -1 when it is not open.
  int to_server_ = -1;
  // The reading end of the server's standard output, open until the destructor runs.
  int from_server_ = -1;
  // -1 while the end of the server has not been collected; afterwards its exit status, or 128 plus
  // a signal number.
  int status_ = -1;
};

// Prose with a heading, a Greek name, a name with metadata and a statement that Python
// rejects at an emoji (outside the Basic Multilingual Plane: two UTF-16 units).
constexpr std::string_view fixture =
    "\"\"\"\n"
    "# Motion \xF0\x9F\x99\x82\n"
    "\n"
    "Speed and angle.\n"
    "\"\"\"\n"
    "from typing import Annotated\n"
    "\n"
    "\xCE\xB8 = 0.5  # \xF0\x9F\x99\x82 angle\n"
    "v0: Annotated[float, Symbol('v_{0}', text='v0')] = 12.0\n"
    "d = v0 * \xCE\xB8 + \xF0\x9F\x99\x82 * 2\n";

// Each test works in a scratch directory with a Python file in it, and the server runs there. The
// helpers build messages and expected answers as exact text. Answers are read strictly in the
// order they arrive, so a test has to receive each message the server sends before it looks for
// the next one.
class Lsp : public quillane::testing_support::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // A space in the name: the URI escapes it, and the sidecar is found from the path.
    write("motion 1.py", fixture);
    // Compared letter for letter with the URIs the server writes. Only the space is escaped here,
    // so the path of the directory must hold nothing else that needs escaping.
    uri_ = "file://" + dir_.string() + "/motion%201.py";
  }

  // Starts the server and initializes it; `encodings` are the ones the client offers,
  // `workspace` its workspace capabilities.
  std::unique_ptr<LspClient> start(const json& encodings = nullptr,
                                   const json& workspace = nullptr) {
    // The capabilities are filled in only as far as the caller gives them. Without "general" the
    // client has offered no encoding, and the server has to settle on UTF-16.
    auto client = std::make_unique<LspClient>(dir_);
    json capabilities = json::object();
    if (!encodings.is_null()) {
      capabilities["general"] = {{"positionEncodings", encodings}};
    }
    if (!workspace.is_null()) {
      capabilities["workspace"] = workspace;
    }
    client->request(1, "initialize", {{"processId", nullptr}, {"capabilities", capabilities}});
    // Takes the first message to be the answer to initialize. Tests whose options make the server
    // send a message before that answer build their own LspClient.
    const json result = json::parse(client->receive())["result"];
    // The complete list, so a capability offered to a client that did not ask for it fails here.
    // The keys are in alphabetical order, as the JSON library keeps them. The encoding expected is
    // the last one offered, so callers put the one the server should pick at the end.
    EXPECT_EQ(
        result["capabilities"].dump(),
        R"({"documentSymbolProvider":true,"hoverProvider":true,"positionEncoding":")" +
            (encodings.is_null() ? std::string("utf-16") : encodings.back().get<std::string>()) +
            R"(","textDocumentSync":{"change":2,"openClose":true,"save":{"includeText":false}}})");
    // The version `quillane --version` prints: the project's.
    EXPECT_EQ(result["serverInfo"].dump(),
              std::string(R"({"name":"quillane","version":")") + QUILLANE_VERSION + R"("})");
    // For a client that can register file watching, the server sends a registration request after
    // this. It is left for the caller to receive.
    client->notify("initialized", json::object());
    return client;
  }

  // Opens `text` as version 1 of `motion 1.py`, whatever the file on disk holds. The diagnostics
  // that follow are for the caller to receive.
  void open(LspClient& client, std::string_view text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", uri_}, {"languageId", "python"}, {"version", 1}, {"text", text}}}});
  }

  // Opens the file `name` beside `motion 1.py` in the editor, with an unsaved `text`.
  void open_beside(LspClient& client, const std::string& name, std::string_view text) {
    // The name goes into the URI as it is, so the caller escapes it: "motion%201.quillane.toml"
    // for a file with a space in its name.
    client.notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", "file://" + dir_.string() + "/" + name},
                                             {"languageId", "toml"},
                                             {"version", 1},
                                             {"text", text}}}});
  }

  json document() const { return json{{"uri", uri_}}; }

  // Shuts the server down and expects the status 0 and nothing on standard error.
  void finish(LspClient& client) {
    // The answer to this must be the next message, so finish also shows that the server has sent
    // nothing the test did not receive. Tests use smaller ids of their own, which keeps 99 free.
    client.request(99, "shutdown", nullptr);
    EXPECT_EQ(client.receive(), R"({"id":99,"jsonrpc":"2.0","result":null})");
    client.notify("exit", nullptr);
    // The status is 0 because shutdown came before exit. Waiting comes before the error file is
    // read, so that the file is complete.
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(client.standard_error(), "");
  }

  // The diagnostics message for `motion 1.py`, as the server writes it.
  std::string diagnostics(int version, const std::string& items) const {
    // `items` is JSON text, with commas between the diagnostics, and "" for an empty list. The
    // keys stand in alphabetical order, as in the server's output, since the tests compare the
    // message as a string.
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
           items + R"(],"uri":")" + uri_ + R"(","version":)" + std::to_string(version) + "}}";
  }

  // The document's URI with the space escaped; messages that show a path use the plain file name
  // instead.
  std::string uri_;
};

// One diagnostic as the server writes it: line 9 (zero-based) from `start` to `end`.
std::string diagnostic(const std::string& code, const std::string& message, int start, int end,
                       int severity) {
  // The code and the message are put in without escaping, so they must be given as they appear
  // inside a JSON string. `end` comes before `start` because the keys are sorted.
  return R"({"code":")" + code + R"(","message":")" + message +
         R"(","range":{"end":{"character":)" + std::to_string(end) +
         R"(,"line":9},"start":{"character":)" + std::to_string(start) +
         R"(,"line":9}},"severity":)" + std::to_string(severity) + R"(,"source":"quillane"})";
}

// The same edits run once in UTF-16 and once in UTF-8. Both the ranges the server sends and the
// ones it reads must be in the agreed units, and the two cases differ after the "θ" and again
// after the emoji.
TEST_F(Lsp, PublishesDiagnosticsInTheNegotiatedEncodingAndFollowsIncrementalEdits) {
  // Line 9 is "d = v0 * θ + 🙂 * 2": the emoji starts at byte 14, UTF-16 unit 13, and
  // the line ends at byte 22, unit 19.
  struct Case {
    // The encodings the client offers; null leaves them out of the initialize request.
    json offered;
    // The syntax error is an empty range at this character.
    int emoji;
    int two;  // where the last "2" starts
  };
  // Without an offer the server counts in UTF-16 units. With both offered it takes UTF-8, though
  // that one is listed second.
  for (const Case& c : {Case{nullptr, 13, 18}, Case{json{"utf-16", "utf-8"}, 14, 21}}) {
    SCOPED_TRACE(c.offered.dump());
    const auto client = start(c.offered);
    open(*client, fixture);
    // One diagnostic per statement, in plain words.
    const auto expected = [&](int version, const std::string& tail, int end) {
      // The statement as the message quotes it: without the target "d = ", and with the end that
      // the edits change.
      const std::string statement = "v0 * \xCE\xB8 + " + tail;
      return diagnostics(
          version,
          diagnostic("quillane::syntax",
                     "Python cannot parse the file: invalid character '\xF0\x9F\x99\x82' (U+1F642)",
                     c.emoji, c.emoji, 1) +
              "," +
              diagnostic("quillane::unsupported",
                         "`" + statement +
                             "` is not drawn: cannot read `\xF0\x9F\x99\x82`; put `# quillane: "
                             "ignore` on the line above to leave it out",
                         0, end, 2));
    };
    // The statement ends right after the "2", so at 18 + 1 = 19 units or 21 + 1 = 22 bytes.
    EXPECT_EQ(client->receive(), expected(1, "\xF0\x9F\x99\x82 * 2", c.two + 1));
    // Two edits in one change: "2" becomes "42", then a range past the line's end
    // appends " + a" (clamped to the end of the line).
    client->notify("textDocument/didChange",
                   {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                    {"contentChanges",
                     {{{"range",
                        {{"start", {{"line", 9}, {"character", c.two}}},
                         {"end", {{"line", 9}, {"character", c.two + 1}}}}},
                       {"text", "42"}},
                      {{"range",
                        {{"start", {{"line", 9}, {"character", 99}}},
                         {"end", {{"line", 9}, {"character", 99}}}}},
                       {"text", " + a"}}}}});
    // "42" is one character longer than "2", and " + a" adds four: the end moves from two + 1 to
    // two + 6, so to 24 or 27. Both edits bring one message, with the version of the notification.
    EXPECT_EQ(client->receive(), expected(2, "\xF0\x9F\x99\x82 * 42 + a", c.two + 6));
    // A whole new text, then closing clears the diagnostics.
    client->notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 3}}},
                                              {"contentChanges", {{{"text", "x = 1\n"}}}}});
    // A text without problems is published too, with an empty list; otherwise the editor would go
    // on showing the old diagnostics.
    EXPECT_EQ(client->receive(), diagnostics(3, ""));
    client->notify("textDocument/didClose", {{"textDocument", document()}});
    // This message has no version, as the document is no longer open.
    EXPECT_EQ(
        client->receive(),
        R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[],"uri":")" +
            uri_ + R"("}})");
    finish(*client);
  }
}

TEST_F(Lsp, AnswersHoverSymbolsAndRenderFromTheUnsavedBufferWithMetadataFromDisk) {
  // On disk: an older text, and a sidecar that names `d`.
  write("motion 1.py", "old = 1\n");
  // Written before the server starts, and found by the name it shares with the document.
  write("motion 1.quillane.toml", "[symbols]\nd = 'D_{s}'\n");
  const auto client = start();
  // The file on disk holds "old = 1", so whatever the answers say about θ, v0 or d can only come
  // from this buffer.
  open(*client, fixture);
  EXPECT_NE(client->receive().find(R"("method":"textDocument/publishDiagnostics")"),
            std::string::npos);
  // Returns the next message, whatever it is. The diagnostics therefore have to be received before
  // the first hover.
  const auto hover = [&](int id, int line, int character) {
    client->request(
        id, "textDocument/hover",
        {{"textDocument", document()}, {"position", {{"line", line}, {"character", character}}}});
    return client->receive();
  };
  // A raw string: the backslashes are those of the JSON text on the wire, where \n is two
  // characters and a LaTeX backslash is doubled. The part after the equals sign is shown as plain
  // text because the statement cannot be drawn, while its target already has the name from the
  // sidecar.
  const std::string formula =
      R"($$\nD_{s} = \\text{v0 * θ + 🙂 * 2}\n$$\n\nWarning[quillane::unsupported]: `v0 * θ + 🙂 * 2` is not drawn: cannot read `🙂`; put `# quillane: ignore` on the line above to leave it out\n\n---\n\n)";
  // The whole statement, 19 UTF-16 units, whichever name in it the pointer is on.
  const std::string statement_range =
      R"("range":{"end":{"character":19,"line":9},"start":{"character":0,"line":9}})";
  // On `v0` in the statement (after "θ", UTF-16 unit 5): the formula, then the entry
  // declared in the file.
  EXPECT_EQ(
      hover(2, 9, 5),
      R"({"id":2,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":")" + formula +
          R"(`v0` is drawn as $v_{0}$\n\n- LaTeX: `v_{0}`\n- text: v0\n- from: this file, line 9"},)" +
          statement_range + "}}");
  // On `d`: its entry comes from the sidecar.
  EXPECT_EQ(
      hover(3, 9, 0),
      R"({"id":3,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":")" + formula +
          R"(`d` is drawn as $D_{s}$\n\n- LaTeX: `D_{s}`\n- from: motion 1.quillane.toml"},)" +
          statement_range + "}}");
  // On the name `θ` where it is assigned, which has no entry: the formula alone.
  EXPECT_EQ(
      hover(4, 7, 0),
      R"({"id":4,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"$$\n\\theta = 0.5\n$$"},"range":{"end":{"character":19,"line":7},"start":{"character":0,"line":7}}}})");
  // In prose: nothing.
  EXPECT_EQ(hover(5, 3, 2), R"({"id":5,"jsonrpc":"2.0","result":null})");

  // The heading, its section holding both statements, each named by its target.
  client->request(6, "textDocument/documentSymbol", {{"textDocument", document()}});
  EXPECT_EQ(
      client->receive(),
      R"({"id":6,"jsonrpc":"2.0","result":[{"children":[)"
      R"({"detail":"\\theta = 0.5","kind":13,"name":"θ","range":{"end":{"character":19,"line":7},"start":{"character":0,"line":7}},"selectionRange":{"end":{"character":1,"line":7},"start":{"character":0,"line":7}}},)"
      R"({"detail":"D_{s} = \\text{v0 * θ + 🙂 * 2}","kind":13,"name":"d",)" +
          statement_range +
          R"(,"selectionRange":{"end":{"character":1,"line":9},"start":{"character":0,"line":9}}}],)"
          R"("kind":15,"name":"Motion 🙂","range":{"end":{"character":0,"line":10},"start":{"character":0,"line":1}},"selectionRange":{"end":{"character":11,"line":1},"start":{"character":2,"line":1}}}]})");

  // The whole document as `render --format json` prints it for the same text on disk.
  client->request(7, "quillane/render", {{"textDocument", document()}});
  // Kept before the next line overwrites the file. When the server wrote this, the disk still had
  // the old text, so agreement with `render` shows that the buffer was used.
  const std::string rendered = client->receive();
  write("motion 1.py", fixture);
  std::string expected =
      quillane::testing_support::run_binary(QUILLANE_BINARY, dir_,
                                            {"render", "--format", "json", "motion 1.py"}, dir_)
          .out;
  // The command ends its output with a newline, which the server's result does not have. Checking
  // this first makes sure that the character removed is that newline.
  ASSERT_TRUE(expected.ends_with("}\n")) << expected;
  expected.pop_back();
  EXPECT_EQ(rendered, R"({"id":7,"jsonrpc":"2.0","result":)" + expected + "}");
  // The two outputs could agree and both miss the sidecar; this makes sure that its name for `d`
  // was used.
  EXPECT_NE(expected.find("D_{s} = "), std::string::npos);

  // A URI that was never opened is an error in the parameters, and the server goes on.
  client->request(8, "quillane/render", {{"textDocument", {{"uri", "file:///nowhere.py"}}}});
  EXPECT_EQ(
      client->receive(),
      R"({"error":{"code":-32602,"message":"no open document that can be rendered: file:///nowhere.py"},"id":8,"jsonrpc":"2.0"})");

  // On a function with a template: the formula, then the template and where it comes from,
  // found by its dotted name.
  client->notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                                            {"contentChanges", {{{"text", "r = np.sqrt(d)\n"}}}}});
  // The new text has no problem, so the list is empty. It is received here to leave the hover's
  // answer as the next message.
  EXPECT_EQ(client->receive(), diagnostics(2, ""));
  // Character 8 is the "q" of `np.sqrt`, yet the whole dotted name is looked up. The argument is
  // still drawn with the sidecar's name for `d`.
  EXPECT_EQ(
      hover(9, 0, 8),
      R"({"id":9,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"$$\nr = \\sqrt{D_{s}}\n$$\n\n---\n\n`np.sqrt` is a function with metadata (Template)\n\n- LaTeX: `\\sqrt{{{0}}}`\n- from: the built-in templates"},"range":{"end":{"character":14,"line":0},"start":{"character":0,"line":0}}}})");
  finish(*client);
}

TEST_F(Lsp, OutlinesHeadingsWhereTheyAreWrittenAndSkipsFencedCode) {
  const auto client = start();
  // "Motion" also begins the prose before its heading; the "#" in the fence is code.
  open(*client,
       "\"\"\"\nMotion in words.\n\n# Motion\n\n```python\n# not a heading\n```\n\n"
       "## Energy ##\n\"\"\"\ne = m * c**2\n");
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  client->request(2, "textDocument/documentSymbol", {{"textDocument", document()}});
  EXPECT_EQ(
      client->receive(),
      R"({"id":2,"jsonrpc":"2.0","result":[{"children":[{"children":[)"
      R"({"detail":"e = mc^{2}","kind":13,"name":"e","range":{"end":{"character":12,"line":11},"start":{"character":0,"line":11}},"selectionRange":{"end":{"character":1,"line":11},"start":{"character":0,"line":11}}}],)"
      R"("kind":15,"name":"Energy","range":{"end":{"character":0,"line":12},"start":{"character":0,"line":9}},"selectionRange":{"end":{"character":9,"line":9},"start":{"character":3,"line":9}}}],)"
      R"("kind":15,"name":"Motion","range":{"end":{"character":0,"line":12},"start":{"character":0,"line":3}},"selectionRange":{"end":{"character":8,"line":3},"start":{"character":2,"line":3}}}]})");
  finish(*client);
}

TEST_F(Lsp, OutlineNestsBodiesUnderTheirFunctionsAndLoops) {
  // In place before the server starts. The outline below has entries for functions and loops, with
  // these options turned on.
  write("quillane.toml", "[document]\nfunctions = true\nloops = true\n");
  const auto client = start();
  open(*client,
       "class Chain:\n    def energy(self, x):\n        e = 0\n        for i in range(3):\n"
       "            e += x * i\n        return e\n\n\ndef plot(x):\n    print(x)\n"
       "z = 1\n");
  // The diagnostics are not what is tested here, but they have to be taken out of the pipe before
  // the answer.
  client->receive();
  client->request(2, "textDocument/documentSymbol", {{"textDocument", document()}});
  const json result = json::parse(client->receive())["result"];
  // Each item as "kind name [children]"; the function without mathematics is left out.
  const std::function<std::string(const json&)> shape = [&](const json& items) {
    // The lambda calls itself for the children, which is why it is held in a std::function and
    // reaches that variable by reference. An empty list gives "".
    std::string out;
    for (const json& item : items) {
      out += (out.empty() ? "" : ", ") + std::to_string(item["kind"].get<int>()) + " " +
             item["name"].get<std::string>();
      // An item without children has no such key, so a leaf is written without brackets.
      if (item.contains("children")) {
        out += " [" + shape(item["children"]) + "]";
      }
    }
    return out;
  };
  // The kinds are the protocol's numbers for symbols. The `e` assigned at the top of the method
  // and the one added to in the loop are separate items, the second below its loop. `plot` does
  // not appear.
  EXPECT_EQ(shape(result),
            "5 class Chain [6 def energy(self, x) [13 e, 19 for i in range(3) [13 e], 13 return "
            "e]], 13 z");
  EXPECT_EQ(result[0]["range"]["end"]["line"], 5);
  finish(*client);
}

TEST_F(Lsp, AnswersMalformedInputWithErrorsAndGoesOn) {
  // Built directly and not through start(), because the first request has to reach a server that
  // has not been initialized.
  LspClient client(dir_);
  // The id is given as JSON text, so that it can be a number, a quoted string or null.
  const auto error = [](const std::string& id, int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message +
           R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
  };
  // Refused because of the state of the server, before the empty params are looked at.
  client.request(1, "textDocument/hover", json::object());
  EXPECT_EQ(client.receive(), error("1", -32002, "the server is not initialized"));
  client.request(2, "initialize", {{"capabilities", json::object()}});
  EXPECT_NE(client.receive().find(R"("id":2,"jsonrpc":"2.0","result":{"capabilities")"),
            std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // For bodies that json::dump could not produce, such as text that is cut off; the frame around
  // them is correct.
  const auto framed = [](std::string_view body) { return quillane::cli::frame_message(body); };
  // Two million bytes of valid JSON. Code that went down one call per level would need a million
  // calls on the stack.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  // The id in an error is the one sent if it can be used, and null if there is none or it is an
  // object. A notification such as "$/unknown" is passed over, so where a case sends two messages,
  // the one answer belongs to the second. The request for shutdown without "jsonrpc" is refused
  // and not carried out: the cases after it are still answered.
  const std::vector<Case> cases = {
      {"not JSON", framed("{\"jsonrpc\":"), error("null", -32700, "message is not valid JSON")},
      {"no Content-Length", "Content-Type: text/plain\r\n\r\n{}",
       error("null", -32700, "malformed message header: no valid Content-Length")},
      {"not JSON-RPC 2.0", framed(R"({"id":3,"method":"shutdown"})"),
       error("3", -32600, "not a JSON-RPC 2.0 message")},
      {"not an object", framed("[1,2]"), error("null", -32600, "not a JSON-RPC 2.0 message")},
      {"an id that is an object", framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"),
       error("null", -32600, "not a JSON-RPC 2.0 message")},
      {"no method", framed(R"({"jsonrpc":"2.0","id":4})"),
       error("4", -32600, "a message without a method")},
      {"an unknown notification, then an unknown request",
       framed(R"({"jsonrpc":"2.0","method":"$/unknown","params":{}})") +
           framed(R"({"jsonrpc":"2.0","id":"five","method":"workspace/symbol","params":{}})"),
       error("\"five\"", -32601, "unknown method: workspace/symbol")},
      {"params of the wrong shape",
       framed(
           R"({"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":7}})"),
       error("6", -32602,
             "invalid params: [json.exception.type_error.304] cannot use at() with number")},
      // Values nested a million deep are neither copied nor compared (which would recurse).
      {"a deeply nested method", framed(R"({"jsonrpc":"2.0","method":)" + deep + "}"),
       error("null", -32600, "the method is not a string")},
      {"a deeply nested cancelled id, then a request",
       framed(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" + deep + "}}") +
           framed(R"({"jsonrpc":"2.0","id":8,"method":"workspace/symbol","params":)" + deep + "}"),
       error("8", -32601, "unknown method: workspace/symbol")},
      {"a second initialize",
       framed(R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{}})"),
       error("7", -32600, "the server is initialized already")},
  };
  // One server takes all the cases in turn, so each answer also shows that the server has survived
  // the input before it and found the start of the next frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.send_raw(c.bytes);
    EXPECT_EQ(client.receive(), c.expected);
  }
  finish(client);
}

TEST_F(Lsp, CancelsARequestThatIsStillPending) {
  const auto client = start();
  // In one write, so that the server reads the cancellation before it answers hover 5.
  const auto framed = [](const json& message) {
    return quillane::cli::frame_message(message.dump());
  };
  // The order matters: the document, hover 5, its cancellation, a cancellation for an id that was
  // never sent, then hover 6.
  client->send_raw(
      framed(
          {{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument",
              {{"uri", uri_}, {"languageId", "python"}, {"version", 1}, {"text", "x = 1\n"}}}}}}) +
      framed({{"jsonrpc", "2.0"},
              {"id", 5},
              {"method", "textDocument/hover"},
              {"params",
               {{"textDocument", document()}, {"position", {{"line", 0}, {"character", 0}}}}}}) +
      framed({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 5}}}}) +
      framed({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 77}}}}) +
      framed({{"jsonrpc", "2.0"},
              {"id", 6},
              {"method", "textDocument/hover"},
              {"params",
               {{"textDocument", document()}, {"position", {{"line", 0}, {"character", 4}}}}}}));
  // The cancelled hover is still answered, with an error, since a client waits for an answer to
  // every request. It comes before the diagnostics. The cancellation for 77 brings no message.
  EXPECT_EQ(client->receive(),
            R"({"error":{"code":-32800,"message":"request cancelled"},"id":5,"jsonrpc":"2.0"})");
  // The request that needs the document publishes its diagnostics before the answer.
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  // Character 4 is the number, and the hover gives the statement around it. The cancellation of
  // request 5 has not touched this one.
  EXPECT_EQ(
      client->receive(),
      R"({"id":6,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"$$\nx = 1\n$$"},"range":{"end":{"character":5,"line":0},"start":{"character":0,"line":0}}}})");
  finish(*client);
}

TEST_F(Lsp, ChecksABurstOfEditsOnceTheyPause) {
  const auto client = start();
  // The first check is taken out of the way, so what is published later comes from the burst.
  open(*client, "x = 1\n");
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  // 500 edits in one write, each putting a "1" before the number, then a hover.
  std::string burst;
  // Versions 2 to 501 are 500 edits. Each inserts at character 4, right after "x = ", so they all
  // have the same range and the number grows to 501 digits.
  for (int version = 2; version <= 501; ++version) {
    burst += quillane::cli::frame_message(json{
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", uri_}, {"version", version}}},
          {"contentChanges",
           {{{"range",
              {{"start", {{"line", 0}, {"character", 4}}},
               {"end", {{"line", 0}, {"character", 4}}}}},
             {"text", "1"}}}}}}}.dump());
  }
  // In the same write as the edits, so the server has a reason to check the document even if it
  // has not yet seen a pause.
  burst += quillane::cli::frame_message(json{
      {"jsonrpc", "2.0"},
      {"id", 2},
      {"method", "textDocument/hover"},
      {"params", {{"textDocument", document()}, {"position", {{"line", 0}, {"character", 0}}}}}}
                                            .dump());
  client->send_raw(burst);
  // Edits are applied as they come; the document is checked when they pause (or, at the
  // latest, for the hover), not once per edit.
  std::vector<std::string> published;
  std::string answer;
  // How many diagnostics come before the answer depends on timing, so messages are collected until
  // the one with id 2 arrives.
  while (answer.empty()) {
    const std::string message = client->receive();
    // An empty string means that receive() has failed. Leaving the test here keeps the loop from
    // asking a silent server again and again.
    ASSERT_NE(message, "");
    (message.starts_with(R"({"id":2,)") ? answer : published.emplace_back()) = message;
  }
  ASSERT_FALSE(published.empty());
  // A bound and not an exact count: a slow write may look like a pause to the server. One check
  // per edit would give 500.
  EXPECT_LT(published.size(), 5U);
  // The last check must have seen the last edit, or the hover would answer from an older text.
  EXPECT_EQ(published.back(), diagnostics(501, ""));
  const std::string number = std::string(501, '1');
  // The statement ends at 4 + 501 = 505, so no edit was lost or applied twice.
  EXPECT_EQ(
      answer,
      R"({"id":2,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"$$\nx = )" +
          number +
          R"(\n$$"},"range":{"end":{"character":505,"line":0},"start":{"character":0,"line":0}}}})");
  finish(*client);
}

TEST_F(Lsp, ExitStatusTellsWhetherShutdownCameFirst) {
  struct Case {
    const char* name;
    // Whether the client asks for shutdown, and waits for the answer, before the end.
    bool shutdown;
    // Whether it sends the exit notification; if not, the end of the input is what stops the
    // server.
    bool exit;
    int status;
  };
  // Shutdown decides the status: with it the server ends with 0 even if exit never comes, and
  // without it with 1 in both ways of ending.
  for (const Case& c : {Case{"exit without shutdown", false, true, 1},
                        Case{"input closed without exit", false, false, 1},
                        Case{"shutdown, then input closed", true, false, 0}}) {
    SCOPED_TRACE(c.name);
    const auto client = start();
    if (c.shutdown) {
      client->request(2, "shutdown", nullptr);
      EXPECT_EQ(client->receive(), R"({"id":2,"jsonrpc":"2.0","result":null})");
    }
    if (c.exit) {
      client->notify("exit", nullptr);
    }
    // Closed in each case. After an exit notification it makes no difference to the status
    // expected.
    client->close_input();
    EXPECT_EQ(client->wait(), c.status);
    // Ending early shows in the status alone; the server writes no complaint.
    EXPECT_EQ(client->standard_error(), "");
  }
}

TEST_F(Lsp, LeavesADocumentPastTheSizeLimitUncheckedUntilAWholeSmallerTextArrives) {
  const auto client = start();
  // 4 MiB of "#" is 4194304 bytes, the limit itself; the 6 bytes of "x = 1\n" before it take the
  // text past the limit.
  const std::string huge = "x = 1\n" + std::string(std::size_t{4} << 20, '#');
  open(*client, huge);
  // The message is for a person and shows the plain path with its space, while the diagnostics
  // below use the escaped URI.
  EXPECT_EQ(
      client->receive(),
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"quillane: )" +
          (dir_ / "motion 1.py").string() +
          R"( is larger than 4194304 bytes; it is not checked until a smaller text replaces it","type":2}})");
  // Besides the message there is a diagnostic at the very start of the file, so that a file
  // without marks is not taken for one without problems.
  EXPECT_EQ(
      client->receive(),
      diagnostics(
          1,
          R"({"code":"quillane::too-large","message":"the document is larger than 4194304 bytes and is not checked","range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"severity":2,"source":"quillane"})"));
  client->request(2, "textDocument/hover",
                  {{"textDocument", document()}, {"position", {{"line", 0}, {"character", 0}}}});
  // Null and not an error, although the text sent does begin with a statement that could be drawn.
  EXPECT_EQ(client->receive(), R"({"id":2,"jsonrpc":"2.0","result":null})");
  // An edit has no text to apply to; a whole text does.
  client->notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri_}, {"version", 2}}},
       {"contentChanges",
        {{{"range",
           {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
          {"text", "y = 2\n"}}}}});
  client->notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 3}}},
                                            {"contentChanges", {{{"text", "x = 1\n"}}}}});
  // The next message is about version 3: the edit of version 2 has published nothing. The whole
  // text is small enough, so the document is checked again, and the empty list clears the
  // diagnostic about its size.
  EXPECT_EQ(client->receive(), diagnostics(3, ""));
  finish(*client);
}

TEST_F(Lsp, UnsavedSidecarInTheEditorCountsUntilItIsClosed) {
  // The sidecar has the function and the stub has the symbol, so the formula y = F(x_{s}) needs
  // both files.
  write("motion 1.quillane.toml", "[functions.f]\nlatex = 'F({0})'\n");
  write("motion 1.pyi", "from typing import Annotated\nx: Annotated[float, Symbol('x_{s}')]\n");
  const auto client = start();
  open(*client, "y = f(x)\n");
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  // In "y = f(x)" the function is at character 4 and its argument at 6.
  const auto hover = [&](int id, int character) {
    client->request(
        id, "textDocument/hover",
        {{"textDocument", document()}, {"position", {{"line", 0}, {"character", character}}}});
    return client->receive();
  };
  // The range is the same in every answer, the 8 characters of the one statement. `value` must be
  // given as it appears inside a JSON string.
  const auto answer = [](int id, const std::string& value) {
    return R"({"id":)" + std::to_string(id) +
           R"(,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":")" + value +
           R"("},"range":{"end":{"character":8,"line":0},"start":{"character":0,"line":0}}}})";
  };
  // Each entry says where it was declared: a symbol the file (this one with the line), a
  // function of the stub or the sidecar both files, as the hover always worded it.
  EXPECT_EQ(
      hover(2, 4),
      answer(2,
             R"($$\ny = F(x_{s})\n$$\n\n---\n\n`f` is a function with metadata )"
             R"((Template)\n\n- LaTeX: `F({0})`\n- from: motion 1.pyi or motion 1.quillane.toml)"));
  EXPECT_EQ(hover(3, 6), answer(3, R"($$\ny = F(x_{s})\n$$\n\n---\n\n`x` is drawn as $x_{s}$)"
                                   R"(\n\n- LaTeX: `x_{s}`\n- from: motion 1.pyi)"));

  // The sidecar opened with an unsaved text that asks for a second argument: the Python
  // document is checked again against it (the TOML buffer itself is not checked).
  open_beside(*client, "motion%201.quillane.toml", "[functions.f]\nlatex = 'F({1})'\n");
  // Nothing was sent about the Python document itself, so the version is still 1. The template
  // asks for argument 1, counted from 0, and f(x) has just argument 0.
  EXPECT_EQ(
      client->receive(),
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)"
      R"x({"code":"quillane::template-arity","message":"template references argument 1, but call has 1 argument(s)",)x"
      R"("range":{"end":{"character":8,"line":0},"start":{"character":0,"line":0}},"severity":2,"source":"quillane"}],"uri":")" +
          uri_ + R"(","version":1}})");
  // The argument that is missing is left empty in the formula, and the warning is repeated in the
  // hover.
  EXPECT_EQ(hover(4, 4),
            answer(4, R"($$\ny = F()\n$$\n\nWarning[quillane::template-arity]: template )"
                      R"(references argument 1, but call has 1 argument(s)\n\n---\n\n`f` is a )"
                      R"(function with metadata (Template)\n\n- LaTeX: `F({1})`\n- from: motion )"
                      R"(1.pyi or motion 1.quillane.toml)"));

  // Closed without saving: the file on disk counts again.
  client->notify(
      "textDocument/didClose",
      {{"textDocument", {{"uri", "file://" + dir_.string() + "/motion%201.quillane.toml"}}}});
  // Closing the buffer is enough for a new check, and the template on disk is used again, so the
  // list is empty.
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  EXPECT_EQ(
      hover(5, 4),
      answer(5,
             R"($$\ny = F(x_{s})\n$$\n\n---\n\n`f` is a function with metadata )"
             R"((Template)\n\n- LaTeX: `F({0})`\n- from: motion 1.pyi or motion 1.quillane.toml)"));

  // Other TOML files are no configuration: opening one checks nothing again, so the next
  // answer about the Python document comes with no diagnostics before it.
  open_beside(*client, "pyproject.toml", "[functions.f]\nlatex = 'G({0})'\n");
  // Had the other file caused a check, the diagnostics would arrive here in place of the answer.
  // The template is still F and not G.
  EXPECT_EQ(
      hover(6, 4),
      answer(6,
             R"($$\ny = F(x_{s})\n$$\n\n---\n\n`f` is a function with metadata )"
             R"((Template)\n\n- LaTeX: `F({0})`\n- from: motion 1.pyi or motion 1.quillane.toml)"));
  finish(*client);
}

// Mistakes in the settings are told where they are: the document's own directives with its
// diagnostics, a quillane.toml's on that file (whether it is open or not), cleared once
// mended; options the server does not read in a message.
TEST_F(Lsp, ReportsSettingsProblemsWhereTheyAre) {
  // The key is misspelled on purpose. The file is not opened in the editor at first, so the server
  // has to read it from disk.
  write("quillane.toml", "[render]\nstlye = 'textbook'\n");
  const auto client = start(nullptr, {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}});
  client->receive();  // the request to watch files
  // The answer to the server's own request, with the id the server chose.
  client->send({{"jsonrpc", "2.0"}, {"id", "quillane/watch-files"}, {"result", nullptr}});
  open(*client, "x_1 = 2  # quillane: disable=auto_nmae\n");
  // The position is that of "disable" at character 21, an empty range. The statement itself has no
  // problem.
  const std::string directive =
      R"({"code":"quillane::config","message":"unknown option \"auto_nmae\" in a directive; did you mean \"auto_name\"?","range":{"end":{"character":21,"line":0},"start":{"character":21,"line":0}},"severity":2,"source":"quillane"})";
  // The document's own diagnostics come first and those of the settings file second; the order is
  // the same in each round below.
  EXPECT_EQ(client->receive(), diagnostics(1, directive));
  const std::string config_uri = "file://" + dir_.string() + "/quillane.toml";
  // These messages have no version, not even while the file is open in the editor.
  const auto settings = [&](const std::string& items) {
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
           items + R"(],"uri":")" + config_uri + R"("}})";
  };
  EXPECT_EQ(
      client->receive(),
      settings(
          R"({"code":"quillane::config","message":"unknown key \"stlye\" in [render]; did you mean \"style\"?","range":{"end":{"character":0,"line":1},"start":{"character":0,"line":1}},"severity":2,"source":"quillane"})"));
  // Mended on disk: the file's diagnostics are cleared.
  write("quillane.toml", "[render]\nstyle = 'textbook'\n");
  // The server learns of the change on disk from this notification.
  client->notify("workspace/didChangeWatchedFiles",
                 {{"changes", {{{"uri", config_uri}, {"type", 2}}}}});
  // The document is checked again under the new settings. Its directive is still wrong, so the
  // same diagnostic returns.
  EXPECT_EQ(client->receive(), diagnostics(1, directive));
  // An empty list for the settings file, sent because it had a problem before.
  EXPECT_EQ(client->receive(), settings(""));
  // An unsaved buffer of it with a mistake: told once, on the buffer.
  open_beside(*client, "quillane.toml", "[document]\ngroup = 'yes'\n");
  EXPECT_EQ(client->receive(), diagnostics(1, directive));
  // The file on disk has no mistake now, so this comes from the buffer. The position is that of
  // the value, which starts at character 8. finish() then expects the shutdown answer as the next
  // message, so a second report would fail there.
  EXPECT_EQ(
      client->receive(),
      settings(
          R"({"code":"quillane::config","message":"\"group\" in [document] takes true or false, not the string \"yes\"","range":{"end":{"character":8,"line":1},"start":{"character":8,"line":1}},"severity":2,"source":"quillane"})"));
  finish(*client);
}

TEST_F(Lsp, TellsInitializationOptionsItDoesNotRead) {
  // Not through start(), which expects the answer to initialize as the first message; here two
  // warnings come before it.
  LspClient client(dir_);
  // Two different mistakes: a name that is misspelled, and the right name with a value of the
  // wrong type.
  client.request(
      1, "initialize",
      {{"processId", nullptr},
       {"capabilities", json::object()},
       {"initializationOptions", {{"debounceMiliseconds", 10}, {"debounceMilliseconds", "fast"}}}});
  EXPECT_EQ(
      client.receive(),
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"quillane: unknown initialization option \"debounceMiliseconds\"; did you mean \"debounceMilliseconds\"?","type":2}})");
  EXPECT_EQ(
      client.receive(),
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"quillane: the initialization option \"debounceMilliseconds\" takes a whole number of milliseconds from 0 to 10000; it is passed over","type":2}})");
  // The options are passed over and initialization still succeeds.
  EXPECT_NE(client.receive().find(R"("serverInfo")"), std::string::npos);
  finish(client);
}

// A lecture script: prose, comments and plain code that name what the formulas use.
constexpr std::string_view oscillator =
    "\"\"\"\n"
    "# Damped oscillator\n"
    "\n"
    "The damped frequency omega_d follows from omega_0 and gamma.\n"
    "\"\"\"\n"
    "import numpy as np\n"
    "\n"
    "omega_0 = 2.0  # Eigenfrequenz\n"
    "gamma = 0.1\n"
    "omega_d = np.sqrt(omega_0**2 - gamma**2)\n"
    "# omega_d sets the period of the plot\n"
    "print(f\"omega_d = {omega_d:.3f}\", np.sqrt(2))\n";

// Hover answers on formulas and on names with metadata in code, and nowhere else; the
// initialization option "hover" puts a formula's Unicode approximation first, or turns
// hover off.
TEST_F(Lsp, HoversOnlyWhereItAddsSomethingAsTheClientAsks) {
  // Gives `omega_d` an entry. `omega_0` and `gamma` have none and are drawn by the general rules.
  write("motion 1.quillane.toml", "[symbols]\nomega_d = '\\omega_{d}'\n");
  struct Case {
    // The value of "hover" in the options; null leaves the key out, to test the default.
    json option;
    // Whether the server should announce hover and answer it with content.
    bool provider;
    std::string formula;  // the start of a formula's hover
  };
  const std::string display = R"($$\n\\omega_{d} = \\sqrt{\\omega_{0}^{2} - \\gamma^{2}}\n$$)";
  // Leaving the option out, true and "math" mean the same, and so do false and "off". "text" puts
  // a line of Unicode before the display formula, with a blank line between them.
  const std::vector<Case> cases = {
      {nullptr, true, display},
      {true, true, display},
      {"math", true, display},
      {"text", true,
       "\xCF\x89_d = \xE2\x88\x9A(\xCF\x89\xE2\x82\x80\xC2\xB2 \xE2\x88\x92 "
       "\xCE\xB3\xC2\xB2)\\n\\n" +
           display},
      {false, false, ""},
      {"off", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.dump());
    LspClient client(dir_);
    json options = json::object();
    if (!c.option.is_null()) {
      options["hover"] = c.option;
    }
    client.request(1, "initialize",
                   {{"processId", nullptr},
                    {"capabilities", json::object()},
                    {"initializationOptions", options}});
    // A client that goes by the capabilities would send no hover at all when this is false; the
    // test sends them anyway.
    EXPECT_EQ(json::parse(client.receive())["result"]["capabilities"]["hoverProvider"], c.provider);
    client.notify("initialized", json::object());
    open(client, oscillator);
    EXPECT_NE(client.receive().find("publishDiagnostics"), std::string::npos);
    // initialize has used 1, and the lambda counts up before it sends, so the hovers have the ids
    // 2 to 7.
    int id = 1;
    const auto hover = [&](int line, int character) {
      client.request(
          ++id, "textDocument/hover",
          {{"textDocument", document()}, {"position", {{"line", line}, {"character", character}}}});
      return client.receive();
    };
    // Uses the id of the latest hover, so the expected text has to be built before the next one is
    // sent.
    const auto answer = [&](const std::string& value, const std::string& range) {
      return R"({"id":)" + std::to_string(id) +
             R"(,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":")" + value +
             R"("})" + range + "}}";
    };
    const auto null = [&](const std::string& answered) {
      EXPECT_EQ(answered, R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":null})");
    };
    const std::string entry =
        R"(`omega_d` is drawn as $\\omega_{d}$\n\n- LaTeX: `\\omega_{d}`\n- from: motion 1.quillane.toml)";
    const std::string statement =
        R"(,"range":{"end":{"character":40,"line":9},"start":{"character":0,"line":9}})";
    // On the statement, over a name with an entry: the formula, then the entry.
    const std::string on_formula = hover(9, 2);
    // With hover turned off, a request is still answered, with null.
    if (c.provider) {
      EXPECT_EQ(on_formula, answer(c.formula + R"(\n\n---\n\n)" + entry, statement));
    } else {
      null(on_formula);
    }
    // The same name in the docstring, in a comment and inside a string: no name there.
    null(hover(3, 23));
    null(hover(10, 3));
    null(hover(11, 9));
    // In plain code: a name with an entry has it, one without gets nothing.
    const std::string on_call = hover(11, 37);
    // Character 2 is in `print`, which has no entry. This hover has id 7 and comes before the
    // checks below, which is why they name id 6 themselves.
    null(hover(11, 2));
    if (c.provider) {
      // There is no formula on this line, so the answer has the entry alone and no range.
      EXPECT_EQ(
          on_call,
          R"({"id":6,"jsonrpc":"2.0","result":{"contents":{"kind":"markdown","value":"`np.sqrt` is a function with metadata (Template)\n\n- LaTeX: `\\sqrt{{{0}}}`\n- from: the built-in templates"}}})");
    } else {
      EXPECT_EQ(on_call, R"({"id":6,"jsonrpc":"2.0","result":null})");
    }
    finish(client);
  }
}

TEST_F(Lsp, TellsAHoverOptionItCannotRead) {
  LspClient client(dir_);
  // A known option with a value it does not take, and a misspelled one whose value would have
  // turned hover off.
  client.request(1, "initialize",
                 {{"processId", nullptr},
                  {"capabilities", json::object()},
                  {"initializationOptions", {{"hover", "unicode"}, {"hovr", false}}}});
  EXPECT_EQ(
      client.receive(),
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"quillane: the initialization option \"hover\" takes true, false, \"math\", \"text\" or \"off\"; it is passed over","type":2}})");
  EXPECT_EQ(
      client.receive(),
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"quillane: unknown initialization option \"hovr\"; did you mean \"hover\"?","type":2}})");
  // Neither option counts, so hover stays on, as it is by default.
  EXPECT_NE(client.receive().find(R"("hoverProvider":true)"), std::string::npos);
  finish(client);
}

// The project's [check] severity sets how loud each code is published, as it is typed.
TEST_F(Lsp, PublishesEachCodeAsLoudAsTheProjectSays) {
  // Without these settings the syntax error is published with severity 1 and the unsupported
  // statement with 2.
  write("quillane.toml",
        "[check.severity]\n\"quillane::unsupported\" = \"hint\"\n\"quillane::syntax\" = \"off\"\n");
  const auto client = start();
  open(*client, fixture);
  // The same diagnostic with the severity left open, as the severity is all that changes between
  // the two rounds.
  const auto unsupported = [&](int severity) {
    return diagnostic(
        "quillane::unsupported",
        "`v0 * \xCE\xB8 + \xF0\x9F\x99\x82 * 2` is not drawn: cannot read "
        "`\xF0\x9F\x99\x82`; put `# quillane: ignore` on the line above to leave it out",
        0, 19, severity);
  };
  // "hint" is published as 4. The code set to "off" is left out altogether, though Python still
  // cannot parse the file.
  EXPECT_EQ(client->receive(), diagnostics(1, unsupported(4)));
  const std::string config_uri = "file://" + dir_.string() + "/quillane.toml";
  const auto settings = [&](const std::string& items) {
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
           items + R"(],"uri":")" + config_uri + R"("}})";
  };
  // Unsaved in the editor: its levels count at once, its own mistakes too.
  open_beside(*client, "quillane.toml",
              "[check.severity]\n\"quillane::unsupported\" = \"error\"\n"
              "\"quillane::syntax\" = \"information\"\n\"quillane::config\" = \"hint\"\n"
              "[render]\nstlye = 1\n");
  // The buffer's levels replace those on disk: "information" is 3 and "error" is 1. The Python
  // text has not changed, so the version is still 1.
  EXPECT_EQ(client->receive(),
            diagnostics(1, diagnostic("quillane::syntax",
                                      "Python cannot parse the file: invalid character "
                                      "'\xF0\x9F\x99\x82' (U+1F642)",
                                      13, 13, 3) +
                               "," + unsupported(1)));
  EXPECT_EQ(
      client->receive(),
      settings(
          R"({"code":"quillane::config","message":"unknown key \"stlye\" in [render]; did you mean \"style\"?","range":{"end":{"character":0,"line":5},"start":{"character":0,"line":5}},"severity":4,"source":"quillane"})"));
  finish(*client);
}

// Go to definition: the line of each layer's entry; nothing for built-ins, for names
// without an entry and for words in comments.
TEST_F(Lsp, GoesToTheEntryOfANameOrCallInEachLayer) {
  write("motion 1.quillane.toml",
        "[symbols]\ng = 'g_{E}'\n\n[functions.clip]\n"
        "latex = '\\operatorname{clip}\\left({0}, {1}, {2}\\right)'\n");
  write("motion 1.pyi",
        "from typing import Annotated\nL: Annotated[float, Symbol('\\ell')]\n\n"
        "@render_as(latex=r'T\\left({0}\\right)')\ndef period(w): ...\n");
  LspClient client(dir_);
  // The server announces definitions to clients that list the capability; the complete list
  // expected in start(), whose client does not, has no such entry.
  client.request(1, "initialize",
                 {{"processId", nullptr},
                  {"capabilities", {{"textDocument", {{"definition", json::object()}}}}}});
  EXPECT_EQ(json::parse(client.receive())["result"]["capabilities"]["definitionProvider"], true);
  client.notify("initialized", json::object());
  open(client,
       "\"\"\"\n# Pendulum\n\"\"\"\nfrom typing import Annotated\n\n"
       "theta_0: Annotated[float, Symbol('\\theta_{0}')] = 0.3  # Auslenkung\n"
       "L = 2.0\nomega = sqrt(g / L)\nT = period(omega)\nx = clip(theta_0, 0, 1)\n"
       "y = np.sqrt(L)  # g\n");
  EXPECT_NE(client.receive().find("publishDiagnostics"), std::string::npos);
  // The document, its stub and its sidecar share the name up to the extension, so the cases add
  // just that.
  const std::string here = "file://" + dir_.string() + "/motion%201";
  struct Case {
    int line;
    int character;
    std::string uri;  // "" for null
    // The line of the entry, counted from 0; not used when the answer is null.
    int target;
  };
  const std::vector<Case> cases = {
      {6, 0, here + ".pyi", 1},             // a symbol of the stub
      {7, 13, here + ".quillane.toml", 1},  // a symbol of the sidecar
      {8, 6, here + ".pyi", 3},             // a decorated function of the stub
      {9, 5, here + ".quillane.toml", 3},   // a function of the sidecar
      {9, 11, here + ".py", 5},             // an annotation in the document
      {7, 9, "", 0},                        // sqrt: a built-in template
      {10, 6, "", 0},                       // np.sqrt, by its dotted name
      {7, 2, "", 0},                        // omega: no entry
      {10, 18, "", 0},                      // g in a comment
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    client.request(++id, "textDocument/definition",
                   {{"textDocument", document()},
                    {"position", {{"line", c.line}, {"character", c.character}}}});
    // The target is an empty range at the start of the line, so the same text serves for its start
    // and its end.
    const std::string place = R"({"character":0,"line":)" + std::to_string(c.target) + "}";
    EXPECT_EQ(client.receive(),
              R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":)" +
                  (c.uri.empty() ? std::string("null")
                                 : R"({"range":{"end":)" + place + R"(,"start":)" + place +
                                       R"(},"uri":")" + c.uri + R"("})") +
                  "}");
  }
  finish(client);
}

// Quick fixes are workspace edits for the client to apply: the ignore directive above a
// statement that is not drawn, the extended language in quillane.toml (edited, or created
// when the client can create files), a sidecar entry for a name in a formula.
TEST_F(Lsp, OffersQuickFixesAsWorkspaceEdits) {
  const std::string setup =
      "\"\"\"\n# Heat equation set-up\n\"\"\"\nalpha = 1.0e-4  # Diffusivit\xc3\xa4t\n"
      "u0 = lambda x: x\ndt_max = 0.4 / alpha\n";
  // The "ä" is two bytes but one UTF-16 unit, so the line ends at character 30.
  const std::string scientific =
      R"({"code":"quillane::unsupported","message":"`1.0e-4` is not drawn: unexpected `e`; scientific notation needs `[render] syntax = \"extended\"` in quillane.toml","range":{"end":{"character":30,"line":3},"start":{"character":0,"line":3}},"severity":2,"source":"quillane"})";
  const std::string lambda =
      R"({"code":"quillane::unsupported","message":"`lambda x: x` is not drawn: unexpected `x`; put `# quillane: ignore` on the line above to leave it out","range":{"end":{"character":16,"line":4},"start":{"character":0,"line":4}},"severity":2,"source":"quillane"})";
  const std::string py = "file://" + dir_.string() + "/motion%201.py";
  const std::string toml_uri = "file://" + dir_.string() + "/quillane.toml";
  const std::string sidecar_uri = "file://" + dir_.string() + "/motion%201.quillane.toml";
  // The insertion is an empty range at the start of the statement's line, which pushes the
  // statement one line down. The diagnostic it settles goes back with the action as the client
  // sent it.
  const auto ignore = [&](int line, const std::string& d) {
    const std::string at = R"({"character":0,"line":)" + std::to_string(line) + "}";
    return R"({"diagnostics":[)" + d + R"(],"edit":{"changes":{")" + py +
           R"(":[{"newText":"# quillane: ignore\n","range":{"end":)" + at + R"(,"start":)" + at +
           R"(}}]}},"kind":"quickfix","title":"Leave this statement out"})";
  };
  // Replaces characters `start` to `end` of one line; equal numbers insert. This form needs a file
  // that exists already.
  const auto edit = [](const std::string& uri, int line, int start, int end,
                       const std::string& text) {
    return R"({"changes":{")" + uri + R"(":[{"newText":")" + text +
           R"(","range":{"end":{"character":)" + std::to_string(end) + R"(,"line":)" +
           std::to_string(line) + R"(},"start":{"character":)" + std::to_string(start) +
           R"(,"line":)" + std::to_string(line) + "}}}]}}";
  };
  // Two steps in a fixed order: create the file, then insert at its start. With "ignoreIfExists" a
  // file that has appeared in the meantime is not replaced, and the null version says that the
  // file is not open in the editor.
  const auto created = [](const std::string& uri, const std::string& text) {
    return R"({"documentChanges":[{"kind":"create","options":{"ignoreIfExists":true},"uri":")" +
           uri + R"("},{"edits":[{"newText":")" + text +
           R"(","range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}}}],"textDocument":{"uri":")" +
           uri + R"(","version":null}}]})";
  };
  const auto extended = [&](const std::string& workspace_edit) {
    return R"({"diagnostics":[)" + scientific + R"(],"edit":)" + workspace_edit +
           R"(,"kind":"quickfix","title":"Draw this project's statements with the extended language"})";
  };
  // Has no "diagnostics", as the statement is drawn and nothing was reported about it.
  const auto entry = [&](const std::string& workspace_edit) {
    return R"({"edit":)" + workspace_edit +
           R"(,"kind":"quickfix","title":"Add a sidecar entry for dt_max"})";
  };
  struct Case {
    const char* name;
    // "" means that the file does not exist, which differs from a file that lacks the table.
    std::string config;   // quillane.toml, if any
    std::string sidecar;  // the sidecar, if any
    bool create;          // the client creates files
    std::string on_alpha;
    // The actions expected on `dt_max`; "" when none can be offered.
    std::string on_dt_max;
  };
  const std::string toml_new = R"([render]\nsyntax = \"extended\"\n)";
  const std::string entry_line = R"(dt_max = '\\operatorname{dt}_{max}')";
  const std::vector<Case> cases = {
      {"no files, a client that cannot create them", "", "", false, ignore(3, scientific), ""},
      {"no files, a client that creates them", "", "", true,
       ignore(3, scientific) + "," + extended(created(toml_uri, toml_new)),
       entry(created(sidecar_uri, R"([symbols]\n)" + entry_line + R"(\n)"))},
      {"files without the tables", "[document]\ngroup = true\n", "[functions.f]\nlatex = 'F'\n",
       false,
       ignore(3, scientific) + "," +
           extended(edit(toml_uri, 2, 0, 0, R"(\n[render]\nsyntax = \"extended\"\n)")),
       entry(edit(sidecar_uri, 2, 0, 0, R"(\n[symbols]\n)" + entry_line + R"(\n)"))},
      {"files with the tables", "[render]\nsyntax = \"core\"\nstyle = \"plain\"\n",
       "[symbols]\ng = 'g_{0}'\n", false,
       ignore(3, scientific) + "," + extended(edit(toml_uri, 1, 0, 15, R"(syntax = \"extended\")")),
       entry(edit(sidecar_uri, 1, 0, 0, entry_line + R"(\n)"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what the case before has written; removing a file that is not there is no error.
    fs::remove(dir_ / "quillane.toml");
    fs::remove(dir_ / "motion 1.quillane.toml");
    if (!c.config.empty()) {
      write("quillane.toml", c.config);
    }
    if (!c.sidecar.empty()) {
      write("motion 1.quillane.toml", c.sidecar);
    }
    LspClient client(dir_);
    json capabilities = {{"textDocument", {{"codeAction", json::object()}}}};
    if (c.create) {
      // Creating a file takes both: edits given as document changes, and "create" among the
      // operations the client can carry out.
      capabilities["workspace"] = {
          {"workspaceEdit", {{"documentChanges", true}, {"resourceOperations", {"create"}}}}};
    }
    client.request(1, "initialize", {{"processId", nullptr}, {"capabilities", capabilities}});
    EXPECT_EQ(json::parse(client.receive())["result"]["capabilities"]["codeActionProvider"].dump(),
              R"({"codeActionKinds":["quickfix"]})");
    client.notify("initialized", json::object());
    open(client, setup);
    const std::string published = client.receive();
    // The diagnostics are the same in all the cases, since none of the settings written here turns
    // on the extended language.
    EXPECT_EQ(published, diagnostics(1, scientific + "," + lambda));
    // The client sends the place of the cursor as an empty range, together with the diagnostics it
    // shows there. `d` is one diagnostic as JSON text, or "" for none.
    const auto actions = [&](int id, int line, int character, const std::string& d) {
      const json at = {{"line", line}, {"character", character}};
      client.request(
          id, "textDocument/codeAction",
          {{"textDocument", document()},
           {"range", {{"start", at}, {"end", at}}},
           {"context",
            {{"diagnostics", d.empty() ? json::array() : json::array({json::parse(d)})}}}});
      return client.receive();
    };
    // Two fixes for the same diagnostic: leave the statement out, or draw it in the extended
    // language, where the case allows that.
    EXPECT_EQ(actions(2, 3, 0, scientific),
              R"({"id":2,"jsonrpc":"2.0","result":[)" + c.on_alpha + "]}");
    // The fix for the name is offered without any diagnostic, from the position alone.
    EXPECT_EQ(actions(3, 5, 2, ""), R"({"id":3,"jsonrpc":"2.0","result":[)" + c.on_dt_max + "]}");
    // Not on a call, a number, a comment or a name with an entry.
    EXPECT_EQ(actions(4, 3, 10, ""), R"({"id":4,"jsonrpc":"2.0","result":[]})");
    // Character 20 lies in the comment at the end of the line; character 10, asked before, lies in
    // the number.
    EXPECT_EQ(actions(5, 3, 20, ""), R"({"id":5,"jsonrpc":"2.0","result":[]})");
    // The ignore directive applied as the client applies it: that diagnostic goes.
    EXPECT_EQ(actions(6, 4, 0, lambda),
              R"({"id":6,"jsonrpc":"2.0","result":[)" + ignore(4, lambda) + "]}");
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                                             {"contentChanges",
                                              {{{"range",
                                                 {{"start", {{"line", 4}, {"character", 0}}},
                                                  {"end", {{"line", 4}, {"character", 0}}}}},
                                                {"text", "# quillane: ignore\n"}}}}});
    const std::string after = client.receive();
    EXPECT_EQ(after.find("lambda"), std::string::npos) << after;
    EXPECT_NE(after.find(R"("version":2)"), std::string::npos) << after;
    finish(client);
  }
}

// The preview through standard requests: `quillane.preview` writes the buffer's Markdown
// to the preview folder, asks the client to show it, and rewrites it after each edit.
TEST_F(Lsp, WritesAPreviewTheClientShowsAndKeepsItUpToDate) {
  LspClient client(dir_);
  // Not created by the test: the server has to make the folder when it writes the first preview.
  const fs::path cache = dir_ / "cache";
  // The command is offered to a client that can show documents, which is what the "window"
  // capability says. The folder is set so that the preview lands in the scratch directory.
  client.request(1, "initialize",
                 {{"processId", nullptr},
                  {"capabilities",
                   {{"window", {{"showDocument", {{"support", true}}}}},
                    {"textDocument", {{"codeAction", json::object()}}}}},
                  {"initializationOptions", {{"previewDirectory", cache.string()}}}});
  EXPECT_EQ(
      json::parse(client.receive())["result"]["capabilities"]["executeCommandProvider"].dump(),
      R"({"commands":["quillane.preview"]})");
  client.notify("initialized", json::object());
  open(client, oscillator);
  EXPECT_NE(client.receive().find("publishDiagnostics"), std::string::npos);
  // Offered on a math line, not in the prose.
  const auto actions = [&](int id, int line) {
    // The cursor at the start of a line, with no diagnostics: the preview does not depend on a
    // problem.
    const json at = {{"line", line}, {"character", 0}};
    client.request(id, "textDocument/codeAction",
                   {{"textDocument", document()},
                    {"range", {{"start", at}, {"end", at}}},
                    {"context", {{"diagnostics", json::array()}}}});
    return client.receive();
  };
  EXPECT_EQ(
      actions(2, 8),
      R"({"id":2,"jsonrpc":"2.0","result":[{"command":{"arguments":[")" + uri_ +
          R"("],"command":"quillane.preview","title":"Preview the document"},"title":"Preview the document"}]})");
  EXPECT_EQ(actions(3, 1), R"({"id":3,"jsonrpc":"2.0","result":[]})");

  client.request(4, "workspace/executeCommand",
                 {{"command", "quillane.preview"}, {"arguments", {uri_}}});
  // The server's request to show the file comes before its answer to the command, so this is read
  // first and the answer after it.
  const std::string shown = client.receive();
  const json request = json::parse(shown);
  EXPECT_EQ(request["method"], "window/showDocument");
  EXPECT_EQ(request["id"], "quillane/show-preview/1");
  // The part between the name and ".md" is taken from the message, as the test does not fix it;
  // the checks below compare everything else with this URI.
  const std::string preview_uri = request["params"]["uri"].get<std::string>();
  ASSERT_TRUE(preview_uri.starts_with("file://" + cache.string() + "/motion%201-")) << shown;
  EXPECT_TRUE(preview_uri.ends_with(".md")) << shown;
  EXPECT_EQ(
      shown,
      R"({"id":"quillane/show-preview/1","jsonrpc":"2.0","method":"window/showDocument","params":{"takeFocus":false,"uri":")" +
          preview_uri + R"("}})");
  // The command's result names the same file that the client was asked to show.
  EXPECT_EQ(client.receive(),
            R"({"id":4,"jsonrpc":"2.0","result":{"uri":")" + preview_uri + R"("}})");
  // The client's answer to the server's request, which must bring no message in return.
  client.send(
      {{"jsonrpc", "2.0"}, {"id", "quillane/show-preview/1"}, {"result", {{"success", true}}}});
  // One file in the preview folder, holding what `render` prints for the same text.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cache)) {
    names.push_back(entry.path().filename().string());
  }
  // Stops the test if the folder is empty, as the first name is used next; a second file would
  // mean that something else was left there.
  ASSERT_EQ(names.size(), 1u);
  const fs::path file = cache / names.front();
  // On disk the name has a plain space, in the URI an escaped one. The known start is cut off the
  // file's name and the rest is compared with the URI.
  EXPECT_EQ(preview_uri, "file://" + cache.string() + "/motion%201-" +
                             names.front().substr(std::string_view("motion 1-").size()));
  // Saves the text as the document on disk and renders it with the command, which knows nothing of
  // the buffer. The sidecar is absent in both cases.
  const auto rendered = [&](std::string_view text) {
    write("motion 1.py", text);
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, {"render", "motion 1.py"},
                                                 dir_)
        .out;
  };
  const std::string before = rendered(oscillator);
  EXPECT_NE(before.find("\\omega_{d}"), std::string::npos);
  EXPECT_EQ(quillane::testing_support::read_file_bytes(file), before);
  // An edit: once its diagnostics are published, the preview follows it.
  const std::string edited = std::string(oscillator) + "T_d = 2 * np.pi / omega_d\n";
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri_}, {"version", 2}}},
                                           {"contentChanges", {{{"text", edited}}}}});
  // The diagnostics for the edit are received first; no new request to show the file is expected
  // after them.
  EXPECT_NE(client.receive().find(R"("version":2)"), std::string::npos);
  const std::string after = rendered(edited);
  // If both renderings were equal, the comparison below would also pass with a preview that was
  // never rewritten.
  EXPECT_NE(after, before);
  EXPECT_EQ(quillane::testing_support::read_file_bytes(file), after);
  // Another command, or none of the document's.
  client.request(5, "workspace/executeCommand", {{"command", "quillane.other"}});
  EXPECT_EQ(
      client.receive(),
      R"({"error":{"code":-32602,"message":"the server runs \"quillane.preview\" with a document's URI, for a client that can show documents"},"id":5,"jsonrpc":"2.0"})");
  client.request(6, "workspace/executeCommand",
                 {{"command", "quillane.preview"}, {"arguments", {"file:///nowhere.py"}}});
  // The command is known, but its argument is not an open document, so nothing is written or
  // shown.
  EXPECT_EQ(
      client.receive(),
      R"({"error":{"code":-32602,"message":"no open document that can be rendered: file:///nowhere.py"},"id":6,"jsonrpc":"2.0"})");
  finish(client);
}

TEST_F(Lsp, WatchesConfigurationFilesAndChecksAgainWhenTheyChange) {
  const auto client = start(nullptr, {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}});
  // Sent by the server after the "initialized" notification, with an id of its own. The patterns
  // cover project settings, sidecars and stubs in all folders below the workspace.
  EXPECT_EQ(
      client->receive(),
      R"({"id":"quillane/watch-files","jsonrpc":"2.0","method":"client/registerCapability","params":{"registrations":[)"
      R"({"id":"quillane/watched-files","method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[)"
      R"({"globPattern":"**/quillane.toml"},{"globPattern":"**/*.quillane.toml"},{"globPattern":"**/*.pyi"}]}}]}})");
  client->send({{"jsonrpc", "2.0"}, {"id", "quillane/watch-files"}, {"result", nullptr}});
  open(*client, "a = {1, 2}\n");
  // Kept in a variable because the very same message, version included, is expected again at the
  // end.
  const std::string core = diagnostics(
      1,
      R"({"code":"quillane::unsupported","message":"`{1, 2}` is not drawn: cannot read `{`; the extended language draws it: `[render] syntax = \"extended\"` in quillane.toml","range":{"end":{"character":10,"line":0},"start":{"character":0,"line":0}},"severity":2,"source":"quillane"})");
  EXPECT_EQ(client->receive(), core);
  // Saved by another program, then announced: the set is drawn in the extended language.
  write("quillane.toml", "[render]\nsyntax = \"extended\"\n");
  // Writing the file alone tells the server nothing; the check follows from this notification.
  client->notify(
      "workspace/didChangeWatchedFiles",
      {{"changes", {{{"uri", "file://" + dir_.string() + "/quillane.toml"}, {"type", 1}}}}});
  // The statement can be drawn now, so its diagnostic is cleared, although the document has not
  // been edited.
  EXPECT_EQ(client->receive(), diagnostics(1, ""));
  // An unsaved configuration in the editor wins over the file.
  open_beside(*client, "quillane.toml", "[render]\nsyntax = \"core\"\n");
  // The file on disk still says "extended". That the first message returns shows that the buffer
  // is the one that counts.
  EXPECT_EQ(client->receive(), core);
  finish(*client);
}

}  // namespace
