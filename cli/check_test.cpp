// End-to-end: `check` over several files in each format, on a small set of fixtures
// (valid, unsupported statements, a syntax error after a lookup and a non-ASCII
// character, a missing file, a non-UTF-8 file, a directory, a file named twice), its
// exit statuses, and the runner's escaping of GitHub annotations.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_report.hpp"
#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

using quillane::testing_support::Outcome;

// Runs the built program on small Python files in a scratch directory and compares its output, its
// errors and its exit status with exact expected text. SetUp writes the fixtures before each test;
// `run_all` checks all of them in one format and `run` takes any arguments. The format tests share
// `read_errors`, since what goes to standard error does not depend on the format. The test of the
// escaping functions calls them directly and needs no fixture, so it stands outside the class.
class Check : public quillane::testing_support::ScratchTest {
 protected:
  void SetUp() override {
    // Runs first because `write` and `dir_`, used below, belong to the base fixture.
    ScratchTest::SetUp();
    write("valid.py", "\"\"\"\n# Orbit\n\"\"\"\nv = sqrt(G * M / r)\n");
    // The two lines take 25 and 18 bytes, which gives the ranges 0 to 25 and 25 to 43 in the JSON
    // test.
    write("unsupported.py", "fig, ax = plt.subplots()\nparams = {\"a\": 1}\n");
    // The '(' is byte 18 of its line in the source and byte 28 in the checked copy, where
    // the lookup is longer; it is character 17.
    write("syntax.py", "\"\"\"\n\xce\x94 in prose\n\"\"\"\n\xcf\x88 = ::alpha:: * (x +\nz = 2\n");
    // The byte E9 opens a multi-byte sequence in UTF-8 but a line feed follows it, so the file is
    // not valid UTF-8 and must be refused.
    write("latin1.py", "x = 1\n# caf\xe9\n");
    // A directory given as a file must be reported as a read failure and not be walked.
    std::filesystem::create_directory(dir_ / "sub");
  }

  // Every fixture, a missing file and a directory, then the valid file again.
  Outcome run_all(const std::string& format) {
    // The names are relative, so the expected text does not depend on where the scratch directory
    // is. Naming valid.py again at the end shows that a repeated file is checked again and that
    // files after a failure are still checked.
    return quillane::testing_support::run_binary(
        QUILLANE_BINARY, dir_,
        {"check", "--format", format, "valid.py", "unsupported.py", "syntax.py", "missing.py",
         "latin1.py", "sub", "valid.py"},
        dir_);
  }

  // Passes the arguments as they are, for tests that need their own files or options.
  Outcome run(std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, std::move(args), dir_);
  }
};

// The files that cannot be read, on standard error in every format.
constexpr std::string_view read_errors = R"--(Error: failed to read missing.py

Caused by:
    No such file or directory
Error: failed to read latin1.py

Caused by:
    stream did not contain valid UTF-8
Error: failed to read sub

Caused by:
    Is a directory
)--";

// Pins the blank line between reports. The three unreadable files between syntax.py and the last
// valid.py leave neither a heading nor an extra blank line on standard output.
TEST_F(Check, TextPutsEachReportUnderItsPath) {
  const Outcome outcome = run_all("text");
  // No --fail-on is given, so the status comes from the files that cannot be read and not from the
  // diagnostics.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, read_errors);
  EXPECT_EQ(outcome.out, R"--(valid.py:
ok

unsupported.py:
Warning[quillane::unsupported]: unexpected token Comma
Warning[quillane::unsupported]: unsupported expression: fig, ax
Warning[quillane::unsupported]: unsupported token near "{\"a\": 1}"
Warning[quillane::unsupported]: unsupported expression: {"a": 1}

syntax.py:
Error[quillane::syntax]: '(' was never closed at byte offset 37
Warning[quillane::unsupported]: expected expression, found Eof
Warning[quillane::unsupported]: unsupported expression: α * (x +

valid.py:
ok
)--");
}

// One diagnostic per statement, in plain words with what to do; the text form keeps every
// message as it was.
TEST_F(Check, ConciseLocatesEveryDiagnostic) {
  const Outcome outcome = run_all("concise");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, read_errors);
  EXPECT_EQ(
      outcome.out,
      R"--(unsupported.py:1:1: warning: `fig, ax` is not drawn: unexpected `,`; the extended language draws it: `[render] syntax = "extended"` in quillane.toml [quillane::unsupported]
unsupported.py:2:1: warning: `{"a": 1}` is not drawn: cannot read `{`; the extended language draws it: `[render] syntax = "extended"` in quillane.toml [quillane::unsupported]
syntax.py:4:17: error: Python cannot parse the file: '(' was never closed [quillane::syntax]
syntax.py:4:1: warning: `α * (x +` is not drawn: it ends where more should follow; put `# quillane: ignore` on the line above to leave it out [quillane::unsupported]
)--");
}

TEST_F(Check, GithubPrintsEscapedAnnotations) {
  const Outcome outcome = run_all("github");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, read_errors);
  EXPECT_EQ(
      outcome.out,
      R"--(::warning file=unsupported.py,line=1,col=1,title=quillane%3A%3Aunsupported::`fig, ax` is not drawn: unexpected `,`; the extended language draws it: `[render] syntax = "extended"` in quillane.toml
::warning file=unsupported.py,line=2,col=1,title=quillane%3A%3Aunsupported::`{"a": 1}` is not drawn: cannot read `{`; the extended language draws it: `[render] syntax = "extended"` in quillane.toml
::error file=syntax.py,line=4,col=17,title=quillane%3A%3Asyntax::Python cannot parse the file: '(' was never closed
::warning file=syntax.py,line=4,col=1,title=quillane%3A%3Aunsupported::`α * (x +` is not drawn: it ends where more should follow; put `# quillane: ignore` on the line above to leave it out
)--");
}

TEST_F(Check, JsonIsOneDocumentForTheRun) {
  const Outcome outcome = run_all("json");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, read_errors);
  EXPECT_EQ(outcome.out, R"--([
  {
    "path": "valid.py",
    "diagnostics": []
  },
  {
    "path": "unsupported.py",
    "diagnostics": [
      {
        "code": "quillane::unsupported",
        "message": "`fig, ax` is not drawn: unexpected `,`; the extended language draws it: `[render] syntax = \"extended\"` in quillane.toml",
        "range": {
          "start": 0,
          "end": 25
        },
        "severity": "Warning",
        "line": 1,
        "column": 1
      },
      {
        "code": "quillane::unsupported",
        "message": "`{\"a\": 1}` is not drawn: cannot read `{`; the extended language draws it: `[render] syntax = \"extended\"` in quillane.toml",
        "range": {
          "start": 25,
          "end": 43
        },
        "severity": "Warning",
        "line": 2,
        "column": 1
      }
    ]
  },
  {
    "path": "syntax.py",
    "diagnostics": [
      {
        "code": "quillane::syntax",
        "message": "Python cannot parse the file: '(' was never closed",
        "range": {
          "start": 0,
          "end": 1
        },
        "severity": "Error",
        "line": 4,
        "column": 17
      },
      {
        "code": "quillane::unsupported",
        "message": "`α * (x +` is not drawn: it ends where more should follow; put `# quillane: ignore` on the line above to leave it out",
        "range": {
          "start": 20,
          "end": 42
        },
        "severity": "Warning",
        "line": 4,
        "column": 1
      }
    ]
  },
  {
    "path": "valid.py",
    "diagnostics": []
  }
]
)--");
}

// One object per file and line, each the file's member of the json form, written as each
// file is checked, so that runs joined by xargs still read as one stream.
TEST_F(Check, JsonLinesHoldOneFilePerLine) {
  const Outcome lines = run_all("jsonl");
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, read_errors);
  // A second run in the json form supplies the expected value, so the two formats cannot drift
  // apart unnoticed.
  const nlohmann::json whole = nlohmann::json::parse(run_all("json").out);
  std::vector<nlohmann::json> parsed;
  std::string_view rest = lines.out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Has to be an ASSERT, which leaves the test: npos + 1 wraps to 0, so nothing would be removed
    // from `rest` and the loop would not end.
    ASSERT_NE(end, std::string_view::npos) << "the last line ends with a line feed";
    parsed.push_back(nlohmann::json::parse(rest.substr(0, end)));
    rest.remove_prefix(end + 1);
  }
  // Builds one array from the parsed lines, so the number and the order of the files are compared
  // as well.
  EXPECT_EQ(nlohmann::json(parsed), whole);
  // Comparing parsed values ignores spacing and the order of the keys; this comparison of the raw
  // first line pins both.
  EXPECT_EQ(lines.out.substr(0, lines.out.find('\n')), R"({"path":"valid.py","diagnostics":[]})");
}

// A line feed, a carriage return or a "%" in a path is escaped as the github form escapes
// it, so that each diagnostic stays one line.
TEST_F(Check, ConcisePathsStayOnOneLine) {
  write("two\nlines%.py", "fig, ax = plt.subplots()\n");
  write("cr\r.py", "fig, ax = plt.subplots()\n");
  const Outcome outcome = run({"check", "--format", "concise", "two\nlines%.py", "cr\r.py"});
  const std::string message =
      " warning: `fig, ax` is not drawn: unexpected `,`; the extended language draws it: `[render] "
      "syntax = \"extended\"` in quillane.toml [quillane::unsupported]\n";
  EXPECT_EQ(outcome.out, "two%0Alines%25.py:1:1:" + message + "cr%0D.py:1:1:" + message);
}

// Each case gives a command line and its status. Warnings alone leave the status at 0 unless
// --fail-on asks for them, an unreadable file gives 1 without that option, and leaving out the
// file is a usage error with 2.
TEST_F(Check, ExitStatusFollowsReadFailuresAndFailOn) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"check", "valid.py", "unsupported.py"}, 0},
      {{"check", "valid.py", "missing.py"}, 1},
      {{"check", "--fail-on", "warning", "valid.py"}, 0},
      {{"check", "--fail-on", "warning", "valid.py", "unsupported.py"}, 1},
      {{"check", "--fail-on", "error", "valid.py", "unsupported.py"}, 0},
      {{"check", "--fail-on", "error", "unsupported.py", "syntax.py"}, 1},
      {{"check", "--format", "concise", "--fail-on", "error", "syntax.py"}, 1},
      {{"check", "--fail-on", "warning", "-"}, 1},  // a file named "-", not standard input
      {{"check", "--format", "json"}, 2},
  };
  for (const Case& c : cases) {
    // Joins the arguments so that a failed expectation in the loop shows which command line it
    // belongs to.
    std::string label;
    for (const std::string& arg : c.args) {
      label += arg + " ";
    }
    SCOPED_TRACE(label);
    EXPECT_EQ(run(c.args).status, c.status);
  }
  // Reports are printed as usual when --fail-on fails the run; a read failure of the only
  // file in the text form keeps its short message.
  const Outcome failed = run({"check", "--fail-on", "warning", "unsupported.py"});
  // The threshold may change the exit status but not what is printed, so both runs must give the
  // same standard output.
  EXPECT_EQ(failed.out, run({"check", "unsupported.py"}).out);
  // With one file in the text form the message is the bare system error, with neither the path nor
  // a "Caused by:" part.
  EXPECT_EQ(run({"check", "-"}).err, "Error: No such file or directory\n");
}

// A project's [check] severity sets how loud each code is in the located forms and for
// --fail-on; the text form stays as it always was.
TEST_F(Check, ProjectSeveritiesSetHowLoudEachCodeIs) {
  std::filesystem::create_directory(dir_ / "rod");
  write("rod/setup.py",
        "\"\"\"\n# Heat equation set-up\n\"\"\"\nimport numpy as np\n\n"
        "L = 1.0  # Stabl\xc3\xa4nge\nalpha = 1.0e-4\nu0 = lambda x: np.sin(np.pi * x)\n");
  const std::string first =
      "`1.0e-4` is not drawn: unexpected `e`; scientific notation needs `[render] syntax = "
      "\"extended\"` in quillane.toml [quillane::unsupported]\n";
  const std::string second =
      "`lambda x: np.sin(np.pi * x)` is not drawn: unexpected `x`; put `# quillane: ignore` on "
      "the line above to leave it out [quillane::unsupported]\n";
  struct Case {
    std::string level;
    std::string concise;  // the report of the concise form
    std::string github;   // the first annotation's command
    int fail_on_warning;
    int fail_on_error;
  };
  const auto concise = [&](const std::string& severity) {
    return "rod/setup.py:7:1: " + severity + ": " + first + "rod/setup.py:8:1: " + severity + ": " +
           second;
  };
  const std::vector<Case> cases = {
      {"", concise("warning"), "::warning", 1, 0},
      {"warning", concise("warning"), "::warning", 1, 0},
      {"hint", concise("hint"), "::notice", 0, 0},
      {"information", concise("information"), "::notice", 0, 0},
      {"error", concise("error"), "::error", 1, 1},
      {"off", "", "", 0, 0},
  };
  const Outcome text_before = run({"check", "rod/setup.py"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    write("rod/quillane.toml", c.level.empty()
                                   ? std::string("[render]\nstyle = \"plain\"\n")
                                   : "[check.severity]\n\"quillane::unsupported\" = \"" + c.level +
                                         "\"\n\"quillane::syntax\" = \"off\"\n");
    EXPECT_EQ(run({"check", "--format", "concise", "rod/setup.py"}).out, c.concise);
    EXPECT_EQ(run({"check", "--format", "github", "rod/setup.py"}).out.substr(0, c.github.size()),
              c.github);
    EXPECT_EQ(run({"check", "--format", "concise", "--fail-on", "warning", "rod/setup.py"}).status,
              c.fail_on_warning);
    EXPECT_EQ(run({"check", "--format", "jsonl", "--fail-on", "error", "rod/setup.py"}).status,
              c.fail_on_error);
    const nlohmann::json json =
        nlohmann::json::parse(run({"check", "--format", "json", "rod/setup.py"}).out);
    if (c.level == "off") {
      EXPECT_TRUE(json[0]["diagnostics"].empty());
    } else {
      EXPECT_EQ(json[0]["diagnostics"][1]["severity"], c.level == "hint"          ? "Hint"
                                                       : c.level == "information" ? "Information"
                                                       : c.level == "error"       ? "Error"
                                                                                  : "Warning");
    }
    // The text form, and its --fail-on, as always.
    const Outcome text = run({"check", "--fail-on", "warning", "rod/setup.py"});
    EXPECT_EQ(text.out, text_before.out);
    EXPECT_EQ(text.status, 1);
  }
  // A settings problem is quieted by its code, quillane::config, in the file it is in too.
  write("rod/quillane.toml",
        "[check.severity]\n\"quillane::unsupported\" = \"off\"\n\"quillane::config\" = \"hint\"\n"
        "[render]\nstlye = \"textbook\"\n");
  EXPECT_EQ(run({"check", "--format", "concise", "--fail-on", "warning", "rod/setup.py"}).out,
            "rod/quillane.toml:5:1: hint: unknown key \"stlye\" in [render]; did you mean "
            "\"style\"? [quillane::config]\n");
}

TEST_F(Check, LostOutputIsReportedWhenTheStatusIsAlreadyOne) {
  // The device accepts being opened and fails each write for lack of space, which makes it a
  // simple source of lost output. Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  quillane::testing_support::RunOptions options;
  options.stdout_path = "/dev/full";
  const std::string lost =
      "Error: failed to write the output\n\nCaused by:\n    No space left on device\n";
  // The status is already 1 because of the threshold, so `run` stays silent about its own flush
  // and run_check has to report the loss.
  Outcome outcome = quillane::testing_support::run_binary(
      QUILLANE_BINARY, dir_, {"check", "--fail-on", "warning", "unsupported.py"}, dir_, options);
  EXPECT_EQ(outcome.status, 1);
  // Comparing the whole text also shows that the loss is reported once and not by both functions.
  EXPECT_EQ(outcome.err, lost);
  // Here the status is 1 because of a read failure. The JSON array is written after the last file,
  // so the read error comes first and the lost output second.
  outcome = quillane::testing_support::run_binary(
      QUILLANE_BINARY, dir_, {"check", "--format", "json", "valid.py", "missing.py"}, dir_,
      options);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(
      outcome.err,
      "Error: failed to read missing.py\n\nCaused by:\n    No such file or directory\n" + lost);
}

// Files checked in several processes are reported in the order they were named, byte for
// byte as one process reports them: a settings file's problems once, before the first file
// drawn with it, whichever process drew that file; read failures in between; the status.
TEST_F(Check, ManyProcessesPrintWhatOneDoes) {
  write("quillane.toml", "[render]\nstlye = \"plain\"\n");
  write("sub/quillane.toml", "[document]\ngroup = \"true\"\n");
  write("sub/deep.py", "E = m * c**2\n");
  const std::vector<std::string> files = {"sub/deep.py", "valid.py",  "unsupported.py",
                                          "missing.py",  "syntax.py", "latin1.py",
                                          "sub/deep.py", "sub",       "valid.py"};
  for (const std::string format : {"text", "concise", "github", "json", "jsonl"}) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--fail-on", "warning"}}) {
      std::vector<Outcome> outcomes;
      for (const char* jobs : {"1", "2", "4", "9", "16"}) {
        std::vector<std::string> args = {"check", "-j", jobs, "--format", format};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), files.begin(), files.end());
        outcomes.push_back(run(args));
      }
      ASSERT_NE(outcomes.front().out, "");
      for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.out, outcomes.front().out) << format;
        EXPECT_EQ(outcome.err, outcomes.front().err) << format;
        EXPECT_EQ(outcome.status, outcomes.front().status) << format;
      }
    }
  }
  const Outcome concise =
      run({"check", "-j", "3", "--format", "concise", "sub/deep.py", "valid.py", "sub/deep.py"});
  EXPECT_EQ(concise.out,
            "sub/quillane.toml:2:9: warning: \"group\" in [document] takes true or false, not the "
            "string \"true\"; write it without quotes [quillane::config]\n"
            "quillane.toml:2:1: warning: unknown key \"stlye\" in [render]; did you mean "
            "\"style\"? [quillane::config]\n");
  const Outcome zero = run({"check", "-j", "0", "valid.py"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_EQ(zero.err.substr(0, zero.err.find('\n')),
            "error: invalid value '0' for '--jobs <N>': at least one process");
}

// Compares both forms for each text: line breaks and "%" are replaced in both, ':' and ',' in
// properties alone, and the bytes of a non-ASCII letter pass through unchanged. "%0A" becoming
// "%250A" shows that text which looks escaped is escaped again and so keeps its meaning.
TEST(GithubEscaping, FollowsTheRunnersRules) {
  struct Case {
    std::string_view text;
    std::string_view data;
    std::string_view property;
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"%0A", "%250A", "%250A"},
      {"a\r\nb\nc\rd", "a%0D%0Ab%0Ac%0Dd", "a%0D%0Ab%0Ac%0Dd"},
      {"quillane::syntax", "quillane::syntax", "quillane%3A%3Asyntax"},
      {"dir,name/a:b.py", "dir,name/a:b.py", "dir%2Cname/a%3Ab.py"},
      {"\xce\xb1 = 1", "\xce\xb1 = 1", "\xce\xb1 = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quillane::cli::github_escape_data(c.text), c.data);
    EXPECT_EQ(quillane::cli::github_escape_property(c.text), c.property);
  }
}

TEST_F(Check, GithubEscapesPathsAndMessages) {
  write("a,b:c%.py", "fig, ax = plt.subplots()\n");
  const Outcome outcome = run({"check", "--format", "github", "a,b:c%.py"});
  EXPECT_EQ(outcome.out,
            "::warning file=a%2Cb%3Ac%25.py,line=1,col=1,title=quillane%3A%3Aunsupported::"
            "`fig, ax` is not drawn: unexpected `,`; the extended language draws it: `[render] "
            "syntax = \"extended\"` in quillane.toml\n");
}

}  // namespace

namespace {

const std::filesystem::path project =
    std::filesystem::path(QUILLANE_SOURCE_DIR) / "cli" / "testdata" / "config";

class Settings : public quillane::testing_support::ScratchTest {
 protected:
  Outcome run(std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, project, std::move(args), dir_);
  }
};

// The settings in force with their origins, then every mistake of the project's
// quillane.toml, the sidecar, the stub and the directives, each where it is.
TEST_F(Settings, ConfigListsTheSettingsAndEveryProblem) {
  const Outcome outcome = run({"config", "pendulum.py"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, quillane::testing_support::read_file_bytes(project / "pendulum.config"));
  // A directory: its quillane.toml alone.
  const Outcome directory = run({"config", "."});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.out.find("\n4 problems:\nquillane.toml:4:9: warning: "), std::string::npos)
      << directory.out;
  // Clean settings, and a file that cannot be read.
  write("quillane.toml", "[render]\nsyntax = \"extended\"\n");
  const Outcome clean =
      quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, {"config"}, dir_);
  EXPECT_EQ(clean.status, 0);
  EXPECT_TRUE(clean.out.ends_with("\nno problems\n")) << clean.out;
  const Outcome missing = run({"config", "missing.py"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Error: failed to read missing.py\n\nCaused by:\n    No such file or directory\n");
}

// The located forms report a settings file's problems once per run, before the first file
// drawn with it; a file's own with it. The text form says nothing of them, as always.
TEST_F(Settings, CheckReportsEachSettingsFileOnce) {
  const Outcome concise = run({"check", "--format", "concise", "other.py", "pendulum.py"});
  EXPECT_EQ(concise.status, 0);
  std::vector<std::string> files;
  for (std::size_t at = 0; at < concise.out.size();) {
    const std::size_t end = concise.out.find('\n', at);
    const std::string line = concise.out.substr(at, end - at);
    files.push_back(line.substr(0, line.find(':')));
    at = end + 1;
  }
  EXPECT_EQ(files, (std::vector<std::string>{"quillane.toml", "quillane.toml", "quillane.toml",
                                             "quillane.toml", "pendulum.quillane.toml",
                                             "pendulum.pyi", "pendulum.py", "pendulum.py"}));
  EXPECT_NE(concise.out.find("pendulum.quillane.toml:2:7: error: not valid TOML"),
            std::string::npos);
  // The sidecar's syntax error is an error: --fail-on error fails the run.
  EXPECT_EQ(run({"check", "--format", "github", "--fail-on", "error", "pendulum.py"}).status, 1);
  EXPECT_EQ(run({"check", "--format", "github", "--fail-on", "error", "other.py"}).status, 0);
  const Outcome text = run({"check", "--fail-on", "error", "pendulum.py"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "ok\n");
  // JSON: one member per file, the settings files among them.
  const nlohmann::json json =
      nlohmann::json::parse(run({"check", "--format", "json", "pendulum.py", "other.py"}).out);
  std::vector<std::string> paths;
  for (const nlohmann::json& file : json) {
    paths.push_back(file["path"]);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"quillane.toml", "pendulum.quillane.toml",
                                             "pendulum.pyi", "pendulum.py", "other.py"}));
  EXPECT_EQ(json[0]["diagnostics"][0]["code"], "quillane::config");
  EXPECT_EQ(json[0]["diagnostics"][0]["line"], 4);
  EXPECT_EQ(json[0]["diagnostics"][0]["range"]["start"], 88);  // "textbok"
}

}  // namespace
