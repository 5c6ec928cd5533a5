// Tests of the JSON documents beyond the expected files (cli/golden_test.cpp): the
// text form of `symbols` against the fixture in cli/testdata/metadata, broken metadata
// layers, large indexes, and the document writer against a tree of JSON values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_output.hpp"
#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::testing_support::Outcome;

const fs::path fixtures = fs::path(QUILLANE_SOURCE_DIR) / "cli" / "testdata" / "metadata";

class JsonDocuments : public quillane::testing_support::ScratchTest {
 protected:
  Outcome run(const fs::path& dir, std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir, std::move(args), dir_);
  }

  // Every command line succeeds in `dir`, quietly, with the output it has in `plain`.
  void expect_output_as_in(const fs::path& dir, const fs::path& plain,
                           const std::vector<std::vector<std::string>>& commands) {
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args.front());
      const Outcome outcome = run(dir, args);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.out, run(plain, args).out);
    }
  }
};

TEST_F(JsonDocuments, SymbolsTextFormMatchesTheJsonEntries) {
  const Outcome outcome = run(fixtures, {"symbols", "motion.py"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::string head = outcome.out.substr(0, outcome.out.find("abs()"));
  EXPECT_EQ(head,
            "T => T (i, j)\n"
            "ctrl => a\x01\x1f\b\f\t/\x7f\"\\\n"
            "g => g\n"
            "self.mass => m\n"
            "theta => \\theta\n"
            "v0 => v_{0}\n");
  EXPECT_NE(outcome.out.find("flight_range() => \\operatorname{range}\\left({0}\\right)\n"),
            std::string::npos);
}

TEST_F(JsonDocuments, BrokenLayersLeaveTheBuiltinDocument) {
  const fs::path plain = dir_ / "plain";
  const fs::path broken = dir_ / "broken";
  fs::create_directories(plain);
  fs::create_directories(broken);
  std::ofstream(plain / "m.py", std::ios::binary) << "x = 1\n";
  std::ofstream(broken / "m.py", std::ios::binary) << "x = 1\n";
  std::ofstream(broken / "m.quillane.toml", std::ios::binary)
      << "[symbols]\nx = 'a'\nx = 'b'\n";  // a duplicate key rejects the document
  std::ofstream(broken / "m.pyi", std::ios::binary)
      << std::string("y: Annotated[f, Symbol('y')]\n\0\xFF", 31);  // not UTF-8
  std::ofstream(broken / "quillane.toml", std::ios::binary) << "auto_name = \xFF\n";

  const Outcome expected = run(plain, {"symbols", "m.py", "--json"});
  ASSERT_EQ(expected.out.substr(0, 19), "{\n  \"symbols\": {},\n");
  expect_output_as_in(broken, plain,
                      {{"symbols", "m.py", "--json"}, {"render", "m.py", "--format", "json"}});
}

TEST_F(JsonDocuments, SpecialFilesAreNoLayers) {
  // A FIFO without a writer blocked the open for ever; /dev/zero was read until memory
  // ran out. Either is passed over like a missing layer, and the other layer still loads.
  const std::string source = "x = ::alpha:: * y\n";
  const std::string sidecar = "[symbols]\ny = 'Y'\n";
  const std::string stub = "y: Annotated[float, Symbol('Y')]\n";
  for (const bool special_sidecar : {true, false}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(fifo ? "FIFO" : "/dev/zero") + " as " +
                   (special_sidecar ? "sidecar" : "stub"));
      const fs::path plain = dir_ / "plain";
      const fs::path special = dir_ / "special";
      fs::remove_all(plain);
      fs::remove_all(special);
      fs::create_directories(plain);
      fs::create_directories(special);
      for (const fs::path& dir : {plain, special}) {
        std::ofstream(dir / "m.py", std::ios::binary) << source;
        std::ofstream(dir / (special_sidecar ? "m.pyi" : "m.quillane.toml"), std::ios::binary)
            << (special_sidecar ? stub : sidecar);
      }
      const fs::path layer = special / (special_sidecar ? "m.quillane.toml" : "m.pyi");
      if (fifo) {
        ASSERT_EQ(::mkfifo(layer.c_str(), 0600), 0);
      } else {
        fs::create_symlink("/dev/zero", layer);
      }
      expect_output_as_in(special, plain,
                          {{"symbols", "m.py", "--json"},
                           {"render", "m.py", "--format", "json"},
                           {"check", "m.py"}});
    }
  }
}

TEST_F(JsonDocuments, DiagnosticDenseSourcesAreWrittenInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under a limited address space";
#else
  // Four diagnostics for every six bytes, each in a block and again in the document. As
  // a tree of JSON values the 300 KB source needed an address space of about 460 MB; the
  // document written as it goes needs what the Markdown form does, about 110 MB; the
  // parser's thread reserves its heap and its stack, about 80 MB of address space more, and
  // the parses' region 66 MB.
  std::string source;
  for (int i = 0; i < 50'000; ++i) {
    source += "a = $\n";
  }
  std::ofstream(dir_ / "dense.py", std::ios::binary) << source;
  quillane::testing_support::RunOptions options;
  options.stdout_path = "/dev/null";
  options.address_space_limit = std::uint64_t{400} << 20;
  const Outcome outcome = quillane::testing_support::run_binary(
      QUILLANE_BINARY, dir_, {"render", "dense.py", "--format", "json"}, dir_, options);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
#endif
}

// The document as a tree of nlohmann values, dumped whole: how it was written before.
std::string tree_dump(const quillane::markdown::RenderedDocument& document) {
  using Json = nlohmann::ordered_json;
  const auto range = [](const quillane::Range& r) {
    return Json{{"start", {{"line", r.start.line}, {"character", r.start.character}}},
                {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
  };
  const auto diagnostics = [](const quillane::Diagnostics& list) {
    Json array = Json::array();
    for (const quillane::Diagnostic& d : list) {
      array.push_back(Json{{"code", d.code},
                           {"message", d.message},
                           {"range", {{"start", d.range.start}, {"end", d.range.end}}},
                           {"severity", quillane::severity_name(d.severity)}});
    }
    return array;
  };
  Json blocks = Json::array();
  for (const quillane::markdown::RenderedBlock& block : document.blocks) {
    blocks.push_back(Json{{"kind", block.kind},
                          {"range", range(block.range)},
                          {"markdown", block.markdown},
                          {"latex", block.latex ? Json(*block.latex) : Json(nullptr)},
                          {"diagnostics", diagnostics(block.diagnostics)}});
  }
  return Json{{"kind", document.kind},
              {"range", range(document.range)},
              {"markdown", document.markdown},
              {"blocks", std::move(blocks)},
              {"diagnostics", diagnostics(document.diagnostics)}}
      .dump(2, ' ', false, Json::error_handler_t::replace);
}

TEST(WriteDocumentJson, WritesTheTextOfTheTreeDump) {
  // Texts the escaping has to get right: control characters, quotes, non-ASCII, and
  // invalid UTF-8 (stray, truncated, overlong, surrogates), also in long texts that are
  // escaped a piece at a time, where a sequence may be cut by a piece's end.
  std::vector<std::string> texts = {
      "",
      "plain text",
      std::string("\0\x01\x1f\b\f\n\r\t\"\\/\x7f", 12),
      "\xCE\xB1 \xE2\x88\x91 \xF0\x9F\x98\x80",
      "\xFF\x80 a\xCE b\xE2\x82 c\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
  };
  std::mt19937 random(17);
  for (const std::size_t size : {std::size_t{16'383}, std::size_t{16'384}, std::size_t{70'000}}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      // Mostly multi-byte material with some ASCII, so that pieces end in every state.
      const std::uint32_t pick = random() % 8;
      text += pick == 0 ? static_cast<char>('a' + random() % 26)
                        : static_cast<char>(0x80 + random() % 0x80);
    }
    texts.push_back(std::move(text));
    texts.push_back(std::string(size - 2, 'x') + "\xE2\x82\xAC\xCE\xB1");
  }
  quillane::markdown::RenderedDocument document;
  std::ostringstream empty;
  quillane::cli::write_document_json(empty, document);
  EXPECT_EQ(empty.str(), tree_dump(document));

  document.range = {{1, 2}, {300, 4'000'000'000}};
  for (const std::string& text : texts) {
    quillane::markdown::RenderedBlock block{"math", {{0, 0}, {1, 5}}, text, std::nullopt, {}};
    if (text.size() % 2 == 0) {
      block.latex = text;
      block.diagnostics.push_back(
          {"quillane::unsupported", text, {0, text.size()}, quillane::Severity::Warning});
    }
    document.markdown += text;
    document.diagnostics.insert(document.diagnostics.end(), block.diagnostics.begin(),
                                block.diagnostics.end());
    document.blocks.push_back(std::move(block));
  }
  std::ostringstream written;
  quillane::cli::write_document_json(written, document);
  EXPECT_TRUE(written.str() == tree_dump(document));  // megabytes: no printed difference
}

// What nlohmann's dump() writes between the quotes, with invalid UTF-8 replaced.
std::string dumped_text(const std::string& text) {
  const std::string dumped =
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return dumped.substr(1, dumped.size() - 2);
}

// What the writer writes between the quotes, in the room it is given and no further.
std::string escaped_text(std::string_view text) {
  constexpr std::string_view guard = "guard of the bytes past the room";
  const std::size_t room = 6 * text.size();
  std::string out = std::string(room, '\0') + std::string(guard);
  const char* const end = quillane::cli::write_json_string_text(out.data(), text);
  EXPECT_EQ(out.substr(room), guard);
  return out.substr(0, static_cast<std::size_t>(end - out.data()));
}

TEST(WriteJsonStringText, EscapesAsNlohmannDumps) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ASCII / ~", "plain ASCII / ~"},
      {std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"\x0b\x1b\x7f", "\\u000b\\u001b\x7f"},
      {"say \"hi\" \\ \\\\", "say \\\"hi\\\" \\\\ \\\\\\\\"},
      {"\xC2\x80 \xDF\xBF \xCE\xB1\xE2\x88\x91", "\xC2\x80 \xDF\xBF \xCE\xB1\xE2\x88\x91"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      // Stray continuation bytes and bytes that never start a sequence: one U+FFFD each.
      {"\x80\xBF\xC0\xC1\xF5\xFF",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong forms, a surrogate, past U+10FFFF: the lead byte, then each continuation.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x9F\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // An unfinished sequence is one U+FFFD, and the byte that broke it starts the next.
      {"a\xCE", "a\xEF\xBF\xBD"},
      {"\xE2\x82 c", "\xEF\xBF\xBD c"},
      {"\xF0\x9F\x98\"", "\xEF\xBF\xBD\\\""},
      {"\xE2\x82\xCE\xB1", "\xEF\xBF\xBD\xCE\xB1"},
      {"\xF0\x9F\xF0\x9F\x98\x80\xF0", "\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(escaped_text(c.text), c.expected);
    EXPECT_EQ(escaped_text(c.text), dumped_text(c.text));
  }
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    EXPECT_EQ(escaped_text(text), dumped_text(text)) << "byte " << byte;
  }
}

TEST(WriteJsonStringText, EveryShortByteStringEscapesAsNlohmannDumps) {
  // Every string of one or two bytes, and every string of three or four bytes over the
  // bytes where the UTF-8 ranges change, beside ASCII that is escaped or not.
  std::size_t differences = 0;
  const auto compare = [&](const std::string& text) {
    if (escaped_text(text) != dumped_text(text) && ++differences <= 10) {
      ADD_FAILURE() << "differs for " << testing::PrintToString(text);
    }
  };
  for (int first = 0; first < 0x100; ++first) {
    compare(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 0x100; ++second) {
      compare(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
  const std::string edges(
      "\x00\x1f\"\\a\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef"
      "\xf0\xf1\xf3\xf4\xf5\xff",
      28);
  std::string text;
  const std::function<void(std::size_t)> grow = [&](std::size_t size) {
    if (text.size() == size) {
      compare(text);
      return;
    }
    for (const char byte : edges) {
      text.push_back(byte);
      grow(size);
      text.pop_back();
    }
  };
  grow(3);
  grow(4);
  // Every byte, and every sequence above, at every place within and across the eight-byte
  // words that are skipped whole when they hold nothing to escape.
  for (std::size_t at = 0; at <= 17; ++at) {
    for (int byte = 0; byte < 0x100; ++byte) {
      compare(std::string(at, 'x') + static_cast<char>(byte) + std::string(17 - at, 'y'));
    }
    for (const std::string_view sequence : {"\xCE\xB1", "\xE2\x88\x91", "\xF0\x9F\x98\x80",
                                            "\xE2\x82", "\xED\xA0\x80", "\xEF\xBF\xBD"}) {
      compare(std::string(at, 'x') + std::string(sequence) + std::string(17 - at, 'y'));
    }
  }
  EXPECT_EQ(differences, 0U);
}

// Check reports of many diagnostics, so that the writer hands its text to the stream
// several times within one report and within one line of `--format jsonl`.
TEST(WriteCheckJson, WritesTheTextOfTheTreeDump) {
  using Json = nlohmann::ordered_json;
  std::vector<quillane::cli::CheckedFile> files = {{"empty.py", {}}, {"a\"b\xFF.py", {}}};
  for (std::uint32_t i = 0; i < 3'000; ++i) {
    const std::string message = "message " + std::to_string(i) + (i % 7 == 0 ? "\t\xCE" : "");
    files.back().diagnostics.push_back(
        {{"quillane::unsupported", message, {i, i + 1}, quillane::Severity::Warning},
         i + 1,
         2,
         i % 3 == 0 ? std::optional<std::uint32_t>(i / 3) : std::nullopt});
  }
  Json tree = Json::array();
  std::string lines;
  for (const quillane::cli::CheckedFile& file : files) {
    Json diagnostics = Json::array();
    for (const quillane::cli::LocatedDiagnostic& located : file.diagnostics) {
      const quillane::Diagnostic& d = located.diagnostic;
      Json entry{{"code", d.code},
                 {"message", d.message},
                 {"range", {{"start", d.range.start}, {"end", d.range.end}}},
                 {"severity", quillane::severity_name(d.severity)}};
      if (located.cell) {
        entry["cell"] = *located.cell;
      }
      entry["line"] = located.line;
      entry["column"] = located.column;
      diagnostics.push_back(std::move(entry));
    }
    Json object{{"path", file.path}, {"diagnostics", std::move(diagnostics)}};
    lines += object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    tree.push_back(std::move(object));
  }
  std::ostringstream report;
  quillane::cli::write_check_json(report, files);
  EXPECT_TRUE(report.str() == tree.dump(2, ' ', false, Json::error_handler_t::replace));
  std::ostringstream written_lines;
  for (const quillane::cli::CheckedFile& file : files) {
    quillane::cli::write_check_json_line(written_lines, file);
  }
  EXPECT_TRUE(written_lines.str() == lines);  // hundreds of kilobytes: no printed difference
}

TEST(IndexJson, LargeIndexesKeepEveryEntryInKeyOrder) {
  // Members are appended without looking their names up among those already written
  // (which made large indexes quadratic); every entry must still appear once, in order.
  quillane::metadata::MetadataIndex index;
  constexpr int count = 2'000;
  for (int i = 0; i < count; ++i) {
    const std::string name = "s" + std::to_string(i);
    index.insert(quillane::metadata::SymbolMetadata{name, "x", std::nullopt, std::nullopt, {}});
    index.insert(quillane::metadata::FunctionMetadata{name, std::nullopt, std::nullopt,
                                                      std::nullopt,
                                                      quillane::metadata::FunctionKind::Template});
  }
  const std::string json = quillane::cli::index_json(index);
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["symbols"].size(), static_cast<std::size_t>(count));
  EXPECT_EQ(parsed["functions"].size(), static_cast<std::size_t>(count));
  // Members keep the index's key order: "s0", "s1", "s10", ...
  constexpr std::string_view head = "{\n  \"symbols\": {\n    \"s0\": {\n      \"name\": \"s0\",\n";
  EXPECT_EQ(json.substr(0, head.size()), head);
  EXPECT_LT(json.find("\"s1\": {"), json.find("\"s10\": {"));
}

}  // namespace
