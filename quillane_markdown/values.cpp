// The numbers behind the formulas: an evaluator over the lowered trees with Python's rules
// (IEEE doubles for floats; exact ints with floor division and modulo; an int to a negative
// power is a float), and the walk that follows a module's names in source order. An error
// Python would raise, an int beyond 2^127 and a float that is infinite or NaN are no value.
#include "quillane_markdown/values.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quillane_ast/bindings.hpp"

namespace quillane::markdown {
namespace {

// Turns assignments into numbers and writes those numbers back into formulas. statement_values
// reads the imports, counts how often each name is bound, then goes through the blocks in order,
// keeping a table of known values that Known offers to the evaluator. Walk reduces each tree to a
// Number through literal, binary and call_value; an empty optional at any step makes the whole
// expression empty. The names read on the way are returned with each value, and substitute_values
// takes that list to replace them in a tree by what number_expr builds.
__extension__ using Wide = __int128;

// Nothing is checked here: callers detect overflow first. The optional return type lets the call
// stand beside std::nullopt in a conditional expression.
std::optional<Number> whole(Wide value) {
  return Number{true, value, 0.0};
}

std::optional<Number> real(double value) {
  // Float arithmetic ends here or in complex_number, so an overflow such as 1e308 * 10, or the NaN
  // of sqrt(-1), becomes no value before a later step can use it.
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return Number{false, 0, value};
}

std::optional<Number> complex_number(double real, double imaginary) {
  if (!std::isfinite(real) || !std::isfinite(imaginary)) {
    return std::nullopt;
  }
  return Number{false, 0, real, true, imaginary};
}

double as_double(const Number& number) {
  return number.integer ? static_cast<double>(number.whole) : number.real;
}

bool fits_double(const Number& number) {
  if (!number.integer) {
    return true;
  }
  // Up to 2^53 in magnitude each int has an exact double; 2^53 + 1 would round to 2^53. Callers
  // refuse larger ints rather than compute with a rounded operand.
  const Wide limit = static_cast<Wide>(1) << 53;
  return number.whole <= limit && number.whole >= -limit;
}

// A literal as Python reads it: decimal, hex, octal or binary ints, floats; `_` between
// digits. An imaginary literal, or text that is no number (a slice), is no value.
std::optional<Number> literal(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text) {
    if (c != '_') {
      digits.push_back(c);
    }
  }
  if (digits.empty()) {
    return std::nullopt;
  }
  // An imaginary literal becomes a complex number with real part 0. The number must fill
  // everything before the suffix, so a lone "j" fails in from_chars.
  if (digits.back() == 'j' || digits.back() == 'J') {
    double value = 0.0;
    const char* end = digits.data() + digits.size() - 1;
    const auto [stop, error] =
        std::from_chars(digits.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end) {
      return std::nullopt;
    }
    return complex_number(0.0, value);
  }
  int base = 10;
  std::string_view body = digits;
  if (body.size() > 2 && body[0] == '0') {
    // Setting bit 0x20 lowers an ASCII letter, so 0X1F and 0x1f take the same path. A leading zero
    // without a known prefix leaves the base at 10 and the text whole.
    const char prefix = static_cast<char>(body[1] | 0x20);
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) {
      body.remove_prefix(2);
    }
  }
  // Tested in base 10 alone because "e" is a digit in hex: 0x1e is the int 30, while 1e3 is a
  // float.
  const bool is_float = base == 10 && body.find_first_of(".eE") != std::string_view::npos;
  if (is_float) {
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (error != std::errc() || end != body.data() + body.size()) {
      return std::nullopt;
    }
    return real(value);
  }
  Wide value = 0;
  for (const char c : body) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    // Letters are decoded whatever the base, so this test refuses both an "a" in a decimal literal
    // and an 8 in an octal one.
    if (digit < 0 || digit >= base) {
      return std::nullopt;
    }
    // Each digit shifts the value by one place: 0xff goes 0, 15, 15 * 16 + 15 = 255. Both steps
    // are checked, so a literal of 2^127 or more is refused instead of wrapping.
    if (__builtin_mul_overflow(value, static_cast<Wide>(base), &value) ||
        __builtin_add_overflow(value, static_cast<Wide>(digit), &value)) {
      return std::nullopt;
    }
  }
  return whole(value);
}

// Python's float floor division and modulo (float_divmod).
std::optional<Number> float_divmod(double a, double b, bool want_mod) {
  if (b == 0.0) {
    return std::nullopt;
  }
  // std::fmod gives the remainder the sign of `a`, where Python wants that of `b`. For -7.5 and
  // 2.0 it returns -1.5 and div is -3.0; the signs differ, so mod becomes 0.5 and div -4.0, and
  // -4.0 * 2.0 + 0.5 is -7.5 again.
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  if (mod != 0.0) {
    if ((b < 0) != (mod < 0)) {
      mod += b;
      div -= 1.0;
    }
  } else {
    // A zero remainder still carries the sign of the divisor, so -4.0 % 2.0 is 0.0 and not -0.0.
    mod = std::copysign(0.0, b);
  }
  double floordiv = 0.0;
  if (div != 0.0) {
    floordiv = std::floor(div);
    // div should be an integer already, but the subtraction and division above may leave it
    // slightly below one. Flooring would then lose a whole unit, so a fraction above one half is
    // rounded up again.
    if (div - floordiv > 0.5) {
      floordiv += 1.0;
    }
  } else {
    floordiv = std::copysign(0.0, a / b);
  }
  return real(want_mod ? mod : floordiv);
}

struct Complex {
  double real;
  double imaginary;
};

Complex product(Complex a, Complex b) {
  return {a.real * b.real - a.imaginary * b.imaginary, a.real * b.imaginary + a.imaginary * b.real};
}

// Python's complex division (Smith's method, as CPython's _Py_c_quot); nothing for zero.
std::optional<Complex> quotient(Complex a, Complex b) {
  const double abs_real = std::fabs(b.real);
  const double abs_imaginary = std::fabs(b.imaginary);
  // Dividing by the larger part of `b` keeps the ratio within 1 and avoids squaring the parts,
  // which could overflow. For (1+2j) / (3+4j) the second branch runs: ratio 0.75, denominator
  // 6.25, real part 2.75 / 6.25 = 0.44, imaginary part 0.5 / 6.25 = 0.08. With both parts zero,
  // this first branch is taken and returns nothing.
  if (abs_real >= abs_imaginary) {
    if (abs_real == 0.0) {
      return std::nullopt;
    }
    const double ratio = b.imaginary / b.real;
    const double denominator = b.real + b.imaginary * ratio;
    return Complex{(a.real + a.imaginary * ratio) / denominator,
                   (a.imaginary - a.real * ratio) / denominator};
  }
  if (abs_imaginary >= abs_real) {
    const double ratio = b.real / b.imaginary;
    const double denominator = b.real * ratio + b.imaginary;
    return Complex{(a.real * ratio + a.imaginary) / denominator,
                   (a.imaginary * ratio - a.real) / denominator};
  }
  return std::nullopt;  // NaN
}

// Python's complex power: repeated products for a small int exponent, else the polar form.
std::optional<Complex> complex_power(Complex a, Complex b) {
  // The bound of 100 also makes the cast to long safe. Exponent 0 passes this test and skips the
  // loop, so the result is 1 even for a zero base.
  if (b.imaginary == 0.0 && b.real == std::floor(b.real) && std::fabs(b.real) <= 100.0) {
    auto n = static_cast<long>(b.real);
    const bool negative = n < 0;
    n = negative ? -n : n;
    Complex result{1.0, 0.0};
    Complex power = a;
    // `power` holds a raised to `mask`, and each set bit of n multiplies it in. For n = 5 the bits
    // 1 and 4 are set, giving a * a^4.
    for (long mask = 1; mask > 0 && n >= mask; mask <<= 1) {
      if ((n & mask) != 0) {
        result = product(result, power);
      }
      power = product(power, power);
    }
    // A negative exponent inverts the finished product. For a zero base that product is zero, so
    // quotient returns nothing, as Python raises.
    return negative ? quotient(Complex{1.0, 0.0}, result) : std::optional<Complex>(result);
  }
  if (b.real == 0.0 && b.imaginary == 0.0) {
    return Complex{1.0, 0.0};
  }
  if (a.real == 0.0 && a.imaginary == 0.0) {
    if (b.imaginary != 0.0 || b.real < 0.0) {
      return std::nullopt;  // ZeroDivisionError
    }
    return Complex{0.0, 0.0};
  }
  // With a in polar form (r, angle) and b = c + dj, the result has length r^c / e^(angle * d) and
  // phase angle * c + d * ln r. The zero base was handled above, so the logarithm is finite for a
  // nonzero magnitude.
  const double magnitude = std::hypot(a.real, a.imaginary);
  double length = std::pow(magnitude, b.real);
  const double angle = std::atan2(a.imaginary, a.real);
  double phase = angle * b.real;
  if (b.imaginary != 0.0) {
    length /= std::exp(angle * b.imaginary);
    phase += b.imaginary * std::log(magnitude);
  }
  return Complex{length * std::cos(phase), length * std::sin(phase)};
}

std::optional<Number> from_complex(std::optional<Complex> value) {
  // Going through complex_number drops a result with an infinite or NaN part, which the Complex
  // helpers do not check themselves.
  return value ? complex_number(value->real, value->imaginary) : std::nullopt;
}

std::optional<Number> float_power(double a, double b) {
  // Tested before the zero base, so 0.0 ** 0.0 is 1.0.
  if (b == 0.0) {
    return real(1.0);
  }
  if (a == 0.0 && b < 0.0) {
    return std::nullopt;  // ZeroDivisionError
  }
  // std::pow would return NaN here. (-8.0) ** (1/3) goes to the polar form instead: length 2,
  // phase pi / 3, so about 1+1.732j.
  if (a < 0.0 && b != std::floor(b)) {
    return from_complex(complex_power(Complex{a, 0.0}, Complex{b, 0.0}));  // as Python does
  }
  return real(std::pow(a, b));
}

std::optional<Number> int_power(Wide base, Wide exponent) {
  if (exponent < 0) {
    if (base == 0) {
      return std::nullopt;
    }
    return float_power(static_cast<double>(base), static_cast<double>(exponent));
  }
  Wide result = 1;
  Wide factor = base;
  while (exponent > 0) {
    // Squaring by bits of the exponent: `factor` is the base raised to the current bit's weight,
    // and `result` collects the weights that are set. Even a huge exponent takes at most 127
    // rounds.
    if ((exponent & 1) != 0 && __builtin_mul_overflow(result, factor, &result)) {
      return std::nullopt;
    }
    exponent >>= 1;
    // The factor is squared only while bits remain. For 2 ** 100 the last factor used is 2^64;
    // squaring it once more would overflow and reject a result that fits.
    if (exponent > 0 && __builtin_mul_overflow(factor, factor, &factor)) {
      return std::nullopt;
    }
  }
  return whole(result);
}

std::optional<Number> complex_binary(ir::Operator op, const Number& a, const Number& b) {
  // A real operand joins a complex one as a double with imaginary part 0, so an int among them has
  // to be exact first.
  if (!fits_double(a) || !fits_double(b)) {
    return std::nullopt;
  }
  const Complex x{a.complex ? a.real : as_double(a), a.complex ? a.imaginary : 0.0};
  const Complex y{b.complex ? b.real : as_double(b), b.complex ? b.imaginary : 0.0};
  switch (op) {
  case ir::Operator::Add:
    return complex_number(x.real + y.real, x.imaginary + y.imaginary);
  case ir::Operator::Sub:
    return complex_number(x.real - y.real, x.imaginary - y.imaginary);
  case ir::Operator::Mul:
    return from_complex(product(x, y));
  case ir::Operator::Div:
    return from_complex(quotient(x, y));
  case ir::Operator::Pow:
    return from_complex(complex_power(x, y));
  default:
    return std::nullopt;  // // and % of a complex number raise
  }
}

std::optional<Number> binary(ir::Operator op, const Number& a, const Number& b) {
  using ir::Operator;
  // The order of the cases gives Python's promotion: one complex operand makes the operation
  // complex, two ints stay exact, and what is left is computed in doubles.
  if (a.complex || b.complex) {
    return complex_binary(op, a, b);
  }
  if (a.integer && b.integer) {
    Wide result = 0;
    switch (op) {
    case Operator::Add:
      return __builtin_add_overflow(a.whole, b.whole, &result) ? std::nullopt : whole(result);
    case Operator::Sub:
      return __builtin_sub_overflow(a.whole, b.whole, &result) ? std::nullopt : whole(result);
    case Operator::Mul:
      return __builtin_mul_overflow(a.whole, b.whole, &result) ? std::nullopt : whole(result);
    case Operator::Div:
      // Python rounds the true quotient once. With both operands exact as doubles, the one IEEE
      // division does the same; larger ints could be rounded twice and are refused.
      if (b.whole == 0 || !fits_double(a) || !fits_double(b)) {
        return std::nullopt;
      }
      return real(static_cast<double>(a.whole) / static_cast<double>(b.whole));
    case Operator::FloorDiv:
    case Operator::Mod: {
      // The minimum divided by -1 is 2^127, one more than Wide can hold. C++ leaves both / and %
      // undefined there.
      if (b.whole == 0 || (b.whole == -1 && a.whole == std::numeric_limits<Wide>::min())) {
        return std::nullopt;
      }
      Wide quotient = a.whole / b.whole;
      Wide remainder = a.whole % b.whole;
      // C++ truncates toward zero, Python floors. -7 / 2 gives quotient -3 and remainder -1; the
      // signs of remainder and divisor differ, so they become -4 and 1, and -4 * 2 + 1 is still
      // -7.
      if (remainder != 0 && ((remainder < 0) != (b.whole < 0))) {
        quotient -= 1;
        remainder += b.whole;
      }
      return whole(op == Operator::Mod ? remainder : quotient);
    }
    case Operator::Pow:
      return int_power(a.whole, b.whole);
    default:
      return std::nullopt;
    }
  }
  // Reached with at least one float operand. An int beside it is converted, which is allowed only
  // where the conversion loses nothing.
  if (!fits_double(a) || !fits_double(b)) {
    return std::nullopt;
  }
  const double x = as_double(a);
  const double y = as_double(b);
  switch (op) {
  case Operator::Add:
    return real(x + y);
  case Operator::Sub:
    return real(x - y);
  case Operator::Mul:
    return real(x * y);
  case Operator::Div:
    return y == 0.0 ? std::nullopt : real(x / y);
  case Operator::FloorDiv:
    return float_divmod(x, y, false);
  case Operator::Mod:
    return float_divmod(x, y, true);
  case Operator::Pow:
    return float_power(x, y);
  default:
    return std::nullopt;
  }
}

using Function = double (*)(double);

// One row of the table that call_value searches by the name after the module's dot. Lambdas
// without captures convert to Function, while the std functions are overloaded and cannot be named
// as directly.
struct ScalarFunction {
  std::string_view name;
  Function function;
  bool numpy_only;  // arcsin and the like
};

// The pure one-argument functions both math and NumPy have (NumPy's arc names beside).
const std::array<ScalarFunction, 22> scalar_functions = {{
    {"acos", [](double x) { return std::acos(x); }, false},
    {"acosh", [](double x) { return std::acosh(x); }, false},
    {"arccos", [](double x) { return std::acos(x); }, true},
    {"arccosh", [](double x) { return std::acosh(x); }, true},
    {"arcsin", [](double x) { return std::asin(x); }, true},
    {"arcsinh", [](double x) { return std::asinh(x); }, true},
    {"arctan", [](double x) { return std::atan(x); }, true},
    {"arctanh", [](double x) { return std::atanh(x); }, true},
    {"asin", [](double x) { return std::asin(x); }, false},
    {"asinh", [](double x) { return std::asinh(x); }, false},
    {"atan", [](double x) { return std::atan(x); }, false},
    {"atanh", [](double x) { return std::atanh(x); }, false},
    {"cos", [](double x) { return std::cos(x); }, false},
    {"cosh", [](double x) { return std::cosh(x); }, false},
    {"exp", [](double x) { return std::exp(x); }, false},
    {"log", [](double x) { return std::log(x); }, false},
    {"log10", [](double x) { return std::log10(x); }, false},
    {"sin", [](double x) { return std::sin(x); }, false},
    {"sinh", [](double x) { return std::sinh(x); }, false},
    {"sqrt", [](double x) { return std::sqrt(x); }, false},
    {"tan", [](double x) { return std::tan(x); }, false},
    {"tanh", [](double x) { return std::tanh(x); }, false},
}};

// min and max of Python: the first of the least (greatest) arguments.
std::optional<Number> extreme(const std::vector<Number>& numbers, bool greatest) {
  if (numbers.size() < 2) {
    return std::nullopt;  // min(x) iterates over x
  }
  // Ints alone are compared exactly at full width. With a float among them each comparison is made
  // in doubles, so ints past 2^53 then give no value.
  bool mixed = false;
  for (const Number& number : numbers) {
    mixed = mixed || number.integer != numbers.front().integer;
  }
  Number best = numbers.front();
  for (std::size_t k = 1; k < numbers.size(); ++k) {
    const Number& number = numbers[k];
    bool better = false;
    if (!mixed && number.integer) {
      better = greatest ? number.whole > best.whole : number.whole < best.whole;
    } else {
      if (!fits_double(number) || !fits_double(best)) {
        return std::nullopt;
      }
      better = greatest ? as_double(number) > as_double(best) : as_double(number) < as_double(best);
    }
    // The strict comparison keeps the earlier of two equal arguments, and with it its type: max(2,
    // 2.0) is the int 2, max(2.0, 2) the float.
    if (better) {
      best = number;
    }
  }
  return best;
}

// pi and e of math and NumPy; inf, nan and the rest are no value.
std::optional<Number> library_constant(std::string_view name) {
  if (name == "pi") {
    return real(3.141592653589793);
  }
  if (name == "e") {
    return real(2.718281828459045);
  }
  return std::nullopt;
}

// Computes the value of one tree by recursion, asking the Evaluator what a name stands for. It
// holds only a reference, so the Evaluator has to outlive it.
class Walk {
 public:
  explicit Walk(const Evaluator& evaluator) : evaluator_(evaluator) {}

  std::optional<Number> value(const ir::Expr& expr, int depth = 0) const {
    // Bounds the recursion, so that deeply nested parentheses, signs or calls end in no value
    // instead of exhausting the stack.
    if (depth > 256) {
      return std::nullopt;
    }
    if (const auto* number = std::get_if<ir::Number>(&expr.node)) {
      return literal(number->text);
    }
    if (const auto* name = std::get_if<ir::Name>(&expr.node)) {
      return evaluator_.name(name->id);
    }
    if (const auto* paren = std::get_if<ir::Paren>(&expr.node)) {
      return value(*paren->inner, depth + 1);
    }
    if (const auto* unary = std::get_if<ir::UnaryOp>(&expr.node)) {
      std::optional<Number> operand = value(*unary->operand, depth + 1);
      // Operators other than the two signs give no value, even when the operand has one.
      if (!operand ||
          (unary->op != ir::UnaryOperator::Minus && unary->op != ir::UnaryOperator::Plus)) {
        return std::nullopt;
      }
      if (unary->op == ir::UnaryOperator::Plus) {
        return operand;
      }
      if (operand->complex) {
        return complex_number(-operand->real, -operand->imaginary);
      }
      if (operand->integer) {
        Wide negated = 0;
        // Subtracting from 0 with a check catches the minimum of Wide, whose negation does not
        // fit.
        return __builtin_sub_overflow(static_cast<Wide>(0), operand->whole, &negated)
                   ? std::nullopt
                   : whole(negated);
      }
      return real(-operand->real);
    }
    if (std::holds_alternative<ir::BinOp>(expr.node)) {
      return binary_chain(expr, depth);
    }
    if (const auto* attribute = std::get_if<ir::Attribute>(&expr.node)) {
      // The object must be a plain name that stands for a module, so `np.pi` has a value while a
      // longer path such as `a.b.pi` has none. The constants are the same for both modules, so
      // which one it is does not matter.
      const std::optional<std::string> module = module_of(*attribute->value);
      if (!module) {
        return std::nullopt;
      }
      return library_constant(attribute->attr);
    }
    if (const auto* call = std::get_if<ir::Call>(&expr.node)) {
      return call_value(*call, depth);
    }
    return std::nullopt;
  }

 private:
  // A chain of one operator (a + b + c) is a left-leaning tree: walked with a loop.
  std::optional<Number> binary_chain(const ir::Expr& expr, int depth) const {
    std::vector<const ir::BinOp*> chain;
    const ir::Expr* left = &expr;
    // Goes down through left operands whatever their operators and stops at the first that is no
    // BinOp. For a - b + c the chain holds +, then -, and `left` ends at a.
    while (const auto* op = std::get_if<ir::BinOp>(&left->node)) {
      chain.push_back(op);
      left = op->left.get();
    }
    std::optional<Number> result = value(*left, depth + 1);
    // Taken in reverse, the innermost operation comes first: a - b, then + c. Each step uses its
    // own operator, and the first empty result ends the loop. The whole chain costs one level of
    // depth, so a sum of a thousand terms stays within the limit.
    for (auto it = chain.rbegin(); it != chain.rend() && result; ++it) {
      const std::optional<Number> right = value(*(*it)->right, depth + 1);
      result = right ? binary((*it)->op, *result, *right) : std::nullopt;
    }
    return result;
  }

  std::optional<std::string> module_of(const ir::Expr& object) const {
    const auto* name = std::get_if<ir::Name>(&object.node);
    return name != nullptr ? evaluator_.module(name->id) : std::nullopt;
  }

  std::optional<Number> call_value(const ir::Call& call, int depth) const {
    std::string qualified;
    // The called function becomes one string: `np.sqrt` is "numpy.sqrt", a name from `from math
    // import sqrt` is "math.sqrt", and a built-in stays bare as "abs". The tests below rely on
    // that difference.
    if (const auto* attribute = std::get_if<ir::Attribute>(&call.func->node)) {
      const std::optional<std::string> module = module_of(*attribute->value);
      if (!module) {
        return std::nullopt;
      }
      qualified = *module + "." + attribute->attr;
    } else if (const auto* name = std::get_if<ir::Name>(&call.func->node)) {
      const std::optional<std::string> imported = evaluator_.imported(name->id);
      if (!imported) {
        return std::nullopt;
      }
      qualified = *imported;
    } else {
      return std::nullopt;
    }
    std::vector<Number> arguments;
    for (const ir::ExprPtr& argument : call.args) {
      // One argument without a value leaves the whole call without one.
      std::optional<Number> number = value(*argument, depth + 1);
      if (!number) {
        return std::nullopt;
      }
      arguments.push_back(*number);
    }
    // Done before min and max are reached, because `extreme` looks at the real parts alone.
    for (const Number& number : arguments) {
      if (number.complex && !(qualified == "abs" && arguments.size() == 1)) {
        return std::nullopt;  // no order, and math's functions take no complex number
      }
    }
    if (qualified == "min" || qualified == "max") {
      return extreme(arguments, qualified == "max");
    }
    if (arguments.size() != 1) {
      return std::nullopt;
    }
    const Number& x = arguments.front();
    if (qualified == "abs") {
      if (x.complex) {
        return real(std::hypot(x.real, x.imaginary));
      }
      if (x.integer) {
        // The minimum of Wide has no positive counterpart, so its absolute value is no value.
        return x.whole < 0
                   ? (x.whole == std::numeric_limits<Wide>::min() ? std::nullopt : whole(-x.whole))
                   : whole(x.whole);
      }
      return real(std::fabs(x.real));
    }
    const bool numpy = qualified.starts_with("numpy.");
    // Text after the first dot, or the whole name for a built-in. numpy.min and numpy.max were not
    // caught by the bare names above and are not in the table, so they get no value.
    const std::string_view function = std::string_view(qualified).substr(
        qualified.find('.') == std::string::npos ? 0 : qualified.find('.') + 1);
    if (numpy && function == "abs") {
      return x.integer ? std::nullopt : real(std::fabs(x.real));  // NumPy's ints wrap
    }
    if (!numpy && function == "fabs") {
      return fits_double(x) ? real(std::fabs(as_double(x))) : std::nullopt;
    }
    for (const ScalarFunction& scalar : scalar_functions) {
      if (scalar.name == function && (numpy || !scalar.numpy_only)) {
        // Errors of domain need no test of their own: log(0) is infinite and acos(2) is NaN, and
        // `real` refuses both.
        return fits_double(x) ? real(scalar.function(as_double(x))) : std::nullopt;
      }
    }
    return std::nullopt;
  }

  const Evaluator& evaluator_;
};

// The imports a module writes at column 0 on one line: `import math`, `import numpy as np`,
// `from math import sqrt, pi as PI`.
struct Imports {
  // Only names of math and numpy are kept here; the alias is what the source writes, so `import
  // numpy as np` stores np -> numpy.
  std::unordered_map<std::string, std::string> modules;    // alias -> math or numpy
  std::unordered_map<std::string, std::string> functions;  // bare name -> math.sqrt
  std::unordered_map<std::string, Number> constants;       // bare name -> its value
  /// The names other imports, `def` and `class` bind: never followed, never a function.
  std::vector<std::string> others;
  bool star = false;  // `from M import *` may bind any name: nothing is followed
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // The carriage return is stripped at the back, so lines ending in CRLF give the same names as
  // lines ending in LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// "a as b" -> {a, b}; "a" -> {a, a}.
std::pair<std::string, std::string> aliased(std::string_view item) {
  item = trim(item);
  // The spaces are part of the search, so a name that merely contains the letters, such as "asin",
  // is not split. The 4 below is the length of " as ".
  const std::size_t as = item.find(" as ");
  if (as == std::string_view::npos) {
    return {std::string(item), std::string(item)};
  }
  return {std::string(trim(item.substr(0, as))), std::string(trim(item.substr(as + 4)))};
}

template <typename Each>
void for_each_item(std::string_view list, Each each) {
  std::size_t start = 0;
  // The comparison includes the end, so an item after a trailing comma is still passed on, as an
  // empty one. Items arrive with their spaces, which `aliased` trims.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    each(list.substr(start, end - start));
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
}

Imports read_imports(std::string_view text) {
  Imports imports;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Everything from the first "#" is cut before the line is examined. Without one, find gives
    // npos and substr keeps the whole line.
    line = trim(line.substr(0, line.find('#')));
    // A definition binds its name, so the text up to the first "(" or ":" goes to `others`: `class
    // A(B):` gives A. This has to come before the bracket test below, which skips the rest of the
    // work for such a line.
    for (const std::string_view keyword : {"def ", "async def ", "class "}) {
      if (line.starts_with(keyword)) {
        const std::string_view rest = line.substr(keyword.size());
        imports.others.emplace_back(trim(rest.substr(0, rest.find_first_of("(:"))));
      }
    }
    const bool is_import = line.starts_with("import ") || line.starts_with("from ");
    if (line.find_first_of("()\\;") != std::string_view::npos) {
      // An import over several lines, or beside another statement: its names are not read,
      // so any name may be bound by it.
      imports.star =
          imports.star || (is_import && line.find(" import") != std::string_view::npos &&
                           !line.starts_with("from math ") && !line.starts_with("from numpy "));
      continue;
    }
    if (line.starts_with("import ")) {
      for_each_item(line.substr(7), [&](std::string_view item) {
        auto [module, alias] = aliased(item);
        if (module == "math" || module == "numpy") {
          imports.modules[alias] = module;
        } else {
          // An import without an alias binds the first part of a dotted name: `import os.path`
          // binds os. `import numpy.linalg` lands here as well and marks numpy as bound, after
          // which Known no longer treats it as the module.
          imports.others.push_back(alias.substr(0, alias.find('.')));
        }
      });
    } else if (line.starts_with("from ")) {
      const std::size_t import = line.find(" import ");
      if (import == std::string_view::npos) {
        continue;
      }
      // The 8 is the length of " import ". A star makes statement_values return without a single
      // value, since any name might have come from it.
      if (trim(line.substr(import + 8)) == "*") {
        imports.star = true;
        continue;
      }
      const std::string_view module = trim(line.substr(5, import - 5));
      if (module != "math" && module != "numpy") {
        for_each_item(line.substr(import + 8), [&](std::string_view item) {
          imports.others.push_back(aliased(item).second);
        });
        continue;
      }
      for_each_item(line.substr(import + 8), [&](std::string_view item) {
        auto [name, alias] = aliased(item);
        // `from math import sqrt, pi as PI` puts PI under constants and sqrt -> math.sqrt under
        // functions. Other names are stored unchecked; call_value decides later whether it knows
        // them.
        if (const std::optional<Number> value = library_constant(name)) {
          imports.constants[alias] = *value;
        } else {
          imports.functions[alias] = std::string(module) + "." + name;
        }
      });
    }
  }
  return imports;
}

}  // namespace

std::optional<Number> evaluate(const ir::Expr& expr, const Evaluator& evaluator) {
  // The temporary Walk ends with this expression, well within the lifetime of `evaluator`.
  return Walk(evaluator).value(expr);
}

std::string number_text(const Number& number, int precision) {
  // `precision` applies to floats and to the parts of a complex number; an int is written with all
  // its digits. The longest has 39 of them, so the buffer of 48 is enough.
  if (number.integer) {
    // The digits of a 128-bit int, from the last.
    std::array<char, 48> digits{};
    std::size_t size = 0;
    Wide value = number.whole;
    const bool negative = value < 0;
    // The value stays negative while digits are taken, since negating the minimum would overflow;
    // the remainders are then 0 or negative and are negated one by one. The test at the end of the
    // loop makes zero print as "0".
    do {
      const int digit = static_cast<int>(value % 10);
      digits[size++] = static_cast<char>('0' + (negative ? -digit : digit));
      value /= 10;
    } while (value != 0);
    std::string text = negative ? "-" : "";
    while (size > 0) {
      text.push_back(digits[--size]);
    }
    return text;
  }
  if (number.complex) {
    // Both parts are formatted as floats by this same function. A negative imaginary part brings
    // its own sign, so "+" is added only without one: "1+2j", "1-2j".
    const std::string imaginary = number_text(Number{false, 0, number.imaginary}, precision);
    return number_text(Number{false, 0, number.real}, precision) +
           (imaginary.starts_with('-') ? "" : "+") + imaginary + "j";
  }
  // %g's notation, as Python's format(x, ".4g"): scientific below 1e-4 and from 10^precision.
  std::array<char, 64> buffer{};
  const int written = std::snprintf(buffer.data(), buffer.size(), "%.*g", precision, number.real);
  std::string text(buffer.data(), written > 0 ? static_cast<std::size_t>(written) : 0);
  // 1e+06 is written 1e6, as in a script; 1e-05 as 1e-5.
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool minus = exponent.front() == '-';
    exponent.erase(0, 1);
    // Leading zeros go, but one digit always stays because of the size - 1. For "1e+06" the sign
    // is erased, leaving "06"; the first nonzero digit is at 1, so "6" remains.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    text = text.substr(0, e + 1) + (minus ? "-" : "") + exponent;
  }
  return text;
}

namespace {

// A real number's tree: its digits, under a minus sign when negative.
ir::ExprPtr signed_number(const std::string& text, bool imaginary) {
  // A number node holds unsigned text, so "-2.5" becomes a minus over "2.5". For an imaginary part
  // the "j" joins the digits under the sign.
  const bool negative = text.starts_with('-');
  ir::ExprPtr number =
      ir::make_expr(ir::Number{(negative ? text.substr(1) : text) + (imaginary ? "j" : "")});
  return negative ? ir::make_expr(ir::UnaryOp{ir::UnaryOperator::Minus, std::move(number)})
                  : std::move(number);
}

}  // namespace

ir::ExprPtr number_expr(const Number& number, int precision) {
  if (!number.complex) {
    return signed_number(number_text(number, precision), false);
  }
  const std::string imaginary = number_text(Number{false, 0, number.imaginary}, precision);
  // Without a real part the tree is the imaginary number alone, 2j rather than 0 + 2j.
  if (number.real == 0.0) {
    return signed_number(imaginary, true);
  }
  // A negative imaginary part becomes a subtraction with its sign removed, so 1-2j is drawn as 1 -
  // 2j and not as 1 + -2j.
  const bool minus = imaginary.starts_with('-');
  return ir::make_expr(
      ir::BinOp{minus ? ir::Operator::Sub : ir::Operator::Add,
                signed_number(number_text(Number{false, 0, number.real}, precision), false),
                signed_number(minus ? imaginary.substr(1) : imaginary, true)});
}

namespace {

// Answers the names of one expression from the values known so far, the imports and the binding
// counts. It borrows all three, so it is made anew for each evaluation and `values` must not
// change while it is in use.
class Known final : public Evaluator {
 public:
  // With `once`, only names the file binds once: a drawn body's constants.
  Known(const std::unordered_map<std::string, Number>& values, const Imports& imports,
        const std::unordered_map<std::string, std::size_t>& bound, bool once,
        std::vector<std::pair<std::string, Number>>* used)
      : values_(values), imports_(imports), bound_(bound), once_(once), used_(used) {}

  std::optional<Number> name(const std::string& id) const override {
    const auto found = values_.find(id);
    if (found == values_.end()) {
      // An imported constant counts only if nothing else binds its name. It is returned without
      // entering `used_`, so substitute_values leaves a symbol such as pi in the formula.
      if (const auto constant = imports_.constants.find(id);
          constant != imports_.constants.end() && !bound_.contains(id)) {
        return constant->second;
      }
      return std::nullopt;
    }
    if (once_) {
      const auto binds = bound_.find(id);
      // A body may run after any later assignment, so source order does not tell which of several
      // values it sees. With exactly one binding there is no choice to make.
      if (binds == bound_.end() || binds->second != 1) {
        return std::nullopt;
      }
    }
    // Records a name at its first read only, so x * x lists x once. The number is copied, and the
    // list stays right when the table changes later.
    if (used_ != nullptr && seen_.insert(found->first).second) {
      used_->emplace_back(id, found->second);
    }
    return found->second;
  }
  std::optional<std::string> module(const std::string& id) const override {
    const auto found = imports_.modules.find(id);
    // A name the file also binds some other way may no longer be the module, so it is refused
    // outright, whichever binding comes first.
    if (found == imports_.modules.end() || bound_.contains(id)) {
      return std::nullopt;
    }
    return found->second;
  }
  std::optional<std::string> imported(const std::string& id) const override {
    // Checked before the functions and the built-ins: a file that defines its own `min` gets no
    // value for min(1, 2).
    if (bound_.contains(id)) {
      return std::nullopt;
    }
    const auto found = imports_.functions.find(id);
    if (found != imports_.functions.end()) {
      return found->second;
    }
    if (id == "abs" || id == "min" || id == "max") {
      return id;  // a built-in the source does not rebind
    }
    return std::nullopt;
  }

 private:
  const std::unordered_map<std::string, Number>& values_;
  const Imports& imports_;
  const std::unordered_map<std::string, std::size_t>& bound_;
  bool once_;
  std::vector<std::pair<std::string, Number>>* used_;
  // Mutable because the lookups are const in the interface while this set merely prevents
  // duplicates in `used_`.
  mutable std::unordered_set<std::string_view> seen_;  // views into the keys of `values_`
};

// The name a statement assigns, when it is a module-level assignment to one name.
const std::string* assigned_name(const ir::Statement& statement) {
  // Level and scope are not examined here; the callers test them where they matter. The pointer
  // returned refers into the statement and lives no longer than it.
  const auto* assign = std::get_if<ir::Assign>(&statement);
  if (assign == nullptr) {
    return nullptr;
  }
  const auto* name = std::get_if<ir::Name>(&assign->target->node);
  return name != nullptr ? &name->id : nullptr;
}

// A bare number, signed or not: a parameter, drawn as it is.
bool is_bare_number(const ir::Expr& expr) {
  const ir::Expr* inner = &expr;
  // Parentheses are removed in both rounds, a sign only in the first. So 3, -3 and (-(3)) are
  // bare, while --3 still has an operator left after the second round and is not.
  for (int sign = 0; sign < 2; ++sign) {
    while (const auto* paren = std::get_if<ir::Paren>(&inner->node)) {
      inner = paren->inner.get();
    }
    if (const auto* unary = std::get_if<ir::UnaryOp>(&inner->node); unary != nullptr && sign == 0) {
      inner = unary->operand.get();
    }
  }
  return std::holds_alternative<ir::Number>(inner->node);
}

}  // namespace

std::vector<std::optional<StatementValue>> statement_values(
    const ast::SourceFile& source, const std::vector<ast::RenderableBlock>& blocks,
    const std::vector<const ir::Statement*>& statements, int precision) {
  // Results match `blocks` by index, and `statements` must do so too, with null where a block has
  // no statement. An entry stays empty when there is no value to show.
  std::vector<std::optional<StatementValue>> values(blocks.size());
  const Imports imports = read_imports(source.text());
  if (imports.star) {
    return values;
  }
  // How often the file binds each name, and how often a module-level statement drawn here
  // assigns it: a name bound anywhere else is never followed.
  std::unordered_map<std::string, std::size_t> bound;
  for (const ast::Binding& binding : ast::source_bindings(source)) {
    ++bound[binding.name];
  }
  // Names from other imports and from definitions are added to the same counts, so they block
  // lookups just as assignments do.
  for (const std::string& name : imports.others) {
    ++bound[name];
  }
  std::unordered_map<std::string, std::size_t> assigned;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // Only assignments outside any scope and at depth 0 run in plain source order, which is what
    // lets the second pass follow them.
    if (statements[k] != nullptr && !blocks[k].scope && blocks[k].depth == 0) {
      if (const std::string* name = assigned_name(*statements[k])) {
        ++assigned[*name];
      }
    }
  }
  const auto followed = [&](const std::string& name) {
    const auto found = assigned.find(name);
    const auto binds = bound.find(name);
    // Equal counts mean that each binding of the name is an assignment seen here. A name bound
    // three times in the file but assigned twice at module level gives 3 against 2 and is not
    // followed.
    return found != assigned.end() && binds != bound.end() && found->second == binds->second;
  };
  // Holds the value of each followed name at the current point. After x = 2, a line y = x * 3
  // gives 6; after a later x = 5 the same expression gives 15.
  std::unordered_map<std::string, Number> known;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (statements[k] == nullptr) {
      continue;
    }
    const auto* assign = std::get_if<ir::Assign>(statements[k]);
    const bool module_level = !blocks[k].scope && blocks[k].depth == 0;
    std::optional<Number> number;
    std::vector<std::pair<std::string, Number>> used;
    if (assign != nullptr && module_level) {
      // Evaluated before the name is stored, so x = x + 1 reads the old x, and `used` lists that
      // old value.
      number = evaluate(*assign->value, Known(known, imports, bound, false, &used));
      if (const std::string* name = assigned_name(*statements[k]);
          name != nullptr && followed(*name)) {
        if (number) {
          known[*name] = *number;
        } else {
          // The old value has to go: after x = 2 and then an x that cannot be computed, later
          // lines would otherwise go on using 2.
          known.erase(*name);
        }
      }
    } else if (assign != nullptr) {
      // In a body: only names bound once in the file, by a module-level statement above.
      number = evaluate(*assign->value, Known(known, imports, bound, true, &used));
    }
    // An element or an attribute may store another number than its value (an int array).
    if (number && assigned_name(*statements[k]) != nullptr && !is_bare_number(*assign->value)) {
      values[k] = StatementValue{*number, number_text(*number, precision), std::move(used)};
    }
  }
  return values;
}

void substitute_values(ir::Expr& expr, const std::vector<std::pair<std::string, Number>>& used,
                       int precision) {
  // Views and pointers into `used`, which therefore must not change during the walk.
  std::unordered_map<std::string_view, const Number*> numbers;
  for (const auto& [id, number] : used) {
    numbers.emplace(id, &number);
  }
  // An explicit stack of nodes in place of recursion, so a long sum, which is a deep tree on the
  // left, needs no call stack. The tree is changed in place and a replaced node is not visited
  // again.
  std::vector<ir::Expr*> pending = {&expr};
  while (!pending.empty()) {
    ir::Expr* node = pending.back();
    pending.pop_back();
    if (const auto* name = std::get_if<ir::Name>(&node->node)) {
      // A name missing from the list stays as a symbol.
      if (const auto found = numbers.find(name->id); found != numbers.end()) {
        ir::ExprPtr number = number_expr(*found->second, precision);
        if (std::holds_alternative<ir::Number>(number->node)) {
          node->node = std::move(number->node);
        } else {
          // Keeps the meaning under a tighter operator: with x = -3, x ** 2 becomes (-3) ** 2,
          // whereas -3 ** 2 would read as -9.
          node->node = ir::Paren{std::move(number)};  // a sign or a sum
        }
      }
    } else if (auto* unary = std::get_if<ir::UnaryOp>(&node->node)) {
      pending.push_back(unary->operand.get());
    } else if (auto* op = std::get_if<ir::BinOp>(&node->node)) {
      pending.push_back(op->left.get());
      pending.push_back(op->right.get());
    } else if (auto* paren = std::get_if<ir::Paren>(&node->node)) {
      pending.push_back(paren->inner.get());
    } else if (auto* call = std::get_if<ir::Call>(&node->node)) {
      // Only the arguments are visited, so the name of the called function stays. Nodes of kinds
      // not listed here are left untouched along with what is below them.
      for (ir::ExprPtr& argument : call->args) {
        pending.push_back(argument.get());
      }
    }
  }
}

}  // namespace quillane::markdown
