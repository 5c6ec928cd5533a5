// The located forms of `check`: every diagnostic with a one-based line and a one-based
// column counted in characters, printed one per line (`concise`) or as GitHub Actions
// annotations (`github`).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_markdown/config.hpp"

namespace quillane::cli {

/// A diagnostic with the place it points at: one-based line, one-based column in characters.
struct LocatedDiagnostic {
  Diagnostic diagnostic;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  /// In a notebook: the one-based cell, with `line` counted in that cell.
  std::optional<std::uint32_t> cell = std::nullopt;
};

/// One checked file of a `check` run: its path as printed and its located diagnostics.
struct CheckedFile {
  std::string path;
  std::vector<LocatedDiagnostic> diagnostics;
};

/// The byte offset in `source` that each diagnostic points at: its `offset` where it has one
/// (where Python's parser stopped, for a syntax error), else the start of its range.
std::vector<std::uint64_t> diagnostic_offsets(const ast::SourceFile& source,
                                              const Diagnostics& diagnostics);

/// Whether `diagnostic` points at an offset of its own (a syntax error).
bool is_located_syntax_error(const Diagnostic& diagnostic);

/// The diagnostics the located forms report: one per statement (folded ones left out), each
/// in plain words where it has them.
Diagnostics plain_diagnostics(const Diagnostics& diagnostics);

/// The severity a project's `[check] severity` gives `code` in the located forms and the
/// language server: `given` when it names none, nothing when it turns the code off.
std::optional<Severity> severity_in(const markdown::CheckSeverities& severities,
                                    std::string_view code, Severity given);
/// `diagnostics` with those severities, the ones turned off left out.
Diagnostics with_severities(const Diagnostics& diagnostics,
                            const markdown::CheckSeverities& severities);

/// Locates each diagnostic in `text`, the checked file, at its `diagnostic_offsets`.
std::vector<LocatedDiagnostic> locate_diagnostics(std::string_view text,
                                                  const Diagnostics& diagnostics);

/// The runner's escaping of an annotation's message: `%`, CR and LF.
std::string github_escape_data(std::string_view text);
/// The runner's escaping of an annotation's property value: as data, and `:` and `,`.
std::string github_escape_property(std::string_view text);

/// `path:LINE:COLUMN: severity: message [code]`, one line per diagnostic.
void write_concise(std::ostream& out, std::string_view path,
                   const std::vector<LocatedDiagnostic>& diagnostics);
/// `::warning file=PATH,line=L,col=C,title=CODE::MESSAGE`, one line per diagnostic.
void write_github(std::ostream& out, std::string_view path,
                  const std::vector<LocatedDiagnostic>& diagnostics);

}  // namespace quillane::cli
