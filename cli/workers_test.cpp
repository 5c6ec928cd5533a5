// The forked workers: results in order whatever process computed them, the work spread over
// the processes, a result lost with a child that died computed again by the parent.
#include "cli/workers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quillane_markdown/python_check.hpp"

namespace {

using quillane::cli::run_in_workers;

// "k pid": the item and the process that computed it; a child also parses, so the
// interpreter it inherited works.
std::string compute(std::size_t k) {
  // The check's result converts to true when the syntax is rejected, hence the negation; a
  // rejection adds a third word to the result, which the ordering test searches for.
  const bool parses = !quillane::markdown::check_python_syntax("x = " + std::to_string(k) + "\n");
  return std::to_string(k) + " " + std::to_string(::getpid()) + (parses ? "" : " rejected");
}

// Collects in this process what `run_in_workers` consumes, in the order it arrives. The default
// `dies_at` of SIZE_MAX matches no index, as k stays below `count`, so no child exits early.
std::vector<std::pair<std::size_t, std::string>> run(std::size_t count, unsigned workers,
                                                     std::size_t dies_at = SIZE_MAX,
                                                     int milliseconds = 0) {
  const pid_t parent = ::getpid();
  std::vector<std::pair<std::size_t, std::string>> results;
  const bool forked = run_in_workers(
      count, workers,
      [&](std::size_t k) {
        // `parent` is read before the fork, so the pids differ only in a child. Without that half
        // of the condition, the parent computing the lost item again would end the whole test
        // program.
        if (k == dies_at && ::getpid() != parent) {
          ::_exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return compute(k);
      },
      [&](std::size_t k, std::string result) { results.emplace_back(k, std::move(result)); });
  EXPECT_TRUE(forked);
  return results;
}

TEST(Workers, ResultsComeInOrderFromSeveralProcesses) {
  // Each item takes a millisecond, so that the first child cannot take them all before the
  // others are forked.
  const std::vector<std::pair<std::size_t, std::string>> results = run(200, 4, SIZE_MAX, 1);
  ASSERT_EQ(results.size(), 200U);
  std::set<std::string> processes;
  for (std::size_t k = 0; k < results.size(); ++k) {
    EXPECT_EQ(results[k].first, k);
    const std::string& result = results[k].second;
    ASSERT_EQ(result.substr(0, result.find(' ')), std::to_string(k));
    EXPECT_EQ(result.find("rejected"), std::string::npos) << result;
    // What follows the first space is the pid, so "12 345" adds "345" and the set holds one entry
    // per process that computed something.
    processes.insert(result.substr(result.find(' ') + 1));
  }
  // The parent's pid would show up here if a result had been lost and computed again after the
  // children ended.
  EXPECT_EQ(processes.count(std::to_string(::getpid())), 0U);
  EXPECT_GT(processes.size(), 1U);
  EXPECT_LE(processes.size(), 4U);
}

TEST(Workers, WhatADeadChildTookIsComputedByTheParent) {
  const std::vector<std::pair<std::size_t, std::string>> results = run(30, 3, 7);
  ASSERT_EQ(results.size(), 30U);
  for (std::size_t k = 0; k < results.size(); ++k) {
    EXPECT_EQ(results[k].first, k);
  }
  // The parent's own pid shows that item 7 came from the fallback and not from another child.
  EXPECT_EQ(results[7].second, "7 " + std::to_string(::getpid()));
}

TEST(Workers, BytesReadBackAsWritten) {
  quillane::cli::ByteWriter out;
  out.number(0);
  // The explicit length keeps the bytes after the NUL, which a plain literal would drop.
  out.text(std::string("a\0b\xff", 4));
  out.flag(true);
  out.number(UINT64_MAX);
  out.text("");
  const std::string bytes = out.take();
  quillane::cli::ByteReader in(bytes);
  EXPECT_EQ(in.number(), 0U);
  EXPECT_EQ(in.text(), std::string("a\0b\xff", 4));
  EXPECT_TRUE(in.flag());
  EXPECT_EQ(in.number(), UINT64_MAX);
  EXPECT_EQ(in.text(), "");
  // Past the end: zeros and empty strings.
  EXPECT_EQ(in.number(), 0U);
  // `number()` gives 0 at the end, so `text()` takes a length of zero.
  EXPECT_EQ(in.text(), "");
}

}  // namespace

namespace {

TEST(Workers, ByDefaultOnePerProcessorAndPer64KiB) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillane-workers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = [&](const std::string& name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    return (dir / name).string();
  };
  const std::string small_a = file("a.py", 2000);
  const std::string small_b = file("b.py", 3000);
  const std::vector<std::string> large = {file("c.py", 100'000), file("d.py", 100'000),
                                          file("e.py", 100'000)};
  using quillane::cli::available_processors;
  using quillane::cli::default_workers;
  EXPECT_EQ(default_workers({small_a, small_b}), 1U);
  // The missing file and the folder add no bytes: 1 + 2000 / 65536 is 1, though three names are
  // given.
  EXPECT_EQ(default_workers({small_a, (dir / "missing.py").string(), dir.string()}), 1U);
  // By size 1 + 300000 / 65536 gives 5, so the three files are the limit unless there are fewer
  // processors.
  EXPECT_EQ(default_workers(large), std::min(available_processors(), 3U));
  EXPECT_EQ(default_workers({large[0], small_a}), std::min(available_processors(), 2U));
  std::filesystem::remove_all(dir);
}

}  // namespace
