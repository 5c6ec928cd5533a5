// Tests of the JSON documents beyond the expected files (cli/golden_test.cpp): the
// text form of `symbols` against the fixture in cli/testdata/metadata, broken metadata
// layers, and large indexes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/json_output.hpp"
#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::testing_support::Outcome;

const fs::path fixtures = fs::path(__FILE__).parent_path() / "testdata" / "metadata";

class JsonDocuments : public quillane::testing_support::ScratchTest {
 protected:
  Outcome run(const fs::path& dir, std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir, std::move(args), dir_);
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
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"symbols", "m.py", "--json"}, {"render", "m.py", "--format", "json"}}) {
    SCOPED_TRACE(args.front());
    const Outcome outcome = run(broken, args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, run(plain, args).out);
  }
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
