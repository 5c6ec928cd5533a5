// End-to-end cases compared byte for byte with expected files under cli/testdata:
// every render/NAME.py with NAME.md, and with NAME.json and NAME.check where those
// exist; every metadata/NAME.py with NAME.symbols.json and NAME.render.json where
// those exist; every document/OPTION/NAME.py, drawn with the [document] table of its
// directory's quillane.toml, with NAME.md (and NAME.json, NAME.check) and, copied
// where no quillane.toml applies, with NAME.off.md. QUILLANE_UPDATE_GOLDEN=1 rewrites the
// expected files instead (review the diff).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::testing_support::read_file_bytes;

const fs::path testdata = fs::path(QUILLANE_SOURCE_DIR) / "cli" / "testdata";

// One way of running a case: the expected file's suffix and the command line.
struct Form {
  std::string suffix;
  std::vector<std::string> args;  // "{}" stands for the source's file name
  bool always;                    // compared (or written) even when the file is missing
  /// Run on a copy of the source alone in a scratch directory, where no quillane.toml
  /// applies.
  bool alone = false;
};

// A directory of cases and the forms each of its sources is run in.
struct Suite {
  std::string dir;
  std::vector<Form> forms;
  std::string extension = ".py";  // of the sources it holds
};

const Suite suites[] = {
    {"render",
     {{".md", {"render", "{}"}, true},
      {".json", {"render", "{}", "--format", "json"}, false},
      {".check", {"check", "{}"}, false}}},
    // Drawn in the textbook style with "cdot", which the directory's quillane.toml sets.
    {"textbook", {{".md", {"render", "{}"}, true}, {".check", {"check", "{}"}, false}}},
    // Read in the extended language, which the directory's quillane.toml switches on.
    {"extended",
     {{".md", {"render", "{}"}, true},
      {".json", {"render", "{}", "--format", "json"}, false},
      {".check", {"check", "{}"}, false}}},
    // The bundled example of the extended language, its Markdown kept beside it.
    {"../../examples/extended", {{".md", {"render", "{}"}, true}}},
    // The bundled notebook of the Jupyter magics, as `render` draws it.
    {"../../examples/notebooks", {{".md", {"render", "{}"}, true}}, ".ipynb"},
    // motion.py: sidecar symbols (ranges 0..0, control characters escaped), a stub
    // tensor, source symbols replacing both, a decorated function with its precedence
    // clamped to 255, prose and image blocks.
    {"metadata",
     {{".symbols.json", {"symbols", "{}", "--json"}, false},
      {".render.json", {"render", "{}", "--format", "json"}, false}}},
    // Notebooks, drawn in the textbook style with the [document] options of the directory's
    // quillane.toml, and alone with the defaults; their check located by cell and line.
    {"notebook",
     {{".md", {"render", "{}"}, true},
      {".tex", {"render", "{}", "--format", "latex"}, true},
      {".json", {"render", "{}", "--format", "json"}, true},
      {".check", {"check", "{}"}, true},
      {".concise", {"check", "--format", "concise", "{}"}, true},
      {".check.json", {"check", "--format", "json", "{}"}, true},
      {".symbols", {"symbols", "{}"}, true},
      {".off.md", {"render", "{}"}, true, true}},
     ".ipynb"},
};

// The document options, one directory each (its quillane.toml turns the option on; "all"
// turns on all four); the ".off.md" form shows the same source without them.
const char* const document_options[] = {
    "group",  "comments",   "code",   "omit",        "formulas",
    "all",    "updates",    "bodies", "equations",   "equations_textbook",
    "pandoc", "typography", "values", "values_steps"};
const std::vector<Form> document_forms = {
    {".md", {"render", "{}"}, true},
    {".json", {"render", "{}", "--format", "json"}, false},
    {".check", {"check", "{}"}, false},
    {".off.md", {"render", "{}"}, true, true},
};

struct Case {
  fs::path dir;
  std::string name;  // the source's stem
  Form form;
  std::string extension = ".py";
};

std::vector<Suite> all_suites() {
  std::vector<Suite> all(std::begin(suites), std::end(suites));
  for (const char* option : document_options) {
    all.push_back(Suite{std::string("document/") + option, document_forms});
  }
  return all;
}

std::vector<Case> cases() {
  std::vector<Case> found;
  for (const Suite& suite : all_suites()) {
    const fs::path dir = testdata / suite.dir;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == suite.extension) {
        names.push_back(entry.path().stem().string());
      }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      for (const Form& form : suite.forms) {
        if (form.always || fs::exists(dir / (name + form.suffix))) {
          found.push_back(Case{dir, name, form, suite.extension});
        }
      }
    }
  }
  return found;
}

// "render/calls.md" becomes "render_calls_md", "document/group/params.off.md"
// "group_params_off_md": test names hold letters, digits and "_".
std::string case_label(const Case& c) {
  std::string label = c.dir.filename().string() + "_" + c.name + c.form.suffix;
  std::replace_if(
      label.begin(), label.end(),
      [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return label;
}

// Names the case in failure messages and in CTest's list instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << (c.dir.filename() / (c.name + c.form.suffix)).string();
}

class Golden : public quillane::testing_support::ScratchTest,
               public ::testing::WithParamInterface<Case> {};

TEST_P(Golden, OutputMatchesTheExpectedFile) {
  const Case& c = GetParam();
  const fs::path expected_path = c.dir / (c.name + c.form.suffix);
  std::vector<std::string> args = c.form.args;
  const std::string source = c.name + c.extension;
  std::replace(args.begin(), args.end(), std::string("{}"), source);
  fs::path run_dir = c.dir;
  if (c.form.alone) {
    fs::copy_file(c.dir / source, dir_ / source);
    run_dir = dir_;
  }
  const quillane::testing_support::Outcome outcome =
      quillane::testing_support::run_binary(QUILLANE_BINARY, run_dir, args, dir_);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  if (std::getenv("QUILLANE_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(expected_path, std::ios::binary) << outcome.out;
    return;
  }
  const std::string expected = read_file_bytes(expected_path);
  if (c.form.suffix.ends_with(".json")) {
    // First as JSON values, where object members compare without order (a readable
    // difference), then byte for byte below (layout, escaping, member order).
    const auto parse = [](const std::string& text) {
      return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    };
    EXPECT_EQ(parse(outcome.out), parse(expected));
  }
  EXPECT_EQ(outcome.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return case_label(param.param);
                         });

}  // namespace
