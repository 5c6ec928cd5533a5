// Tests for statement lowering (comments, the top-level split, assignment and
// equation tests) and for qualified_name.
#include "quillane_ir/lower.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "quillane_ir/parser.hpp"

namespace quillane::ir {
namespace {

// The built-in library: which names are modules.
const metadata::MetadataIndex& library() {
  // Built on the first call and shared by the tests from then on. It is const, so a test that
  // needs a further module has to insert it into a copy, or later tests would see that module too.
  static const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  return index;
}

// Keeps the order in which the diagnostics were reported, so comparing the result also checks
// order and count. For "a b = c d" the message about the target's "b" must come before the one
// about the value's "d".
std::vector<std::string> messages(const Diagnostics& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& diagnostic : diagnostics) {
    out.push_back(diagnostic.message);
  }
  return out;
}

// Table test of the core language. A row passes only if both the dumped tree and the complete list
// of messages match, so a row with an empty list also asserts that nothing was reported.
TEST(LowerStatement, SplitsAssignmentsEquationsAndExpressions) {
  struct Case {
    std::string_view input;
    std::string_view statement;
    std::vector<std::string> messages;
  };
  // The split takes the first lone "=" outside brackets and strings. "p = q = r" therefore has the
  // target p and the value "q = r", and "eq_energy = E == m*c**2" assigns an equation. In "f(a=1)"
  // and "d[k == 0]" the sign sits inside brackets, so the statement stays a bare expression. A
  // side that fails keeps its source text in the Unsupported node, while the other side is still
  // parsed.
  const Case cases[] = {
      {"y = a + b  # total", "(assign (name y) (add (name a) (name b)))", {}},
      {"s = \"#\"", "(assign (name s) (str \"#\"))", {}},
      {R"(s = 'it\'s # x'  # note)", "(assign (name s) (str \"it's # x\"))", {}},
      {"E == m*c**2", "(expr (eq (name E) (mul (name m) (pow (name c) (num 2)))))", {}},
      {"eq_energy = E == m*c**2",
       "(assign (name eq_energy) (eq (name E) (mul (name m) (pow (name c) (num 2)))))",
       {}},
      {"f(a=1)",
       R"x((expr (unsupported "f(a=1)")))x",
       {R"x(expected comma or right paren, found Name("__unsupported_unsupported token near \"=1)\""))x"}},
      {"d[k == 0]", "(expr (subscript (name d) (eq (name k) (num 0))))", {}},
      {"a <= b",
       R"((expr (unsupported "a <= b")))",
       {R"(unexpected token Name("__unsupported_unsupported token near \"<= b\""))"}},
      {"a != b",
       R"((expr (unsupported "a != b")))",
       {R"(unexpected token Name("__unsupported_unsupported token near \"!= b\""))"}},
      {"a >= b == c",
       R"((expr (eq (unsupported "a >= b") (name c))))",
       {R"(unexpected token Name("__unsupported_unsupported token near \">= b\""))"}},
      {"a = = b",
       R"((expr (unsupported "a = = b")))",
       {R"(unexpected token Name("__unsupported_unsupported token near \"= = b\""))"}},
      {"x =", R"((assign (name x) (unsupported "")))", {"expected expression, found Eof"}},
      {"= x", R"((assign (unsupported "") (name x)))", {"expected expression, found Eof"}},
      {"x ==", R"((expr (eq (name x) (unsupported ""))))", {"expected expression, found Eof"}},
      {"p = q = r",
       R"((assign (name p) (unsupported "q = r")))",
       {R"(unexpected token Name("__unsupported_unsupported token near \"= r\""))"}},
      // The ")" takes the depth below zero, which hides the "=".
      {"a) = b", R"x((expr (unsupported "a) = b")))x", {"unexpected token RParen"}},
      {"a b = c d",
       R"((assign (unsupported "a b") (unsupported "c d")))",
       {R"(unexpected token Name("b"))", R"(unexpected token Name("d"))"}},
      {"fig, ax = plt.subplots()",
       R"((assign (unsupported "fig, ax") (call (attr (name plt) subplots))))",
       {"unexpected token Comma"}},
      {"keep = ~outliers",
       R"((assign (name keep) (unsupported "~outliers")))",
       {R"(unsupported token near "~outliers")"}},
      {"params = {'a': 1}",
       R"((assign (name params) (unsupported "{'a': 1}")))",
       {R"(unsupported token near "{'a': 1}")"}},
      // An unclosed string protects the rest of the text from comment removal.
      {"s = \"a # b",
       R"((assign (name s) (unsupported "\"a # b")))",
       {"unterminated string literal"}},
      {"", R"((expr (unsupported "")))", {"expected expression, found Eof"}},
      {"  # only a comment", R"((expr (unsupported "")))", {"expected expression, found Eof"}},
      // Trimming and the split use White_Space, which the tokenizer would reject.
      {"\xC2\xA0x\xE2\x80\x83=\xE3\x80\x80"
       "1\r\n",
       "(assign (name x) (num 1))",
       {}},
      {"::alpha:: = 2 * ::/greek/beta::", "(assign (name α) (mul (num 2) (name β)))", {}},
  };
  for (const Case& c : cases) {
    // The rows share the same assertion lines, so a failure can be traced to its row only through
    // the input added here.
    SCOPED_TRACE(c.input);
    // The span 4..40 is independent of the text: even the empty input must report it. This shows
    // that diagnostics carry the caller's range and not offsets computed inside the statement.
    const LoweredStatement lowered = lower_statement(c.input, 4, 40, Syntax::Core, library());
    EXPECT_EQ(dump(lowered.statement), c.statement);
    EXPECT_EQ(messages(lowered.diagnostics), c.messages);
    // Runs zero times for a row that reports nothing; the comparison of messages above is what
    // catches a missing or surplus diagnostic.
    for (const Diagnostic& diagnostic : lowered.diagnostics) {
      EXPECT_EQ(diagnostic.code, "quillane::unsupported");
      EXPECT_EQ(diagnostic.severity, Severity::Warning);
      EXPECT_EQ(diagnostic.range, (ByteRange{4, 40}));
    }
  }
}

// Gives an empty string for a count of zero or less. The size tests below use it to build both
// their inputs and the dumps they expect.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

// Lowers the same text twice, once per syntax, so that a change to the extended rules which leaks
// into the core language shows up in the same row.
TEST(LowerStatement, ExtendedUpdatesAnnotationsAndTuples) {
  struct Case {
    std::string_view input;
    std::string_view extended;
    // In the core language the "=" of "x += dt * v" is taken as a plain assignment, which leaves
    // "x +" as a target that cannot be parsed. "m <<= 1" is not split at all and becomes one
    // unsupported expression.
    std::string_view core;
  };
  // An augmented assignment copies its target into the value as the left operand: "E /= E[0]"
  // becomes E / E[0]. For an indexed or attribute target the whole target must recur, not just its
  // root. "p.x = q.x + p.y" mentions both p and an x but never p.x, so it remains a plain
  // assignment.
  const Case cases[] = {
      // Augmented assignments are updates of the target by itself.
      {"x += dt * v", "(update (name x) (add (name x) (mul (name dt) (name v))))",
       R"((assign (unsupported "x +") (mul (name dt) (name v))))"},
      {"E /= E[0]", "(update (name E) (div (name E) (subscript (name E) (num 0))))",
       R"((assign (unsupported "E /") (subscript (name E) (num 0))))"},
      {"n **= 2", "(update (name n) (pow (name n) (num 2)))",
       R"((assign (unsupported "n **") (num 2)))"},
      {"i //= 2", "(update (name i) (floordiv (name i) (num 2)))",
       R"((assign (unsupported "i //") (num 2)))"},
      {"m <<= 1", "(update (name m) (lshift (name m) (num 1)))",
       R"((expr (unsupported "m <<= 1")))"},
      {"a[i] -= b",
       "(update (subscript (name a) (name i)) (sub (subscript (name a) (name i)) "
       "(name b)))",
       R"((assign (unsupported "a[i] -") (name b)))"},
      // A target that occurs in its value is updated; a subscripted one is a recurrence.
      {"r = r / box", "(update (name r) (div (name r) (name box)))",
       "(assign (name r) (div (name r) (name box)))"},
      {"x, y = y, x", "(update (tuple (name x) (name y)) (tuple (name y) (name x)))",
       R"((assign (unsupported "x, y") (unsupported "y, x")))"},
      {"a[i] = a[i - 1] + 1",
       "(assign (subscript (name a) (name i)) (add (subscript (name a) (sub (name i) (num 1))) "
       "(num 1)))",
       "(assign (subscript (name a) (name i)) (add (subscript (name a) (sub (name i) (num 1))) "
       "(num 1)))"},
      {"m >>= k", "(update (name m) (rshift (name m) (name k)))",
       R"((expr (unsupported "m >>= k")))"},
      // An indexed or attribute target is updated when it occurs unchanged in its value.
      {"u[1:-1] = u[1:-1] + u[2:]",
       "(update (subscript (name u) (slice (num 1) (minus (num 1)) _)) (add (subscript (name u) "
       "(slice (num 1) (minus (num 1)) _)) (subscript (name u) (slice (num 2) _ _))))",
       R"((assign (unsupported "u[1:-1]") (unsupported "u[1:-1] + u[2:]")))"},
      {"u[1:] = u[:1]",
       "(assign (subscript (name u) (slice (num 1) _ _)) (subscript (name u) (slice _ (num 1) _)))",
       R"((assign (subscript (name u) (num 1:)) (unsupported "u[:1]")))"},
      {"a[i], a[j] = a[j], a[i]",
       "(update (tuple (subscript (name a) (name i)) (subscript (name a) (name j))) (tuple "
       "(subscript (name a) (name j)) (subscript (name a) (name i))))",
       R"((assign (unsupported "a[i], a[j]") (unsupported "a[j], a[i]")))"},
      {"p.x = p.x + dt", "(update (attr (name p) x) (add (attr (name p) x) (name dt)))",
       "(assign (attr (name p) x) (add (attr (name p) x) (name dt)))"},
      {"p.x = q.x + p.y", "(assign (attr (name p) x) (add (attr (name q) x) (attr (name p) y)))",
       "(assign (attr (name p) x) (add (attr (name q) x) (attr (name p) y)))"},
      {"eq_x = x == 2", "(assign (name eq_x) (eq (name x) (num 2)))",
       "(assign (name eq_x) (eq (name x) (num 2)))"},
      // Annotations are cut off the target.
      {"zeta: float = 0.05", "(assign (name zeta) (num 0.05))",
       R"((assign (unsupported "zeta: float") (num 0.05)))"},
      {R"(k: Annotated[float, Symbol(r"\kappa")] = 2)", "(assign (name k) (num 2))",
       R"x((assign (unsupported "k: Annotated[float, Symbol(r\"\\kappa\")]") (num 2)))x"},
      // Comparisons hold an "=" that assigns nothing.
      {"y = a <= b", "(assign (name y) (compare (name a) le (name b)))",
       R"((assign (name y) (unsupported "a <= b")))"},
      {"a != b", "(expr (compare (name a) ne (name b)))", R"((expr (unsupported "a != b")))"},
      {"f(a, b=1)", "(expr (call (name f) (name a) (keyword (num 1) b)))",
       R"x((expr (unsupported "f(a, b=1)")))x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const LoweredStatement extended = lower_statement(c.input, 0, 1, Syntax::Extended, library());
    // Every row must be read without complaint in the extended language. The messages of the core
    // reading are not compared, only its dump below.
    EXPECT_EQ(messages(extended.diagnostics), std::vector<std::string>{});
    EXPECT_EQ(dump(extended.statement), c.extended);
    EXPECT_EQ(dump(lower_statement(c.input, 0, 1, Syntax::Core, library()).statement), c.core);
  }
}

// A drawing that would say something the code does not refuses its side, with the reason;
// the neighbours that draw faithfully are read as before.
TEST(LowerStatement, RefusesSidesThatWouldLoseMeaning) {
  // The syntax belongs to the row because the same text can be refused in one language and read in
  // the other, as "y = f(a)(b)" is.
  struct Case {
    std::string_view input;
    Syntax syntax;
    std::vector<std::string> messages;  // empty: the statement is read
  };
  // The common tail of the messages for argument-less method calls; the lambda below puts the
  // method's name in front of it.
  constexpr std::string_view object_lost =
      R"( called without arguments would lose its object; the extended language ([render] syntax = "extended") draws it)";
  const auto method = [&](std::string_view name) {
    return "the method \"" + std::string(name) + "\"" + std::string(object_lost);
  };
  const std::string transpose =
      R"(the transpose ".T" would lose its object; the extended language ([render] syntax = "extended") draws it)";
  const std::string not_negation =
      R"("~" on something that is not a comparison or a logic expression inverts its bits; it is no negation)";
  // A side gives one message even if several parts of it offend: the np.dot row holds two
  // transposes and two bare conj() calls but expects a single line. Whether a call without
  // arguments is accepted depends on the index: np.random.rand() hangs off a module, while
  // time.time() is refused because this index does not hold time as one. With an argument, as in
  // astype(np.float64), the call is read.
  const Case cases[] = {
      // A callee that is itself a call or a subscript.
      {"y = f(a)(b)", Syntax::Core, {"callee must be a name or an attribute"}},
      {"de = mc.grad().as_scanner()(mol)", Syntax::Core, {"callee must be a name or an attribute"}},
      {"z = x[i](y)", Syntax::Core, {"callee must be a name or an attribute"}},
      {"y = f(a)(b)", Syntax::Extended, {}},
      // An attribute that operates on its object.
      {"Qx2 = C.T @ C", Syntax::Core, {transpose}},
      {"y = f(x).T", Syntax::Core, {transpose}},
      {"v = np.dot(np.linalg.inv(mv), v.T.conj()).T.conj()", Syntax::Core, {method("conj")}},
      {"m = x.mean()", Syntax::Core, {method("mean")}},
      {"t = (a*b).tolist()", Syntax::Core, {method("tolist")}},
      {"w = self.weights()", Syntax::Core, {method("weights")}},
      {"Qx2 = C.T @ C", Syntax::Extended, {}},
      {"m = x.mean()", Syntax::Extended, {}},
      {"r = np.random.rand(n, 3).astype(np.float64)", Syntax::Core, {}},
      {"r = np.random.rand()", Syntax::Core, {}},
      {"t = time.time()", Syntax::Core, {method("time")}},
      {"y = np.pi + self.mass + grid.n_x + foo.sqrt(x)", Syntax::Core, {}},
      // Text formatting, repetition, concatenation and path joins.
      {"s = 'after %d steps' % n",
       Syntax::Extended,
       {R"("%" with a string is text formatting, not arithmetic)"}},
      {"mesh = [23]*3",
       Syntax::Extended,
       {R"("*" with a string, a list or a tuple is repetition, not arithmetic)"}},
      {"shape = (n,) * 2",
       Syntax::Extended,
       {R"("*" with a string, a list or a tuple is repetition, not arithmetic)"}},
      {"name = prefix + ('_' + run)",
       Syntax::Extended,
       {R"("+" with a string, a list or a tuple is concatenation, not arithmetic)"}},
      {"xs = [0] + [x for x in ys]",
       Syntax::Extended,
       {R"("+" with a string, a list or a tuple is concatenation, not arithmetic)"}},
      {"p = DATA_DIR / 'x.csv'",
       Syntax::Extended,
       {R"("/" with a string is a path join, not a division)"}},
      {"r = a % b + n * (x + 1) / 2", Syntax::Extended, {}},
      // ~ negates only a truth value.
      {"b = ~x", Syntax::Extended, {not_negation}},
      {"b = ~(x + 1)", Syntax::Extended, {not_negation}},
      {"b = ~(x > 0) & ~(a & b) | ~~(y == 1)", Syntax::Extended, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const LoweredStatement lowered = lower_statement(c.input, 0, 1, c.syntax, library());
    EXPECT_EQ(messages(lowered.diagnostics), c.messages);
    // Every input in the table has a top-level "=". A row without one would make std::get throw
    // instead of failing an expectation.
    const auto& assign = std::get<Assign>(lowered.statement);
    // Looks at the root node of each side: a refusal replaces the entire side, not just the
    // offending operand inside it. The condition has to hold in both directions, so a row with no
    // messages must have neither side unsupported.
    EXPECT_EQ(std::holds_alternative<Unsupported>(assign.value->node) ||
                  std::holds_alternative<Unsupported>(assign.target->node),
              !c.messages.empty());
  }
  // A name the file imports is a module like the usual aliases.
  metadata::MetadataIndex imported = library();
  // Goes into the local copy, which leaves the shared library without sc; the last check of this
  // test relies on that.
  imported.insert(metadata::ModuleMetadata{"sc", true});
  EXPECT_TRUE(lower_statement("t = sc.now()", 0, 1, Syntax::Core, imported).diagnostics.empty());
  // The same text with an index that lacks sc: now sc counts as an object, and the call would lose
  // it.
  EXPECT_FALSE(lower_statement("t = sc.now()", 0, 1, Syntax::Core, library()).diagnostics.empty());
}

// A name a comprehension binds is not the target: x = [x for x in xs] is no update.
TEST(LowerStatement, ComprehensionNamesAreNotTheTarget) {
  // The flag is the expected update mark. A bound name hides the target throughout its own
  // comprehension, including the condition and nested comprehensions, but not beyond it: in "x =
  // sum(y for y in ys) + x" the last x is the target. A condition that reads an unbound x, as in
  // "if y > x", counts as a use too.
  const std::pair<std::string_view, bool> cases[] = {
      {"x = [x for x in xs]", false},
      {"x = sum(x**2 for x in range(n))", false},
      {"x, y = [x for x in a], {y: 1 for y in b}", false},
      {"x = [[x for x in r] for r in rows]", false},
      {"x = [x for i, x in enumerate(xs) if x > 0]", false},
      // The first iterable is read outside the comprehension.
      {"x = [y * 2 for y in x]", true},
      {"x = sum(y for y in ys) + x", true},
      {"x = [y for y in ys if y > x]", true},
  };
  for (const auto& [input, update] : cases) {
    SCOPED_TRACE(input);
    const LoweredStatement lowered = lower_statement(input, 0, 1, Syntax::Extended, library());
    EXPECT_EQ(std::get<Assign>(lowered.statement).update, update);
  }
}

// A long flat sum and deep nesting are treated differently: 100000 added terms must be read in
// full, whereas 100000 parentheses or signs must end in a diagnostic and not exhaust the stack.
TEST(LowerStatement, HandlesStatementsOfPathologicalSize) {
  constexpr int terms = 100000;
  const LoweredStatement sum =
      lower_statement("y = x" + repeat(" + x", terms - 1), 0, 1, Syntax::Core, library());
  EXPECT_TRUE(sum.diagnostics.empty());
  // Addition groups to the left, so the opening parts come first and each further term closes one
  // of them. With three terms this would be (add (add (name x) (name x)) (name x)) inside the
  // assignment.
  const std::string expected = "(assign (name y) " + repeat("(add ", terms - 1) + "(name x)" +
                               repeat(" (name x))", terms - 1) + ")";
  EXPECT_EQ(dump(sum.statement), expected);

  const std::string parens = repeat("(", terms) + "x" + repeat(")", terms);
  const LoweredStatement nested = lower_statement("y = " + parens, 0, 1, Syntax::Core, library());
  EXPECT_EQ(messages(nested.diagnostics),
            std::vector<std::string>{"expression nests too deeply (more than 200 levels)"});
  // Prefix signs count as levels just as parentheses do. Only the left side of the equation is too
  // deep, and the 0 on the right parses, hence one message.
  const LoweredStatement negated =
      lower_statement(repeat("-", terms) + "x == 0", 0, 1, Syntax::Core, library());
  EXPECT_EQ(messages(negated.diagnostics),
            std::vector<std::string>{"expression nests too deeply (more than 200 levels)"});
}

// A tuple of many names assigned a tuple of others: each target is looked up once, by hash.
TEST(LowerStatement, ManyTupleTargetsAreLookedUpOnce) {
  // Comparing every target with every name in the value would take about ten billion steps at this
  // size. No time is asserted, so a return to pairwise comparison would show as a very slow test
  // and not as a failure.
  constexpr int names = 100000;
  // The first name is written outside the loop so that each later one can bring its own leading
  // comma.
  std::string targets = "q0";
  std::string values = "p0";
  for (int k = 1; k < names; ++k) {
    targets += ", q" + std::to_string(k);
    values += ", p" + std::to_string(k);
  }
  const LoweredStatement swap =
      lower_statement(targets + " = " + values, 0, 1, Syntax::Extended, library());
  ASSERT_TRUE(swap.diagnostics.empty());
  const auto& assign = std::get<Assign>(swap.statement);
  // The q names and p names never coincide, so nothing in the value reads a target.
  EXPECT_FALSE(assign.update);
  EXPECT_EQ(std::get<Container>(assign.target->node).items.size(), std::size_t{names});
  // The last target read in the value makes it an update.
  const LoweredStatement step =
      lower_statement(targets + " = " + values + ", q" + std::to_string(names - 1), 0, 1,
                      Syntax::Extended, library());
  // The value now has one item more than the target, which does not matter here: only the
  // occurrence of q99999 decides the mark.
  EXPECT_TRUE(std::get<Assign>(step.statement).update);
}

TEST(QualifiedName, JoinsNameAndAttributeChains) {
  struct Case {
    std::string_view input;
    std::optional<std::string> name;
  };
  // The chain has to end in a plain name. A subscript, a call or a number at its root gives no
  // name, and neither does "(a).b", because the parentheses around the root break the chain.
  const Case cases[] = {
      {"np.sqrt", "np.sqrt"},  {"sqrt", "sqrt"},         {"np.linalg.norm", "np.linalg.norm"},
      {"x[0]", std::nullopt},  {"f(x).T", std::nullopt}, {"a[0].b", std::nullopt},
      {"(a).b", std::nullopt}, {"2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Diagnostics diagnostics;
    // Calls the parser directly, because lowering would refuse "f(x).T" in the core language
    // before its name could be asked for.
    const ExprPtr expr = parse_expression(c.input, 0, 0, diagnostics, Syntax::Core);
    // Stops here on a parse error; otherwise a row that expects no name could pass merely because
    // its input was not understood.
    ASSERT_TRUE(diagnostics.empty());
    EXPECT_EQ(qualified_name(*expr), c.name);
  }
}

TEST(QualifiedName, WalksLongChainsWithoutRecursion) {
  constexpr int length = 100000;
  // The chain is built by hand, from the root outwards: each pass moves the tree so far into a new
  // attribute node, which leaves "a" at the innermost position. Three passes would give a.b.b.b.
  ExprPtr expr = make_expr(Name{"a"});
  for (int i = 0; i < length; ++i) {
    expr = make_expr(Attribute{std::move(expr), "b"});
  }
  EXPECT_EQ(qualified_name(*expr), "a" + repeat(".b", length));
  // Puts a call between the long chain and a final attribute. The walk meets the call right after
  // "c" and must return nothing, not a partial name.
  expr = make_expr(Attribute{make_expr(Call{std::move(expr), {}}), "c"});
  EXPECT_EQ(qualified_name(*expr), std::nullopt);
}

}  // namespace
}  // namespace quillane::ir
