// The render engine's pass: parse, load metadata and configuration, render the
// selected blocks by kind, join their Markdown and collect the diagnostics.
#include "quillane_markdown/engine.hpp"

#include <system_error>
#include <utility>

#include "quillane_ast/file.hpp"
#include "quillane_ast/text.hpp"
#include "quillane_ir/lower.hpp"
#include "quillane_latex/render.hpp"
#include "quillane_markdown/config.hpp"
#include "quillane_markdown/parse.hpp"
#include "quillane_metadata/loader.hpp"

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

std::vector<std::string> absolute_components(const fs::path& path) {
  if (path.is_absolute()) {
    return normalized_components(path);
  }
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  return normalized_components(error ? path : cwd / path);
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

std::string relative_image_path(const fs::path& dir, std::string_view src) {
  const std::vector<std::string> full = absolute_components(dir / fs::path(std::string(src)));
  const std::vector<std::string> base = absolute_components(dir);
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

std::string image_markdown(const ast::ImageBlock& image, const fs::path* path) {
  std::string target = image.src;
  if (!is_verbatim_target(trim(image.src)) && path != nullptr) {
    if (const auto dir = parent_directory(*path)) {
      target = relative_image_path(*dir, image.src);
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
    markdown += "\n\n_" + *image.caption + "_";
  }
  return markdown;
}

RenderedBlock render_block(const ast::RenderableBlock& block, const ast::SourceFile& source,
                           const BlockEnvironment& environment) {
  RenderedBlock rendered;
  rendered.range = source.range(block.start_offset, block.end_offset);
  if (const auto* markdown = std::get_if<ast::MarkdownBlock>(&block.kind)) {
    rendered.kind = "markdown";
    rendered.markdown = markdown->text;
  } else if (const auto* image = std::get_if<ast::ImageBlock>(&block.kind)) {
    rendered.kind = "image";
    rendered.markdown = image_markdown(*image, environment.path);
  } else {
    const auto& math = std::get<ast::MathBlock>(block.kind);
    ir::LoweredStatement lowered =
        ir::lower_statement(math.source, block.start_offset, block.end_offset);
    const RenderOptions options{
        block.options.auto_name_subscript.value_or(environment.options.auto_name_subscript),
        block.options.auto_name_symbol.value_or(environment.options.auto_name_symbol)};
    const metadata::MetadataIndex empty_index;
    const metadata::MetadataIndex& index =
        environment.index != nullptr ? *environment.index : empty_index;
    latex::RenderedStatement statement = latex::render_statement(
        lowered.statement, index, options, block.start_offset, block.end_offset);
    rendered.kind = "math";
    rendered.markdown = "$$\n" + statement.latex + "\n$$";
    rendered.latex = std::move(statement.latex);
    rendered.diagnostics = std::move(lowered.diagnostics);
    for (Diagnostic& diagnostic : statement.diagnostics) {
      rendered.diagnostics.push_back(std::move(diagnostic));
    }
  }
  return rendered;
}

std::variant<RenderedDocument, ReadFailure> RenderEngine::render_path(const fs::path& path) const {
  ReadResult file = read_text_file(path);
  if (!file.ok()) {
    return ReadFailure{std::move(*file.error)};
  }
  return render_source(path, path_text(path), std::move(file.text));
}

RenderedDocument RenderEngine::render_source(const std::optional<fs::path>& path, std::string name,
                                             std::string source) const {
  return render(path, std::move(name), std::move(source), std::nullopt);
}

RenderedDocument RenderEngine::render_source_range(const std::optional<fs::path>& path,
                                                   std::string name, std::string source,
                                                   std::uint64_t start, std::uint64_t end) const {
  return render(path, std::move(name), std::move(source), ByteSpan{start, end});
}

RenderedDocument render_blocks(const ast::SourceFile& source,
                               const std::vector<ast::RenderableBlock>& blocks,
                               Diagnostics parse_diagnostics, const BlockEnvironment& environment,
                               std::optional<ByteSpan> span) {
  RenderedDocument document;
  document.range = source.range(0, source.text().size());
  document.diagnostics = std::move(parse_diagnostics);
  for (const ast::RenderableBlock& block : blocks) {
    // Both tests strict: a block that only touches the span is not selected.
    if (span && !(block.start_offset < span->end && span->start < block.end_offset)) {
      continue;
    }
    RenderedBlock rendered = render_block(block, source, environment);
    document.diagnostics.insert(document.diagnostics.end(), rendered.diagnostics.begin(),
                                rendered.diagnostics.end());
    if (!document.blocks.empty()) {
      document.markdown += "\n\n";
    }
    document.markdown += rendered.markdown;
    document.blocks.push_back(std::move(rendered));
  }
  if (document.blocks.empty() && document.diagnostics.empty()) {
    document.diagnostics.push_back(Diagnostic{std::string(codes::empty),
                                              "no renderable blocks found", ByteRange{0, 0},
                                              Severity::Information});
  }
  return document;
}

RenderedDocument RenderEngine::render(const std::optional<fs::path>& path, std::string name,
                                      std::string source, std::optional<ByteSpan> span) const {
  ParsedSource parsed = parse_source(std::move(name), std::move(source));
  const metadata::MetadataIndex index =
      metadata::load_metadata_for_path(path, parsed.source.text());
  const BlockEnvironment environment{path ? &*path : nullptr, &index,
                                     load_project_config(defaults_, path)};
  return render_blocks(parsed.source, parsed.blocks, std::move(parsed.diagnostics), environment,
                       span);
}

}  // namespace quillane::markdown
