// Image blocks as Markdown: which targets name a file beside the source, their
// lexical rewriting relative to the source's directory, and CommonMark escaping.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quillane_ast/block.hpp"

namespace quillane::markdown {

/// The Markdown of an image block: target classification, rewriting and escaping.
/// `path` is the source's path, if any; relative paths are taken from `working_directory`
/// (the empty path leaves them relative); a relative target is written as seen from `from`,
/// where the document will be, or from the source's folder. No file-system access.
std::string image_markdown(const ast::ImageBlock& image, const std::filesystem::path* path,
                           const std::filesystem::path& working_directory, bool one_caption = false,
                           const std::filesystem::path* from = nullptr);

/// `src`, a path from `dir`, seen from `from` (by default `dir` itself), lexically normalised;
/// relative paths are taken from `working_directory` (the empty path leaves them relative).
/// No file-system access.
std::string relative_image_path(const std::filesystem::path& working_directory,
                                const std::filesystem::path& dir, std::string_view src,
                                const std::filesystem::path* from = nullptr);

}  // namespace quillane::markdown
