#include "quillane_ast/text.hpp"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view input;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  x  ", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // U+00A0, U+3000
      {"\xE2\x80\x8Ax\xE2\x80\xA8", "x"},  // U+200A, U+2028
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B is not White_Space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // nor is the byte-order mark
      {"a b", "a b"},
      {"\xCE\xB1 ", "\xCE\xB1"},  // a non-ASCII letter at the end stays
      {" \xFF ", "\xFF"},         // invalid bytes are not white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim(c.input), c.trimmed);
  }
  EXPECT_EQ(trim_start("  a  "), "a  ");
  EXPECT_EQ(trim_end("  a  "), "  a");
}

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain \xCE\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"));
  EXPECT_TRUE(is_valid_utf8(std::string_view("nul\0inside", 10)));
  for (const std::string_view bad : {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                     "\xF4\x90\x80\x80", "\xCE", "a\xE2\x82"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_valid_utf8(bad));
  }
}

TEST(Utf8, PathTextReplacesInvalidBytes) {
  EXPECT_EQ(path_text("dir/caf\xC3\xA9.py"), "dir/caf\xC3\xA9.py");
  EXPECT_EQ(path_text("a\xFF"
                      "b.py"),
            "a\xEF\xBF\xBD"
            "b.py");
  // A truncated sequence is one replacement, not one per byte.
  EXPECT_EQ(to_valid_utf8("x\xE2\x82y"), "x\xEF\xBF\xBDy");
}

TEST(UnicodeProperties, AlphabeticAndNumeric) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u03B1'));  // α
  EXPECT_TRUE(is_alphabetic(U'\u00EF'));  // ï
  EXPECT_FALSE(is_alphabetic(U'_'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_FALSE(is_alphabetic(U'$'));
  EXPECT_TRUE(is_numeric(U'7'));
  EXPECT_TRUE(is_numeric(U'\u00B2'));  // superscript two
  EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(is_numeric(U'x'));
}

}  // namespace
}  // namespace quillane
