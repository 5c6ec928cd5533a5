// End-to-end cases: every cli/testdata/render/NAME.py is rendered and compared
// with NAME.md, and with NAME.json and NAME.check where those exist.
// QUILLANE_UPDATE_GOLDEN=1 rewrites the expected files instead (review the diff).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_binary.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::cli_testing::read_file_bytes;
using quillane::cli_testing::run_quillane;

const fs::path cases_dir = fs::path(QUILLANE_SOURCE_DIR) / "cli" / "testdata" / "render";

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(cases_dir)) {
    if (entry.path().extension() == ".py") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputMatchesTheExpectedFiles) {
  const std::string& name = GetParam();
  const bool update = std::getenv("QUILLANE_UPDATE_GOLDEN") != nullptr;
  const fs::path scratch =
      fs::temp_directory_path() / ("quillane_golden_" + std::to_string(::getpid()) + "_" + name);
  fs::create_directories(scratch);
  struct Form {
    std::string extension;
    std::vector<std::string> args;
    bool always;
  };
  const Form forms[] = {
      {".md", {"render", name + ".py"}, true},
      {".json", {"render", name + ".py", "--format", "json"}, false},
      {".check", {"check", name + ".py"}, false},
  };
  for (const Form& form : forms) {
    const fs::path expected_path = cases_dir / (name + form.extension);
    if (!form.always && !fs::exists(expected_path)) {
      continue;
    }
    SCOPED_TRACE(expected_path.string());
    const auto outcome = run_quillane(cases_dir, form.args, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    if (update) {
      std::ofstream(expected_path, std::ios::binary) << outcome.out;
    } else {
      EXPECT_EQ(outcome.out, read_file_bytes(expected_path));
    }
  }
  fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

}  // namespace
