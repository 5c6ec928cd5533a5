// Sidecar extraction and the four metadata layers: built-ins, sidecar, stub and
// source, with the file-name rules and the silent skipping of broken layers.
#include "quillane_metadata/loader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "quillane_ast/file.hpp"
#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/toml_document.hpp"
#include "quillane_metadata/toml_traps_test.hpp"
#include "testing/scratch_test.hpp"

namespace quillane::metadata {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Built from the source directory, so the tests do not depend on where they are started. These
// files are only read; tests that write use the scratch directory instead.
const fs::path testdata = fs::path(QUILLANE_SOURCE_DIR) / "quillane_metadata" / "testdata";

// A sidecar entry as the tests expect it: no text, no tensor and an empty range, because the
// loader gives sidecar symbols the range 0 to 0. The origin is not set here and has a test of its
// own.
SymbolMetadata sidecar_symbol(std::string_view name, std::string_view latex) {
  return SymbolMetadata{std::string(name), std::string(latex), std::nullopt, std::nullopt, {}};
}

// The precedence is fixed to nullopt, which is what the sidecar reader gives each function.
FunctionMetadata function(std::string_view name, std::optional<std::string> latex,
                          std::optional<std::string> text) {
  return FunctionMetadata{std::string(name), std::move(latex), std::move(text), std::nullopt,
                          FunctionKind::Template};
}

// The byte range of the line of `text` that starts with `start`.
ByteRange line_range(std::string_view text, std::string_view start) {
  // The search takes the first hit anywhere in `text`, so `start` must not occur earlier, and the
  // line must end in a newline; otherwise an end of the range would be npos.
  const std::size_t begin = text.find(start);
  return ByteRange{begin, text.find('\n', begin)};
}

// Values of the wrong type are passed over one by one: `f` loses its numeric `latex` but keeps its
// `text`, while `g` and `h` have nothing left and make no entry. Quoting decides what a key is:
// `"np.linalg.norm"` is one key, but the unquoted `functions.np.linalg.det` nests tables, and the
// outer `np` holds no template itself.
TEST(ExtractSidecarMetadata, ReadsStringSymbolsAndFunctionTables) {
  MetadataIndex expected;
  expected.insert(sidecar_symbol("alpha", R"(\alpha)"));
  expected.insert(sidecar_symbol("a.b", "ab"));
  expected.insert(function("np.linalg.norm", R"(\lVert{0}\rVert)", std::nullopt));
  expected.insert(function("sqrt", std::nullopt, "sqrt({0})"));
  expected.insert(function("f", std::nullopt, "f({0})"));
  // The delimiter `toml` is needed because the text holds `)"`, as in `"sqrt({0})"`, which would
  // end a plain raw string.
  constexpr std::string_view sidecar = R"toml(title = "ignored"
[symbols]
alpha = '\alpha'
"a.b" = "ab"
beta = 2
gamma = ['\gamma']
[symbols.delta]
latex = '\delta'

[functions."np.linalg.norm"]
latex = '\lVert{0}\rVert'
precedence = 3
[functions.sqrt]
text = "sqrt({0})"
[functions.f]
latex = 1
text = "f({0})"
[functions.g]
latex = false
[functions.h]
[functions.np.linalg.det]
latex = '\det'
[functions]
k = "not a table"
)toml";
  // Comparing whole indexes means that an unexpected extra entry fails as surely as a missing one.
  EXPECT_EQ(extract_sidecar_metadata(sidecar), expected);
}

// A big operator is taken whole or not at all. `xp.sum` has no start and gets none, but `fsum2` is
// dropped for its numeric start although its kind is valid, and `cumsum` is dropped because it has
// no kind.
TEST(ExtractSidecarMetadata, ReadsModulesConstantsUnitsAndBigOperators) {
  MetadataIndex expected;
  expected.insert(UnitMetadata{"Torr", R"(Torr)"});
  expected.insert(UnitMetadata{"uM", R"(\mu M)"});
  expected.insert(ModuleMetadata{"xp", true});
  // A module marked false is an entry in its own right, not the same as leaving the module out.
  expected.insert(ModuleMetadata{"sp", false});
  expected.insert(ConstantMetadata{"xp.pi", R"(\pi)"});
  expected.insert(ConstantMetadata{"g0", "g_{0}"});
  expected.insert(BigOperatorMetadata{"xp.sum", BigOperatorKind::Sum, StartArgument::None});
  expected.insert(BigOperatorMetadata{"xp.prod", BigOperatorKind::Product, StartArgument::Keyword});
  expected.insert(BigOperatorMetadata{"total", BigOperatorKind::Sum, StartArgument::Positional});
  // Values of another type, and a kind or start the reader does not know, make no entry.
  constexpr std::string_view sidecar = R"toml([modules]
xp = true
sp = false
jnp = "yes"
[constants]
"xp.pi" = '\pi'
g0 = "g_{0}"
e = 2.718
[big_operators."xp.sum"]
kind = "sum"
[big_operators."xp.prod"]
kind = "product"
start = "keyword"
[big_operators.total]
kind = "sum"
start = "positional"
[big_operators.mean]
kind = "average"
[big_operators.cumsum]
start = "none"
[big_operators.fsum2]
kind = "sum"
start = 1
[big_operators]
nansum = "sum"
[units]
Torr = 'Torr'
uM = '\mu M'
mmHg = 133.3
)toml";
  EXPECT_EQ(extract_sidecar_metadata(sidecar), expected);
}

// A key with a leading dot stands for a method on any receiver: `.dump_state` answers for
// `model.dump_state`, but not for the bare name `dump_state`. A key without the dot is looked up
// as written.
TEST(ExtractSidecarMetadata, ReadsWhatCallsAreMadeFor) {
  MetadataIndex expected;
  expected.insert(CallPurposeMetadata{"sim.plot_field", CallPurpose::Plotting});
  expected.insert(CallPurposeMetadata{".dump_state", CallPurpose::Io});
  expected.insert(CallPurposeMetadata{"report", CallPurpose::Logging});
  // A purpose the reader does not know, or a value of another type, makes no entry.
  constexpr std::string_view sidecar = R"toml([calls]
"sim.plot_field" = "plotting"
".dump_state" = "io"
report = "logging"
show = "plot"
save = true
[calls.nested]
x = "io"
)toml";
  const MetadataIndex index = extract_sidecar_metadata(sidecar);
  EXPECT_EQ(index, expected);
  EXPECT_EQ(index.call_purpose("sim.plot_field"), CallPurpose::Plotting);
  EXPECT_EQ(index.call_purpose("model.dump_state"), CallPurpose::Io);
  EXPECT_EQ(index.call_purpose("dump_state"), std::nullopt);
  // Layered over the built-in table, an entry replaces the built-in one of its name.
  MetadataIndex layered = MetadataIndex::with_builtins();
  layered.merge(extract_sidecar_metadata("[calls]\n\".savetxt\" = \"logging\"\n"));
  // The name asked for is not the key that was replaced: `np.savetxt` is found through `.savetxt`,
  // whose purpose now comes from the sidecar.
  EXPECT_EQ(layered.call_purpose("np.savetxt"), CallPurpose::Logging);
  // Merging replaces single entries, so the other built-in purposes remain.
  EXPECT_EQ(layered.call_purpose("ax.plot"), CallPurpose::Plotting);
}

// Parsing is all or nothing: in the first row `beta` is valid, but the bad escape after it
// discards the whole document. The last three rows do parse and are empty for another reason,
// having no table, or no keys, to read from.
TEST(ExtractSidecarMetadata, MalformedDocumentsGiveNothing) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  // The NUL row passes its length, 10 + 11 + 1 + 1 = 23 bytes, because a string built from the
  // pointer alone would stop at the NUL.
  const Case cases[] = {
      {"basic string with a lone backslash", "[symbols]\nbeta = 'b'\nalpha = \"\\alpha\"\n"},
      {"syntax error", "[symbols\nalpha = 'a'\n"},
      {"duplicate key", "[symbols]\nalpha = 'a'\nalpha = 'b'\n"},
      {"duplicate table", "[symbols]\nalpha = 'a'\n[symbols]\nbeta = 'b'\n"},
      {"dotted key redefined", "symbols.alpha = 'a'\n[symbols]\nalpha = 'b'\n"},
      {"not UTF-8", "[symbols]\nalpha = '\xFF'\n"},
      {"NUL byte", std::string("[symbols]\nalpha = 'a'\0\n", 23)},
      {"deep nesting", "x = " + std::string(100'000, '[')},
      {"symbols not a table", "symbols = 'alpha'\nfunctions = 3\n"},
      {"empty tables", "[symbols]\n[functions]\n"},
      {"empty text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing may be printed. GoogleTest allows one capture of stderr at a time, so each round
    // must fetch its output before the next begins; the check in between is an EXPECT, which does
    // not leave the loop early.
    testing::internal::CaptureStderr();
    EXPECT_EQ(extract_sidecar_metadata(c.text), MetadataIndex{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// The limit on segments has to refuse a document before the parser recurses into it, and still
// admit keys of exactly the permitted length.
TEST(ExtractSidecarMetadata, DottedKeysTooLongForTheReaderGiveNothing) {
  // Every segment of a dotted key opens a table, and the reader walks its tables
  // recursively: 200,000 segments overflowed the stack. Such documents count as malformed.
  std::string deep_key = "a";
  for (int i = 0; i < 200'000; ++i) {
    deep_key += ".a";
  }
  // The long key is tried as a plain key, as a table header and inside an inline table. Each
  // document also declares the symbol `x`, so an empty index proves that the document was refused.
  for (const std::string& text :
       {"[symbols]\nx = 'x'\n" + deep_key + " = 1\n", "[symbols]\nx = 'x'\n[" + deep_key + "]\n",
        "[symbols]\nx = 'x'\ny = { " + deep_key + " = 1 }\n"}) {
    EXPECT_EQ(extract_sidecar_metadata(text), MetadataIndex{});
  }
  // Keys up to the limit still load.
  std::string key = "symbols";
  // `symbols` is the first segment and the loop adds the rest, which makes max_dotted_key_segments
  // in all. The first one added is quoted and has dots inside, yet counts once.
  for (std::size_t i = 1; i < max_dotted_key_segments; ++i) {
    key += i == 1 ? ".\"s.p.q\"" : ".x";
  }
  EXPECT_EQ(longest_dotted_key(key), max_dotted_key_segments);
  // The long key lands inside `[symbols]` and opens a table there, not a string, so `alpha`
  // remains the one symbol.
  EXPECT_EQ(extract_sidecar_metadata("[symbols]\nalpha = 'a'\n" + key + " = 1\n").symbols().size(),
            1u);
  // The deepest document accepted: a header and 250 nested inline tables, each key as long
  // as allowed. It has to load without overflowing the stack.
  std::string deepest = "[symbols]\nalpha = 'a'\n[" + key + "]\nk = ";
  // Depth multiplies: each inline table adds as many levels as its key has segments, so with the
  // header the document is about 251 times max_dotted_key_segments deep.
  for (int i = 0; i < 250; ++i) {
    deepest += "{ " + key + " = ";
  }
  // One closing brace for each table opened by the loop; the two counts must change together.
  deepest += "1" + std::string(250, '}') + "\n";
  EXPECT_EQ(extract_sidecar_metadata(deepest).symbols().size(), 1u);
}

// Refusing too much would silently lose a user's sidecar, so this covers the other side of the
// guard: brackets, dates, colons and backslashes in places where they are valid.
TEST(ParseTomlDocument, ValidDocumentsReadAsTheReaderReadsThem) {
  // The guard in front of the reader refuses only malformed shapes: each document here
  // passes it where it is most easily mistaken for one, and reads as before.
  constexpr std::string_view documents[] = {
      "\xEF\xBB\xBF[symbols]\nalpha = '\\alpha'\n",
      "# \u03B1\u03B2 comments hold any text: [#] 1979-05-27T: x = [}\n",
      "\"\u03B1\" = '\\alpha'  # \u00E9\n'\u03C9_0' = \"\\\\omega_{0}\"\n",
      "s = \"\"\"\n[#]\nt=1979-05-27T: \u018B \\\"\"\" \"\"\"\"\nu = '''\n[[#]] x = [}\n'''\n",
      "[ symbols ]\n[ \"a b\" . c ]\n[ 'x:y'.z ]\n[[ rows ]]\n[[rows]]\n[\ta]\n",
      "\"a:b\" = 1\n'c:d'.e = 2\nf = \"g:h\"\n",
      "t1 = 23:59:59\nt2 = 07:32:00\nt3 = 00:32:00.999999\nd = 1979-05-27\n",
      "dt1 = 1979-05-27T07:32:00\ndt2 = 1979-05-27t07:32:00.5Z\ndt3 = 1979-05-27 07:32:00z\n",
      "dt4 = 1979-05-27T07:32:00-07:00\ndt5 = 1979-05-27 07:32:00+05:30\n",
      "a = [1979-05-27 07:32:00, 07:32:00, # a comment\n  1979-05-27,\n]\n",
      "b = { t = 1979-05-27 07:32:00Z, u = [ { v = 07:32:00.5 } ] }\n",
      "x = [ [ 1, 2 ], [ \"]\" , '}' ], { a = [ ] }, ]\ny = {}\nz = [ # }\n]\n",
      "i = -17\nh = 0xDEAD_BEEF\no = 0o755\nb = 0b1101\nf = 6.626e-34\ng = -inf\nn = nan\n",
      // A line-ending backslash in a multi-line string trims what follows up to a character
      // that is no white space: here one outside ASCII, on the same line or the next.
      "omega = \"\"\"\\\n  \u03A9 is the angular frequency\"\"\"\n",
      "w = \"\"\"\\  \n  \u00E9t\u00E9\"\"\"\n",
      "k = \"\"\"a\\\n\n\t\uFCFF\u3001\"\"\"\n",
  };
  for (const std::string_view document : documents) {
    SCOPED_TRACE(document);
    const std::optional<toml::table> guarded = parse_toml_document(document);
    ASSERT_TRUE(guarded.has_value());
    // Both sides come from the same parser, so this shows that the guard changes nothing, not that
    // the values are right.
    EXPECT_EQ(*guarded, toml::parse(document));
  }
  // Position 13 is the first document with a line-ending backslash. A row added above it shifts
  // the number.
  const std::optional<toml::table> omega = parse_toml_document(documents[13]);
  ASSERT_TRUE(omega.has_value());
  // Here the value itself is checked: the backslash, the newline and the two blanks are gone, and
  // the first character outside ASCII is intact.
  EXPECT_EQ((*omega)["omega"].value<std::string>(), "\u03A9 is the angular frequency");
}

// The count is a plain scan over the text, not a parse. It takes in dotted numbers as well, so the
// fraction in `07:32:00.999` counts as 2, and it starts again after an empty segment, which is why
// `a..b.c` gives 2 and not 3.
TEST(LongestDottedKey, CountsSegmentsOutsideStringsAndComments) {
  struct Case {
    std::string_view text;
    std::size_t segments;
  };
  const Case cases[] = {
      {"", 0},
      {"a = 1", 1},
      {"a.b.c = 1", 3},
      {"a . b\t.  c = 1", 3},
      {"[a.b]\nc.d.e.f = 1", 4},
      {"[[a.b.c]]", 3},
      {R"(a."b.c.d".'e.f'.g = 1)", 4},                      // quoted segments count once
      {"x = 'a.b.c.d.e'\ny = \"a.b\\\".c.d.e\"", 1},        // strings hold no keys
      {"x = \"\"\"\na.b.c.d = 1\n\"\"\"\"\"\ny.z = 1", 2},  // nor multi-line ones
      {"x = '''\na.b.c.d\n'''\ny.z = 1", 2},
      {"# a.b.c.d.e\nx = 1 # p.q.r", 1},
      {"x = { a.b.c = 1, d = [1.5, 2.5] }", 3},
      {"x = 1979-05-27T07:32:00.999", 2},
      {"a..b.c = 1", 2},
      {"x = \"unclosed\na.b.c = 1", 3},  // a one-line string ends with its line
  };
  // A quoted string that is never closed ends with its line, so dots on the following line are
  // still counted; otherwise one stray quote would hide a long key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(longest_dotted_key(c.text), c.segments);
  }
}

// The expected index holds just the winner for each name, so an earlier layer that wrongly
// prevailed would show as a difference.
TEST(LoadMetadataForPath, LayersReplaceEarlierEntriesInOrder) {
  const fs::path source = testdata / "layers" / "model.py";
  const ReadResult text = read_text_file(source);
  // Read here only to work out the range of `v0`.
  const ReadResult stub = read_text_file(testdata / "layers" / "model.pyi");
  // The ranges below are computed from these texts, so a missing fixture must stop the test here.
  ASSERT_TRUE(text.ok() && stub.ok());

  MetadataIndex expected = MetadataIndex::with_builtins();
  expected.insert(sidecar_symbol("alpha", R"(\alpha)"));
  // Ranges are offsets into the text of the entry's own layer: `v0` is measured in the stub,
  // `theta` in the source.
  expected.insert(SymbolMetadata{"v0", "v_{0}", "v0", std::nullopt, line_range(stub.text, "v0:")});
  expected.insert(SymbolMetadata{"theta", R"(\vartheta)", std::nullopt, std::nullopt,
                                 line_range(text.text, "theta:")});
  expected.insert(function("sqrt", std::nullopt, "sqrt({0})"));
  expected.insert(function("np.linalg.norm", R"(\lVert{0}\rVert)", std::nullopt));
  expected.insert(FunctionMetadata{"clip", R"(\operatorname{clip}\left({0}\right))", std::nullopt,
                                   255, FunctionKind::Template});
  EXPECT_EQ(load_metadata_for_path(source, text.text), expected);

  // The text handed in is the source layer, whatever the file on disk holds.
  const MetadataIndex other = load_metadata_for_path(source, "x = 1\n");
  ASSERT_NE(other.symbol("theta"), nullptr);
  EXPECT_EQ(other.symbol("theta")->latex, R"(\Theta)");
}

// Origins are checked field by field, because the tests that compare whole entries leave them
// unset in what they expect.
TEST(LoadMetadataForPath, EntriesRecordTheLayerFileAndLineTheyCameFrom) {
  const fs::path source = testdata / "layers" / "model.py";
  const ReadResult text = read_text_file(source);
  ASSERT_TRUE(text.ok());
  const MetadataIndex index = load_metadata_for_path(source, text.text);
  struct Case {
    // Each row fills one of the two pointers and leaves the other null. They point into `index`,
    // which has to outlive the table.
    const SymbolMetadata* symbol;
    const FunctionMetadata* function;
    Layer layer;
    fs::path file;
    std::uint32_t line;
  };
  const Case cases[] = {
      {index.symbol("alpha"), nullptr, Layer::Sidecar, testdata / "layers" / "model.quillane.toml",
       3},
      {nullptr, index.function("np.linalg.norm"), Layer::Sidecar,
       testdata / "layers" / "model.quillane.toml", 10},
      {index.symbol("v0"), nullptr, Layer::Stub, testdata / "layers" / "model.pyi", 3},
      {nullptr, index.function("clip"), Layer::Stub, testdata / "layers" / "model.pyi", 6},
      {index.symbol("theta"), nullptr, Layer::Inline, fs::path(), 4},
      {nullptr, index.function("np.sqrt"), Layer::BuiltIn, fs::path(), 0},
  };
  for (const Case& c : cases) {
    // A lookup that found nothing leaves both pointers null, which must be caught before either is
    // dereferenced.
    ASSERT_TRUE(c.symbol != nullptr || c.function != nullptr);
    const EntryOrigin& origin = c.symbol != nullptr ? c.symbol->origin : c.function->origin;
    SCOPED_TRACE(c.symbol != nullptr ? c.symbol->name : c.function->qualified_name);
    EXPECT_EQ(origin.layer, c.layer);
    EXPECT_EQ(origin.file, c.file);
    EXPECT_EQ(origin.line, c.line);
  }
}

// The paths fail in different ways: a file that is not there, a path with no usable file name, for
// which no sidecar is sought, and a regular file used as a directory. All must come to the same
// index as no path at all.
TEST(LoadMetadataForPath, WithoutFilesOnlyBuiltinsAndTheSource) {
  const std::string source = "w: Annotated[float, Symbol(r'\\omega')]\n";
  MetadataIndex expected = MetadataIndex::with_builtins();
  expected.merge(extract_inline_metadata(source));
  // The built-in entries contain no symbols, so this one must come from the source.
  ASSERT_EQ(expected.symbols().size(), 1u);
  EXPECT_EQ(load_metadata_for_path(std::nullopt, source), expected);
  for (const fs::path& path :
       {testdata / "layers" / "missing.py", fs::path("missing.py"), fs::path("/"), fs::path(""),
        testdata / "layers" / "..", testdata / "layers" / "model.py" / "x.py"}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(load_metadata_for_path(path, source), expected);
  }
}

// The stem of `archive.tar.py` is `archive.tar`, and `.hidden` is its own stem, since a leading
// dot starts no extension.
TEST(LoadMetadataForPath, SidecarNamesDropOnlyTheFinalExtension) {
  struct Case {
    fs::path source;
    std::string_view key;
    std::string_view latex;
  };
  const Case cases[] = {
      {testdata / "layers" / "archive.tar.py", "x", R"(x_{\mathrm{tar}})"},
      {testdata / "layers" / ".hidden", "h", R"(h_{\mathrm{dot}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.filename().string());
    // The source text is empty, so the symbol has to come from a file next to the path. The path
    // itself is not opened by the loader.
    const MetadataIndex index = load_metadata_for_path(c.source, "");
    ASSERT_NE(index.symbol(c.key), nullptr);
    EXPECT_EQ(*index.symbol(c.key), sidecar_symbol(c.key, c.latex));
  }
}

// For tests that need files of their own; they create them with `write` under `dir_`.
class LoaderFiles : public quillane::testing_support::ScratchTest {};

TEST_F(LoaderFiles, StemsThatAreNotUtf8NameTheSidecarWithReplacementCharacters) {
  write("\xFF.py", "");
  // These three bytes are U+FFFD in UTF-8, which replaces the byte FF when the sidecar's name is
  // made.
  write("\xEF\xBF\xBD.quillane.toml", "symbols.s = 'sidecar'\n");
  write("\xFF.pyi", "t: Annotated[float, Symbol('stub')]\n");
  // A decoy under the raw name. It is valid TOML, so `u` would turn up if the loader looked there.
  write("\xFF.quillane.toml", "symbols.u = 'raw bytes'\n");
  const MetadataIndex index = load_metadata_for_path(dir_ / "\xFF.py", "");
  ASSERT_NE(index.symbol("s"), nullptr);
  ASSERT_NE(index.symbol("t"), nullptr);  // the stub keeps the path's own bytes
  EXPECT_EQ(index.symbol("u"), nullptr);
}

// Each broken layer must leave the result as if its file did not exist, and the source must still
// be read.
TEST_F(LoaderFiles, BrokenLayersArePassedOverInSilence) {
  const std::string source = "s: Annotated[float, Symbol('source')]\n";
  struct Case {
    std::string_view name;
    std::string sidecar;
    std::string stub;
  };
  // The stub in the first row starts with a valid annotation of 29 bytes, followed by three bytes
  // that are not text, hence the length 32. Its `t` must be missing from the result: a file that
  // is not text is dropped whole, not read up to the bad byte.
  const Case cases[] = {
      {"sidecar not UTF-8, binary stub", "symbols.a = 'a'\n\xC0\xFF",
       std::string("t: Annotated[f, Symbol('t')]\n\0\xFF\xFE", 32)},
      {"sidecar with duplicate keys", "symbols.a = 'a'\nsymbols.a = 'b'\n", ""},
      {"sidecar with wrong types", "symbols = ['a']\nfunctions.f = 'g'\n", ""},
      {"no TOML at all", "\x89PNG\r\n\x1a\n", "@render_as(\ndef f(:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same two names are written anew in each round, so a row sees only its own contents.
    write("m.quillane.toml", c.sidecar);
    write("m.pyi", c.stub);
    MetadataIndex expected = MetadataIndex::with_builtins();
    expected.merge(extract_inline_metadata(source));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_metadata_for_path(dir_ / "m.py", source), expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  // A directory in the sidecar's place is no sidecar; the stub still loads.
  fs::remove(dir_ / "m.quillane.toml");
  // The file from the last round has to be removed first, as a directory cannot be created over
  // it.
  fs::create_directory(dir_ / "m.quillane.toml");
  write("m.pyi", "t: Annotated[float, Symbol('t')]\n");
  // The sidecar and the stub are read independently, so failing on the first must not skip the
  // second.
  EXPECT_NE(load_metadata_for_path(dir_ / "m.py", source).symbol("t"), nullptr);
}

// Runs the shared table of trap texts through the whole loader, where a trap must cost no more
// than the sidecar it stands in.
TEST_F(LoaderFiles, SidecarsThatTrapTheReaderArePassedOverInSilence) {
  // Without the trap the sidecar gives f a template; with it the document is malformed.
  constexpr std::string_view sidecar = "[functions.f]\nlatex = 'f'\n";
  const std::string source = "s: Annotated[float, Symbol('source')]\n";
  MetadataIndex expected = MetadataIndex::with_builtins();
  expected.merge(extract_inline_metadata(source));
  write("m.quillane.toml", sidecar);
  // The control: without a trap this sidecar does give `f`. If it did not, the comparisons below
  // would hold for the wrong reason.
  ASSERT_NE(load_metadata_for_path(dir_ / "m.py", source).function("f"), nullptr);
  for (const testing_support::TomlTrap& trap : testing_support::toml_traps) {
    SCOPED_TRACE(trap.name);
    // The trap follows valid lines, so the test also shows that nothing read before it is kept.
    write("m.quillane.toml", std::string(sidecar) + std::string(trap.text));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_metadata_for_path(dir_ / "m.py", source), expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// For a `.pyi` path the stub path is the path itself, so the same text passes through as the stub
// and then as the source. The second pass replaces each entry with an equal one, and the result
// matches a single reading. The sidecar's `t` must lose to both.
TEST_F(LoaderFiles, AStubSourceIsReadTwice) {
  const std::string stub = "t: Annotated[float, Symbol('t')]\n";
  write("m.pyi", stub);
  write("m.quillane.toml", "symbols.t = 'sidecar'\n");
  MetadataIndex expected = MetadataIndex::with_builtins();
  expected.merge(extract_inline_metadata(stub));
  EXPECT_EQ(load_metadata_for_path(dir_ / "m.pyi", stub), expected);
}

}  // namespace
}  // namespace quillane::metadata
