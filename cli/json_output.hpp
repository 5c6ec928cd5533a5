// The JSON documents of `render --format json` and `symbols --json`: two-space
// indentation, members in their documented order, absent values as null.
#pragma once

#include <string>

#include "quillane_markdown/document.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::cli {

/// The document without a trailing line feed.
std::string document_json(const markdown::RenderedDocument& document);
std::string index_json(const metadata::MetadataIndex& index);

}  // namespace quillane::cli
