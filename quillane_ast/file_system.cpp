// The disk behind the `FileSystem` interface, and the overlay of texts held in memory.
#include "quillane_ast/file_system.hpp"

namespace quillane {
namespace {

// Overlay lookups try the in-memory map first and fall through to the base file system, while set
// and erase change only the map, never the files below.
class DiskFileSystem final : public FileSystem {
 public:
  ReadResult read_regular_text(const std::filesystem::path& path) const override {
    return read_regular_text_file(path);
  }
  bool is_regular_file(const std::filesystem::path& path) const override {
    return regular_file_exists(path);
  }
};

}  // namespace

const FileSystem& disk_file_system() {
  static const DiskFileSystem disk;
  return disk;
}

ReadResult OverlayFileSystem::read_regular_text(const std::filesystem::path& path) const {
  if (!texts_.empty()) {
    // Normalizing is purely textual: "sub/../a.toml" finds "a.toml", but a symlink or an absolute
    // spelling of a relative path stays a different key.
    if (const auto it = texts_.find(path.lexically_normal()); it != texts_.end()) {
      return ReadResult{it->second, std::nullopt};
    }
  }
  return base_->read_regular_text(path);
}

bool OverlayFileSystem::is_regular_file(const std::filesystem::path& path) const {
  // Must agree with read_regular_text, so a held text counts even where nothing exists below.
  return (!texts_.empty() && texts_.count(path.lexically_normal()) > 0) ||
         base_->is_regular_file(path);
}

void OverlayFileSystem::set(const std::filesystem::path& path, std::string_view text) {
  texts_.insert_or_assign(path.lexically_normal(), std::string(text));
}

void OverlayFileSystem::erase(const std::filesystem::path& path) {
  // Erasing a path that holds no text does nothing.
  texts_.erase(path.lexically_normal());
}

}  // namespace quillane
