// Diagnostic locations for `check` and its one-line-per-diagnostic forms.
#include "cli/check_report.hpp"

#include <string>

#include "quillane_ast/source_file.hpp"

namespace quillane::cli {
namespace {

// One-based line and one-based column in characters (UTF-8 lead bytes) of `offset`.
LocatedDiagnostic locate(const ast::SourceFile& source, const Diagnostic& diagnostic,
                         std::uint64_t offset) {
  const Position position = source.position_at(offset);
  // The slice counts bytes, not characters: `position.character` is used as a byte length, and
  // what remains is the part of the line before the offset.
  const std::string_view line = source.line_span(position.line).substr(0, position.character);
  std::uint32_t characters = 0;
  for (const char byte : line) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits leaves 0x80 and
    // they are skipped. In `ψ = ::alpha:: * (x +` 17 bytes precede the parenthesis, but ψ is CF 88
    // and only CF counts, which gives 16 characters and column 17.
    if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) {
      ++characters;
    }
  }
  // Line and character count are zero-based up to here. `cell` keeps its empty default, so the
  // writers print no cell unless a caller sets it.
  return LocatedDiagnostic{diagnostic, position.line + 1, characters + 1};
}

std::string_view lower_severity(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
    // Leaves the switch for the shared return below, which also gives any value outside the
    // enumerators a word.
    break;
  case Severity::Hint:
    return "hint";
  }
  return "information";
}

// The runner's command names: error, warning, notice.
std::string_view github_command(Severity severity) {
  return severity == Severity::Information || severity == Severity::Hint ? "notice"
                                                                         : lower_severity(severity);
}

// Works in one pass over the input, so the `%` of an escape it has just written is not escaped
// again, while one already in the text is: `%0A` becomes `%250A`. Bytes of multi-byte UTF-8
// characters match no case and pass through unchanged.
std::string escape(std::string_view text, bool property) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    switch (ch) {
    case '%':
      escaped += "%25";
      break;
    case '\r':
      escaped += "%0D";
      break;
    case '\n':
      escaped += "%0A";
      break;
    case ':':
      escaped += property ? "%3A" : ":";
      break;
    case ',':
      escaped += property ? "%2C" : ",";
      break;
    default:
      escaped += ch;
    }
  }
  return escaped;
}

}  // namespace

// The result runs parallel to `diagnostics`, one offset for each in the same order;
// `locate_diagnostics` pairs the two by index.
std::vector<std::uint64_t> diagnostic_offsets(const ast::SourceFile& /*source*/,
                                              const Diagnostics& diagnostics) {
  std::vector<std::uint64_t> offsets;
  offsets.reserve(diagnostics.size());
  for (const Diagnostic& diagnostic : diagnostics) {
    offsets.push_back(diagnostic.offset.value_or(diagnostic.range.start));
  }
  return offsets;
}

bool is_located_syntax_error(const Diagnostic& diagnostic) {
  return diagnostic.offset.has_value();
}

Diagnostics plain_diagnostics(const Diagnostics& diagnostics) {
  Diagnostics plain;
  plain.reserve(diagnostics.size());
  for (const Diagnostic& diagnostic : diagnostics) {
    if (!diagnostic.folded) {
      plain.push_back(diagnostic);
      if (diagnostic.plain) {
        // Only the copy's message is replaced; its code, severity, range and offset stay, so it
        // can still be located and filtered by code.
        plain.back().message = *diagnostic.plain;
      }
    }
  }
  return plain;
}

std::optional<Severity> severity_in(const markdown::CheckSeverities& severities,
                                    std::string_view code, Severity given) {
  const auto found = severities.find(code);
  // A missing entry and an empty one differ: the first keeps `given`, the second returns nothing,
  // which makes `with_severities` drop the diagnostic.
  return found == severities.end() ? std::optional(given) : found->second;
}

Diagnostics with_severities(const Diagnostics& diagnostics,
                            const markdown::CheckSeverities& severities) {
  Diagnostics kept;
  kept.reserve(diagnostics.size());
  for (const Diagnostic& diagnostic : diagnostics) {
    // The condition tests whether a severity is present, not its value, so no enumerator can be
    // mistaken for "off".
    if (const std::optional<Severity> severity =
            severity_in(severities, diagnostic.code, diagnostic.severity)) {
      kept.push_back(diagnostic);
      kept.back().severity = *severity;
    }
  }
  return kept;
}

std::vector<LocatedDiagnostic> locate_diagnostics(std::string_view text,
                                                  const Diagnostics& diagnostics) {
  // The text is copied into a source that lives only for this call; the results hold their own
  // copies of the diagnostics and plain numbers.
  const ast::SourceFile source("<check>", std::string(text));
  const std::vector<std::uint64_t> offsets = diagnostic_offsets(source, diagnostics);
  std::vector<LocatedDiagnostic> located;
  located.reserve(diagnostics.size());
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    located.push_back(locate(source, diagnostics[i], offsets[i]));
  }
  return located;
}

std::string github_escape_data(std::string_view text) {
  return escape(text, false);
}

std::string github_escape_property(std::string_view text) {
  return escape(text, true);
}

void write_concise(std::ostream& out, std::string_view path,
                   const std::vector<LocatedDiagnostic>& diagnostics) {
  // A line break in the path would split the line: escaped as the github form escapes it.
  const std::string escaped_path = github_escape_data(path);
  for (const LocatedDiagnostic& located : diagnostics) {
    const Diagnostic& d = located.diagnostic;
    out << escaped_path << ':';
    if (located.cell) {
      out << "cell " << *located.cell << ':';
    }
    out << located.line << ':' << located.column << ": " << lower_severity(d.severity) << ": "
        << d.message << " [" << d.code << "]\n";
  }
}

void write_github(std::ostream& out, std::string_view path,
                  const std::vector<LocatedDiagnostic>& diagnostics) {
  for (const LocatedDiagnostic& located : diagnostics) {
    const Diagnostic& d = located.diagnostic;
    // Commas separate properties and `::` ends them, so path and code need the stricter escaping:
    // `a,b.py` is written `a%2Cb.py`. The cell number goes into the message.
    out << "::" << github_command(d.severity) << " file=" << github_escape_property(path)
        << ",line=" << located.line << ",col=" << located.column
        << ",title=" << github_escape_property(d.code)
        << "::" << (located.cell ? "cell " + std::to_string(*located.cell) + ": " : std::string())
        << github_escape_data(d.message) << '\n';
  }
}

}  // namespace quillane::cli
