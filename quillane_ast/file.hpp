// File-system access in one place: every loader reads through `read_text_file` (or
// `read_regular_text_file`), and every walk up a directory tree uses `parent_directory`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillane {

/// A whole file as UTF-8 text, or the reason it could not be read.
struct ReadResult {
  std::string text;
  /// The operating system's message, or "stream did not contain valid UTF-8".
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
};

/// Reads the whole file; fails when it is missing, unreadable, a directory or not UTF-8.
ReadResult read_text_file(const std::filesystem::path& path);

/// Like `read_text_file`, but fails with "not a regular file" without reading anything
/// when `path` names something else (links followed): a FIFO is never waited on, a
/// device never read.
ReadResult read_regular_text_file(const std::filesystem::path& path);

/// Whether `path` names a regular file (links followed); false when its status cannot be read.
bool regular_file_exists(const std::filesystem::path& path);

/// The directory that holds `path`, or nothing for the empty path and the root.
/// A bare file name has the empty path as its parent (the current directory),
/// which itself has none; trailing separators are not components.
std::optional<std::filesystem::path> parent_directory(const std::filesystem::path& path);

}  // namespace quillane
