// The bump region's bookkeeping against a fake fallback (reuse once no block is live, overflow
// into the fallback, resizing, blocks it does not hold), then the region installed behind the
// syntax check: empty again after every parse, on another thread and in a forked child.
// clang-format off
#include <Python.h>  // first, as its documentation requires: the test hands the GIL around
// clang-format on

#include "quillane_markdown/python_memory.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {
namespace {

// The C library's allocator, counting what reaches it.
struct CountingFallback {
  int mallocs = 0;
  int callocs = 0;
  int reallocs = 0;
  int frees = 0;

  FallbackAllocator allocator() {
    return FallbackAllocator{
        this,
        [](void* self, std::size_t size) {
          ++static_cast<CountingFallback*>(self)->mallocs;
          return std::malloc(size);
        },
        [](void* self, std::size_t count, std::size_t size) {
          ++static_cast<CountingFallback*>(self)->callocs;
          return std::calloc(count, size);
        },
        [](void* self, void* block, std::size_t size) {
          ++static_cast<CountingFallback*>(self)->reallocs;
          return std::realloc(block, size);
        },
        [](void* self, void* block) {
          ++static_cast<CountingFallback*>(self)->frees;
          std::free(block);
        },
    };
  }
};

constexpr std::size_t megabyte = std::size_t{1} << 20;

bool aligned(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % 16 == 0;
}

TEST(BumpRegion, StartsOverOnceNoBlockIsLive) {
  CountingFallback fallback;
  BumpRegion region(2 * megabyte, megabyte, fallback.allocator());
  ASSERT_TRUE(region.reserved());
  void* first = region.allocate(100);
  void* second = region.allocate(0);
  void* third = region.allocate(17);
  for (void* block : {first, second, third}) {
    EXPECT_TRUE(region.holds(block));
    EXPECT_TRUE(aligned(block));
  }
  EXPECT_NE(second, third);  // a block of no bytes is a block of its own
  EXPECT_EQ(region.live_blocks(), 3U);
  // Freeing the last block gives its space back at once; the others wait for the count.
  region.release(third);
  EXPECT_EQ(region.allocate(17), third);
  region.release(first);
  region.release(third);
  EXPECT_EQ(region.live_blocks(), 1U);
  EXPECT_NE(region.used_bytes(), 0U);
  region.release(second);
  EXPECT_EQ(region.live_blocks(), 0U);
  EXPECT_EQ(region.used_bytes(), 0U);
  EXPECT_EQ(region.allocate(8), first);
  region.release(nullptr);
  EXPECT_EQ(fallback.mallocs + fallback.frees, 0);
}

TEST(BumpRegion, OverflowsIntoTheFallbackBeyondItsCapacityOrLargestBlock) {
  CountingFallback fallback;
  BumpRegion region(2 * megabyte, megabyte, fallback.allocator());
  ASSERT_TRUE(region.reserved());
  EXPECT_EQ(region.capacity(), 2 * megabyte);
  void* large = region.allocate(megabyte + 1);
  EXPECT_FALSE(region.holds(large));
  void* first = region.allocate(megabyte);
  void* second = region.allocate(megabyte - 64);
  ASSERT_TRUE(region.holds(first));
  ASSERT_TRUE(region.holds(second));
  void* beyond = region.allocate(64);  // 32 bytes are left
  EXPECT_FALSE(region.holds(beyond));
  EXPECT_EQ(fallback.mallocs, 2);
  void* zeroed = region.allocate_zeroed(1000, 1000);
  EXPECT_FALSE(region.holds(zeroed));
  EXPECT_EQ(fallback.callocs, 1);
  EXPECT_EQ(region.allocate_zeroed(std::size_t{1} << 62, 16), nullptr);  // count * size overflows
  for (void* block : {beyond, large, zeroed}) {
    region.release(block);
  }
  EXPECT_EQ(fallback.frees, 3);
  EXPECT_EQ(region.live_blocks(), 2U);  // the fallback's blocks never counted
  region.release(first);
  region.release(second);
  EXPECT_EQ(region.used_bytes(), 0U);
}

TEST(BumpRegion, ResizesInPlaceAtTheTopAndCopiesElsewhere) {
  CountingFallback fallback;
  BumpRegion region(2 * megabyte, megabyte, fallback.allocator());
  ASSERT_TRUE(region.reserved());
  auto* first = static_cast<char*>(region.reallocate(nullptr, 10));
  constexpr std::string_view text = "abcdefghij";
  std::copy(text.begin(), text.end(), first);
  // The last block grows where it is.
  EXPECT_EQ(region.reallocate(first, 1000), first);
  auto* second = static_cast<char*>(region.allocate(32));
  // Not the last one any more: it moves, its bytes with it, and its old place is freed.
  auto* moved = static_cast<char*>(region.reallocate(first, 5000));
  ASSERT_NE(moved, first);
  EXPECT_TRUE(region.holds(moved));
  EXPECT_EQ(std::string_view(moved, 10), text);
  EXPECT_EQ(region.live_blocks(), 2U);
  EXPECT_EQ(region.reallocate(second, 16), second);  // shrinking never moves
  // At the top it grows in place up to the largest block, then moves to the fallback.
  EXPECT_EQ(region.reallocate(moved, megabyte), moved);
  auto* out = static_cast<char*>(region.reallocate(moved, megabyte + 1));
  EXPECT_FALSE(region.holds(out));
  EXPECT_EQ(std::string_view(out, 10), text);
  EXPECT_EQ(fallback.mallocs, 1);
  EXPECT_EQ(region.live_blocks(), 1U);
  out = static_cast<char*>(region.reallocate(out, 2 * megabyte));  // the fallback's block now
  EXPECT_EQ(fallback.reallocs, 1);
  EXPECT_EQ(std::string_view(out, 10), text);
  region.release(out);
  region.release(second);
  EXPECT_EQ(region.used_bytes(), 0U);
  // Reused memory asked for zeroed is zeroed.
  std::memset(region.allocate(256), 0xff, 256);
  auto* reused = static_cast<unsigned char*>(region.allocate_zeroed(4, 64));
  region.release(region.allocate(1));
  EXPECT_EQ(std::vector<unsigned char>(reused, reused + 256), std::vector<unsigned char>(256, 0));
}

TEST(BumpRegion, PassesBlocksItDoesNotHoldToTheFallback) {
  CountingFallback fallback;
  BumpRegion region(2 * megabyte, megabyte, fallback.allocator());
  ASSERT_TRUE(region.reserved());
  void* own = region.allocate(64);
  auto* foreign = static_cast<char*>(std::malloc(8));
  std::memcpy(foreign, "1234567", 8);
  EXPECT_FALSE(region.holds(foreign));
  auto* grown = static_cast<char*>(region.reallocate(foreign, 4096));
  EXPECT_EQ(fallback.reallocs, 1);
  EXPECT_FALSE(region.holds(grown));
  EXPECT_STREQ(grown, "1234567");
  region.release(grown);
  EXPECT_EQ(fallback.frees, 1);
  EXPECT_EQ(region.live_blocks(), 1U);
  // Paused, the region gives no block but still takes its own back.
  region.pause(true);
  void* aside = region.allocate(8);
  EXPECT_FALSE(region.holds(aside));
  EXPECT_EQ(fallback.mallocs, 1);
  region.release(own);
  EXPECT_EQ(region.live_blocks(), 0U);
  region.release(aside);
  EXPECT_EQ(fallback.frees, 2);
  region.pause(false);
  EXPECT_TRUE(region.holds(region.allocate(8)));
}

// Sources whose parse takes every path of the syntax check: valid, an error, a warning, an
// escape decoded through unicodedata or the codec registry, an identifier normalised, a NUL,
// a tree too deep, and a module large enough for many of the arena's chunks.
std::vector<std::string> parse_sources() {
  std::string large;
  for (int k = 0; k < 5000; ++k) {
    large += "v_" + std::to_string(k) + " = m * c**2 + x[::2] / (k + 1)\n";
  }
  return {
      "x = 1\n",
      "x = (1,\ny = 2\n",
      "x = 1if y else 2\n",
      "s = '\\d'\n",
      "s = '\\N{GREEK SMALL LETTER ALPHA}'\n",
      "s = '\\N{BOGUS}'\n",
      "s = '\\u12'\n",
      "\xEF\xAC\x81 = 1\n",
      std::string("x = 1\0\n", 7),
      "x = " + std::string(3000, '-') + "1\n",
      large,
      large + "z = (\n",
  };
}

// The region sits behind the arena parse of the statically linked interpreter only.
#ifdef QUILLANE_ARENA_PARSE
constexpr bool region_installed = true;
#else
constexpr bool region_installed = false;
#endif

std::vector<std::string> describe_parses(const std::vector<std::string>& sources) {
  std::vector<std::string> verdicts;
  for (const std::string& source : sources) {
    const std::optional<PythonSyntaxError> error = check_python_syntax(source);
    verdicts.push_back(error ? error->description + " at " + std::to_string(error->offset)
                             : "valid");
    // Every block a parse took is given back by its end, so the region starts over.
    const BumpRegion* region = parse_allocator();
    if (region == nullptr || region->live_blocks() != 0 || region->used_bytes() != 0) {
      verdicts.back() += " (region not empty)";
    }
  }
  return verdicts;
}

TEST(ParseAllocator, IsEmptyAfterEveryParse) {
  if (!region_installed) {
    GTEST_SKIP() << "no region behind the shared libpython";
  }
  const std::vector<std::string> sources = parse_sources();
  const std::vector<std::string> verdicts = describe_parses(sources);
  ASSERT_NE(parse_allocator(), nullptr);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    SCOPED_TRACE(sources[k].substr(0, 40));
    EXPECT_EQ(verdicts[k].find("(region not empty)"), std::string::npos) << verdicts[k];
  }
  // Twice in a row, from a region used before: the same verdicts.
  EXPECT_EQ(describe_parses(sources), verdicts);
}

// The comment classifier parses on the thread that asks, under the GIL: from this one and
// from another, the region is empty after each parse.
TEST(ParseAllocator, ServesEveryThreadThatTakesTheLock) {
  if (!region_installed) {
    GTEST_SKIP() << "no region behind the shared libpython";
  }
  const std::vector<std::string> sources = parse_sources();
  const auto classify = [&] {
    std::vector<std::string> verdicts;
    for (const std::string& source : sources) {
      verdicts.push_back(parses_as_python(source) ? "code" : "not code");
      const BumpRegion* region = parse_allocator();
      if (region == nullptr || region->live_blocks() != 0 || region->used_bytes() != 0) {
        verdicts.back() += " (region not empty)";
      }
    }
    return verdicts;
  };
  const std::vector<std::string> here = classify();
  EXPECT_EQ(here.front(), "code");
  EXPECT_EQ(here[1], "not code");
  for (const std::string& verdict : here) {
    EXPECT_EQ(verdict.find("(region not empty)"), std::string::npos) << verdict;
  }
  std::vector<std::string> there;
  std::thread other([&] { there = classify(); });
  other.join();
  EXPECT_EQ(there, here);
  EXPECT_EQ(describe_parses(sources), describe_parses(sources));
}

TEST(ParseAllocator, ServesAForkedChild) {
  if (!region_installed) {
    GTEST_SKIP() << "no region behind the shared libpython";
  }
  const std::vector<std::string> sources = parse_sources();
  const std::vector<std::string> before = describe_parses(sources);
  // A block live across the fork: the child frees its copy, the parent its own.
  PyGILState_STATE state = PyGILState_Ensure();
  void* held = PyMem_Malloc(64);
  PyGILState_Release(state);
  const pid_t child = fork_with_python();
  ASSERT_NE(child, -1);
  if (child == 0) {
    PyMem_Free(held);  // the child's thread holds the GIL for good
    _exit(describe_parses(sources) == before ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's verdicts differ";
  EXPECT_EQ(parse_allocator()->live_blocks(), 1U);
  state = PyGILState_Ensure();
  PyMem_Free(held);
  PyGILState_Release(state);
  EXPECT_EQ(describe_parses(sources), before);
}

}  // namespace
}  // namespace quillane::markdown
