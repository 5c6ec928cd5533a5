// The JSON documents of `render --format json` and `symbols --json`: two-space
// indentation, members in their documented order, absent values as null.
#pragma once

#include <ostream>
#include <string>

#include "quillane_markdown/document.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::cli {

/// Writes the document to `out` as it goes, without a trailing line feed; nothing of it is
/// held besides the document itself.
void write_document_json(std::ostream& out, const markdown::RenderedDocument& document);

/// The index without a trailing line feed.
std::string index_json(const metadata::MetadataIndex& index);

}  // namespace quillane::cli
