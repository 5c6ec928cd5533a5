// A tree of pages: the sources found, each drawn by the one engine of the run into its page
// under the output folder, and the index of the pages by folder.
#include "cli/tree.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/json_output.hpp"
#include "cli/workers.hpp"
#include "quillane_ast/file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/config.hpp"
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
                    const std::string& format, const Notebook* notebook) {
  if (format == "latex") {
    for (const markdown::RenderedBlock& block : document.blocks) {
      if (block.latex) {
        out << *block.latex << '\n';
      }
    }
  } else if (format == "json") {
    write_document_json(out, document, notebook);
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
      // A walk leaves out what the project's `[document] exclude` names; a file named is drawn.
      const std::optional<markdown::Exclusions> exclusions = markdown::load_exclusions(source);
      if (!exclusions || !markdown::excludes(*exclusions, source)) {
        add(source);
      }
    }
  }
  return sources;
}

namespace {

// One run over a tree: the sources, the folder that holds them, the engine, and the pages as
// they were last drawn (for the index).
class TreeBuild {
 public:
  TreeBuild(const std::vector<std::string>& paths, const TreeOptions& options, std::ostream& out,
            std::ostream& err)
      : paths_(paths),
        options_(options),
        out_(out),
        err_(err),
        out_dir_(absolute_normal(options.out_dir)),
        engine_(latex::RenderOptions{true, true}) {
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
    root_ = common_folder(folders);
  }

  // Every page, then the index; status 1 when a source or a page failed.
  int build_all() {
    int status = 0;
    std::vector<std::string> missing;
    sources_ = collect_sources(paths_, missing);
    for (const std::string& path : missing) {
      err_ << "Error: failed to read " << path << "\n\nCaused by:\n    No such file or directory\n";
      status = 1;
    }
    pages_.clear();
    std::size_t written = 0;
    const bool terminal = options_.progress && ::isatty(STDERR_FILENO) == 1;
    const auto progress = [&](std::size_t k) {
      if (terminal) {
        err_ << "\r\x1b[K" << (k + 1) << "/" << sources_.size() << " "
             << path_text(relative_of(sources_[k])) << std::flush;
      }
    };
    std::set<fs::path> changed;  // a page drawn twice (a.py and a.ipynb) counts once
    const auto taken = [&](Drawn drawn) {
      if (drawn.changed && drawn.page && changed.insert(drawn.page->output).second) {
        ++written;
      }
      if (!take(std::move(drawn), terminal)) {
        status = 1;
      }
    };
    // Two sources drawn into one page (a.py and a.ipynb) are drawn in turn, the later winning.
    std::set<fs::path> pages;
    bool shared_page = false;
    for (const fs::path& source : sources_) {
      shared_page = shared_page || !pages.insert(page_of(source)).second;
    }
    unsigned workers = 1;
    if (!shared_page) {
      std::vector<std::string> files;
      files.reserve(sources_.size());
      for (const fs::path& source : sources_) {
        files.push_back(source.native());
      }
      workers = static_cast<unsigned>(std::min<std::size_t>(
          options_.jobs ? *options_.jobs : default_workers(files), sources_.size()));
    }
    const bool forked = workers > 1 && run_in_workers(
                                           sources_.size(), workers,
                                           [&](std::size_t k) { return encode(draw(sources_[k])); },
                                           [&](std::size_t k, std::string bytes) {
                                             progress(k);
                                             taken(decode(bytes));
                                           });
    for (std::size_t k = 0; !forked && k < sources_.size(); ++k) {
      progress(k);
      taken(draw(sources_[k]));
    }
    if (terminal) {
      err_ << "\r\x1b[K" << std::flush;
    }
    if (!write_index()) {
      status = 1;
    }
    written_ = written;
    return status;
  }

  // What the last build_all wrote, in one line.
  void report() {
    out_ << pages_.size() << (pages_.size() == 1 ? " page" : " pages") << " in "
         << path_text(options_.out_dir) << ": " << written_ << " written, "
         << pages_.size() - written_ << " unchanged\n"
         << std::flush;
  }

  // The pages of `sources` drawn again, one line each that changed, then the index.
  void rebuild(const std::vector<fs::path>& sources) {
    for (const fs::path& source : sources) {
      bool changed = false;
      if (build(source, changed, false) && changed) {
        out_ << "rebuilt " << path_text(page_of(source)) << '\n' << std::flush;
      }
    }
    write_index();
  }

  const std::vector<fs::path>& sources() const { return sources_; }
  const fs::path& root() const { return root_; }

  // The sources named again: a file may have appeared in a folder.
  void recollect() {
    std::vector<std::string> missing;
    sources_ = collect_sources(paths_, missing);
  }

 private:
  fs::path relative_of(const fs::path& source) const {
    return absolute_normal(source).lexically_relative(root_);
  }

  fs::path page_of(const fs::path& source) const {
    fs::path page = relative_of(source);
    page.replace_extension(std::string(extension_of(options_.format)));
    return page;
  }

  // What drawing one source did: its page written or not, the entry the index gives it, or
  // the failure to report. Drawn in a worker process when several draw at once.
  struct Drawn {
    std::string failure;  // the report, "Error: ..." with its cause; empty on success
    bool changed = false;
    std::optional<Page> page;
  };

  static std::string encode(const Drawn& drawn) {
    ByteWriter out;
    out.text(drawn.failure);
    out.flag(drawn.changed);
    out.flag(drawn.page.has_value());
    if (drawn.page) {
      out.text(drawn.page->output.native());
      out.text(drawn.page->title);
      out.text(drawn.page->sentence);
    }
    return out.take();
  }

  static Drawn decode(std::string_view bytes) {
    ByteReader in(bytes);
    Drawn drawn;
    drawn.failure = in.text();
    drawn.changed = in.flag();
    if (in.flag()) {
      Page page;
      page.output = fs::path(in.text());
      page.title = in.text();
      page.sentence = in.text();
      drawn.page = std::move(page);
    }
    return drawn;
  }

  // Reads and draws `source` and writes its page when its bytes change; prints nothing.
  Drawn draw(const fs::path& source) {
    Drawn drawn;
    ReadResult read = read_text_file(source);
    if (!read.ok()) {
      drawn.failure = "Error: failed to read " + path_text(source) + "\n\nCaused by:\n    " +
                      read.error.value_or("unknown error") + '\n';
      return drawn;
    }
    std::optional<Notebook> notebook;
    Diagnostics cell_syntax;
    if (is_notebook_path(source)) {
      auto cells = read_notebook(read.text);
      if (auto* problem = std::get_if<std::string>(&cells)) {
        drawn.failure = "Error: failed to read the notebook " + path_text(source) +
                        "\n\nCaused by:\n    " + *problem + '\n';
        return drawn;
      }
      notebook = std::move(std::get<Notebook>(cells));
      cell_syntax = check_notebook_cells(*notebook);
      read.text = notebook->source;
    }
    const fs::path page = page_of(source);
    const fs::path output = out_dir_ / page;
    engine_.images_relative_to(output.parent_path());
    markdown::RenderedDocument document =
        engine_.render_source(source, path_text(relative_of(source)), read.text);
    if (notebook) {
      use_cell_syntax_check(document, cell_syntax);
    }
    std::ostringstream bytes;
    write_document(bytes, document, options_.format, notebook ? &*notebook : nullptr);
    std::string error;
    if (!write_if_changed(output, bytes.str(), drawn.changed, error)) {
      drawn.failure =
          "Error: failed to write " + path_text(output) + "\n\nCaused by:\n    " + error + '\n';
      return drawn;
    }
    const markdown::PageSummary summary = markdown::summarize_page(read.text, document);
    drawn.page =
        Page{page, summary.title.empty() ? path_text(relative_of(source).stem()) : summary.title,
             summary.sentence};
    return drawn;
  }

  // Reports a source's failure, or takes its page into the index; false on a failure.
  bool take(Drawn drawn, bool terminal) {
    if (!drawn.failure.empty()) {
      err_ << (terminal ? "\r\x1b[K" : "") << drawn.failure;
      return false;
    }
    if (!drawn.page) {
      return true;
    }
    const auto same = std::find_if(pages_.begin(), pages_.end(), [&](const Page& other) {
      return other.output == drawn.page->output;
    });
    if (same != pages_.end()) {
      *same = std::move(*drawn.page);
    } else {
      pages_.push_back(std::move(*drawn.page));
      std::sort(pages_.begin(), pages_.end(),
                [](const Page& a, const Page& b) { return a.output < b.output; });
    }
    return true;
  }

  bool build(const fs::path& source, bool& changed, bool terminal) {
    Drawn drawn = draw(source);
    changed = drawn.changed;
    return take(std::move(drawn), terminal);
  }

  bool write_index() {
    bool changed = false;
    std::string error;
    if (!write_if_changed(out_dir_ / "index.md", index_markdown(pages_), changed, error)) {
      err_ << "Error: failed to write " << path_text(out_dir_ / "index.md")
           << "\n\nCaused by:\n    " << error << '\n';
      return false;
    }
    return true;
  }

  const std::vector<std::string>& paths_;
  const TreeOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  fs::path out_dir_;
  fs::path root_;
  markdown::RenderEngine engine_;
  std::vector<fs::path> sources_;
  std::vector<Page> pages_;
  std::size_t written_ = 0;
};

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int /*signal*/) {
  interrupted = 1;
}

// The folders a watch reads: every folder of the tree (as the walk enters them) and the ones
// above the sources up to the root, where a quillane.toml may be.
std::set<fs::path> watched_folders(const TreeBuild& build) {
  std::set<fs::path> folders;
  for (const fs::path& source : build.sources()) {
    for (std::optional<fs::path> dir = absolute_normal(source).parent_path(); dir;
         dir = parent_directory(*dir)) {
      if (!folders.insert(*dir).second) {
        break;
      }
    }
  }
  return folders;
}

// The sources a change of `file` draws differently: the source itself, the source of a
// sidecar or a stub, every source below a quillane.toml.
std::vector<fs::path> affected(const TreeBuild& build, const fs::path& file) {
  std::vector<fs::path> sources;
  const std::string name = path_text(file.filename());
  for (const fs::path& source : build.sources()) {
    const fs::path absolute = absolute_normal(source);
    const bool below = absolute.string().starts_with(file.parent_path().string() + "/");
    const bool beside = absolute.parent_path() == file.parent_path();
    const std::string stem = path_text(absolute.stem());
    if ((name == "quillane.toml" && below) || absolute == file ||
        (beside && (name == stem + ".quillane.toml" || name == stem + ".pyi"))) {
      sources.push_back(source);
    }
  }
  return sources;
}

}  // namespace

int render_tree(const std::vector<std::string>& paths, const TreeOptions& options,
                std::ostream& out, std::ostream& err) {
  TreeBuild build(paths, options, out, err);
  const int status = build.build_all();
  if (!options.watch) {
    build.report();
    return status;
  }
  // Watch until Ctrl-C: each change waits for the writes after it to settle, then the pages it
  // touches are drawn again.
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) {
    err << "Error: cannot watch the files\n\nCaused by:\n    " << std::strerror(errno) << '\n';
    return 1;
  }
  std::map<int, fs::path> watches;
  std::set<fs::path> folders;
  const auto watch_all = [&] {
    for (const fs::path& folder : watched_folders(build)) {
      if (folders.insert(folder).second) {
        const int wd = ::inotify_add_watch(inotify, folder.c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
        if (wd >= 0) {
          watches[wd] = folder;
        }
      }
    }
  };
  watch_all();
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  build.report();  // after the watches are set: a change from now on is seen
  std::set<fs::path> changed;
  std::array<char, std::size_t{16} * 1024> buffer{};
  constexpr int settle_milliseconds = 100;
  while (interrupted == 0) {
    pollfd descriptor{inotify, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, changed.empty() ? 250 : settle_milliseconds);
    if (ready > 0) {
      for (ssize_t n = ::read(inotify, buffer.data(), buffer.size()); n > 0;
           n = ::read(inotify, buffer.data(), buffer.size())) {
        for (ssize_t at = 0; at < n;) {
          inotify_event event{};
          std::memcpy(&event, buffer.data() + at, sizeof(inotify_event));
          if (event.len > 0 && watches.count(event.wd) != 0) {
            const char* name = buffer.data() + at + sizeof(inotify_event);
            changed.insert(watches[event.wd] / std::string(name, ::strnlen(name, event.len)));
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
      }
      continue;  // wait until the writes settle
    }
    if (ready == 0 && !changed.empty()) {
      build.recollect();
      watch_all();
      std::set<fs::path> due;
      for (const fs::path& file : changed) {
        for (const fs::path& source : affected(build, file)) {
          due.insert(source);
        }
      }
      changed.clear();
      build.rebuild(std::vector<fs::path>(due.begin(), due.end()));
    }
  }
  ::close(inotify);
  return 0;
}

}  // namespace quillane::cli
