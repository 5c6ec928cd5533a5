// End-to-end: runs the built executable and checks standard output, standard
// error and the exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

namespace fs = std::filesystem;
using quillane::testing_support::Outcome;

// Runs the command-line program once per call in a scratch directory and compares what it prints
// and returns with literal expectations. A test writes its sources with `write`, passes either the
// returned path or a bare file name to `run`, and checks the `Outcome`. The cases share one
// convention: status 0 goes with standard output, 1 with a failure met while doing the work,
// reported as "Error: ", and 2 with a bad command line, reported as "error: " or by printing the
// help. Most texts are compared exactly, so rewording a message in the program means editing it
// here too.
class Cli : public quillane::testing_support::ScratchTest {
 protected:
  // Runs the binary with `args` in the test's directory.
  Outcome run(std::vector<std::string> args) {
    // The second argument is the directory the program runs in, which is why bare names such as
    // "model.py" resolve to files made by `write`. The fourth is the test's scratch directory,
    // here the same one.
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, std::move(args), dir_);
  }
};

TEST_F(Cli, HelpRequestsSucceedOnStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"},
                                             {"--help"},
                                             {"help"},
                                             {"render", "--help"},
                                             {"check", "-h"},
                                             {"help", "symbols"}}) {
    // Front and back are the same word when there is one argument, so it is printed once: {"-h"}
    // is traced as "-h", {"render", "--help"} as "render --help".
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("Usage"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
  // "Usage" above would match any help text, so these two checks tell the program's help from a
  // command's.
  EXPECT_NE(run({"--help"}).out.find("Render Python math metadata as Markdown and LaTeX"),
            std::string::npos);
  EXPECT_NE(run({"render", "--help"}).out.find("--format"), std::string::npos);
  // `help` alone is the program's help; `help COMMAND` is the command's, as `COMMAND --help`.
  EXPECT_EQ(run({"help"}).out, run({"--help"}).out);
  // The elements are copied into `std::string` because the expected usage line below is built with
  // `+`, which two character pointers do not support.
  for (const std::string command : {"render", "symbols", "check"}) {
    SCOPED_TRACE(command);
    const std::string help = run({"help", command}).out;
    EXPECT_EQ(help, run({command, "--help"}).out);
    // Two empty outputs would also compare equal above; this makes sure there is text, and that it
    // belongs to the command asked for. The space after the name keeps a longer command name from
    // matching.
    EXPECT_TRUE(help.starts_with("Usage: quillane " + command + " ")) << help;
  }
}

TEST_F(Cli, VersionIsTheProjectVersionOnStandardOutput) {
  // Wrapping the first literal in `std::string` makes the `+` a string concatenation. The newline
  // is part of the expected output, so nothing may follow the version.
  const std::string line = std::string("quillane ") + QUILLANE_VERSION + "\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"version"}}) {
    SCOPED_TRACE(args.front());
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, line);
    EXPECT_EQ(outcome.err, "");
  }
  const std::string help = run({"help"}).out;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
  // The line feed and two spaces tie the match to an entry in the command list; a bare "version"
  // would already be found inside "--version".
  EXPECT_NE(help.find("\n  version "), std::string::npos) << help;
  const std::string version_help = run({"help", "version"}).out;
  EXPECT_EQ(version_help, run({"version", "--help"}).out);
  EXPECT_NE(version_help.find("Usage: quillane version"), std::string::npos) << version_help;
}

TEST_F(Cli, InitWritesTheRecommendedConfigurationOnce) {
  const Outcome first = run({"init"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "wrote quillane.toml\n");
  // Taken before the second `init`, so that the comparison further down can show the file was not
  // rewritten.
  const std::string written = quillane::testing_support::read_file_bytes(dir_ / "quillane.toml");
  // The recommended keys are in force: the extended language reads scientific notation and
  // the document draws function bodies.
  write("model.py", "tau = 1e-3\n\ndef decay(t):\n    return np.exp(-t / tau)\n");
  // `np.exp` is drawn through its template e^{{{0}}}: the doubled braces stand for literal ones
  // and {0} for the argument, so -t / tau yields e^{\frac{-t}{\tau}}.
  EXPECT_EQ(run({"render", "model.py"}).out,
            "$$\n\\tau = 10^{-3}\n$$\n\n### $\\operatorname{decay}\\left(t\\right)$\n\n"
            "$$\n\\operatorname{decay}\\left(t\\right) = e^{\\frac{-t}{\\tau}}\n$$\n");
  EXPECT_EQ(run({"check", "model.py"}).out, "ok\n");
  // `config` finds nothing wrong in it, and every key it writes is in force from it.
  const Outcome config = run({"config", "model.py"});
  EXPECT_EQ(config.status, 0);
  EXPECT_TRUE(config.out.ends_with("\nno problems\n")) << config.out;
  std::size_t from_file = 0;
  // Counts the values that `config` attributes to the file. Searching again from `at + 1` steps
  // past the hit just counted; starting from `at` would find it forever.
  for (std::size_t at = config.out.find("# quillane.toml:"); at != std::string::npos;
       at = config.out.find("# quillane.toml:", at + 1)) {
    ++from_file;
  }
  // This number is tied to the configuration that `init` writes: adding or removing an uncommented
  // key there changes it.
  EXPECT_EQ(from_file, 12u) << config.out;  // all but the commented keys
  // A second init, in the directory given, leaves the file as it is.
  const Outcome again = run({"init", dir_.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "Error: " + (dir_ / "quillane.toml").string() +
                           " already exists\n\nCaused by:\n    it is left as it is; remove it "
                           "to write the recommended one\n");
  EXPECT_EQ(quillane::testing_support::read_file_bytes(dir_ / "quillane.toml"), written);
  // `init` does not create missing directories. Only the first line of the error is compared,
  // which leaves the wording of the cause open.
  const Outcome missing = run({"init", "no/such/dir"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: failed to write no/such/dir/quillane.toml\n"))
      << missing.err;
  EXPECT_NE(run({"help"}).out.find("\n  init "), std::string::npos);
}

TEST_F(Cli, NoArgumentsPrintsHelpOnStandardErrorWithStatusTwo) {
  // The same help text as on request, but as a usage error: it moves to standard error, so a
  // script reading standard output gets nothing.
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("Render Python math metadata as Markdown and LaTeX"),
            std::string::npos);
}

TEST_F(Cli, UsageErrorsExitWithStatusTwo) {
  // The file exists and is readable, so a failure in the cases below comes from the arguments and
  // not from reading.
  const std::string file = write("a.py", "");
  struct Case {
    std::vector<std::string> args;
    std::string_view message;
  };
  // Each message is a prefix of the expected error; a bare "error: " leaves the rest of the
  // wording open. Option values are case-sensitive: "concise" is a valid format for `check`,
  // "Concise" is not.
  const Case cases[] = {
      {{"frobnicate", file}, "error: the subcommand 'frobnicate' wasn't recognized\n"},
      {{"--range", "1:1-2:2"}, "error: unexpected argument '--range' found\n"},
      {{"render"}, "error: the following required argument was not provided: file\n"},
      {{"symbols", "--json"}, "error: the following required argument was not provided: file\n"},
      {{"check"}, "error: the following required argument was not provided: file\n"},
      {{"render", file, "--format", "Markdown"}, "error: invalid value 'Markdown'"},
      {{"render", file, "--format"}, "error: "},
      {{"render", file, "--bogus"}, "error: "},
      {{"check", file, "--format", "Concise"}, "error: invalid value 'Concise'"},
      {{"check", file, "--fail-on", "information"}, "error: invalid value 'information'"},
      {{"version", file}, "error: "},
      {{"render", file, "--version"}, "error: "},
  };
  for (const Case& c : cases) {
    // The size test matters for cases such as {"render"}, where `args[1]` would read past the end
    // of the vector.
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // `substr` stops at the end of a shorter text, so an empty standard error fails the comparison
    // instead of throwing.
    EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message) << outcome.err;
  }
}

TEST_F(Cli, ReadFailuresAreReportedWithTheirCause) {
  const std::string missing = (dir_ / "missing.py").string();
  Outcome outcome = run({"render", missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Error: failed to read " + missing + "\n\nCaused by:\n    No such file or directory\n");

  // `check` reports the cause itself as the error, without the path and the "Caused by" part that
  // `render` and `symbols` print.
  outcome = run({"check", missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Error: No such file or directory\n");

  outcome = run({"symbols", dir_.string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "Error: failed to read " + dir_.string() + "\n\nCaused by:\n    Is a directory\n");

  // The byte 0xFF occurs nowhere in valid UTF-8, so the file is rejected although its first line
  // is ordinary Python.
  const std::string binary = write("binary.py", "x = 1\n\xFF\xFE\x00\x01");
  // Were the range parsed first, the message would be about "nonsense" and not about the file.
  outcome = run({"render", binary, "--range", "nonsense"});  // the file is read first
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Error: failed to read " + binary +
                             "\n\nCaused by:\n    stream did not contain valid UTF-8\n");
  outcome = run({"check", binary});
  EXPECT_EQ(outcome.err, "Error: stream did not contain valid UTF-8\n");
}

TEST_F(Cli, OutputThatCannotBeWrittenFailsWithTheReason) {
  // /dev/full is a device on which every write fails for lack of space. Systems without it skip
  // the test.
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  const std::string file = write("a.py", "x = 1\n");
  const std::string empty = write("empty.py", "");
  const std::string missing = (dir_ / "missing.py").string();
  const std::string full =
      "Error: failed to write the output\n\nCaused by:\n    No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The empty source is run as LaTeX because that form prints nothing at all; as Markdown it
  // prints a line feed, which would fail on this device like the others.
  const Case cases[] = {
      {{"render", file}, 1, full},
      {{"render", file, "--format", "latex"}, 1, full},
      {{"render", file, "--format", "json"}, 1, full},
      {{"symbols", file}, 1, full},
      {{"symbols", file, "--json"}, 1, full},
      {{"check", file}, 1, full},
      {{"help"}, 1, full},
      // Nothing to write: nothing fails.
      {{"render", empty, "--format", "latex"}, 0, ""},
      // A failure reported before anything is written keeps its own message.
      {{"render", missing},
       1,
       "Error: failed to read " + missing + "\n\nCaused by:\n    No such file or directory\n"},
  };
  quillane::testing_support::RunOptions options;
  options.stdout_path = "/dev/full";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    // Calls `run_binary` directly because `run` has no way to pass options. Standard output goes
    // to the device, so only the status and standard error are compared.
    const Outcome outcome =
        quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, c.args, dir_, options);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST_F(Cli, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves far more address space than the limit set below, so the program could
  // not even start.
  GTEST_SKIP() << "the address sanitizer cannot run under a limited address space";
#else
  // Checking this 1.5 MB source takes an address space of about 320 MB, twice what the
  // child gets (the program alone takes about 50 MB); std::bad_alloc used to end the
  // process with SIGABRT.
  std::string source;
  // Six bytes a line times 250,000 lines gives the 1.5 MB. `$` is not a Python token, so every
  // line is malformed.
  for (int i = 0; i < 250'000; ++i) {
    source += "a = $\n";
  }
  const std::string file = write("large.py", source);
  quillane::testing_support::RunOptions options;
  // 160 << 20 is 167,772,160 bytes. The limit must stay above what the program needs to start and
  // below what this check needs; if checking becomes much leaner, the source has to grow or the
  // test no longer runs out of memory.
  options.address_space_limit = std::uint64_t{160} << 20;
  const Outcome outcome =
      quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, {"check", file}, dir_, options);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Error: out of memory\n");
#endif
}

TEST_F(Cli, MalformedRangesFailWithStatusOne) {
  const std::string file = write("a.py", "x = 1\n");
  struct Case {
    std::string range;
    std::string_view message;
  };
  // The text is split at the first "-": "1:-2:1" gives "1:" and "2:1", hence an empty column,
  // while "-1:1-2:1" gives an empty start with no colon in it. 99999999999 does not fit in 32
  // bits.
  const Case cases[] = {
      {"1:1", "range must be formatted as start_line:start_col-end_line:end_col"},
      {"1:1-3", "position must be formatted as line:character"},
      {"-1:1-2:1", "position must be formatted as line:character"},
      {"1:x-2:1", "invalid digit found in string"},
      {"1:-2:1", "cannot parse integer from empty string"},
      {"99999999999:1-1:1", "number too large to fit in target type"},
      {"1:1-2:2 ", R"(a range holds no white space in "1:1-2:2 ")"},
      {"0:0-1:1", "line and column numbers start at 1, found 0"},
      {"2:1-1:1", R"(the range ends before it starts in "2:1-1:1")"},
      // The file has two lines: the one that ends with the line feed and the empty one after.
      {"3:1-4:1", "the range starts at line 3, after the end of the file (line 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const Outcome outcome = run({"render", file, "--range", c.range});
    // A bad range ends with status 1, not the 2 of other bad option values: it is examined only
    // after the file has been read.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: " + std::string(c.message) + "\n");
  }
}

TEST_F(Cli, EmptyDocumentInEveryForm) {
  const std::string file = write("empty.py", "");
  EXPECT_EQ(run({"render", file}).out, "\n");
  EXPECT_EQ(run({"render", file, "--format", "latex"}).out, "");
  const Outcome check = run({"check", file});
  // A finding of severity Information does not make `check` fail.
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "Information[quillane::empty]: no renderable blocks found\n");
  for (const char* range : {"1:1-1:1", "+1:+1-1:9"}) {
    SCOPED_TRACE(range);
    const Outcome outcome = run({"render", file, "--range", range, "--format", "json"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "{\n"
              "  \"kind\": \"markdown\",\n"
              "  \"range\": {\n"
              "    \"start\": {\n"
              "      \"line\": 0,\n"
              "      \"character\": 0\n"
              "    },\n"
              "    \"end\": {\n"
              "      \"line\": 0,\n"
              "      \"character\": 0\n"
              "    }\n"
              "  },\n"
              "  \"markdown\": \"\",\n"
              "  \"blocks\": [],\n"
              "  \"diagnostics\": [\n"
              "    {\n"
              "      \"code\": \"quillane::empty\",\n"
              "      \"message\": \"no renderable blocks found\",\n"
              "      \"range\": {\n"
              "        \"start\": 0,\n"
              "        \"end\": 0\n"
              "      },\n"
              "      \"severity\": \"Information\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
  }
}

TEST_F(Cli, OddBytesNeverCrash) {
  // The explicit length keeps the embedded NUL, at which a plain literal would end. The ten
  // characters written out are followed by the literal's own terminating NUL as the eleventh byte.
  const std::string nul = write("nul.py", std::string("x = 1\0\n\r\n\r", 11));
  for (const char* command : {"render", "check", "symbols"}) {
    SCOPED_TRACE(command);
    const Outcome outcome = run({command, nul});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(Cli, SymbolsListsTheBuiltinFunctionsInAStableOrder) {
  const std::string file = write("plain.py", "x = 1\n");
  const Outcome outcome = run({"symbols", file});
  EXPECT_EQ(outcome.status, 0);
  // Names are in byte order, so the dotted `math.` and `np.` entries fall between `log` and `sin`.
  // The assignment to `x` in the source adds no line.
  EXPECT_EQ(outcome.out,
            "abs() => \\left|{0}\\right|\n"
            "cos() => \\cos\\left({0}\\right)\n"
            "exp() => e^{{{0}}}\n"
            "log() => \\log\\left({0}\\right)\n"
            "math.cos() => \\cos\\left({0}\\right)\n"
            "math.exp() => e^{{{0}}}\n"
            "math.log() => \\log\\left({0}\\right)\n"
            "math.sin() => \\sin\\left({0}\\right)\n"
            "math.sqrt() => \\sqrt{{{0}}}\n"
            "np.cos() => \\cos\\left({0}\\right)\n"
            "np.exp() => e^{{{0}}}\n"
            "np.linalg.norm() => \\left\\|{0}\\right\\|\n"
            "np.log() => \\log\\left({0}\\right)\n"
            "np.sin() => \\sin\\left({0}\\right)\n"
            "np.sqrt() => \\sqrt{{{0}}}\n"
            "sin() => \\sin\\left({0}\\right)\n"
            "sqrt() => \\sqrt{{{0}}}\n");
  const Outcome json = run({"symbols", file, "--json"});
  EXPECT_EQ(json.status, 0);
  // The expected prefix is exactly 49 characters long, so the two numbers must change together. It
  // pins the empty symbol table and `abs` as the first function.
  EXPECT_EQ(json.out.substr(0, 49), "{\n  \"symbols\": {},\n  \"functions\": {\n    \"abs\": {\n");
  // Backslashes are escaped twice, once for JSON and once for C++: four in this literal are two in
  // the output and one in the template.
  EXPECT_NE(json.out.find("      \"qualified_name\": \"abs\",\n"
                          "      \"latex_template\": \"\\\\left|{0}\\\\right|\",\n"
                          "      \"text_template\": null,\n"
                          "      \"precedence\": null,\n"
                          "      \"kind\": \"Template\"\n"
                          "    },\n"),
            std::string::npos)
      << json.out;
}

}  // namespace
