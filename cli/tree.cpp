// A tree of pages: the sources found, each drawn by the one engine of the run into its page
// under the output folder, and the index of the pages by folder.
#include "cli/tree.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/json_output.hpp"
#include "quillane_ast/file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/engine.hpp"
#include "quillane_markdown/summary.hpp"

namespace quillane::cli {
namespace {

namespace fs = std::filesystem;

// Folders a walk never enters: hidden ones, byte-code caches, virtual environments.
bool passed_over(const fs::directory_entry& entry) {
  const std::string name = path_text(entry.path().filename());
  std::error_code error;
  return (name.size() > 1 && name.front() == '.') || name == "__pycache__" ||
         name == "node_modules" || fs::exists(entry.path() / "pyvenv.cfg", error);
}

fs::path absolute_normal(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// The deepest folder that holds every one of `folders`.
fs::path common_folder(const std::vector<fs::path>& folders) {
  if (folders.empty()) {
    return {};
  }
  fs::path common = folders.front();
  for (const fs::path& folder : folders) {
    fs::path shared;
    auto a = common.begin();
    auto b = folder.begin();
    for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) {
      shared /= *a;
    }
    common = shared;
  }
  return common;
}

std::string_view extension_of(const std::string& format) {
  return format == "latex" ? ".tex" : format == "json" ? ".json" : ".md";
}

// Writes `bytes` to `path` unless it holds them already (timestamps stay for docs tools'
// incremental builds); through a file beside it, renamed over it. False with `error` set when
// it cannot.
bool write_if_changed(const fs::path& path, const std::string& bytes, bool& written,
                      std::string& error) {
  written = false;
  if (const ReadResult current = read_text_file(path); current.ok() && current.text == bytes) {
    return true;
  }
  std::error_code code;
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path(), code);
  if (code) {
    error = code.message();
    return false;
  }
  const fs::path temporary = path.string() + ".quillane-tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    if (!file) {
      error = "could not write " + path_text(temporary);
      fs::remove(temporary, code);
      return false;
    }
  }
  fs::rename(temporary, path, code);
  if (code) {
    error = code.message();
    fs::remove(temporary, code);
    return false;
  }
  written = true;
  return true;
}

// A Markdown link target: the page's path from the index, spaces and parentheses encoded.
std::string link_target(const fs::path& page) {
  std::string target = page.generic_string();
  std::string encoded;
  for (const char c : target) {
    encoded += c == ' '   ? std::string("%20")
               : c == '(' ? "%28"
               : c == ')' ? "%29"
                          : std::string(1, c);
  }
  return encoded;
}

// Brackets and backslashes of a link's text escaped.
std::string link_text(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == '\\') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

struct Page {
  fs::path output;  // from the output folder
  std::string title;
  std::string sentence;
};

std::string index_markdown(const std::vector<Page>& pages) {
  // Pages by folder, the top folder first, then the others by name.
  std::map<std::string, std::vector<const Page*>> folders;
  for (const Page& page : pages) {
    folders[page.output.parent_path().generic_string()].push_back(&page);
  }
  std::string out = "# Index\n";
  for (const auto& [folder, listed] : folders) {
    out += folder.empty() ? "\n" : "\n## " + folder + "\n\n";
    for (const Page* page : listed) {
      out += "- [" + link_text(page->title) + "](" + link_target(page->output) + ")";
      if (!page->sentence.empty()) {
        out += ": " + page->sentence;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace

void write_document(std::ostream& out, const markdown::RenderedDocument& document,
                    const std::string& format) {
  if (format == "latex") {
    for (const markdown::RenderedBlock& block : document.blocks) {
      if (block.latex) {
        out << *block.latex << '\n';
      }
    }
  } else if (format == "json") {
    write_document_json(out, document);
    out << '\n';
  } else {
    out << document.markdown << '\n';
  }
}

std::vector<fs::path> collect_sources(const std::vector<std::string>& paths,
                                      std::vector<std::string>& missing) {
  std::vector<fs::path> sources;
  std::set<fs::path> seen;
  const auto add = [&](const fs::path& source) {
    if (seen.insert(absolute_normal(source)).second) {
      sources.push_back(source);
    }
  };
  for (const std::string& given : paths) {
    const fs::path path(given);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      if (fs::exists(path, error)) {
        add(path);
      } else {
        missing.push_back(given);
      }
      continue;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator
             it(path, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      if (it->is_directory(error) && passed_over(*it)) {
        it.disable_recursion_pending();
      } else if (it->is_regular_file(error) && it->path().extension() == ".py") {
        found.push_back(it->path());
      }
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& source : found) {
      add(source);
    }
  }
  return sources;
}

int render_tree(const std::vector<std::string>& paths, const TreeOptions& options,
                std::ostream& out, std::ostream& err) {
  int status = 0;
  std::vector<std::string> missing;
  const std::vector<fs::path> sources = collect_sources(paths, missing);
  for (const std::string& path : missing) {
    err << "Error: failed to read " << path << "\n\nCaused by:\n    No such file or directory\n";
    status = 1;
  }
  // The pages keep the sources' folders below the folder that holds them all (a directory
  // named holds its files; a file named, its folder).
  std::vector<fs::path> folders;
  for (const std::string& given : paths) {
    std::error_code error;
    const fs::path path = absolute_normal(given);
    if (fs::is_directory(path, error)) {
      folders.push_back(path);
    } else if (fs::exists(path, error)) {
      folders.push_back(path.parent_path());
    }
  }
  const fs::path root = common_folder(folders);
  const fs::path out_dir = absolute_normal(options.out_dir);
  markdown::RenderEngine engine(latex::RenderOptions{true, true});
  std::vector<Page> pages;
  std::size_t written = 0;
  const bool terminal = options.progress && ::isatty(STDERR_FILENO) == 1;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const fs::path& source = sources[k];
    const fs::path relative = absolute_normal(source).lexically_relative(root);
    fs::path page = relative;
    page.replace_extension(std::string(extension_of(options.format)));
    if (terminal) {
      err << "\r\x1b[K" << (k + 1) << "/" << sources.size() << " " << path_text(relative)
          << std::flush;
    }
    ReadResult read = read_text_file(source);
    if (!read.ok()) {
      err << (terminal ? "\r\x1b[K" : "") << "Error: failed to read " << path_text(source)
          << "\n\nCaused by:\n    " << read.error.value_or("unknown error") << '\n';
      status = 1;
      continue;
    }
    const fs::path output = out_dir / page;
    engine.images_relative_to(output.parent_path());
    const markdown::RenderedDocument document =
        engine.render_source(source, path_text(relative), read.text);
    std::ostringstream bytes;
    write_document(bytes, document, options.format);
    bool changed = false;
    std::string error;
    if (!write_if_changed(output, bytes.str(), changed, error)) {
      err << (terminal ? "\r\x1b[K" : "") << "Error: failed to write " << path_text(output)
          << "\n\nCaused by:\n    " << error << '\n';
      status = 1;
      continue;
    }
    written += changed ? 1 : 0;
    const markdown::PageSummary summary = markdown::summarize_page(read.text, document);
    pages.push_back(Page{page, summary.title.empty() ? path_text(relative.stem()) : summary.title,
                         summary.sentence});
  }
  if (terminal) {
    err << "\r\x1b[K" << std::flush;
  }
  bool index_changed = false;
  std::string error;
  if (!write_if_changed(out_dir / "index.md", index_markdown(pages), index_changed, error)) {
    err << "Error: failed to write " << path_text(out_dir / "index.md") << "\n\nCaused by:\n    "
        << error << '\n';
    status = 1;
  }
  out << pages.size() << (pages.size() == 1 ? " page" : " pages") << " in "
      << path_text(options.out_dir) << ": " << written << " written, " << pages.size() - written
      << " unchanged\n";
  return status;
}

}  // namespace quillane::cli
