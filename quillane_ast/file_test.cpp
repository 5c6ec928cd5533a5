#include "quillane_ast/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "quillane_ast/file_system.hpp"
#include "testing/scratch_test.hpp"

namespace quillane {
namespace {

namespace fs = std::filesystem;

TEST(ParentDirectory, FollowsComponentsNotStrings) {
  struct Case {
    const char* path;
    std::optional<const char*> parent;
  };
  const Case cases[] = {
      {"", std::nullopt},    {"/", std::nullopt}, {"//", std::nullopt},
      {"x.py", ""},          {"a/b.py", "a"},     {"/a.py", "/"},
      {"/a/b/c.py", "/a/b"}, {"a/b/", "a"},       {"../x.py", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto parent = parent_directory(c.path);
    ASSERT_EQ(parent.has_value(), c.parent.has_value());
    if (parent) {
      EXPECT_EQ(parent->native(), *c.parent);
    }
  }
}

TEST(ParentDirectory, ClimbingAlwaysEnds) {
  for (const char* start : {"/a/b/c/d.py", "a/b/c.py", "x.py", "../../x.py"}) {
    SCOPED_TRACE(start);
    std::optional<fs::path> dir = fs::path(start);
    int steps = 0;
    while ((dir = parent_directory(*dir)) && steps < 100) {
      ++steps;
    }
    EXPECT_LT(steps, 10);
  }
}

class ReadTextFile : public quillane::testing_support::ScratchTest {};

TEST_F(ReadTextFile, ReadsBytesUnchangedOrExplainsWhyNot) {
  const std::string text("a\r\nb\0c \xCE\xB1", 10);
  const ReadResult ok = read_text_file(write("ok.py", text));
  ASSERT_TRUE(ok.ok()) << *ok.error;
  EXPECT_EQ(ok.text, text);

  EXPECT_EQ(read_text_file(write("empty.py", "")).text, "");
  EXPECT_EQ(read_text_file(write("bad.py", "x = '\xFF'")).error,
            "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file(dir_ / "missing.py").error, "No such file or directory");
  EXPECT_EQ(read_text_file(dir_).error, "Is a directory");
  EXPECT_TRUE(regular_file_exists(dir_ / "ok.py"));
  EXPECT_FALSE(regular_file_exists(dir_));
  EXPECT_FALSE(regular_file_exists(dir_ / "missing.py"));
}

TEST_F(ReadTextFile, RegularReadsPassOverEverythingButRegularFiles) {
  // A FIFO without a writer would block the open for ever, and /dev/zero never ends.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.py").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.py");
  fs::create_symlink(dir_ / "fifo.py", dir_ / "fifo-link.py");
  for (const fs::path& path : {dir_ / "fifo.py", dir_ / "fifo-link.py", dir_ / "zero.py", dir_}) {
    SCOPED_TRACE(path.string());
    const ReadResult result = read_regular_text_file(path);
    EXPECT_EQ(result.error, "not a regular file");
    EXPECT_EQ(result.text, "");
  }
  // Links are followed to a regular file; other failures keep their reason.
  fs::create_symlink(write("real.py", "x = 1\n"), dir_ / "link.py");
  EXPECT_EQ(read_regular_text_file(dir_ / "link.py").text, "x = 1\n");
  EXPECT_EQ(read_regular_text_file(write("bad.py", "\xFF")).error,
            "stream did not contain valid UTF-8");
  EXPECT_EQ(read_regular_text_file(dir_ / "missing.py").error, "not a regular file");
}

TEST_F(ReadTextFile, AnOverlayShowsItsTextsInFrontOfTheFilesBelow) {
  write("on_disk.toml", "disk");
  write("covered.toml", "disk");
  OverlayFileSystem overlay(disk_file_system());
  overlay.set(dir_ / "sub" / ".." / "covered.toml", "buffer");
  overlay.set(dir_ / "unsaved.toml", "new");
  const auto read = [&](const char* name) {
    const ReadResult result = overlay.read_regular_text(dir_ / name);
    return result.ok() ? result.text : "error: " + *result.error;
  };
  EXPECT_EQ(read("on_disk.toml"), "disk");
  EXPECT_EQ(read("covered.toml"), "buffer");  // the same path once normalized
  EXPECT_EQ(read("unsaved.toml"), "new");
  EXPECT_TRUE(overlay.is_regular_file(dir_ / "unsaved.toml"));
  EXPECT_FALSE(overlay.is_regular_file(dir_ / "missing.toml"));
  overlay.erase(dir_ / "covered.toml");
  overlay.erase(dir_ / "unsaved.toml");
  EXPECT_EQ(read("covered.toml"), "disk");
  EXPECT_FALSE(overlay.is_regular_file(dir_ / "unsaved.toml"));
  EXPECT_EQ(read("."), "error: not a regular file");
}

TEST(ReadTextFileWithoutEnd, FailsWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer maps memory of its own as the heap grows and aborts when that
  // fails ("Failed to mmap", even with allocator_may_return_null=1), so under a limited
  // address space the child dies before the read can report the failure.
  GTEST_SKIP() << "the address sanitizer aborts when the address space runs out";
#else
  // /dev/zero never ends, so the buffer grows until an allocation fails. In a child with
  // a limited address space that has to come back as a read failure, not an abort. The
  // limit lies just above what the child already uses, so the failure comes after a few
  // megabytes instead of after filling a fixed limit of hundreds.
  constexpr std::uint64_t margin = std::uint64_t{16} << 20;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The address space in use: the first field of /proc/self/statm, in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) {
      ::_exit(2);
    }
    const std::uint64_t in_use = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{in_use + margin, in_use + margin};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(3);
    }
    const ReadResult result = read_text_file("/dev/zero");
    ::_exit(result.error == "Cannot allocate memory" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another result, 2: statm unreadable, 3: no limit";
#endif
}

}  // namespace
}  // namespace quillane
