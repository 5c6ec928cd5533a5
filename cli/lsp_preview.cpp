// The preview any client can open: `quillane.preview` writes the rendered Markdown of a
// document's buffer to a file in the preview folder (never beside the user's files) and
// the client is asked to show it; the file follows the buffer while the document is open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "cli/lsp_features.hpp"
#include "cli/lsp_transport.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::cli::lsp {

std::filesystem::path preview_path(const std::filesystem::path& directory,
                                   const OpenDocument& document) {
  // The stem for the reader, the whole name's hash so that two model.py stay apart.
  const std::string stem = document.path ? path_text(document.path->stem()) : "untitled";
  char hash[17] = {};
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(document.name));
  return directory / (stem + "-" + hash + ".md");
}

bool write_preview(const std::filesystem::path& file, const std::string& markdown) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return false;
  }
  // Written beside and renamed over, so that a preview that reads it never sees half.
  const std::string temporary = file.string() + ".tmp";
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    return false;
  }
  const bool written = write_all(descriptor, markdown) && write_all(descriptor, "\n");
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace quillane::cli::lsp
