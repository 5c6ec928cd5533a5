// Project configuration: the key rules in their order, discovery upward from the
// source (relative and absolute paths, shadowing, directories and links named like
// the file), and malformed files that leave the defaults without a word.
#include "quillane_markdown/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <ostream>
#include <string>

#include "quillane_metadata/toml_traps_test.hpp"
#include "testing/scratch_test.hpp"

namespace quillane {
namespace latex {

// Readable failure messages.
void PrintTo(const RenderOptions& options, std::ostream* out) {
  *out << "{subscript " << options.auto_name_subscript << ", symbol " << options.auto_name_symbol
       << ", style " << static_cast<int>(options.style) << ", multiplication "
       << static_cast<int>(options.multiplication) << "}";
}

}  // namespace latex

namespace markdown {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the named namespace;
// from the anonymous namespace below, the framework's own code could not find it. Scoped enums
// have no stream operator, hence the casts to int.
void PrintTo(const DocumentOptions& options, std::ostream* out) {
  *out << "{group " << options.group << ", comments " << options.comments << ", unsupported "
       << static_cast<int>(options.unsupported) << ", statements "
       << static_cast<int>(options.statements) << "}";
}

// Printed whenever two configurations compare unequal. It delegates to the two printers above, so
// a field added to one of them shows up here as well.
void PrintTo(const ProjectConfig& config, std::ostream* out) {
  latex::PrintTo(config.render, out);
  *out << ' ';
  // Unqualified on purpose: this is the overload for the document options in the same namespace,
  // whereas the render options need the latex:: prefix because their printer lives beside their
  // type.
  PrintTo(config.document, out);
  *out << " syntax " << static_cast<int>(config.syntax);
}

}  // namespace markdown

namespace markdown {
namespace {

namespace fs = std::filesystem;
using latex::RenderOptions;

// A checked-in tree of project files, located through a macro that the build defines. These tests
// only read it; those that need to write files use the scratch fixture instead.
const fs::path project =
    fs::path(QUILLANE_SOURCE_DIR) / "quillane_markdown" / "testdata" / "config" / "project";

// The first member is the subscript option and the second the symbol option. The members left out
// keep their own defaults, which the drawing cases below rely on being Plain and Juxtapose.
constexpr RenderOptions all_on{true, true};
constexpr RenderOptions all_off{false, false};
// The name tells which option is off: here {false, true} means no subscripts while symbols stay
// on. The next constant is the mirror image.
constexpr RenderOptions subscript_off{false, true};
constexpr RenderOptions symbol_off{true, false};

// Each test works in the scratch directory dir_ and rewrites one quillane.toml there through
// write(). The cases of a test stay independent because the loaders read the file again on every
// call.
class ConfigFiles : public quillane::testing_support::ScratchTest {
 protected:
  // The defaults are part of the case because a skipped key is visible only when the default
  // differs from what the key would have set. A case meant to show that a key counts therefore
  // starts from the opposite value.
  struct Case {
    std::string_view text;
    RenderOptions defaults;
    RenderOptions expected;
  };

  // Writes each text as the project file beside model.py: it gives the expected options and
  // prints nothing.
  template <std::size_t N>
  void expect_cases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      write("quillane.toml", c.text);
      // GoogleTest allows one stderr capture at a time, so each one must be closed by
      // GetCapturedStderr before the next round. The check in between is an EXPECT, which
      // continues after a failure; an ASSERT would return with the capture still open.
      testing::internal::CaptureStderr();
      // model.py is not created: the path only tells the search which directory to start in.
      EXPECT_EQ(load_project_config(c.defaults, dir_ / "model.py"), c.expected);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
  }
};

// Runs the body with the working directory changed, and changes it back.
class WorkingDirectory {
 public:
  // The old directory is saved in the initializer list, before the change. If the change throws
  // because dir is missing, the destructor does not run, and nothing needs restoring.
  explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) {
    fs::current_path(dir);
  }
  // Runs at the end of the enclosing scope, also when an assertion returns early, so later tests
  // do not inherit the changed directory.
  ~WorkingDirectory() { fs::current_path(saved_); }
  // A copy would put the directory back a second time, at the end of its own lifetime, so copying
  // is ruled out.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST_F(ConfigFiles, KeysApplyInOrderEachWithItsOwnType) {
  // Precedence runs from general to specific, whatever the order in the file: top-level auto_name,
  // then render.auto_name, then the single render keys. With auto_name_symbol = false written
  // before auto_name = true in [render], the symbol still ends up off. The last text needs its
  // explicit length of 19 (17 characters, the zero byte, the newline), since a plain literal would
  // end at the zero byte.
  const Case cases[] = {
      {"auto_name = false\n", all_on, all_off},
      {"auto_name = true\n", all_off, all_on},
      {"[auto_name]\nsubscript = false\n", all_on, subscript_off},
      {"[auto_name]\nsymbol = false\n", all_on, symbol_off},
      {"auto_name = { subscript = true, symbol = 1 }\n", all_off, symbol_off},
      {"auto_name = false\n[render]\nauto_name_symbol = true\n", all_on, subscript_off},
      {"[render]\nauto_name = false\nauto_name_subscript = true\n", all_on, symbol_off},
      {"render.auto_name = false\n", all_on, all_off},
      {"[render]\nauto_name_symbol = false\nauto_name = true\n", all_on, symbol_off},
      {"auto_name = true\nrender.auto_name = false\n", all_on, all_off},
      // The render table's auto_name counts only as a boolean.
      {"[render.auto_name]\nsubscript = false\n", all_on, all_on},
      // Wrong types are skipped one by one; a valid key beside them still counts.
      {"auto_name = \"no\"\n", all_on, all_on},
      {"auto_name = 0\n", all_on, all_on},
      {"auto_name = [false]\n[render]\nauto_name_subscript = false\nauto_name_symbol = 0\n", all_on,
       subscript_off},
      {"render = false\n", all_on, all_on},
      {"Auto_Name = false\nauto-name = false\n[auto_name_subscript]\n", all_on, all_on},
      {"# nothing but a comment\n", subscript_off, subscript_off},
      {"", symbol_off, symbol_off},
      // Malformed documents give the defaults.
      {"auto_name = false\nauto_name = false\n", all_on, all_on},
      {"auto_name = false\n[render]\n[render]\n", all_on, all_on},
      {"auto_name = false\nauto_name =\n", all_on, all_on},
      {"auto_name = False\n", all_on, all_on},
      {"auto_name = false # \xFF\n", all_on, all_on},
      {std::string_view("auto_name = false\0\n", 19), all_on, all_on},
  };
  expect_cases(cases);
}

// The drawing keys of the render table: each counts only as a string with a known value;
// anything else leaves the option as it was, silently.
TEST_F(ConfigFiles, StyleAndMultiplicationTakeKnownValuesOnly) {
  // Starts from all_on, so the naming options stay on and a case can differ from its defaults in
  // the drawing options alone.
  const auto with = [](latex::Style style, latex::Multiplication multiplication) {
    RenderOptions options = all_on;
    options.style = style;
    options.multiplication = multiplication;
    return options;
  };
  using latex::Multiplication;
  using latex::Style;
  const RenderOptions textbook = with(Style::Textbook, Multiplication::Juxtapose);
  // The cases that set "plain" and "juxtapose" start from the other value; started from all_on
  // they would pass even if the key were ignored. Likewise the "fancy" case starts from textbook,
  // to show that an unknown value keeps the caller's option and does not reset it to Plain.
  const Case cases[] = {
      {"[render]\nstyle = \"textbook\"\n", all_on, textbook},
      {"[render]\nstyle = \"plain\"\n", textbook, all_on},
      {"[render]\nmultiplication = \"cdot\"\n", all_on, with(Style::Plain, Multiplication::Cdot)},
      {"render.multiplication = \"times\"\nrender.style = \"textbook\"\n", all_on,
       with(Style::Textbook, Multiplication::Times)},
      {"[render]\nmultiplication = \"juxtapose\"\n", with(Style::Plain, Multiplication::Cdot),
       all_on},
      // Unknown values, other types and keys outside the render table change nothing.
      {"[render]\nstyle = \"Textbook\"\nmultiplication = \"dot\"\n", all_on, all_on},
      {"[render]\nstyle = \"fancy\"\n", textbook, textbook},
      {"[render]\nstyle = true\nmultiplication = 1\n", all_on, all_on},
      {"[render]\nstyle = [\"textbook\"]\n", all_on, all_on},
      {"style = \"textbook\"\nmultiplication = \"cdot\"\n", all_on, all_on},
      {"[render]\nstyle = \"textbook\"\nauto_name = false\n", all_on,
       RenderOptions{false, false, Style::Textbook, Multiplication::Juxtapose}},
  };
  expect_cases(cases);
}

// The document table: each key counts only with its own type and, for the two strings, a
// known value; anything else leaves its default, silently. The drawing options are untouched.
TEST_F(ConfigFiles, DocumentTableTakesKnownValuesOnly) {
  struct DocumentCase {
    std::string_view text;
    DocumentOptions expected;
  };
  // What an absent or skipped key must leave behind: a default-constructed value, since the caller
  // passes in defaults for the render options only.
  const DocumentOptions defaults;
  const auto with = [](bool group, bool comments, UnsupportedForm unsupported,
                       StatementSelection statements) {
    // Sets the first four members by position and leaves the others at their defaults. Reordering
    // the members of DocumentOptions would break these calls.
    return DocumentOptions{group, comments, unsupported, statements};
  };
  using Form = UnsupportedForm;
  using Selection = StatementSelection;
  // A wrong value costs only its own key, while a syntax error costs the whole file: the repeated
  // [document] header discards the valid group = true above it.
  const DocumentCase cases[] = {
      {"[document]\ngroup = true\n", with(true, false, Form::Text, Selection::All)},
      {"[document]\ncomments = true\n", with(false, true, Form::Text, Selection::All)},
      {"[document]\nunsupported = \"code\"\n", with(false, false, Form::Code, Selection::All)},
      {"[document]\nunsupported = \"omit\"\n", with(false, false, Form::Omit, Selection::All)},
      {"[document]\nstatements = \"formulas\"\n",
       with(false, false, Form::Text, Selection::Formulas)},
      {"document = { group = true, comments = true, unsupported = \"code\", statements = "
       "\"formulas\" }\n",
       with(true, true, Form::Code, Selection::Formulas)},
      // Every key at its default is the same as no table.
      {"[document]\ngroup = false\ncomments = false\nunsupported = \"text\"\nstatements = "
       "\"all\"\n",
       defaults},
      {"[document]\n", defaults},
      // Wrong types, unknown values, other spellings and keys outside the table.
      {"[document]\ngroup = 1\ncomments = \"yes\"\nunsupported = \"Code\"\nstatements = true\n",
       defaults},
      {"[document]\nunsupported = [\"omit\"]\nstatements = \"formula\"\n", defaults},
      {"group = true\ncomments = true\n[render]\nunsupported = \"code\"\n", defaults},
      {"document = true\n", defaults},
      {"[document]\ngroup = true\n[document]\n", defaults},  // malformed
      {"[Document]\ngroup = true\n", defaults},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.text);
    write("quillane.toml", c.text);
    testing::internal::CaptureStderr();
    // The parentheses around the braced value are needed: the preprocessor would otherwise split
    // the macro argument at the comma inside the braces. The syntax member is left out and takes
    // its initializer, Core.
    EXPECT_EQ(load_project(all_on, dir_ / "model.py"), (ProjectConfig{all_on, c.expected}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  // Naming keys and the document table in one file: load_project applies both, and
  // load_project_config must give the same render options from the same text.
  write("quillane.toml", "auto_name = false\n[document]\ngroup = true\n");
  EXPECT_EQ(load_project(all_on, dir_ / "model.py"),
            (ProjectConfig{all_off, with(true, false, Form::Text, Selection::All)}));
  EXPECT_EQ(load_project_config(all_on, dir_ / "model.py"), all_off);
  // Without a path there is nothing to search from, so the caller's render options come back
  // unchanged beside default document options.
  EXPECT_EQ(load_project(subscript_off, std::nullopt), (ProjectConfig{subscript_off, {}}));
}

// `[check] severity` as the located forms and the language server read it: known codes with
// known levels, the rest passed over; nothing without a file.
TEST_F(ConfigFiles, CheckSeverityTakesKnownCodesAndLevels) {
  write("quillane.toml",
        "[render]\nsyntax = \"extended\"\n\n[check.severity]\n\"quillane::unsupported\" = "
        "\"hint\"\n\"quillane::syntax\" = \"error\"\n\"quillane::name-collision\" = \"off\"\n"
        "\"quillane::empty\" = \"information\"\n\"quillane::config\" = \"warning\"\n"
        "\"quillane::typo\" = \"off\"\n\"quillane::tensor-index\" = \"loud\"\n");
  // Of the seven entries written above, five remain: the unknown code and the unknown level "loud"
  // are dropped. "off" is kept as an entry holding nullopt, which differs from a missing entry:
  // the first silences the code, the second says nothing about it.
  const CheckSeverities expected = {{"quillane::config", Severity::Warning},
                                    {"quillane::empty", Severity::Information},
                                    {"quillane::name-collision", std::nullopt},
                                    {"quillane::syntax", Severity::Error},
                                    {"quillane::unsupported", Severity::Hint}};
  fs::create_directories(dir_ / "sim");
  // The file lies one directory above the source, so this also shows that severities are found by
  // the same upward search as the other settings.
  EXPECT_EQ(load_check_severities(dir_ / "sim" / "setup.py"), expected);
  // Three texts lack a usable severity table. The fourth has a valid entry but defines the table
  // twice, which makes the document malformed, so even that entry is lost.
  for (const char* text : {"[check]\nseverity = \"hint\"\n", "[check]\n", "check = 1\n",
                           "[check.severity]\n\"quillane::empty\" = \"off\"\n[check.severity]\n"}) {
    SCOPED_TRACE(text);
    write("quillane.toml", text);
    EXPECT_TRUE(load_check_severities(dir_ / "model.py").empty());
  }
  // Relies on the machine having no quillane.toml in its root directory.
  EXPECT_TRUE(load_check_severities(fs::path("/") / "model.py").empty());
}

TEST_F(ConfigFiles, SyntaxTakesKnownValuesOnly) {
  RenderOptions textbook = all_on;
  textbook.style = latex::Style::Textbook;
  struct SyntaxCase {
    std::string_view text;
    ProjectConfig expected;
  };
  // The last text puts an unrelated multi-line string before the key. If the parser refused that
  // string, the whole file would be passed over and syntax would fall back to Core, so Extended
  // proves that it was accepted.
  const SyntaxCase cases[] = {
      {"[render]\nsyntax = \"extended\"\n", {all_on, {}, Syntax::Extended}},
      {"[render]\nsyntax = \"core\"\n", {all_on, {}, Syntax::Core}},
      {"[render]\nsyntax = \"extended\"\nstyle = \"textbook\"\n", {textbook, {}, Syntax::Extended}},
      // An unknown value, another type or a key outside the render table is the default.
      {"[render]\nsyntax = \"Extended\"\n", {all_on, {}, Syntax::Core}},
      {"[render]\nsyntax = \"python\"\n", {all_on, {}, Syntax::Core}},
      {"[render]\nsyntax = true\n", {all_on, {}, Syntax::Core}},
      {"syntax = \"extended\"\n", {all_on, {}, Syntax::Core}},
      // A line-ending backslash before a character outside ASCII is ordinary TOML.
      {"note = \"\"\"\\\n  \u03A9 is the angular frequency\"\"\"\n[render]\nsyntax = "
       "\"extended\"\n",
       {all_on, {}, Syntax::Extended}},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.text);
    write("quillane.toml", c.text);
    EXPECT_EQ(load_project(all_on, dir_ / "model.py"), c.expected);
  }
}

TEST(LoadProjectConfig, FindsTheNearestFileUpward) {
  struct Case {
    fs::path source;
    RenderOptions expected;
  };
  // The project file turns both options off, so all_off means it was reached and all_on means the
  // search stopped earlier or got nothing. The directory "missing" need not exist: it merely holds
  // no candidate. The path ending in "" stands for the directory itself, so the search begins in
  // deep.
  const Case cases[] = {
      {project / "model.py", all_off},
      {project / "src" / "deep" / "model.py", all_off},
      {project / "src" / "deep" / "missing" / "model.py", all_off},
      {project / "src" / "deep" / "", all_off},
      // A malformed file ends the search: the valid one above is never read.
      {project / "shadow" / "pkg" / "model.py", all_on},
      {project / "shadow" / "model.py", all_on},
      // A directory named quillane.toml is not the file: the search goes on upward.
      {project / "named" / "pkg" / "model.py", all_off},
      {project / "named" / "quillane.toml" / "README", all_off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    EXPECT_EQ(load_project_config(all_on, c.source), c.expected);
  }
}

TEST(LoadProjectConfig, RelativePathsStopAtTheCurrentDirectory) {
  struct Case {
    fs::path cwd;
    fs::path source;
    RenderOptions expected;
  };
  // A relative path is climbed only through its own components and is not made absolute. From src,
  // "deep/model.py" leads to deep and then src, so the file one level higher stays unseen; from
  // project, "src/deep/model.py" reaches it. A leading ".." does lead above the current directory,
  // as the last three cases show.
  const Case cases[] = {
      // A bare name searches the current directory only, not the project above it.
      {project / "src" / "deep", "model.py", all_on},
      {project / "src", "deep/model.py", all_on},
      {project, "src/deep/model.py", all_off},
      {project, "model.py", all_off},
      {project / "src", "../shadow/pkg/model.py", all_on},
      {project / "src", "../named/pkg/model.py", all_off},
      {project / "src", "../model.py", all_off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.string() + " " + c.source.string());
    // Must be a named local: a temporary would restore the directory before the load on the next
    // line.
    const WorkingDirectory cwd(c.cwd);
    EXPECT_EQ(load_project_config(all_on, c.source), c.expected);
  }
}

// The overlay over the disk, counting the candidates the search asks about.
class CountingFiles : public FileSystem {
 public:
  // Keeps a pointer and takes no ownership, so the wrapped file system must outlive this object.
  explicit CountingFiles(const FileSystem& base) : base_(&base) {}
  ReadResult read_regular_text(const fs::path& path) const override {
    return base_->read_regular_text(path);
  }
  // The search probes each candidate through this method, so counting here counts the directories
  // asked about. Reads are forwarded without being counted.
  bool is_regular_file(const fs::path& path) const override {
    ++asked;
    // The length is in bytes on POSIX systems and leaves out the terminating null, which matters
    // for the comparison with PATH_MAX below.
    longest = std::max(longest, path.native().size());
    return base_->is_regular_file(path);
  }
  // Mutable because the FileSystem interface is const, while the counters change with each
  // question.
  mutable std::size_t asked = 0;
  mutable std::size_t longest = 0;

 private:
  const FileSystem* base_;
};

// A source thousands of directories deep (a URI an editor sent): the directories whose
// quillane.toml could not be opened are passed over, the search asks once per directory that
// remains, and the file above them is found.
TEST(LoadProjectConfig, PathsOfThousandsOfSegmentsAreSearchedWithinTheLimit) {
  // The project file exists only in memory, so the test needs no real /lecture directory and could
  // not create one this deep anyway.
  OverlayFileSystem overlay(disk_file_system());
  overlay.set("/lecture/quillane.toml", "[render]\nsyntax = \"extended\"\n");
  std::string deep = "/lecture";
  constexpr std::size_t segments = 50000;
  // Every seventh segment adds five bytes with a doubled slash, the others two, which gives a path
  // of roughly 121,000 bytes, far above the usual Linux PATH_MAX of 4096. The doubled slashes
  // check that empty segments do not upset the search.
  for (std::size_t k = 0; k < segments; ++k) {
    deep += k % 7 == 0 ? "//run" : "/d";
  }
  // One source names a file and the other ends in slashes, so the search must cope with trailing
  // separators as well.
  const std::vector<std::string> sources = {deep + "/heat.py", deep + "///"};
  for (const std::string& source : sources) {
    // Only the last eight characters label the case; the whole path would flood the failure
    // message.
    SCOPED_TRACE(source.substr(source.size() - 8));
    CountingFiles files(overlay);
    EXPECT_EQ(load_project(all_on, fs::path(source), files).syntax, Syntax::Extended);
    // PATH_MAX counts the terminating null, so the longest path that can be opened has PATH_MAX -
    // 1 bytes.
    EXPECT_LE(files.longest, std::size_t{PATH_MAX - 1});
    // Guards against skipping too much. Each step upward shortens the path by at most five bytes,
    // so the first candidate that fits must lie just below the limit.
    EXPECT_GT(files.longest, std::size_t{PATH_MAX - 16});
    // A segment takes at least two bytes, a slash and a character, so at most half of PATH_MAX
    // directories can fit. Asking more often would mean that directories are asked twice or that
    // overlong ones are tried.
    EXPECT_LE(files.asked, std::size_t{PATH_MAX / 2});
  }
  // Within the limit, every directory is asked, the deepest first.
  std::string shallow = "/lecture/2024/heat";
  CountingFiles files(overlay);
  EXPECT_EQ(load_project(all_on, fs::path(shallow + "/model.py"), files).syntax, Syntax::Extended);
  // One question each for /lecture/2024/heat, /lecture/2024 and /lecture, where the file is found
  // and the search ends.
  EXPECT_EQ(files.asked, 3u);
}

TEST_F(ConfigFiles, WithoutAFileUpToTheRootTheDefaultsApply) {
  // Preconditions on the machine: a stray project file in either place would be found by the
  // searches below and make their results meaningless.
  ASSERT_FALSE(fs::exists("/quillane.toml"));
  ASSERT_FALSE(fs::exists(dir_.parent_path() / "quillane.toml"));
  // Two different sets of defaults show that the caller's value is handed back, not a built-in
  // one.
  for (const RenderOptions defaults : {all_on, subscript_off}) {
    EXPECT_EQ(load_project_config(defaults, dir_ / "a" / "b" / "model.py"), defaults);
    EXPECT_EQ(load_project_config(defaults, fs::path("/model.py")), defaults);
    EXPECT_EQ(load_project_config(defaults, fs::path("/")), defaults);
    EXPECT_EQ(load_project_config(defaults, fs::path("")), defaults);
    EXPECT_EQ(load_project_config(defaults, std::nullopt), defaults);
  }
}

TEST_F(ConfigFiles, UnreadableCandidatesShadowOrArePassedOver) {
  write("quillane.toml", "auto_name = false\n");
  // Not UTF-8: the nearer file wins and gives the defaults.
  write("binary/quillane.toml", "auto_name = true\n\xFF\xFE");
  // The outer file would give all_off, so all_on shows that the search ended at the nearer file
  // although its text could not be used.
  EXPECT_EQ(load_project_config(all_on, dir_ / "binary" / "model.py"), all_on);
  // A link is followed; a dangling link counts as no file at all.
  fs::create_directories(dir_ / "linked");
  fs::create_symlink(dir_ / "quillane.toml", dir_ / "linked" / "quillane.toml");
  // all_off comes from the contents of the link's target, not from the directory in which the
  // target lies.
  EXPECT_EQ(load_project_config(all_on, dir_ / "linked" / "model.py"), all_off);
  fs::create_directories(dir_ / "dangling");
  fs::create_symlink(dir_ / "missing.toml", dir_ / "dangling" / "quillane.toml");
  // Starts from symbol_off so that the outcomes stay apart: stopping at the dangling link would
  // return symbol_off, while all_off proves that the search went on to the parent's file.
  EXPECT_EQ(load_project_config(symbol_off, dir_ / "dangling" / "model.py"), all_off);
}

TEST_F(ConfigFiles, FilesThatTrapTheReaderGiveTheDefaults) {
  // Without the trap the file turns both options off; with it the document is malformed.
  write("quillane.toml", "auto_name = false\n");
  // The baseline for the loop: if the valid line had no effect by itself, getting all_on with a
  // trap appended would prove nothing.
  ASSERT_EQ(load_project_config(all_on, dir_ / "model.py"), all_off);
  for (const testing_support::TomlTrap& trap : testing_support::toml_traps) {
    SCOPED_TRACE(trap.name);
    write("quillane.toml", "auto_name = false\n" + std::string(trap.text));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_project_config(all_on, dir_ / "model.py"), all_on);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(ConfigFiles, LargeAndDeeplyNestedFilesGiveTheDefaults) {
  // Arrays nested 200,000 deep and never closed. The parser has to give up without exhausting the
  // stack, and the result is the defaults.
  write("quillane.toml", "auto_name = " + std::string(200'000, '['));
  EXPECT_EQ(load_project_config(all_on, dir_ / "model.py"), all_on);
  // A dotted key of 200,000 segments nests as many tables: no longer a stack overflow.
  std::string deep_key = "auto_name = false\n[render]\na";
  for (int i = 0; i < 200'000; ++i) {
    deep_key += ".a";
  }
  write("quillane.toml", deep_key + " = 1\n");
  // The valid auto_name = false on the first line is dropped too, since the document is refused as
  // a whole.
  EXPECT_EQ(load_project_config(all_on, dir_ / "model.py"), all_on);
  std::string big = "auto_name = false\n";
  // Grows the file past 5 MiB (5 << 20 is 5,242,880 bytes) with comments only. Size alone is no
  // reason to refuse a file, so here the key does count and the result is all_off.
  while (big.size() < (5 << 20)) {
    big += "# padding padding padding padding padding padding padding padding padding\n";
  }
  write("quillane.toml", big);
  EXPECT_EQ(load_project_config(all_on, dir_ / "model.py"), all_off);
}

// Each mistake gives one located message; every valid key and value gives none.
TEST(CheckConfigText, EachMistakeIsOneLocatedMessage) {
  struct Row {
    const char* text;
    const char* problem;  // "LINE:COLUMN severity message"
  };
  // Lines and columns count from 1. A wrong value is located at the value, an unknown name at the
  // name: in style = "textbok" the opening quote is column 9, and in [rendr] the name begins at
  // column 2, after the bracket. Syntax errors are the only ones with severity error, because they
  // alone discard the whole file.
  const Row rows[] = {
      {"[render]\nstyle = \"textbok\"\n",
       "2:9 warning \"style\" in [render] takes \"plain\" or \"textbook\", not the string "
       "\"textbok\"; did you mean \"textbook\"?"},
      {"[render]\nstlye = \"textbook\"\n",
       "2:1 warning unknown key \"stlye\" in [render]; did you mean \"style\"?"},
      {"[rendr]\nstyle = \"textbook\"\n",
       "1:2 warning unknown table [rendr]; did you mean [render]?"},
      {"style = \"textbook\"\n",
       "1:1 warning unknown key \"style\" at the top level; \"style\" belongs in [render]"},
      {"[document]\ngroup = \"true\"\n",
       "2:9 warning \"group\" in [document] takes true or false, not the string \"true\"; "
       "write it without quotes"},
      {"[document]\nstatements = 3\n",
       "2:14 warning \"statements\" in [document] takes \"all\" or \"formulas\", not a number"},
      {"render = 1\n", "1:1 warning \"render\" is a table: write [render] above its keys"},
      {"[auto_name]\nsubscipt = false\n",
       "2:1 warning unknown key \"subscipt\" in [auto_name]; did you mean \"subscript\"?"},
      {"[document]\nzebra = 1\n",
       "2:1 warning unknown key \"zebra\" in [document]; in [document] a file takes group, "
       "comments, unsupported, statements, functions, loops, figures, equation_strings, "
       "equation_labels, front_matter, values, precision or exclude"},
      {"[render]\nstyle = \"plain\"\nstyle = \"textbook\"\n",
       "3:9 error not valid TOML, so the whole file is passed over: cannot redefine existing "
       "string 'style'"},
      {"[document]\nexclude = \"build\"\n",
       "2:11 warning \"exclude\" in [document] takes an array of globs in quotes, such as "
       "[\"build/*\", \"scratch_*.py\"]"},
      {"[chek]\n", "1:2 warning unknown table [chek]; did you mean [check]?"},
      {"[check]\nseverity = \"hint\"\n",
       "2:12 warning \"severity\" in [check] takes a table of diagnostic codes, such as "
       "[check.severity] with \"quillane::unsupported\" = \"hint\""},
      {"[check.severity]\n\"quillane::unsuported\" = \"hint\"\n",
       "2:1 warning unknown diagnostic code \"quillane::unsuported\" in [check.severity]; did "
       "you mean \"quillane::unsupported\"?"},
      {"[check.severity]\n\"quillane::syntax\" = \"of\"\n",
       "2:22 warning \"quillane::syntax\" in [check.severity] takes \"error\", \"warning\", "
       "\"information\", \"hint\" or \"off\", not the string \"of\"; did you mean \"off\"?"},
      {"[check.severity]\n\"quillane::syntax\" = false\n",
       "2:22 warning \"quillane::syntax\" in [check.severity] takes \"error\", \"warning\", "
       "\"information\", \"hint\" or \"off\", not a boolean"},
      {"[document]\nvalues = \"step\"\n",
       "2:10 warning \"values\" in [document] takes \"none\", \"result\" or \"steps\", not the "
       "string \"step\"; did you mean \"steps\"?"},
      {"[document]\nprecision = 0\n",
       "2:13 warning \"precision\" in [document] takes an integer from 1 to 17, not a number"},
      {"[document]\nprecision = 18\n",
       "2:13 warning \"precision\" in [document] takes an integer from 1 to 17, not a number"},
      {"[document]\nprecision = \"4\"\n",
       "2:13 warning \"precision\" in [document] takes an integer from 1 to 17, not the string "
       "\"4\""},
      {"[render\n",
       "1:8 error not valid TOML, so the whole file is passed over: expected ']', saw '\\n'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const SettingProblems problems = check_config_text("quillane.toml", row.text);
    // Has to be an ASSERT, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(problems.size(), 1u);
    const SettingProblem& p = problems.front();
    EXPECT_EQ(p.file, "quillane.toml");
    // Joins position, severity and message into the form used in the table, so one comparison
    // covers them all. Any severity other than Error is shown as "warning".
    EXPECT_EQ(std::to_string(p.line) + ":" + std::to_string(p.column) + " " +
                  (p.severity == Severity::Error ? "error " : "warning ") + p.message,
              row.problem);
  }
  // Holds the keys of [render], [document] and [check.severity] with valid values, so a newly
  // added key belongs here as well. The top-level auto_name is tested separately below: it can be
  // a boolean or a table, and one document cannot hold both.
  const std::string every_key =
      "[render]\nauto_name = false\nauto_name_subscript = true\nauto_name_symbol = false\n"
      "style = \"textbook\"\nmultiplication = \"times\"\nsyntax = \"extended\"\n"
      "[document]\ngroup = true\ncomments = false\nunsupported = \"omit\"\n"
      "statements = \"formulas\"\nfunctions = true\nloops = true\nfigures = true\n"
      "equation_strings = true\nequation_labels = true\nfront_matter = false\n"
      "values = \"steps\"\nprecision = 6\n"
      "exclude = [\"build/*\", \"scratch_*.py\"]\n"
      "[check.severity]\n\"quillane::unsupported\" = \"hint\"\n\"quillane::syntax\" = \"off\"\n"
      "\"quillane::config\" = \"information\"\n";
  EXPECT_TRUE(check_config_text("quillane.toml", "auto_name = false\n").empty());
  EXPECT_TRUE(check_config_text("quillane.toml", "[auto_name]\nsubscript = false\nsymbol = true\n")
                  .empty());
  EXPECT_TRUE(check_config_text("quillane.toml", every_key).empty());
  // The reader's traps are each one error, never a crash.
  for (const testing_support::TomlTrap& trap : testing_support::toml_traps) {
    SCOPED_TRACE(trap.name);
    const SettingProblems problems = check_config_text("quillane.toml", trap.text);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front().severity, Severity::Error);
  }
}

// Where each setting came from: the line of the key that set it last, or the default.
TEST_F(ConfigFiles, SettingsInForceSayWhereEachComesFrom) {
  write("quillane.toml",
        "auto_name = false\n[render]\nsyntax = \"extended\"\nauto_name_symbol = true\n"
        "stlye = \"x\"\n[document]\ngroup = true\n");
  const SettingsInForce found = settings_in_force({}, dir_ / "model.py");
  ASSERT_TRUE(found.file.has_value());
  std::string listed;
  // Flattens the settings to table.name=value@line, which checks their order along with their
  // contents.
  for (const SettingInForce& setting : found.settings) {
    listed += setting.table + "." + setting.name + "=" + setting.value + "@" +
              std::to_string(setting.line) + " ";
  }
  EXPECT_EQ(listed,
            "render.syntax=extended@3 render.style=plain@0 render.multiplication=juxtapose@0 "
            "render.auto_name_subscript=false@1 render.auto_name_symbol=true@4 "
            "document.group=true@7 document.comments=false@0 document.unsupported=text@0 "
            "document.statements=all@0 document.functions=false@0 document.loops=false@0 "
            "document.figures=false@0 document.equation_strings=false@0 "
            "document.equation_labels=false@0 document.front_matter=false@0 "
            "document.values=none@0 document.precision=4@0 ");
  ASSERT_EQ(found.problems.size(), 1u);
  EXPECT_EQ(found.problems.front().line, 5u);
  // Both entry points must agree on the outcome, or the settings shown to a user would differ from
  // those a file is drawn with.
  EXPECT_EQ(found.config, load_project({}, dir_ / "model.py"));
}

}  // namespace
}  // namespace markdown
}  // namespace quillane
