// The file system as the loaders see it: the sidecar, the stub and `quillane.toml` are
// read through a `FileSystem`, the disk for the command line or the language server's
// overlay of the editor's open buffers over it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "quillane_ast/file.hpp"

namespace quillane {

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  /// The whole text of a regular file (links followed); never waits on a FIFO or reads a
  /// device, as `read_regular_text_file`.
  virtual ReadResult read_regular_text(const std::filesystem::path& path) const = 0;
  /// Whether `path` names a regular file, as `regular_file_exists`.
  virtual bool is_regular_file(const std::filesystem::path& path) const = 0;
};

/// The files on disk; lives as long as the program.
const FileSystem& disk_file_system();

/// Texts held in memory in front of another file system: a path given a text reads as a
/// regular file with that text. Paths are compared in their lexically normal form.
class OverlayFileSystem : public FileSystem {
 public:
  /// `base` must outlive the overlay.
  explicit OverlayFileSystem(const FileSystem& base) : base_(&base) {}

  ReadResult read_regular_text(const std::filesystem::path& path) const override;
  bool is_regular_file(const std::filesystem::path& path) const override;

  /// Puts `text` in front of whatever `path` names below.
  void set(const std::filesystem::path& path, std::string_view text);
  /// Lets `path` read from below again.
  void erase(const std::filesystem::path& path);

 private:
  const FileSystem* base_;
  std::map<std::filesystem::path, std::string> texts_;
};

}  // namespace quillane
