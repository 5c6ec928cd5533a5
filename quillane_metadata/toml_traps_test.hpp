// Test support for the loader and configuration tests: malformed TOML documents that
// toml++ 3.3.0 meets with a failed assertion or undefined behaviour (found by fuzzing
// the reader), which the guard in front of it refuses like any other malformed document.
#pragma once

#include <string_view>

namespace quillane::testing_support {

struct TomlTrap {
  std::string_view name;
  std::string_view text;
};

inline constexpr TomlTrap toml_traps[] = {
    // Bytes outside ASCII outside strings and comments: holes in the reader's Unicode tables.
    {"non-ASCII letter in a bare key", "s\u018Brsue=1 "},
    {"Greek bare key", "\u03B1 = '\\alpha'\n"},
    {"Greek bare key with a subscript", "\u03C9_0 = '\\omega_{0}'\n"},
    {"Greek bare key in a table", "[symbols]\n\u03C0 = '\\pi'\n"},
    {"Latin bare key", "\u00E9 = 1\n"},
    {"key starting with a capital omega", "\u03A9mega = 1\n"},
    {"non-ASCII key after a space", "a \u00E9 = 1\n"},
    {"non-ASCII dotted key segment", "a.\u00B5 = 1\n"},
    {"non-ASCII segment after a dot", "x.\u00E9 = 1\n"},
    {"non-ASCII key after a table", "[a]\nb = 1\n\u00E7 = 2\n"},
    {"Greek table header", "[\u03B1]\n"},
    {"non-ASCII array table header", "[[\u00E4]]\n"},
    {"non-ASCII in a dotted header", "[a.\u00DF]\n"},
    {"non-ASCII function header", "[symbols]\nalpha = '\\alpha'\n[functions.\u00E9]\n"},
    {"non-ASCII inside a float", "x = 1.\u02DA-8\n"},
    {"non-ASCII after an integer", "x = 1\u00E9\n"},
    {"non-ASCII array element", "x = [\u00E9]\n"},
    {"non-ASCII array element after a comma", "x = [1,\u00E9]\n"},
    {"non-ASCII array element after a space", "x = [1, \u0399]\n"},
    {"non-ASCII inline table key", "x = { \u00E9 = 1 }\n"},
    {"non-ASCII second inline table key", "x = {a = 1, \u00E9 = 2}\n"},
    // A table header whose key starts with neither a key character nor a quote.
    {"header opening a comment", "[#]\n"},
    {"array header opening a comment", "[[#]]\n"},
    {"header: a space, then a comment", "[ #]\n"},
    {"header broken by a line feed", "[\nx = 1\n"},
    {"array header broken by a line feed", "[[\n"},
    {"header broken by a carriage return", "[\r]\n"},
    {"header starting with a dot", "[.a]\n"},
    {"header: a space, then a dot", "[ .a]\n"},
    {"array header starting with a dot", "[[.a]]\n"},
    {"header starting with a plus", "[+]\n"},
    {"header starting with =", "[=]\n"},
    {"header starting with {", "[{]\n"},
    {"header: a tab, then a comma", "[\t,]\n"},
    {"header starting with a NUL byte", std::string_view("[\0]\n", 4)},
    {"header starting with DEL", "[\x7F]\n"},
    {"header starting with a backslash", "[\\]\n"},
    {"header starting with a slash", "[/]\n"},
    {"header starting with !", "[!]\n"},
    {"header starting with @", "[@]\n"},
    {"array header: a space, then [", "[[ [a]]]\n"},
    // Values read as dates and times that are none.
    {"date-time with nothing after T", "t=1979-05-27T:\n"},
    {"date-time with a colon after a lowercase t", "t=1979-05-27t:00\n"},
    {"date-time with a letter after T", "t=1979-05-27Tx07:32:00\n"},
    {"date-time with a quote after T", "t=1979-05-27T\"07:32:00\n"},
    {"date-time with a sign after T", "t=1979-05-27T-07:00\n"},
    {"date, a space and one digit", "t=1979-05-27 7\n"},
    {"date, a space and one digit, then a comma", "t=1979-05-27 7,\n"},
    {"date, a space and one digit, then a comment", "t=1979-05-27 7#c\n"},
    {"date, a space and one digit in an array", "t=[1979-05-27 1]\n"},
    {"date, a space and one digit in an inline table", "t={a=1979-05-27 7}\n"},
    {"date with a letter, a space and one digit", "t=1979-05-2a 7\n"},
    // A closing brace where an array's value is due.
    {"closing brace opening an array", "x = [}\n"},
    {"closing brace after an array comma", "x = [1,}\n"},
    {"closing brace after a comment in an array", "x = [ # c\n }\n"},
    {"closing brace on the next line of an array", "x=[1,\n}]\n"},
    {"closing braces in a nested array", "x = [[1,}}]]\n"},
    {"closing brace in an array in an inline table", "x = {a = [}}\n"},
};

}  // namespace quillane::testing_support
