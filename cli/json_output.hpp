// The JSON documents of `render --format json`, `check --format json` and `symbols --json`:
// two-space indentation, members in their documented order, absent values as null.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_report.hpp"
#include "cli/notebook.hpp"
#include "quillane_markdown/document.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::cli {

/// Writes `text` at `out` as it stands between the quotes of a JSON string, the way
/// nlohmann's dump() writes it without `ensure_ascii` and with invalid UTF-8 replaced: `"`
/// and `\` and the control characters escaped (`\b`, `\f`, `\n`, `\r`, `\t`, others as
/// `\u00XX` in lowercase), everything else as it is, except that each ill-formed UTF-8
/// sequence (a stray or unfinished one, an overlong form, a surrogate, past U+10FFFF)
/// becomes one U+FFFD, and the byte that broke a sequence starts the next one. `out` has room
/// for six bytes for each byte of `text`, some of which may be overwritten beyond what is
/// written; returns the end of what is written.
char* write_json_string_text(char* out, std::string_view text);

/// Writes the document to `out` as it goes, in writes of about 64 KiB, without a trailing
/// line feed; nothing of it is held besides the document itself and the next such write. With a
/// notebook, each position also names its `cell`, and its line is counted in that cell.
void write_document_json(std::ostream& out, const markdown::RenderedDocument& document,
                         const Notebook* notebook = nullptr);

/// The report of `check --format json`: an array of `{ "path", "diagnostics" }`, each
/// diagnostic as in the rendered document plus its one-based `line` and `column`.
void write_check_json(std::ostream& out, const std::vector<CheckedFile>& files);

/// One line of `check --format jsonl`: the file's `{ "path", "diagnostics" }` as in
/// `write_check_json`, without white space, then a line feed.
void write_check_json_line(std::ostream& out, const CheckedFile& file);

/// The index without a trailing line feed.
std::string index_json(const metadata::MetadataIndex& index);

}  // namespace quillane::cli
