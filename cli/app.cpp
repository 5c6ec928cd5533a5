// Argument parsing with CLI11, the three commands and their text output, and the
// failure report ("Error: ...", then "Caused by:") on standard error.
#include "cli/app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/check_report.hpp"
#include "cli/json_output.hpp"
#include "cli/lsp_server.hpp"
#include "cli/notebook.hpp"
#include "cli/output.hpp"
#include "cli/range.hpp"
#include "cli/tree.hpp"
#include "cli/workers.hpp"
#include "quillane_ast/file.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_markdown/engine.hpp"
#include "quillane_markdown/python_check.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::cli {
namespace {

namespace fs = std::filesystem;

// Status 1 means the command ran and failed: a file could not be read or written, a setting has a
// problem, or `check` reached its threshold. Status 2 is kept for a command line that could not be
// accepted, which includes one with no arguments at all.
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

/// A failure that ends a command: reported as "Error: " + message, then the cause.
struct Failure {
  std::string message;
  // When empty, report_failure leaves out the whole "Caused by:" block, so a message that stands
  // without a cause should carry everything the user needs.
  std::optional<std::string> cause;
};

// Kept apart from Failure because it prints differently, with a usage line and a pointer to
// --help, and because the commands that report it end with exit_usage.
struct UsageError {
  std::string message;
  std::string usage;
};

// What a command works on once its file was read. For a notebook, `text` and `notebook` describe
// the same joined source, so offsets into one hold in the other. run_render and run_symbols unpack
// this struct by position, so a field that is added or moved has to be changed there too.
struct FileText {
  fs::path path;
  std::string text;  // a notebook's: its cells read as one source
  std::optional<Notebook> notebook = std::nullopt;
  Diagnostics cell_syntax = {};  // a notebook's: the syntax check of each code cell
};

// A notebook's text becomes the source of its cells; a malformed one is a failure.
std::optional<Failure> read_notebook_text(const fs::path& path, FileText& file) {
  // `file.text` still holds the raw notebook here and is replaced by the joined cell source only
  // at the end, once nothing needs the raw form. On a malformed notebook the function returns
  // before it has changed `file`.
  auto notebook = read_notebook(file.text);
  if (auto* problem = std::get_if<std::string>(&notebook)) {
    return Failure{"failed to read the notebook " + path_text(path), std::move(*problem)};
  }
  file.notebook = std::move(std::get<Notebook>(notebook));
  file.cell_syntax = check_notebook_cells(*file.notebook);
  file.text = file.notebook->source;
  return std::nullopt;
}

// The common way in for render, symbols and config. Both kinds of failure, an unreadable file and
// a malformed notebook, come back as one Failure, so a caller that gets a FileText can rely on
// `text` being Python source. check_file does the same steps itself because its message for an
// unreadable file depends on the run.
std::variant<FileText, Failure> read_for_command(const fs::path& path) {
  ReadResult read = read_text_file(path);
  if (!read.ok()) {
    return Failure{"failed to read " + path_text(path), std::move(read.error)};
  }
  FileText file{path, std::move(read.text)};
  if (is_notebook_path(path)) {
    if (auto failure = read_notebook_text(path, file)) {
      return std::move(*failure);
    }
  }
  return file;
}

// A notebook's syntax check is its code cells' own: the check of the whole source is replaced.
void check_cells(const FileText& file, markdown::RenderedDocument& document) {
  // For a plain Python file this does nothing, so callers can call it for each document. It has to
  // run before the diagnostics are counted, moved or printed, or the check of the joined source
  // would be the one reported.
  if (!file.notebook) {
    return;
  }
  use_cell_syntax_check(document, file.cell_syntax);
}

// In a notebook, each diagnostic's line is counted in its cell.
void locate_in_cells(const FileText& file, std::vector<LocatedDiagnostic>& located) {
  if (!file.notebook) {
    return;
  }
  for (LocatedDiagnostic& diagnostic : located) {
    if (const auto at = file.notebook->cell_line(diagnostic.line - 1)) {
      diagnostic.cell = at->cell;
      diagnostic.line = static_cast<std::uint32_t>(at->line + 1);
    }
  }
}

// A notebook's range names its cell first, as `check` locates a diagnostic: "cell 4:2:1-3:1".
// The cell, with `value` left holding the lines and columns in it.
std::variant<const NotebookCell*, Failure> range_cell(const Notebook& notebook,
                                                      std::string_view& value) {
  constexpr std::string_view prefix = "cell ";
  // For "cell 4:2:1-3:1" the colon is at index 6 and the prefix is 5 long, so one digit is read
  // and `value` ends as "2:1-3:1". The test that the colon lies past the prefix comes before the
  // subtraction, which would otherwise wrap. At most 9 digits are taken, so the largest number,
  // 999999999, fits in 32 bits.
  const std::size_t colon = value.find(':');
  std::uint32_t number = 0;
  bool read = value.starts_with(prefix) && colon != std::string_view::npos &&
              colon > prefix.size() && colon - prefix.size() <= 9;
  // The first character that is not a digit clears `read` and ends the loop. `number` is then
  // meaningless, but the test below returns before it is used.
  for (std::size_t k = prefix.size(); read && k < colon; ++k) {
    read = value[k] >= '0' && value[k] <= '9';
    number = number * 10 + static_cast<std::uint32_t>(value[k] - '0');
  }
  if (!read) {
    return Failure{
        "a notebook's range names its cell: \"cell N:START_LINE:START_COL-"
        "END_LINE:END_COL\"",
        std::nullopt};
  }
  // Cells are looked up by their own number and not by their place in the vector, since the
  // numbering can have gaps where a cell is neither Markdown nor code. The pointer returned below
  // points into `notebook.cells` and holds only as long as that vector is left alone.
  const auto cell = std::find_if(notebook.cells.begin(), notebook.cells.end(),
                                 [&](const NotebookCell& c) { return c.number == number; });
  if (cell == notebook.cells.end()) {
    return Failure{"the notebook has no Markdown or code cell " + std::to_string(number),
                   std::nullopt};
  }
  value.remove_prefix(colon + 1);
  return &*cell;
}

// Turns the optional range into two byte offsets of the source, draws either that part or the
// whole file, and writes the result in the given format. Nothing reaches `out` before
// write_document, so each failure returned from here leaves the output empty.
std::optional<Failure> run_render(const fs::path& path, const std::string& format,
                                  const std::optional<std::string>& range, std::ostream& out) {
  auto file = read_for_command(path);
  if (auto* failure = std::get_if<Failure>(&file)) {
    return std::move(*failure);
  }
  FileText& read = std::get<FileText>(file);
  // These names refer to the fields of `read` and are not copies. Moving `text` out further down
  // therefore empties read.text as well; check_cells can still take `read` afterwards because it
  // uses only the notebook and its cell checks.
  auto& [file_path, text, notebook, cell_syntax] = read;
  const markdown::RenderEngine engine(latex::RenderOptions{true, true});
  markdown::RenderedDocument document;
  if (range) {
    // The file is read first: an unreadable file wins over a malformed range.
    std::string_view value = *range;
    // Stays null for a plain file, and that is what chooses between the two ways of counting lines
    // below. For a notebook, range_cell has also cut the "cell N:" part from `value`, so
    // parse_range_argument sees the same form in both cases.
    const NotebookCell* cell = nullptr;
    if (notebook) {
      auto found = range_cell(*notebook, value);
      if (auto* failure = std::get_if<Failure>(&found)) {
        return std::move(*failure);
      }
      cell = std::get<const NotebookCell*>(found);
    }
    auto positions = parse_range_argument(value);
    if (auto* error = std::get_if<RangeError>(&positions)) {
      return Failure{std::move(error->message), std::nullopt};
    }
    // Both positions count lines from 0 here, which is why the messages below add 1 to show the
    // line as the user typed it.
    const auto [start, end] = std::get<std::pair<Position, Position>>(positions);
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
    if (cell != nullptr) {
      // Lines count in the cell; an end past its last line stands for the cell's end.
      if (start.line >= cell->line_count) {
        return Failure{"the range starts at line " + std::to_string(start.line + 1) +
                           ", after the end of cell " + std::to_string(cell->number) + " (line " +
                           std::to_string(cell->line_count) + ")",
                       std::nullopt};
      }
      const ast::SourceFile positions_source("<range>", text);
      const auto at = [&](const Position& position) {
        return position.line >= cell->line_count
                   ? cell->end
                   : std::min(cell->end,
                              positions_source.offset_at(
                                  static_cast<std::uint32_t>(cell->first_line + position.line),
                                  position.character));
      };
      start_offset = at(start);
      end_offset = at(end);
    } else {
      const ast::SourceFile positions_source("<range>", text);
      // Only the start is compared with the length of the file. The end is handed to offset_at as
      // it is, including when it lies past the last line.
      if (start.line >= positions_source.line_count()) {
        return Failure{"the range starts at line " + std::to_string(start.line + 1) +
                           ", after the end of the file (line " +
                           std::to_string(positions_source.line_count()) + ")",
                       std::nullopt};
      }
      start_offset = positions_source.offset_at(start.line, start.character);
      end_offset = positions_source.offset_at(end.line, end.character);
    }
    // `text` can be given away here because the SourceFile objects built on it ended with their
    // blocks, and nothing below reads it again.
    document = engine.render_source_range(file_path, path_text(file_path), std::move(text),
                                          start_offset, end_offset);
  } else {
    document = engine.render_source(file_path, path_text(file_path), text);
  }
  check_cells(read, document);
  // The notebook goes along as a pointer, null for a plain Python file, so the writer can tell the
  // two apart.
  write_document(out, document, format, notebook ? &*notebook : nullptr);
  return std::nullopt;
}

// The configuration `init` writes: every key, the recommended ones on, each with its values.
constexpr std::string_view recommended_config =
    R"(# How quillane draws the Python files in this directory and below (written by
# `quillane init`). Every key is here; the commented ones show their defaults.

[render]
syntax = "extended"           # the math language: "core" (default) or "extended"
style = "textbook"            # "plain" (default) or "textbook": italic letters, upright words
multiplication = "juxtapose"  # "juxtapose" (default), "cdot" or "times"
# auto_name = true            # both of the next two at once
# auto_name_subscript = true  # v_x is v with subscript x: true (default) or false
# auto_name_symbol = true     # theta is the Greek letter: true (default) or false

[document]
group = true                  # consecutive statements share one aligned display (default false)
comments = true               # trailing comments annotate, comment paragraphs are prose (false)
unsupported = "code"          # a statement not drawn: "text" (default), "code" or "omit"
statements = "formulas"       # "all" (default) or "formulas": leave out object plumbing
functions = true              # draw function bodies and their return values (default false)
loops = true                  # draw for, while, if and with blocks (default false)
figures = true                # savefig calls with a literal path are images (default false)
equation_strings = true       # add_equation("..."), Equations("...") as their equations (false)
equation_labels = true        # eq_NAME = A == B is tagged NAME, with an anchor #eq-NAME (false)
# front_matter = false        # a YAML title block first, for pandoc, Sphinx and site tools
# values = "none"             # "none", "result" (h = ... = 19.62) or "steps" (the numbers too)
# precision = 4               # significant digits of a value, 1 to 17
# exclude = ["scratch_*"]     # what render --out-dir leaves out of a folder it walks

# [check.severity]            # how loud each diagnostic code is in check's located forms
# "quillane::unsupported" = "hint"  # "error", "warning", "information", "hint" or "off"
)";

// Writes DIR/quillane.toml with the recommended settings; an existing file is left alone.
std::optional<Failure> run_init(const fs::path& directory, std::ostream& out) {
  // An empty `directory`, which is what `init` without DIR passes, leaves just "quillane.toml"
  // after the join, so the file is created in the current directory. Directories are not created:
  // a missing one makes the open fail.
  const fs::path target = directory / "quillane.toml";
  // O_EXCL: created here or not at all, even when another process races for the name.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // errno is copied at once because building the message below calls code that may change it.
    const int error = errno;
    if (error == EEXIST) {
      return Failure{path_text(target) + " already exists",
                     std::string("it is left as it is; remove it to write the recommended one")};
    }
    return Failure{"failed to write " + path_text(target), std::strerror(error)};
  }
  std::string_view rest = recommended_config;
  // A single write may take only part of the data, so each round drops what was written and
  // continues with the rest. If 1000 of 3000 bytes go through, the next call is given the last
  // 2000. A call interrupted by a signal before it wrote anything is repeated.
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // Taken before the close below, which can set errno itself and hide why the write failed.
      const int error = errno;
      ::close(fd);
      return Failure{"failed to write " + path_text(target), std::strerror(error)};
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only on close, so "wrote ..." is printed only after
  // the close succeeded.
  if (::close(fd) != 0) {
    return Failure{"failed to write " + path_text(target), std::strerror(errno)};
  }
  out << "wrote " << path_text(target) << '\n';
  return std::nullopt;
}

// Loads the metadata index for the file and prints it, either whole as one JSON value or as lines
// of "name => LaTeX", symbols before functions.
std::optional<Failure> run_symbols(const fs::path& path, bool json, std::ostream& out) {
  auto file = read_for_command(path);
  if (auto* failure = std::get_if<Failure>(&file)) {
    return std::move(*failure);
  }
  const auto& [file_path, text, notebook, cell_syntax] = std::get<FileText>(file);
  const metadata::MetadataIndex index = metadata::load_metadata_for_path(file_path, text);
  if (json) {
    out << index_json(index) << '\n';
    return std::nullopt;
  }
  for (const auto& [key, symbol] : index.symbols()) {
    out << symbol.name << " => " << symbol.latex;
    // A tensor symbol is followed by its index names in parentheses, joined with commas: indices i
    // and j give " (i, j)".
    if (symbol.tensor) {
      out << " (";
      const char* separator = "";
      for (const metadata::TensorIndex& tensor_index : symbol.tensor->indices) {
        out << separator << tensor_index.name;
        separator = ", ";
      }
      out << ')';
    }
    out << '\n';
  }
  // A function may give two lines, one for its LaTeX template and one for its equation, when it
  // has both. One with neither is left out of the text form.
  for (const auto& [key, function] : index.functions()) {
    if (function.latex_template) {
      out << function.qualified_name << "() => " << *function.latex_template << '\n';
    }
    if (function.equation) {
      out << function.qualified_name << "() => "
          << metadata::describe_equation_argument(*function.equation) << '\n';
    }
  }
  return std::nullopt;
}

// A setting problem as the located forms report it.
LocatedDiagnostic located_problem(const SettingProblem& problem) {
  // The problem already knows its line and column in the settings file, so they are copied and not
  // worked out from the source being checked. The range is empty: both ends are the problem's
  // offset.
  return LocatedDiagnostic{Diagnostic{std::string(codes::config), problem.message,
                                      ByteRange{problem.offset, problem.offset}, problem.severity},
                           problem.line, problem.column};
}

// Declared ahead of its definition because run_config reports an unreadable file itself.
void report_failure(const Failure& failure, std::ostream& err);

// The settings in force for PATH (a Python file, or a directory: the files in it) with where
// each came from, then every problem found in them; status 1 when there is one.
int run_config(const fs::path& path, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // This form of is_directory does not throw. A path that cannot be examined counts as a file, and
  // reading it below then produces the failure message.
  const bool directory = fs::is_directory(path, error);
  // A file in the directory: the search starts where such a file is.
  const fs::path probe = !directory ? path : path == "." ? fs::path("_") : path / "_";
  SettingProblems problems;
  const markdown::SettingsInForce settings =
      markdown::settings_in_force(latex::RenderOptions{true, true}, probe);
  // A directory has only the problems found while its settings were looked up. For a file the
  // source is also drawn once, for the sake of the settings problems collected on the way; the
  // drawn document itself is dropped.
  if (directory) {
    problems = settings.problems;
  } else {
    auto read = read_for_command(path);
    if (auto* failure = std::get_if<Failure>(&read)) {
      report_failure(*failure, err);
      return exit_failure;
    }
    markdown::RenderEngine engine(latex::RenderOptions{true, true});
    // Switched on before drawing because the settings problems of the document are wanted.
    // run_check likewise switches it on for the formats that report them.
    engine.explain(true);
    problems = engine.render_source(path, path_text(path), std::move(std::get<FileText>(read).text))
                   .settings;
  }
  const std::string file = settings.file ? path_text(*settings.file) : std::string();
  out << "# Settings for " << path_text(path) << ": "
      << (settings.file ? "from " + file
                        : std::string("no quillane.toml here or above, so all "
                                      "are the defaults"))
      << "\n";
  // A table header is printed whenever the table differs from that of the setting before. This
  // relies on the settings of one table standing next to each other; otherwise its header would
  // appear again.
  std::string table;
  for (const markdown::SettingInForce& setting : settings.settings) {
    if (setting.table != table) {
      out << "\n[" << setting.table << "]\n";
      table = setting.table;
    }
    std::string line =
        setting.name + " = " + (setting.quoted ? "\"" + setting.value + "\"" : setting.value);
    // Pads to 32 columns so that the origins line up, and adds at least one space when the setting
    // is longer. "precision = 4" has 13 characters and grows to 32; a line of 40 grows to 41.
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    out << line << "# "
        << (setting.line == 0 ? std::string("default") : file + ":" + std::to_string(setting.line))
        << "\n";
  }
  // The files a tree leaves out, when the project names any.
  if (const std::optional<markdown::Exclusions> exclusions = markdown::load_exclusions(probe)) {
    std::string globs;
    for (const std::string& glob : exclusions->globs) {
      // The first glob opens with a quote and later ones with a comma, a space and a quote, so the
      // globs a* and b read as exclude = ["a*", "b"].
      globs += (globs.empty() ? "\"" : ", \"") + glob + "\"";
    }
    std::string line = "exclude = [" + globs + "]";
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    out << line << "# " << file << "\n";
  }
  if (!directory) {
    // The sidecar and stub paths are derived from the file's path and may name files that are not
    // there. One that is not an existing regular file is shown as "none".
    const auto layer = [&](std::string_view name, const std::optional<fs::path>& layer_path) {
      std::error_code missing;
      out << name << ": "
          << (layer_path && fs::is_regular_file(*layer_path, missing) ? path_text(*layer_path)
                                                                      : std::string("none"))
          << "\n";
    };
    out << "\n";
    layer("sidecar", metadata::sidecar_path(path));
    layer("stub", metadata::stub_path(path));
  }
  if (problems.empty()) {
    out << "\nno problems\n";
    return 0;
  }
  out << "\n" << problems.size() << (problems.size() == 1 ? " problem:\n" : " problems:\n");
  // The outer loop has no step of its own: the inner one moves `k` past each run of problems from
  // the same file. Problems in files a, a, b thus make two calls of write_concise, with two
  // entries and then one. The inner loop takes at least the problem it starts from, so the outer
  // one always ends.
  for (std::size_t k = 0; k < problems.size();) {
    std::vector<LocatedDiagnostic> located;
    const std::string& in = problems[k].file;
    for (; k < problems.size() && problems[k].file == in; ++k) {
      located.push_back(located_problem(problems[k]));
    }
    write_concise(out, in, located);
  }
  // One problem is enough for status 1, whatever its severity.
  return exit_failure;
}

struct CheckOptions {
  std::string format;               // text, concise, json, jsonl or github
  // Empty unless --fail-on was given, and then diagnostics do not change the status. More severe
  // values compare lower, so the test is `<=`: with Warning, errors fail the run as well.
  std::optional<Severity> fail_on;  // the least severe diagnostic that fails the run
  unsigned jobs = 1;                // the processes that check files at once
};

// The report of `check FILE` as it always was: every diagnostic, or "ok".
void write_check_text(std::ostream& out, const Diagnostics& diagnostics) {
  // Messages are printed without line numbers here; the located formats are written elsewhere.
  if (diagnostics.empty()) {
    out << "ok\n";
  }
  for (const Diagnostic& diagnostic : diagnostics) {
    out << severity_name(diagnostic.severity) << '[' << diagnostic.code
        << "]: " << diagnostic.message << '\n';
  }
}

// What checking one file found, before any of it is printed: computed in a worker process
// when several check at once, printed by the one that started them.
struct FileCheck {
  // When this is set, check_file has returned early and the other fields are not to be used;
  // `print` reports the failure and skips the rest.
  std::optional<Failure> failure;  // the file could not be read
  std::string name;
  Diagnostics diagnostics;                 // the text form's: the document's own
  std::vector<LocatedDiagnostic> located;  // the located forms': the file's own
  // The located forms': the problems of the settings files it is drawn with, in the order
  // they come, each with its file; which of them are new to the run is the printer's to say.
  std::vector<std::pair<std::string, LocatedDiagnostic>> others;
  // Worked out in check_file and carried along as a flag, because settings problems in `others`
  // can be counted only by the printer, which knows whether they were already reported.
  bool threshold_reached = false;  // by the file's own diagnostics
};

// The order of these calls is the format, and read_diagnostic has to take the fields in the same
// order. An optional value is written as a flag followed by a value in either case, so that an
// offset of 0 (flag set, 0) differs from no offset (flag clear, 0).
void write_diagnostic(ByteWriter& out, const Diagnostic& diagnostic) {
  out.text(diagnostic.code);
  out.text(diagnostic.message);
  out.number(diagnostic.range.start);
  out.number(diagnostic.range.end);
  out.number(static_cast<std::uint64_t>(diagnostic.severity));
  out.flag(diagnostic.offset.has_value());
  out.number(diagnostic.offset.value_or(0));
  out.flag(diagnostic.plain.has_value());
  out.text(diagnostic.plain.value_or(""));
  out.flag(diagnostic.folded);
}

Diagnostic read_diagnostic(ByteReader& in) {
  Diagnostic diagnostic;
  diagnostic.code = in.text();
  diagnostic.message = in.text();
  diagnostic.range.start = in.number();
  diagnostic.range.end = in.number();
  diagnostic.severity = static_cast<Severity>(in.number());
  // The number after the flag is read even when the flag is clear. Skipping it would leave the
  // reader one field behind, and each later field would be misread. The same holds for `plain`
  // below.
  const bool has_offset = in.flag();
  const std::uint64_t offset = in.number();
  if (has_offset) {
    diagnostic.offset = offset;
  }
  const bool has_plain = in.flag();
  std::string plain = in.text();
  if (has_plain) {
    diagnostic.plain = std::move(plain);
  }
  diagnostic.folded = in.flag();
  return diagnostic;
}

// Puts the line, column and optional cell after the diagnostic itself; read_located depends on
// this order.
void write_located(ByteWriter& out, const LocatedDiagnostic& located) {
  write_diagnostic(out, located.diagnostic);
  out.number(located.line);
  out.number(located.column);
  out.flag(located.cell.has_value());
  out.number(located.cell.value_or(0));
}

LocatedDiagnostic read_located(ByteReader& in) {
  // Reads the whole diagnostic before the fields that follow it, as write_located wrote them.
  LocatedDiagnostic located{read_diagnostic(in)};
  located.line = static_cast<std::uint32_t>(in.number());
  located.column = static_cast<std::uint32_t>(in.number());
  const bool has_cell = in.flag();
  const auto cell = static_cast<std::uint32_t>(in.number());
  if (has_cell) {
    located.cell = cell;
  }
  return located;
}

// Turns a FileCheck into bytes so that a worker process can hand it to the one that prints. Each
// list is preceded by its length. A field added to FileCheck or to the types in it must be added
// here and in decode, or it is lost, but only when several processes are used.
std::string encode(const FileCheck& check) {
  ByteWriter out;
  out.flag(check.failure.has_value());
  // The failure's message and cause are written only when there is one, unlike the optional values
  // in a diagnostic. decode makes the same choice from the flag just before.
  if (check.failure) {
    out.text(check.failure->message);
    out.flag(check.failure->cause.has_value());
    out.text(check.failure->cause.value_or(""));
  }
  out.text(check.name);
  out.number(check.diagnostics.size());
  for (const Diagnostic& diagnostic : check.diagnostics) {
    write_diagnostic(out, diagnostic);
  }
  out.number(check.located.size());
  for (const LocatedDiagnostic& located : check.located) {
    write_located(out, located);
  }
  out.number(check.others.size());
  for (const auto& [file, located] : check.others) {
    out.text(file);
    write_located(out, located);
  }
  out.flag(check.threshold_reached);
  return out.take();
}

// The mirror of encode. The reader moves forward with each call, so the statements must stay in
// the order of the writes.
FileCheck decode(std::string_view bytes) {
  ByteReader in(bytes);
  FileCheck check;
  if (in.flag()) {
    Failure failure{in.text(), std::nullopt};
    const bool has_cause = in.flag();
    std::string cause = in.text();
    if (has_cause) {
      failure.cause = std::move(cause);
    }
    check.failure = std::move(failure);
  }
  check.name = in.text();
  check.diagnostics.resize(in.number());
  for (Diagnostic& diagnostic : check.diagnostics) {
    diagnostic = read_diagnostic(in);
  }
  const std::uint64_t located = in.number();
  check.located.reserve(located);
  for (std::uint64_t k = 0; k < located; ++k) {
    check.located.push_back(read_located(in));
  }
  const std::uint64_t others = in.number();
  check.others.reserve(others);
  for (std::uint64_t k = 0; k < others; ++k) {
    // Read into a variable first because the order in which the arguments of one call are
    // evaluated is not fixed. With both reads inside emplace_back, the located diagnostic could be
    // read before the file name.
    std::string file = in.text();
    check.others.emplace_back(std::move(file), read_located(in));
  }
  check.threshold_reached = in.flag();
  return check;
}

// Checks one file of a run of `count`: reads it, draws it with `engine` and locates what the
// located forms report. Prints nothing.
FileCheck check_file(const markdown::RenderEngine& engine, const std::string& file,
                     std::size_t count, const CheckOptions& options) {
  FileCheck check;
  const fs::path path(file);
  ReadResult read_file = read_text_file(path);
  // The result is a FileCheck with only `failure` set, so one unreadable file does not stop the
  // others.
  if (!read_file.ok()) {
    // One file in the text form reports exactly as `check FILE` always did.
    const bool single_text = count == 1 && options.format == "text";
    check.failure = single_text
                        ? Failure{std::move(*read_file.error), std::nullopt}
                        : Failure{"failed to read " + path_text(path), std::move(read_file.error)};
    return check;
  }
  // From here on a notebook's `text` is its joined source, which is what gets drawn and what
  // diagnostics are located in.
  FileText read{path, std::move(read_file.text)};
  if (is_notebook_path(path)) {
    if (auto failure = read_notebook_text(path, read)) {
      check.failure = std::move(*failure);
      return check;
    }
  }
  check.name = path_text(path);
  // The text is passed without being moved, since locate_diagnostics needs it again below.
  markdown::RenderedDocument document = engine.render_source(path, check.name, read.text);
  check_cells(read, document);
  // The located forms report each code as loud as the project's [check] severity says.
  const markdown::CheckSeverities severities = options.format == "text"
                                                   ? markdown::CheckSeverities{}
                                                   : markdown::load_check_severities(path);
  // Filled only when the project changes severities, so the usual case makes no second list.
  // `diagnostics` below refers to one list or the other, which is why `adjusted` is declared
  // outside the block.
  Diagnostics adjusted;
  if (!severities.empty()) {
    adjusted = with_severities(document.diagnostics, severities);
  }
  const Diagnostics& diagnostics = severities.empty() ? document.diagnostics : adjusted;
  for (const Diagnostic& diagnostic : diagnostics) {
    // Compares the severity after the project's changes, so a warning lowered to a hint no longer
    // fails `--fail-on warning`. In the text form the severities are empty and the original ones
    // count.
    if (options.fail_on && diagnostic.severity <= *options.fail_on) {
      check.threshold_reached = true;
    }
  }
  if (options.format == "text") {
    // Moving the list is possible because the threshold loop has already run over it and the text
    // form returns right after.
    check.diagnostics = std::move(document.diagnostics);
    return check;
  }
  check.located = locate_diagnostics(read.text, plain_diagnostics(diagnostics));
  for (const SettingProblem& problem : document.settings) {
    LocatedDiagnostic problem_located = located_problem(problem);
    if (!severities.empty()) {
      // Settings problems follow the same table as other diagnostics. When severity_in gives no
      // severity, the problem is dropped, so it is neither printed nor counted.
      const std::optional<Severity> severity =
          severity_in(severities, codes::config, problem.severity);
      if (!severity) {
        continue;
      }
      problem_located.diagnostic.severity = *severity;
    }
    // Names are compared as text, with the path formed as for check.name. A problem in the checked
    // file joins its own diagnostics; one from another settings file keeps that file's name so the
    // printer can group it and report it once.
    if (problem.file == check.name) {
      check.located.push_back(std::move(problem_located));
    } else {
      check.others.emplace_back(problem.file, std::move(problem_located));
    }
  }
  // Comes last so that the settings problems added above also get their cell and line.
  locate_in_cells(read, check.located);
  return check;
}

// Checks every file with one engine (the interpreter starts once), in `jobs` processes when
// there are several files, and prints the reports in the order the files were named, as
// one process checking them in turn would. A file that cannot be read is reported on
// standard error and the others are still checked. The located forms also report the
// mistakes in the settings each file is drawn with: those of the file itself with it, those
// of a quillane.toml, a sidecar or a stub once per run, before the first file drawn with them.
int run_check(const std::vector<std::string>& files, const CheckOptions& options,
              DescriptorOutput& out, std::ostream& err) {
  // One engine serves the whole run. `check_file` computes and `print` writes, whether the files
  // are checked here or in workers; the flags and sets below are changed only while printing.
  markdown::RenderEngine engine(latex::RenderOptions{true, true});
  engine.explain(options.format != "text");
  const bool single_text = files.size() == 1 && options.format == "text";
  bool read_failed = false;
  bool threshold_reached = false;
  bool first_report = true;
  // Filled only for the "json" format, which is a single document and has to wait until the last
  // file is done. The other formats are written file by file.
  std::vector<CheckedFile> checked;
  std::set<std::string> reported;  // the settings files whose problems were reported
  const auto report = [&](CheckedFile file) {
    // The file's own settings problems were put in its list after check_file had set its flag, and
    // those of other files never touch that flag, so the severities are compared here once more.
    for (const LocatedDiagnostic& located : file.diagnostics) {
      if (options.fail_on && located.diagnostic.severity <= *options.fail_on) {
        threshold_reached = true;
      }
    }
    if (options.format == "concise") {
      write_concise(out, file.path, file.diagnostics);
    } else if (options.format == "github") {
      write_github(out, file.path, file.diagnostics);
    } else if (options.format == "jsonl") {
      write_check_json_line(out, file);
    } else {
      checked.push_back(std::move(file));
    }
  };
  const auto print = [&](FileCheck check) {
    if (check.failure) {
      read_failed = true;
      // Sends what was printed so far before the error goes to the other stream, so that the two
      // appear in order when both lead to one terminal.
      out.flush();
      report_failure(*check.failure, err);
      return;
    }
    threshold_reached = threshold_reached || check.threshold_reached;
    if (options.format == "text") {
      // With several files each report has a heading, and a blank line separates it from the one
      // before. Failures do not clear `first_report`, so a failed first file does not put a blank
      // line at the top of the output.
      if (!single_text) {
        out << (first_report ? "" : "\n") << check.name << ":\n";
      }
      write_check_text(out, check.diagnostics);
      first_report = false;
      return;
    }
    // The problems of other files, grouped by file in the order they come.
    std::vector<CheckedFile> others;
    for (auto& [file, located] : check.others) {
      // `reported` is extended only after this loop. If it were extended here, the second problem
      // of a settings file would be taken for a repeat and lost.
      if (reported.contains(file)) {
        continue;
      }
      // A new group starts when the file name changes, so problems in a, a, b become two entries,
      // the first with two diagnostics.
      if (others.empty() || others.back().path != file) {
        others.push_back(CheckedFile{file, {}});
      }
      others.back().diagnostics.push_back(std::move(located));
    }
    for (CheckedFile& other : others) {
      reported.insert(other.path);
      report(std::move(other));
    }
    report(CheckedFile{std::move(check.name), std::move(check.located)});
  };
  // There are never more workers than files: -j 8 with 3 files gives 3. A single worker is not
  // worth a process, so the files are then checked here.
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(options.jobs, files.size()));
  const bool forked =
      workers > 1 && run_in_workers(
                         files.size(), workers,
                         [&](std::size_t k) {
                           return encode(check_file(engine, files[k], files.size(), options));
                         },
                         [&](std::size_t, std::string bytes) { print(decode(bytes)); });
  // Also taken when run_in_workers returns false, so the run falls back to checking in this
  // process.
  if (!forked) {
    for (const std::string& file : files) {
      print(check_file(engine, file, files.size(), options));
    }
  }
  // Written even when some files could not be read; those are missing from it and were reported on
  // standard error.
  if (options.format == "json") {
    write_check_json(out, checked);
    out << '\n';
  }
  if (!read_failed && !threshold_reached) {
    return 0;
  }
  // The status is 1 already, so the caller would not report output that was lost.
  if (!out.flush()) {
    report_failure(Failure{"failed to write the output", out.error()}, err);
  }
  return exit_failure;
}

void report_usage_error(const UsageError& error, std::ostream& err) {
  err << "error: " << error.message << "\n\n"
      << "Usage: " << error.usage << "\n\n"
      << "For more information, try '--help'.\n";
}

// CLI11's messages for the cases the command line names are replaced by our own.
UsageError usage_error_from(const CLI::ParseError& e, const CLI::App& app,
                            const std::vector<std::string>& arguments) {
  const std::string top_usage = "quillane <COMMAND>";
  // CLI11 lists only the subcommands it met while parsing, so an empty list means it got no
  // further than the program's own level. `quillane rnder x` then names "rnder" as unknown, and
  // `quillane --foo` names the option.
  if (app.get_subcommands().empty()) {
    // No command was recognised: the first argument is the culprit.
    if (arguments.empty()) {
      return UsageError{"a subcommand is required but one was not provided", top_usage};
    }
    const std::string& first = arguments.front();
    if (!first.empty() && first.front() == '-') {
      return UsageError{"unexpected argument '" + first + "' found", top_usage};
    }
    return UsageError{"the subcommand '" + first + "' wasn't recognized", top_usage};
  }
  CLI::App* command = app.get_subcommands().front();
  const std::string& name = command->get_name();
  // The usage texts are written out by command name, with `help` as the last case. A new command
  // needs its own entry, or its errors would show the usage line of `help`.
  const std::string usage = name == "render"    ? "quillane render [OPTIONS] <FILE>"
                            : name == "symbols" ? "quillane symbols [OPTIONS] <FILE>"
                            : name == "check"   ? "quillane check [OPTIONS] <FILE>..."
                            : name == "lsp"     ? "quillane lsp [OPTIONS]"
                            : name == "version" ? "quillane version"
                            : name == "init"    ? "quillane init [DIR]"
                            : name == "config"  ? "quillane config [FILE]"
                                                : "quillane help [COMMAND]";
  // Commands without a file argument, such as lsp and init, are ruled out by name before
  // get_option, which throws for an option the command does not have. The count tells a missing
  // file from some other requirement that was not met.
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && name != "help" && name != "lsp" &&
      name != "init" && name != "config" && command->get_option("file")->count() == 0) {
    return UsageError{"the following required argument was not provided: file", usage};
  }
  std::string message = e.what();
  // CLI11 starts its messages with a capital, while ours follow "error: " in lower case. Only
  // ASCII capitals are changed.
  if (!message.empty() && message.front() >= 'A' && message.front() <= 'Z') {
    message.front() = static_cast<char>(message.front() - 'A' + 'a');
  }
  return UsageError{message, usage};
}

void report_failure(const Failure& failure, std::ostream& err) {
  err << "Error: " << failure.message << '\n';
  if (failure.cause) {
    err << "\nCaused by:\n    " << *failure.cause << '\n';
  }
}

int run_command(int argc, const char* const* argv, DescriptorOutput& out, std::ostream& err) {
  CLI::App app("Render Python math metadata as Markdown and LaTeX", "quillane");
  // Exactly one subcommand, which is why the code after parsing can take front() of the list
  // without a test.
  app.require_subcommand(1);
  app.set_help_flag("-h,--help", "Print help");
  const std::string version_line = std::string("quillane ") + QUILLANE_VERSION;
  app.set_version_flag("--version", version_line, "Print the version");

  // CLI11 keeps references to these variables and writes to them during parse, so they must live
  // as long as `app`. Their initial values are the defaults when an option is absent. `file` is
  // filled by the parser for symbols and by hand for render.
  std::string file;
  std::string format = "markdown";
  std::optional<std::string> range;
  bool json = false;
  std::string help_topic;
  std::vector<std::string> check_files;
  std::string check_format = "text";
  std::string fail_on;

  CLI::App* render = app.add_subcommand("render");
  std::vector<std::string> render_files;
  std::optional<std::string> out_dir;
  render->add_option("file", render_files)->type_name("FILE")->required();
  // default_str only sets what the help shows; the default in force is the initial value of
  // `format`. The two have to be changed together.
  render->add_option("--format", format)->type_name("FORMAT")->default_str("markdown");
  render->add_option("--range", range)->type_name("RANGE");
  render
      ->add_option("--out-dir", out_dir,
                   "Draw every FILE (a directory: its *.py files) into a page under DIR, with "
                   "an index")
      ->type_name("DIR");
  // Optional so that an absent option differs from a given one: --jobs without --out-dir is
  // refused below, and with it an absent value is passed on for render_tree to settle.
  std::optional<unsigned> render_jobs;
  render
      ->add_option("-j,--jobs", render_jobs,
                   "With --out-dir: draw pages in N processes at once (default: one per "
                   "processor and per 64 KiB of sources; 1: in this process, one after another)")
      ->type_name("N");
  bool watch = false;
  render->add_flag("--watch", watch,
                   "With --out-dir: draw a page again when its source, sidecar, stub or a "
                   "quillane.toml above it changes, until Ctrl-C");

  CLI::App* symbols = app.add_subcommand("symbols");
  symbols->add_option("file", file)->type_name("FILE")->required();
  symbols->add_flag("--json", json);

  CLI::App* check = app.add_subcommand("check");
  check
      ->add_option("file", check_files,
                   "Python files to check, in order; directories are not walked, and '-' is a "
                   "file named '-', not standard input")
      ->type_name("FILE")
      ->required();
  check->add_option("--format", check_format, "text, concise, json, jsonl or github")
      ->type_name("FORMAT")
      ->default_str("text");
  check
      ->add_option("--fail-on", fail_on,
                   "Exit with status 1 when a diagnostic this severe "
                   "or worse was found: error or warning")
      ->type_name("SEVERITY");
  // When absent, the number of processes is chosen by default_workers from the files named.
  std::optional<unsigned> jobs;
  check
      ->add_option("-j,--jobs", jobs,
                   "Check files in N processes at once (default: one per processor and per 64 "
                   "KiB of files; 1: in this process, one after another)")
      ->type_name("N");

  CLI::App* lsp = app.add_subcommand(
      "lsp", "Serve the Language Server Protocol on standard input and output until \"exit\"");
  // Clients that start every server with --stdio find it accepted.
  bool stdio = false;
  lsp->add_flag("--stdio", stdio, "Speak on standard input and output (the only channel)");

  CLI::App* version = app.add_subcommand("version", "Print the version");

  std::string init_directory;
  CLI::App* init = app.add_subcommand(
      "init", "Write quillane.toml with the recommended settings into DIR (default: here)");
  init->add_option("dir", init_directory, "The directory; an existing quillane.toml is kept")
      ->type_name("DIR");

  std::string config_path;
  CLI::App* config = app.add_subcommand(
      "config", "Print the settings in force for FILE (default: here), then every problem found");
  config
      ->add_option("file", config_path,
                   "A Python file (its quillane.toml, sidecar, stub and directives) or a directory")
      ->type_name("FILE");

  CLI::App* help =
      app.add_subcommand("help", "Print this message or the help of the given command");
  help->add_option("command", help_topic)->type_name("COMMAND");

  // Handled before parsing so that a bare `quillane` shows the help instead of an error, still
  // with the usage status. It also protects the range below, which would run backwards if argc
  // were 0.
  if (argc <= 1) {
    err << app.help();
    return exit_usage;
  }

  // Kept beside the parser because usage_error_from quotes the first argument when no command was
  // recognised.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    // CLI11 reports requests for help and the version as exceptions too, derived from ParseError.
    // Their handlers must stand before the one for ParseError, or --help would end as a usage
    // error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion&) {
    out << version_line << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    report_usage_error(usage_error_from(e, app, arguments), err);
    return exit_usage;
  }

  CLI::App* command = app.get_subcommands().front();
  if (command == help) {
    // App::help would describe the selected subcommand, `help` itself: ask the formatter for
    // the program's help, and give a command's help the program's name in its usage line.
    if (help_topic.empty()) {
      out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return 0;
    }
    // Commands are matched against this list, so a new one has to be added here before `quillane
    // help NAME` finds it.
    for (CLI::App* sub : {render, symbols, check, lsp, version, init, config}) {
      if (sub->get_name() == help_topic) {
        out << sub->help(app.get_name());
        return 0;
      }
    }
    report_usage_error(UsageError{"the subcommand '" + help_topic + "' wasn't recognized",
                                  "quillane help [COMMAND]"},
                       err);
    return exit_usage;
  }
  if (command == version) {
    out << version_line << '\n';
    return 0;
  }
  if (command == config) {
    // Without an argument the current directory is examined. The status is passed on unchanged,
    // since run_config has already reported whatever it found.
    const int status =
        run_config(config_path.empty() ? fs::path(".") : fs::path(config_path), out, err);
    out.flush();
    return status;
  }
  if (command == init) {
    if (std::optional<Failure> failure = run_init(init_directory, out)) {
      out.flush();
      report_failure(*failure, err);
      return exit_failure;
    }
    return 0;
  }
  // Checked here and not by CLI11 so that the message has our own wording. It stands before the
  // split on --out-dir and so covers both a single file and a tree.
  if (command == render && format != "markdown" && format != "latex" && format != "json") {
    report_usage_error(UsageError{"invalid value '" + format +
                                      "' for '--format <FORMAT>': possible values are "
                                      "markdown, latex, json",
                                  "quillane render [OPTIONS] <FILE>"},
                       err);
    return exit_usage;
  }

  if (command == render) {
    const std::string render_usage = "quillane render [OPTIONS] <FILE>";
    if (out_dir) {
      if (range) {
        report_usage_error(
            UsageError{"--range draws one file; it does not go with --out-dir", render_usage}, err);
        return exit_usage;
      }
      // An empty optional is not equal to 0, so this refuses only an explicit `-j 0`.
      if (render_jobs == 0U) {
        report_usage_error(
            UsageError{"invalid value '0' for '--jobs <N>': at least one process", render_usage},
            err);
        return exit_usage;
      }
      const int status = render_tree(
          render_files, TreeOptions{*out_dir, format, true, watch, render_jobs}, out, err);
      out.flush();
      return status;
    }
    // Options that have a meaning only for a tree are refused here, not silently ignored.
    if (watch) {
      report_usage_error(UsageError{"--watch needs --out-dir", render_usage}, err);
      return exit_usage;
    }
    if (render_jobs) {
      report_usage_error(UsageError{"--jobs needs --out-dir", render_usage}, err);
      return exit_usage;
    }
    if (render_files.size() > 1) {
      // Several files draw into a tree only: without --out-dir, as the one-file form says it.
      std::string extra;
      // Lists the surplus files from the last back to the second: for a, b, c the index takes the
      // values 2 and 1 and the text is "c b". The first file is the one that would have been
      // accepted.
      for (std::size_t k = render_files.size(); k-- > 1;) {
        extra += (extra.empty() ? "" : " ") + render_files[k];
      }
      report_usage_error(
          UsageError{(render_files.size() == 2 ? "the following argument was not expected: "
                                               : "the following arguments were not expected: ") +
                         extra,
                     render_usage},
          err);
      return exit_usage;
    }
    // The option is required, so the list has at least one entry here. From now on render and
    // symbols share `file`.
    file = render_files.front();
  }

  if (command == lsp) {
    // Nothing else may reach standard output: it carries the protocol.
    out.flush();
    return serve_language_client(STDIN_FILENO, STDOUT_FILENO);
  }

  if (command == check) {
    const std::string check_usage = "quillane check [OPTIONS] <FILE>...";
    if (check_format != "text" && check_format != "concise" && check_format != "json" &&
        check_format != "jsonl" && check_format != "github") {
      report_usage_error(UsageError{"invalid value '" + check_format +
                                        "' for '--format <FORMAT>': possible values are "
                                        "text, concise, json, jsonl, github",
                                    check_usage},
                         err);
      return exit_usage;
    }
    // An explicit 0 passes through this line and is refused just below, before any file is read.
    CheckOptions options{check_format, std::nullopt, jobs ? *jobs : default_workers(check_files)};
    if (options.jobs == 0) {
      report_usage_error(
          UsageError{"invalid value '0' for '--jobs <N>': at least one process", check_usage}, err);
      return exit_usage;
    }
    // An empty `fail_on` is normal when the option was not given, so the last branch asks CLI11
    // whether it was. `--fail-on info` is thus an error, while leaving the option out keeps the
    // threshold unset.
    if (fail_on == "error") {
      options.fail_on = Severity::Error;
    } else if (fail_on == "warning") {
      options.fail_on = Severity::Warning;
    } else if (check->get_option("--fail-on")->count() != 0) {
      report_usage_error(UsageError{"invalid value '" + fail_on +
                                        "' for '--fail-on <SEVERITY>': possible values are "
                                        "error, warning",
                                    check_usage},
                         err);
      return exit_usage;
    }
    return run_check(check_files, options, out, err);
  }

  // Only render of one file and symbols get this far; the other commands have returned. Both give
  // back a Failure instead of printing it, so it is reported in one place.
  const fs::path path(file);
  std::optional<Failure> failure;
  if (command == render) {
    failure = run_render(path, format, range, out);
  } else {
    failure = run_symbols(path, json, out);
  }
  if (failure) {
    // Output comes before the error message, so that whatever was printed is not shown after it.
    out.flush();
    report_failure(*failure, err);
    return exit_failure;
  }
  return 0;
}

}  // namespace

// The outer shell of the program: it starts Python early where that pays, runs the command, and
// makes sure that lost output or exhausted memory ends in a message and a nonzero status.
int run(int argc, const char* const* argv, DescriptorOutput& out, std::ostream& err) {
  int status = 0;
  try {
    // The commands that parse Python start the interpreter at once, and the parser's thread
    // beside it.
    if (argc > 1) {
      // Looks only at the first argument, before it is parsed. This merely decides on an early
      // start; whether the command line is valid is settled later in run_command.
      const std::string_view command = argv[1];
      if (command == "render" || command == "check" || command == "lsp") {
        markdown::start_python();
      }
    }
    status = run_command(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // Whatever the command built is gone by now, so the report has memory to work with.
    out.flush();
    report_failure(Failure{"out of memory", std::nullopt}, err);
    return exit_failure;
  }
  // A failure was reported already; otherwise what was printed has to reach its
  // destination (a full disk, a closed terminal).
  if (!out.flush() && status == 0) {
    report_failure(Failure{"failed to write the output", out.error()}, err);
    return exit_failure;
  }
  return status;
}

}  // namespace quillane::cli
