// The whole-file Python syntax check of the parsing step, done by the embedded CPython
// (the linked libpython's grammar). The syntax tree is discarded; only the verdict counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillane::markdown {

/// Why the parser rejected a text: its one-line description and the byte offset in the
/// checked text at which the error was detected (0 when CPython gave no location).
struct PythonSyntaxError {
  std::string description;
  std::uint64_t offset = 0;
  friend bool operator==(const PythonSyntaxError&, const PythonSyntaxError&) = default;
};

/// Parses `source` as a Python module; nullopt when it is valid. Never fails otherwise:
/// every exception the parser raises becomes the result. The interpreter starts on the
/// first call and stays for the life of the process; calls must come from one thread.
/// Takes a std::string so that the parser reads its C string in place, without a copy.
std::optional<PythonSyntaxError> check_python_syntax(const std::string& source);

/// Whether Python's parser accepts `text` as a module of its own: one compile, its tree and
/// any error dropped at once. False when the interpreter cannot start or `text` holds a NUL.
/// Meant for short texts such as one comment line; same thread rule as above.
bool parses_as_python(const std::string& text);

/// The byte offset of CPython's error location (1-based line, 1-based column in
/// characters) in `text`, with CPython's line breaks (CR LF, lone CR, LF). A location past
/// the end of its line or of the text is clamped there.
std::uint64_t python_location_offset(std::string_view text, long line, long column);

}  // namespace quillane::markdown
