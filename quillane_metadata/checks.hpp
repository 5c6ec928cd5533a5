// The mistakes a user can make in metadata, found for `quillane config`, the located forms of
// `check` and the language server: the loaders themselves pass over what they cannot read, in
// silence.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_metadata/toml_document.hpp"

namespace quillane::metadata {

/// What is wrong with the LaTeX of an entry, or nothing: a control character (a basic TOML
/// string read "\t" as a tab), or braces that do not pair (`\{` and `\}` are no braces; in a
/// template, neither are `{{`, `}}` and the argument places `{0}`).
std::optional<std::string> latex_problem(std::string_view latex, bool is_template);

/// A TOML reader's message as a problem says it, with a hint for a backslash escape that
/// TOML does not know (LaTeX in a basic string).
std::string toml_error_message(std::string_view message);

/// The problem a TOML reader's error is: an error, since the whole file is passed over.
SettingProblem toml_error_problem(const std::string& file, const TomlError& error);

/// A warning about what the reader found at `position` in `text`, the file `file`.
SettingProblem problem_at(const std::string& file, std::string_view text,
                          const toml::source_position& position, std::string message);

/// The problems of a sidecar's text, named `file` in them: TOML syntax (an error: the whole
/// sidecar is passed over, with a hint when a basic string holds LaTeX), unknown tables and
/// keys, values of another type or outside their set, and LaTeX that `latex_problem` finds.
SettingProblems check_sidecar_text(const std::string& file, std::string_view text);

/// The problems of metadata written in Python (a stub, or the source itself), named `file`:
/// the LaTeX of `Symbol`, `Tensor` and `render_as` entries, and a `render_as` equation of no
/// known dialect.
SettingProblems check_inline_text(const std::string& file, std::string_view text);

}  // namespace quillane::metadata
