// Code actions: quick fixes as workspace edits the client applies (never files written
// behind its back). On a statement that is not drawn: leave it out with the ignore
// directive, or draw the project's statements in the extended language (quillane.toml
// edited or created); on a name without metadata in a formula: a sidecar entry for it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "cli/lsp_features.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_latex/names.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_metadata/loader.hpp"

namespace quillane::cli::lsp {
namespace {

namespace fs = std::filesystem;

json text_edit(const json& start, const json& end, std::string text) {
  return {{"range", {{"start", start}, {"end", end}}}, {"newText", std::move(text)}};
}

json place(std::size_t line, std::uint64_t character) {
  return {{"line", line}, {"character", character}};
}

// The edit that sets `key = value` in the `[table]` of the TOML text `text`: the key's line
// replaced where the table has it, else the line put under the table's header, else the
// table added at the end.
json table_key_edit(std::string_view text, std::string_view table, std::string_view key,
                    const std::string& line_text, PositionEncoding encoding) {
  const ast::SourceFile file("", std::string(text));
  const std::string header = "[" + std::string(table) + "]";
  std::optional<std::size_t> header_line;
  for (std::size_t line = 0; line < file.line_count(); ++line) {
    const std::string_view content = trim(file.line_span(line));
    if (content.starts_with("[")) {
      if (header_line) {
        break;  // the next table
      }
      if (content.starts_with(header)) {
        header_line = line;
      }
      continue;
    }
    if (header_line && content.starts_with(key) &&
        trim(content.substr(key.size())).starts_with("=")) {
      const std::uint64_t start = file.line_starts()[line];
      const std::uint64_t end = before_line_break(file.text(), start, file.line_end(line));
      const json range = range_json(file, start, end, encoding);
      return text_edit(range["start"], range["end"], line_text);
    }
  }
  if (header_line) {
    const json at = place(*header_line + 1, 0);
    const bool last = *header_line + 1 >= file.line_count();
    return text_edit(at, at, (last && !text.ends_with("\n") ? "\n" : "") + line_text + "\n");
  }
  const json end = range_json(file, text.size(), text.size(), encoding)["start"];
  const std::string before = text.empty() ? "" : text.ends_with("\n") ? "\n" : "\n\n";
  return text_edit(end, end, before + header + "\n" + line_text + "\n");
}

// A workspace edit that sets the key in the TOML file `path`, editing it when it exists and
// creating it when the client can create files; nothing otherwise.
std::optional<json> toml_edit(const DocumentStore& store, const fs::path& path,
                              std::string_view table, std::string_view key,
                              const std::string& line_text, PositionEncoding encoding,
                              bool create_files) {
  const std::string uri = path_uri(path_text(path));
  if (store.files().is_regular_file(path)) {
    const ReadResult read = store.files().read_regular_text(path);
    if (!read.ok()) {
      return std::nullopt;
    }
    return json{
        {"changes",
         {{uri, json::array({table_key_edit(read.text, table, key, line_text, encoding)})}}}};
  }
  if (!create_files) {
    return std::nullopt;
  }
  return json{{"documentChanges",
               {{{"kind", "create"}, {"uri", uri}, {"options", {{"ignoreIfExists", true}}}},
                {{"textDocument", {{"uri", uri}, {"version", nullptr}}},
                 {"edits", json::array({table_key_edit("", table, key, line_text, encoding)})}}}}};
}

json action(std::string title, const json& diagnostic, json edit) {
  json made{{"title", std::move(title)}, {"kind", "quickfix"}, {"edit", std::move(edit)}};
  if (!diagnostic.is_null()) {
    made["diagnostics"] = json::array({diagnostic});
  }
  return made;
}

// The name under `offset` in a drawn formula (one without diagnostics) that has no symbol entry and
// is more than one letter (its drawing follows the naming rules, which an entry can change); empty
// otherwise.
std::string_view name_to_enter(DocumentStore& store, OpenDocument& document, std::uint64_t offset) {
  const std::string& text = document.text.text();
  const std::string_view name = name_at(text, offset, false);
  const std::string_view dotted = name_at(text, offset, true);
  if (name.size() < 2 || dotted != name || (name.front() >= '0' && name.front() <= '9')) {
    return {};
  }
  const markdown::RenderedDocument& rendered = store.rendered(document);
  const bool in_formula =
      std::any_of(rendered.blocks.begin(), rendered.blocks.end(), [&](const auto& block) {
        return block.kind == "math" && block.diagnostics.empty() && offset >= block.span.start &&
               offset < block.span.end;
      });
  if (!in_formula || !in_code(rendered, document.text, offset)) {
    return {};
  }
  const std::size_t after = static_cast<std::size_t>(name.data() - text.data()) + name.size();
  const std::string_view rest = trim_start(std::string_view(text).substr(after));
  const metadata::MetadataIndex& index = store.metadata(document);
  if (rest.starts_with("(") || index.symbol(name) != nullptr || index.is_module(name)) {
    return {};
  }
  return name;
}

}  // namespace

json code_actions(DocumentStore& store, OpenDocument& document, const json& params,
                  PositionEncoding encoding, bool create_files, bool preview) {
  json actions = json::array();
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const json* context = member(params, "context");
  const json* diagnostics = context != nullptr ? member(*context, "diagnostics") : nullptr;
  bool extended_offered = false;
  std::vector<std::uint32_t> lines_left_out;
  if (diagnostics != nullptr && diagnostics->is_array()) {
    for (const json& diagnostic : *diagnostics) {
      const json* code = member(diagnostic, "code");
      if (code == nullptr || *code != "quillane::unsupported") {
        continue;
      }
      const std::uint32_t line = diagnostic.at("range").at("start").at("line").get<std::uint32_t>();
      if (std::find(lines_left_out.begin(), lines_left_out.end(), line) == lines_left_out.end()) {
        lines_left_out.push_back(line);
        const json at = place(line, 0);
        actions.push_back(action(
            "Leave this statement out", diagnostic,
            {{"changes", {{uri, json::array({text_edit(at, at, "# quillane: ignore\n")})}}}}));
      }
      const json* message = member(diagnostic, "message");
      const bool extended_draws =
          message != nullptr && message->is_string() &&
          message->get_ref<const std::string&>().find("syntax = \"extended\"") != std::string::npos;
      if (extended_draws && !extended_offered && document.path) {
        const markdown::SettingsInForce settings = markdown::settings_in_force(
            latex::RenderOptions{true, true}, document.path, store.files());
        const fs::path file =
            settings.file.value_or(document.path->parent_path() / markdown::config_file_name);
        if (std::optional<json> edit = toml_edit(store, file, "render", "syntax",
                                                 "syntax = \"extended\"", encoding, create_files)) {
          actions.push_back(action("Draw this project's statements with the extended language",
                                   diagnostic, std::move(*edit)));
          extended_offered = true;
        }
      }
    }
  }
  const json& range = params.at("range");
  const std::uint64_t offset =
      offset_of(document.text, client_position_of(range.at("start")), encoding);
  const std::string_view name = name_to_enter(store, document, offset);
  const std::optional<fs::path> sidecar =
      document.path ? metadata::sidecar_path(*document.path) : std::nullopt;
  if (!name.empty() && sidecar) {
    const markdown::ProjectConfig config =
        markdown::load_project(latex::RenderOptions{true, true}, document.path, store.files());
    const std::string drawn =
        latex::render_name(name, store.metadata(document), config.render, {}).latex;
    // A bare key where TOML takes one, else a quoted one ("θ_0").
    const bool bare = std::all_of(name.begin(), name.end(), [](char c) {
      return c == '_' || (c >= '0' && c <= '9') || is_ascii_letter(c);
    });
    const std::string key = bare ? std::string(name) : "\"" + std::string(name) + "\"";
    if (drawn.find('\'') == std::string::npos && drawn.find('\n') == std::string::npos) {
      if (std::optional<json> edit =
              toml_edit(store, *sidecar, "symbols", key, key + " = '" + drawn + "'", encoding,
                        create_files)) {
        actions.push_back(
            action("Add a sidecar entry for " + std::string(name), nullptr, std::move(*edit)));
      }
    }
  }
  if (preview) {
    const markdown::RenderedDocument& rendered = store.rendered(document);
    const bool on_math =
        std::any_of(rendered.blocks.begin(), rendered.blocks.end(), [&](const auto& block) {
          return block.kind == "math" && offset >= block.span.start && offset < block.span.end;
        });
    if (on_math) {
      actions.push_back({{"title", "Preview the document"},
                         {"command",
                          {{"title", "Preview the document"},
                           {"command", "quillane.preview"},
                           {"arguments", json::array({uri})}}}});
    }
  }
  return actions;
}

}  // namespace quillane::cli::lsp
