// End-to-end: `render --out-dir` over a small project (nested folders, a sidecar, a stub, a
// quillane.toml in a subfolder, an image, a file with a syntax error, a file that is not UTF-8,
// a hidden folder), compared file by file with the expected trees under cli/testdata/tree/
// (QUILLANE_UPDATE_GOLDEN=1 rewrites them), and pages left alone when they would not change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::testing_support::Outcome;
using quillane::testing_support::read_file_bytes;

const fs::path testdata = fs::path(QUILLANE_SOURCE_DIR) / "cli" / "testdata" / "tree";

// Every file below `root`, by its path from there, with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(root).generic_string()] = read_file_bytes(entry.path());
    }
  }
  return files;
}

class Tree : public quillane::testing_support::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::copy(testdata / "project", dir_ / "project", fs::copy_options::recursive);
  }

  Outcome run(std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, std::move(args), dir_);
  }
};

// The unreadable file is reported and the others are drawn: status 1.
constexpr const char* unreadable =
    "Error: failed to read project/thermo/latin1.py\n\nCaused by:\n    stream did not contain "
    "valid UTF-8\n";

TEST_F(Tree, DrawsEachSourceIntoItsPageWithAnIndex) {
  for (const std::string format : {"markdown", "latex", "json"}) {
    SCOPED_TRACE(format);
    const std::string out = "out-" + format;
    const Outcome outcome = run({"render", "--format", format, "--out-dir", out, "project"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, unreadable);
    EXPECT_EQ(outcome.out, "4 pages in " + out + ": 4 written, 0 unchanged\n");
    const fs::path expected = testdata / ("expected-" + format);
    if (std::getenv("QUILLANE_UPDATE_GOLDEN") != nullptr) {
      fs::remove_all(expected);
      fs::copy(dir_ / out, expected, fs::copy_options::recursive);
      continue;
    }
    EXPECT_EQ(tree_of(dir_ / out), tree_of(expected));
  }
}

TEST_F(Tree, PagesThatWouldNotChangeAreNotWritten) {
  ASSERT_EQ(run({"render", "--out-dir", "out", "project"}).status, 1);
  const fs::file_time_type spring = fs::last_write_time(dir_ / "out/mechanics/spring.md");
  // Nothing changed: nothing written. One source edited: its page alone.
  EXPECT_EQ(run({"render", "--out-dir", "out", "project"}).out,
            "4 pages in out: 0 written, 4 unchanged\n");
  std::ofstream(dir_ / "project/thermo/ideal_gas.py", std::ios::app) << "p = n * R * T / V2\n";
  EXPECT_EQ(run({"render", "--out-dir", "out", "project"}).out,
            "4 pages in out: 1 written, 3 unchanged\n");
  EXPECT_EQ(fs::last_write_time(dir_ / "out/mechanics/spring.md"), spring);
  // Files named one by one keep the folders below the one that holds them.
  const Outcome files =
      run({"render", "--out-dir", "two", "project/mechanics/spring.py", "project/thermo/draft.py",
           "project/mechanics/spring.py", "project/missing.py"});
  EXPECT_EQ(files.status, 1);
  EXPECT_EQ(files.err,
            "Error: failed to read project/missing.py\n\nCaused by:\n    No such file "
            "or directory\n");
  EXPECT_EQ(files.out, "2 pages in two: 2 written, 0 unchanged\n");
  EXPECT_TRUE(fs::exists(dir_ / "two/mechanics/spring.md"));
  EXPECT_TRUE(fs::exists(dir_ / "two/thermo/draft.md"));
}

// A walk leaves out what `[document] exclude` names, from the folder of its quillane.toml;
// a file named on the command line is drawn all the same.
TEST_F(Tree, ExcludedFilesGetNoPage) {
  write("lab/quillane.toml", "[document]\nexclude = [\"scratch_*\", \"old/*\", \"runs\"]\n");
  for (const char* name : {"lab/decay.py", "lab/scratch_fit.py", "lab/old/decay_v1.py",
                           "lab/runs/r1/decay.py", "lab/sub/scratch_x.py", "lab/sub/keep.py"}) {
    write(name, "k = 0.5\n");
  }
  const Outcome outcome = run({"render", "--out-dir", "out", "lab"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "2 pages in out: 2 written, 0 unchanged\n");
  EXPECT_TRUE(fs::exists(dir_ / "out/decay.md"));
  EXPECT_TRUE(fs::exists(dir_ / "out/sub/keep.md"));
  EXPECT_EQ(run({"render", "--out-dir", "named", "lab/scratch_fit.py"}).out,
            "1 page in named: 1 written, 0 unchanged\n");
  // `config` lists them among the settings in force.
  EXPECT_NE(run({"config", "lab"})
                .out.find("\nexclude = [\"scratch_*\", \"old/*\", \"runs\"] # "
                          "lab/quillane.toml\n"),
            std::string::npos);
}

// Pages drawn in several processes are the pages, the index, the report and the failures
// one process gives, whatever the number of processes; a source and a notebook drawn into
// the same page are drawn in turn, the later one winning.
TEST_F(Tree, SeveralProcessesDrawWhatOneDraws) {
  for (int k = 0; k < 24; ++k) {
    const std::string n = std::to_string(k);
    write("project/runs/run" + n + ".py", "\"\"\"\n# Run " + n + "\n\nDecay with rate k" + n +
                                              ".\n\"\"\"\nk" + n + " = 0." + n +
                                              "\nN = N0 * exp(-k" + n + " * t)\n");
  }
  write("project/runs/twin.py", "a = b + c\n");
  write("project/runs/twin.ipynb",
        R"({"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [)"
        R"({"cell_type": "code", "metadata": {}, "source": ["x = y**2\n"]}]})");
  std::vector<std::map<std::string, std::string>> trees;
  std::vector<Outcome> outcomes;
  for (const char* jobs : {"1", "3", "16"}) {
    const std::string out = std::string("out-") + jobs;
    outcomes.push_back(
        run({"render", "-j", jobs, "--out-dir", out, "project", "project/runs/twin.ipynb"}));
    trees.push_back(tree_of(dir_ / out));
  }
  EXPECT_EQ(outcomes.front().status, 1);
  EXPECT_EQ(outcomes.front().err, unreadable);
  EXPECT_EQ(outcomes.front().out, "29 pages in out-1: 29 written, 0 unchanged\n");
  EXPECT_EQ(trees.front().at("runs/twin.md").find("a = b + c"), std::string::npos);
  for (std::size_t k = 1; k < outcomes.size(); ++k) {
    EXPECT_EQ(outcomes[k].status, outcomes.front().status);
    EXPECT_EQ(outcomes[k].err, outcomes.front().err);
    EXPECT_EQ(trees[k], trees.front());
  }
  EXPECT_EQ(run({"render", "-j", "2", "project/runs/run1.py"}).status, 2);
}

TEST_F(Tree, SeveralFilesWithoutAnOutputFolderAreAUsageError) {
  const Outcome outcome = run({"render", "project/mechanics/spring.py", "project/thermo/draft.py"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "error: the following argument was not expected: project/thermo/draft.py\n\nUsage: "
            "quillane render [OPTIONS] <FILE>\n\nFor more information, try '--help'.\n");
  EXPECT_EQ(run({"render", "--out-dir", "o", "--range", "1:1-1:2", "project"}).status, 2);
}

}  // namespace
