// Tests of image blocks as Markdown: which targets are rewritten, the lexical
// rewriting relative to the source's directory and the working directory, and escaping.
#include "quillane_markdown/images.hpp"

#include <gtest/gtest.h>

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;

// Fixed, so that no result depends on where the tests run.
const fs::path working_directory = "/home/q/project";

TEST(ImageMarkdown, ClassifiesRewritesAndEscapesTargets) {
  struct Case {
    std::string_view src;
    const char* path;  // nullptr: no path
    std::string_view markdown;
  };
  const Case cases[] = {
      {"#fig-1", "docs/page.py", "![](#fig-1)"},
      {" data:image/png;base64,AA", "docs/page.py", "![](%20data:image/png;base64,AA)"},
      {"https://x.org/a b.png", "docs/page.py", "![](https://x.org/a%20b.png)"},
      {"/abs/a b.png", "docs/page.py", "![](/abs/a%20b.png)"},
      {"./img/../fig (1).png", "docs/page.py", "![](fig%20%281%29.png)"},
      {"img/./a.png", "docs/page.py", "![](img/a.png)"},
      {"../shared/a.png", "docs/page.py", "![](../shared/a.png)"},
      {".", "docs/page.py", "![](.)"},
      {"a.png", "page.py", "![](a.png)"},  // a bare name's parent is the current dir
      {"img//a.png/", "/docs/page.py", "![](img/a.png)"},
      {"../../../../../../../../x.png", "/docs/page.py", "![](../x.png)"},
      {"./a b.png", nullptr, "![](./a%20b.png)"},  // without a path: only escaped
      {"  a.png", "docs/page.py", "![](%20%20a.png)"},
      {"", "docs/page.py", "![]()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    const fs::path path = c.path ? c.path : "";
    const ast::ImageBlock image{std::string(c.src), "", std::nullopt, std::nullopt};
    EXPECT_EQ(image_markdown(image, c.path ? &path : nullptr, working_directory), c.markdown);
  }
}

TEST(ImageMarkdown, EscapesAltAndTitleButNotCaption) {
  const ast::ImageBlock image{"a.png", R"(x]\[y)", R"(say "hi" \o/)", "C_[raw]*"};
  EXPECT_EQ(image_markdown(image, nullptr, working_directory),
            R"(![x\]\\\[y](a.png "say \"hi\" \\o/"))"
            "\n\n_C_[raw]*_");
  const ast::ImageBlock untitled{"a.png", "A", std::nullopt, std::nullopt};
  EXPECT_EQ(image_markdown(untitled, nullptr, working_directory), "![A](a.png)");
}

TEST(RelativeImagePath, NormalisesWithoutTouchingTheFileSystem) {
  EXPECT_EQ(relative_image_path(working_directory, "/no/such/dir", "x/../../y.png"), "../y.png");
  EXPECT_EQ(relative_image_path(working_directory, "/", "a.png"), "a.png");
  EXPECT_EQ(relative_image_path(working_directory, "/", ".."), ".");
  EXPECT_EQ(relative_image_path(working_directory, "/a", "."), ".");
}

TEST(RelativeImagePath, TakesARelativeDirectoryFromTheWorkingDirectory) {
  // Climbing above the root stops there, so how far a relative directory lies below
  // the root decides the result; an empty working directory leaves the path relative.
  struct Case {
    const char* working_directory;
    std::string_view expected;
  };
  const Case cases[] = {
      {"/w", "../../x.png"},
      {"/a/b", "../../../x.png"},
      {"/a/b/", "../../../x.png"},
      {"", "x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.working_directory);
    EXPECT_EQ(relative_image_path(c.working_directory, "docs", "../../../x.png"), c.expected);
  }
  EXPECT_EQ(relative_image_path("/w", "", "img/a.png"), "img/a.png");
  EXPECT_EQ(relative_image_path("", "", "img/a.png"), "img/a.png");
  EXPECT_EQ(relative_image_path("/w", "", "../a.png"), "../a.png");
}

}  // namespace
}  // namespace quillane::markdown
