// LaTeX as plain Unicode: one pass over the text, a group read at a time, with the
// characters Unicode has for superscripts, subscripts and the commands the renderer writes.
#include "quillane_latex/unicode.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quillane_ast/text.hpp"
#include "quillane_metadata/greek.hpp"

namespace quillane::latex {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Commands that stand for one character (or a few), besides the Greek letters.
constexpr std::array<Pair, 58> symbol_commands = {{
    {"cdot", "\u00b7"},
    {"times", "\u00d7"},
    {"div", "\u00f7"},
    {"pm", "\u00b1"},
    {"mp", "\u2213"},
    {"le", "\u2264"},
    {"leq", "\u2264"},
    {"ge", "\u2265"},
    {"geq", "\u2265"},
    {"ne", "\u2260"},
    {"neq", "\u2260"},
    {"approx", "\u2248"},
    {"equiv", "\u2261"},
    {"sim", "\u223c"},
    {"propto", "\u221d"},
    {"infty", "\u221e"},
    {"sum", "\u2211"},
    {"prod", "\u220f"},
    {"int", "\u222b"},
    {"in", "\u2208"},
    {"notin", "\u2209"},
    {"leftarrow", "\u2190"},
    {"rightarrow", "\u2192"},
    {"to", "\u2192"},
    {"Rightarrow", "\u21d2"},
    {"land", "\u2227"},
    {"lor", "\u2228"},
    {"lnot", "\u00ac"},
    {"neg", "\u00ac"},
    {"oplus", "\u2295"},
    {"otimes", "\u2297"},
    {"ll", "\u226a"},
    {"gg", "\u226b"},
    {"ldots", "\u2026"},
    {"cdots", "\u22ef"},
    {"dots", "\u2026"},
    {"mid", "|"},
    {"top", "\u22a4"},
    {"lfloor", "\u230a"},
    {"rfloor", "\u230b"},
    {"lceil", "\u2308"},
    {"rceil", "\u2309"},
    {"lVert", "\u2016"},
    {"rVert", "\u2016"},
    {"Vert", "\u2016"},
    {"lvert", "|"},
    {"rvert", "|"},
    {"langle", "\u27e8"},
    {"rangle", "\u27e9"},
    {"bmod", " mod "},
    {"circ", "\u2218"},
    {"ast", "\u2217"},
    {"forall", "\u2200"},
    {"exists", "\u2203"},
    {"emptyset", "\u2205"},
    {"textbackslash", "\\"},
    {"textasciitilde", "~"},
    {"textasciicircum", "^"},
}};

// Delimiters that open and close: no space inside them.
constexpr std::array<std::string_view, 5> opening = {"lfloor", "lceil", "lVert", "lvert", "langle"};
constexpr std::array<std::string_view, 5> closing = {"rfloor", "rceil", "rVert", "rvert", "rangle"};

// Letters besides the Greek table's: its variants known by command alone, and symbols
// that read as letters.
constexpr std::array<Pair, 6> other_letters = {{
    {"varepsilon", "\u03b5"},
    {"varphi", "\u03c6"},
    {"hbar", "\u210f"},
    {"ell", "\u2113"},
    {"partial", "\u2202"},
    {"nabla", "\u2207"},
}};

// Commands over one argument that keep it as it is: fonts, text, operator names.
constexpr std::array<std::string_view, 17> argument_commands = {
    "text",     "textrm",   "textit",    "mathrm",  "mathit",     "mathbf",
    "mathsf",   "mathtt",   "mathcal",   "mathbb",  "boldsymbol", "operatorname",
    "substack", "mathopen", "mathclose", "mathord", "mbox"};

// Accents, written as the combining mark after their argument.
constexpr std::array<Pair, 8> accents = {{
    {"vec", "\u20d7"},
    {"hat", "\u0302"},
    {"widehat", "\u0302"},
    {"bar", "\u0304"},
    {"overline", "\u0305"},
    {"dot", "\u0307"},
    {"ddot", "\u0308"},
    {"tilde", "\u0303"},
}};

constexpr std::array<Pair, 40> superscripts = {{
    {"0", "\u2070"}, {"1", "\u00b9"},      {"2", "\u00b2"}, {"3", "\u00b3"}, {"4", "\u2074"},
    {"5", "\u2075"}, {"6", "\u2076"},      {"7", "\u2077"}, {"8", "\u2078"}, {"9", "\u2079"},
    {"+", "\u207a"}, {"\u2212", "\u207b"}, {"=", "\u207c"}, {"(", "\u207d"}, {")", "\u207e"},
    {"a", "\u1d43"}, {"b", "\u1d47"},      {"c", "\u1d9c"}, {"d", "\u1d48"}, {"e", "\u1d49"},
    {"f", "\u1da0"}, {"g", "\u1d4d"},      {"h", "\u02b0"}, {"i", "\u2071"}, {"j", "\u02b2"},
    {"k", "\u1d4f"}, {"l", "\u02e1"},      {"m", "\u1d50"}, {"n", "\u207f"}, {"o", "\u1d52"},
    {"p", "\u1d56"}, {"r", "\u02b3"},      {"s", "\u02e2"}, {"t", "\u1d57"}, {"u", "\u1d58"},
    {"v", "\u1d5b"}, {"w", "\u02b7"},      {"x", "\u02e3"}, {"y", "\u02b8"}, {"z", "\u1dbb"},
}};

constexpr std::array<Pair, 3> more_superscripts = {{
    {"T", "\u1d40"},
    {"\u22a4", "\u1d40"},  // a transpose
    {"\u2217", "\u20f0"},
}};

constexpr std::array<Pair, 35> subscripts = {{
    {"0", "\u2080"},      {"1", "\u2081"},      {"2", "\u2082"},      {"3", "\u2083"},
    {"4", "\u2084"},      {"5", "\u2085"},      {"6", "\u2086"},      {"7", "\u2087"},
    {"8", "\u2088"},      {"9", "\u2089"},      {"+", "\u208a"},      {"\u2212", "\u208b"},
    {"=", "\u208c"},      {"(", "\u208d"},      {")", "\u208e"},      {"a", "\u2090"},
    {"e", "\u2091"},      {"h", "\u2095"},      {"i", "\u1d62"},      {"j", "\u2c7c"},
    {"k", "\u2096"},      {"l", "\u2097"},      {"m", "\u2098"},      {"n", "\u2099"},
    {"o", "\u2092"},      {"p", "\u209a"},      {"r", "\u1d63"},      {"s", "\u209b"},
    {"t", "\u209c"},      {"u", "\u1d64"},      {"v", "\u1d65"},      {"x", "\u2093"},
    {"\u03b2", "\u1d66"}, {"\u03b3", "\u1d67"}, {"\u03c1", "\u1d68"},
}};

template <std::size_t N>
std::optional<std::string_view> find(const std::array<Pair, N>& table, std::string_view key) {
  const auto* found =
      std::find_if(table.begin(), table.end(), [&](const Pair& p) { return p.first == key; });
  return found == table.end() ? std::nullopt : std::optional(found->second);
}

// Deeper groups and arguments than this are copied without their braces and commands'
// backslashes.
constexpr int max_depth = 64;

class Reader {
 public:
  explicit Reader(std::string_view latex) : text_(latex) {}

  std::string read_all() {
    std::string out;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '}') {  // unbalanced: passed over
        ++pos_;
        continue;
      }
      read_item(out, 0);
    }
    return tidy(out);
  }

 private:
  // Appends one item: a character, a group, a command with its arguments.
  void read_item(std::string& out, int depth) {
    const char c = text_[pos_];
    if (depth > max_depth) {  // too deep to read: copied, without braces and backslashes
      ++pos_;
      if (c == '{') {
        copy_flat(out);
      } else if (c != '\\' && c != '}') {
        out += c;
      }
      return;
    }
    switch (c) {
    case '{':
      ++pos_;
      read_group_rest(out, depth + 1);
      return;
    case '\\':
      read_command(out, depth);
      return;
    case '^':
    case '_': {
      ++pos_;
      const std::string argument = read_argument(depth);
      script(out, argument, c == '^');
      return;
    }
    case '-':
      ++pos_;
      out += "\u2212";
      return;
    case '&':
    case '~':
      ++pos_;
      out += c == '~' ? " " : "";
      return;
    default: {
      const std::size_t length =
          std::min(utf8_sequence_length(static_cast<unsigned char>(c)), text_.size() - pos_);
      out.append(text_.substr(pos_, length));
      pos_ += length;
      return;
    }
    }
  }

  // The rest of a group whose "{" has been read, up to and past its "}".
  void read_group_rest(std::string& out, int depth) {
    if (depth > max_depth) {
      copy_flat(out);
      return;
    }
    while (pos_ < text_.size() && text_[pos_] != '}') {
      read_item(out, depth);
    }
    if (pos_ < text_.size()) {
      ++pos_;
    }
  }

  // Past the depth bound: the group's text without braces or backslashes, in one scan.
  void copy_flat(std::string& out) {
    int open = 1;
    while (pos_ < text_.size() && open > 0) {
      const char c = text_[pos_++];
      if (c == '{') {
        ++open;
      } else if (c == '}') {
        --open;
      } else if (c != '\\') {
        out += c;
      }
    }
  }

  // A command's or a script's argument: a group, a command, or one character.
  std::string read_argument(int depth) {
    skip_spaces();
    std::string argument;
    if (pos_ < text_.size() && text_[pos_] != '}') {
      read_item(argument, depth + 1);
    }
    return argument;
  }

  void skip_spaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') {
      ++pos_;
    }
  }

  void read_command(std::string& out, int depth) {
    ++pos_;  // the backslash
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_])) != 0) {
      ++pos_;
    }
    if (pos_ == start) {  // a control symbol: "\,", "\{", "\\"
      if (pos_ == text_.size()) {
        return;
      }
      const char symbol = text_[pos_++];
      if (symbol == '\\') {
        pop_space(out);
        out += "; ";
      } else if (symbol == ',' || symbol == ';' || symbol == ':' || symbol == ' ') {
        out += ' ';
      } else if (symbol == '|') {
        out += "\u2016";
      } else if (symbol != '!') {
        out += symbol;
      }
      return;
    }
    const std::string_view name = text_.substr(start, pos_ - start);
    // LaTeX takes the spaces after a control word; they are given back where they part
    // the command from what follows.
    const bool spaced = pos_ < text_.size() && text_[pos_] == ' ';
    skip_spaces();
    const bool letter_next =
        pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0;
    command(out, name, depth, spaced, letter_next);
  }

  // `spaced`: spaces followed the command; `letter_next`: then a letter or a digit, which a
  // Greek letter multiplies ("\alpha x" reads "αx").
  void command(std::string& out, std::string_view name, int depth, bool spaced, bool letter_next) {
    if (const std::optional<std::string_view> letter = greek(name)) {
      out += *letter;
      out += spaced && !letter_next ? " " : "";
    } else if (name == "cdot") {
      pop_space(out);
      out += "\u00b7";
    } else if (std::find(closing.begin(), closing.end(), name) != closing.end()) {
      pop_space(out);
      out += *find(symbol_commands, name);
      out += spaced ? " " : "";
    } else if (const std::optional<std::string_view> other = find(symbol_commands, name)) {
      const bool after_space = !out.empty() && out.back() == ' ';
      out += *other;
      const bool opens = std::find(opening.begin(), opening.end(), name) != opening.end();
      out += spaced && after_space && !opens ? " " : "";
    } else if (name == "frac" || name == "dfrac" || name == "tfrac") {
      const std::string numerator = read_argument(depth);
      const std::string denominator = read_argument(depth);
      out += term(numerator) + "/" + term(denominator);
    } else if (name == "sqrt") {
      std::string degree;
      if (pos_ < text_.size() && text_[pos_] == '[') {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != ']') {
          read_item(degree, depth + 1);
        }
        pos_ = std::min(pos_ + 1, text_.size());
      }
      const std::string radicand = read_argument(depth);
      if (degree == "3" || degree == "4") {
        out += degree == "3" ? "\u221b" : "\u221c";
      } else {
        if (!degree.empty()) {
          script(out, degree, true);
        }
        out += "\u221a";
      }
      out += term(radicand);
    } else if (name == "left" || name == "right" || name == "bigl" || name == "bigr" ||
               name == "big" || name == "Big") {
      if (name == "right" || name == "bigr") {
        pop_space(out);
      }
      if (pos_ < text_.size() && text_[pos_] == '.') {  // no delimiter
        ++pos_;
      }
    } else if (name == "begin" || name == "end") {
      read_argument(depth);
    } else if (name == "quad" || name == "qquad") {
      out += ' ';
    } else if (std::find(argument_commands.begin(), argument_commands.end(), name) !=
               argument_commands.end()) {
      out += read_argument(depth);
    } else if (const std::optional<std::string_view> mark = find(accents, name)) {
      out += read_argument(depth);
      out += *mark;
    } else {
      out += name;  // \sin, \log, \max: the name reads as it is written
      out += spaced ? " " : "";
    }
  }

  static void pop_space(std::string& out) {
    while (!out.empty() && out.back() == ' ') {
      out.pop_back();
    }
  }

  static std::optional<std::string_view> greek(std::string_view name) {
    for (const std::span<const metadata::GreekLetter> table :
         {std::span<const metadata::GreekLetter>(metadata::greek_letters),
          std::span<const metadata::GreekLetter>(metadata::more_greek_letters)}) {
      for (const metadata::GreekLetter& letter : table) {
        if (!letter.letter.empty() && letter.command.substr(1) == name) {
          return letter.letter;
        }
      }
    }
    return find(other_letters, name);
  }

  // A superscript or a subscript: in Unicode's characters when each has one, else after
  // "^" or "_", bracketed unless one character.
  static void script(std::string& out, std::string_view argument, bool superscript) {
    std::string mapped;
    bool every = !argument.empty();
    for (std::size_t i = 0; i < argument.size() && every;) {
      const std::size_t length = std::min(
          utf8_sequence_length(static_cast<unsigned char>(argument[i])), argument.size() - i);
      const std::string_view character = argument.substr(i, length);
      std::optional<std::string_view> found =
          superscript ? find(superscripts, character) : find(subscripts, character);
      if (!found && superscript) {
        found = find(more_superscripts, character);
      }
      if (found) {
        mapped += *found;
      } else {
        every = false;
      }
      i += length;
    }
    if (every) {
      out += mapped;
      return;
    }
    out += superscript ? '^' : '_';
    const std::size_t first =
        argument.empty() ? 0 : utf8_sequence_length(static_cast<unsigned char>(argument[0]));
    if (argument.size() <= first) {
      out += argument;
    } else {
      out += "(" + std::string(argument) + ")";
    }
  }

  // `text` as one side of "/" or after "√": bracketed unless it is one term.
  static std::string term(std::string_view text) {
    constexpr std::array<std::string_view, 8> separators = {" ",      "+",      "\u2212", "/",
                                                            "\u00b7", "\u00d7", "=",      ","};
    const bool one = std::none_of(separators.begin(), separators.end(), [&](std::string_view s) {
      return text.find(s) != std::string_view::npos;
    });
    return one && !text.empty() ? std::string(text) : "(" + std::string(text) + ")";
  }

  // Runs of spaces as one, none at the ends.
  static std::string tidy(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
      if (c == ' ' && (out.empty() || out.back() == ' ')) {
        continue;
      }
      out += c;
    }
    while (!out.empty() && out.back() == ' ') {
      out.pop_back();
    }
    return out;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string unicode_approximation(std::string_view latex) {
  return Reader(latex).read_all();
}

}  // namespace quillane::latex
