#include "quillane_ast/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

TEST(ReadTextFileWithoutEnd, FailsWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // /dev/zero never ends, so the buffer grows until an allocation fails. In a child with
  // a limited address space that has to come back as a read failure, not an abort.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{rlim_t{1} << 29, rlim_t{1} << 29};
    ::setrlimit(RLIMIT_AS, &limit);
    const ReadResult result = read_text_file("/dev/zero");
    ::_exit(result.error == "Cannot allocate memory" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace quillane
