// Image blocks as Markdown: target classification, lexical rewriting relative to the
// source's directory, and escaping for a CommonMark link destination and alt text.
#include "quillane_markdown/images.hpp"

#include <utility>
#include <vector>

#include "quillane_ast/file.hpp"
#include "quillane_ast/text.hpp"

namespace quillane::markdown {
namespace fs = std::filesystem;

namespace {

// Lexical normalisation: "." dropped, ".." removes the last name (never the root),
// repeated and trailing separators vanish. Components come back as text.
std::vector<std::string> normalized_components(const fs::path& path) {
  std::vector<std::string> components;
  for (const fs::path& component : path) {
    const std::string& native = component.native();
    if (native.empty() || native == ".") {
      continue;
    }
    if (native == "/") {
      components.assign(1, "/");
    } else if (native == "..") {
      if (!components.empty() && components.back() != "/") {
        components.pop_back();
      }
    } else {
      components.push_back(path_text(component));
    }
  }
  return components;
}

// A relative path is taken from the working directory; with an empty one it stays relative.
std::vector<std::string> absolute_components(const fs::path& working_directory,
                                             const fs::path& path) {
  return normalized_components(path.is_absolute() ? path : working_directory / path);
}

std::string join_components(const std::vector<std::string>& components, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < components.size(); ++i) {
    if (!out.empty() && out != "/") {
      out += '/';
    }
    out += components[i];
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos);
  text = std::move(out);
}

// A backslash before every character of `specials`, after doubling backslashes.
std::string escape_with_backslash(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
      continue;
    }
    if (specials.find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A target that names no file beside the source stays as written.
bool is_verbatim_target(std::string_view trimmed) {
  return trimmed.empty() || trimmed.front() == '#' || trimmed.starts_with("data:") ||
         trimmed.find("://") != std::string_view::npos || trimmed.front() == '/';
}

}  // namespace

std::string relative_image_path(const fs::path& working_directory, const fs::path& dir,
                                std::string_view src, const fs::path* from) {
  const std::vector<std::string> full =
      absolute_components(working_directory, dir / fs::path(std::string(src)));
  const std::vector<std::string> base =
      absolute_components(working_directory, from != nullptr ? *from : dir);
  if (base.empty() && full.empty()) {
    return ".";
  }
  if (base.empty() || full.empty() || base.front() != full.front()) {
    return join_components(full, 0);
  }
  std::size_t common = 0;
  while (common < base.size() && common < full.size() && base[common] == full[common]) {
    ++common;
  }
  std::string result;
  for (std::size_t i = common; i < base.size(); ++i) {
    result += result.empty() ? ".." : "/..";
  }
  const std::string rest = join_components(full, common);
  if (!rest.empty()) {
    result += result.empty() ? rest : "/" + rest;
  }
  return result.empty() ? "." : result;
}

std::string image_markdown(const ast::ImageBlock& image, const fs::path* path,
                           const fs::path& working_directory, bool one_caption,
                           const fs::path* from) {
  std::string target = image.src;
  if (!is_verbatim_target(trim(image.src)) && path != nullptr) {
    if (const auto dir = parent_directory(*path)) {
      target = relative_image_path(working_directory, *dir, image.src, from);
    }
  }
  // The target is a CommonMark link destination: spaces and both parentheses are
  // encoded so that it stays balanced.
  replace_all(target, " ", "%20");
  replace_all(target, "(", "%28");
  replace_all(target, ")", "%29");
  const std::string alt = escape_with_backslash(image.alt, "[]");
  std::string markdown = "![" + alt + "](" + target;
  if (image.title) {
    markdown += " \"" + escape_with_backslash(*image.title, "\"") + "\"";
  }
  markdown += ")";
  if (image.caption) {
    // An image alone in its paragraph is a figure to pandoc, captioned by its alt text: with
    // one_caption, a line break keeps the caption in the image's paragraph, the one caption.
    markdown += (one_caption ? "\\\n_" : "\n\n_") + *image.caption + "_";
  }
  return markdown;
}

}  // namespace quillane::markdown
