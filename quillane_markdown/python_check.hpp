// The whole-file Python syntax check of the parsing step, done by the embedded CPython
// (the linked libpython's grammar). The syntax tree is discarded; only the verdict counts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::markdown {

/// Why the parser rejected a text: its one-line description and the byte offset in the
/// checked text at which the error was detected (0 when CPython gave no location).
struct PythonSyntaxError {
  std::string description;
  std::uint64_t offset = 0;
  friend bool operator==(const PythonSyntaxError&, const PythonSyntaxError&) = default;
};

/// Starts the interpreter now, on the calling thread, and the parser's own thread beside it,
/// which parses large texts while the caller goes on. Optional: the first check starts both.
/// The interpreter stays for the life of the process; a text is parsed on the parser's thread,
/// in the order asked for, or, when small, on the thread that asks.
void start_python();

struct SyntaxJob;

/// A syntax check running on the parser's thread while the caller does other work.
class PendingSyntaxCheck {
 public:
  /// Hands `source` to the parser; the verdict is `wait`'s.
  explicit PendingSyntaxCheck(std::string source);
  /// The verdict, as check_python_syntax gives it; waits for the parse to end. Once only:
  /// nullopt after.
  std::optional<PythonSyntaxError> wait();

 private:
  std::shared_ptr<SyntaxJob> job_;
};

/// Parses `source` as a Python module; nullopt when it is valid. Never fails otherwise:
/// every exception the parser raises becomes the result. Takes a std::string so that the
/// parser reads its C string in place, without a copy.
std::optional<PythonSyntaxError> check_python_syntax(const std::string& source);

/// Whether Python's parser accepts `text` as a module of its own: one compile, its tree and
/// any error dropped at once. False when the interpreter cannot start or `text` holds a NUL.
/// Meant for short texts such as one comment line; runs on the calling thread.
bool parses_as_python(const std::string& text);

/// fork(), with the interpreter carried into the child as os.fork carries it: once the
/// interpreter has started, the child parses on the thread that forked (which has no other
/// thread beside it), and both processes go on checking. Returns what fork() returns.
pid_t fork_with_python();

/// How large a piece of a module the syntax check parses at a time, at the least.
inline constexpr std::size_t module_piece_size = std::size_t{64} << 10;

/// Where `text` can be cut into pieces of at least `size` bytes that parse exactly when the
/// whole does: before a statement that begins at column 0 outside every bracket, string and
/// continued line, unless the statement before it is a decorator or it is the `else`,
/// `elif`, `except` or `finally` of a compound statement. The first start is 0; a text with a
/// lone CR or the barry_as_FLUFL future import stays whole. One pass over the text.
std::vector<std::size_t> module_pieces(std::string_view text, std::size_t size);

/// The byte offset of CPython's error location (1-based line, 1-based column in
/// characters) in `text`, with CPython's line breaks (CR LF, lone CR, LF). A location past
/// the end of its line or of the text is clamped there.
std::uint64_t python_location_offset(std::string_view text, long line, long column);

}  // namespace quillane::markdown
