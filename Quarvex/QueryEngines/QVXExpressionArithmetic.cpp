/*
 * Evaluates SPARQL arithmetic, negation, ABS, rounding and RAND on numeric literals, and writes
 * numbers in plain decimal form. Operands are validated, then the promoted datatype picks one of
 * three paths: 64-bit integers, exact decimals held as a 128-bit mantissa and a scale, or binary
 * floating point. The exact paths detect overflow and answer null, meaning no value, instead of
 * wrapping or losing digits silently. Decimal results pass through a formatter that drops trailing
 * zeros, so equal values that fit the mantissa get the same text.
 */
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Brevane/BRVXSDValues.h"
#include "Platform/Numbers.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

using namespace qvxexpr;

namespace {

using int128 = __int128;

// An exact decimal: mantissa × 10^-scale. Values beyond 38 digits are refused (no value).
struct Decimal {
  // The sign lives in the mantissa and the scale is not negative: -1.50 is mantissa -150 with
  // scale 2.
  int128 mantissa = 0;
  int scale = 0;
};

constexpr int kMaxScale = 38;
// Fraction digits of a quotient that does not end.
constexpr int kQuotientDigits = 24;

// On false, `value` holds a wrapped product and must be thrown away. Zero `times` leaves it
// unchanged.
bool multiplyBy10(int128& value, int times) {
  for (int i = 0; i < times; ++i)
    if (__builtin_mul_overflow(value, int128(10), &value)) return false;
  return true;
}

// Reads an optional sign, digits and at most one point; an exponent such as "1e3" is refused. No
// digit is demanded, so empty text reads as 0, and callers that need a valid number check that
// first.
std::optional<Decimal> parseDecimal(std::string_view form) {
  Decimal result;
  size_t i = 0;
  bool negative = false;
  if (i < form.size() && (form[i] == '+' || form[i] == '-')) negative = form[i++] == '-';
  bool fraction = false;
  for (; i < form.size(); ++i) {
    char c = form[i];
    if (c == '.') {
      if (fraction) return std::nullopt;
      fraction = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (!multiplyBy10(result.mantissa, 1)) return std::nullopt;
    result.mantissa += c - '0';
    // Only digits after the point raise the scale, so "12.50" ends as 1250 with scale 2.
    if (fraction && ++result.scale > kMaxScale) return std::nullopt;
  }
  if (negative) result.mantissa = -result.mantissa;
  return result;
}

void trim(Decimal& d) {
  // Zero is divisible by 10 at each turn, so 0.00 comes down to scale 0 and the loop still ends.
  while (d.scale > 0 && d.mantissa % 10 == 0) {
    d.mantissa /= 10;
    --d.scale;
  }
}

std::string digitsOf(int128 value) {
  // value >= 0
  if (value == 0) return "0";
  std::string digits;
  while (value > 0) {
    digits.push_back(char('0' + int(value % 10)));
    value /= 10;
  }
  return std::string(digits.rbegin(), digits.rend());
}

std::string formatDecimal(Decimal d) {
  trim(d);
  bool negative = d.mantissa < 0;
  std::string digits = digitsOf(negative ? -d.mantissa : d.mantissa);
  // Pads with zeros until one digit stands before the point. For -0.05 the digits are "5" and the
  // scale is 2, so two zeros go in front, "005" splits after the first digit and the result is
  // "-0.05".
  if (int(digits.size()) <= d.scale) digits.insert(0, size_t(d.scale - int(digits.size()) + 1), '0');
  std::string out = negative ? "-" : "";
  size_t point = digits.size() - size_t(d.scale);
  out += digits.substr(0, point);
  if (d.scale > 0) out += "." + digits.substr(point);
  return out;
}

// Brings both numbers to the larger scale, so that their mantissas can be added, subtracted or
// divided directly: 1.5 and 0.25 become 150 and 25 at scale 2. False means the widened mantissa no
// longer fits.
bool align(Decimal& a, Decimal& b) {
  if (a.scale < b.scale) {
    if (!multiplyBy10(a.mantissa, b.scale - a.scale)) return false;
    a.scale = b.scale;
  } else if (b.scale < a.scale) {
    if (!multiplyBy10(b.mantissa, a.scale - b.scale)) return false;
    b.scale = a.scale;
  }
  return true;
}

// The exact quotient to kQuotientDigits fraction digits (truncated); none for a zero divisor.
std::optional<std::string> divideDecimals(Decimal a, Decimal b) {
  if (b.mantissa == 0) return std::nullopt;
  // With equal scales the powers of ten cancel, so the quotient of the mantissas is the answer:
  // 1.5 / 0.25 becomes 150 / 25 = 6.
  if (!align(a, b)) return std::nullopt;
  bool negative = (a.mantissa < 0) != (b.mantissa < 0);
  int128 n = a.mantissa < 0 ? -a.mantissa : a.mantissa;
  int128 d = b.mantissa < 0 ? -b.mantissa : b.mantissa;
  int128 whole = n / d, rest = n % d;
  std::string fraction;
  // Long division, one digit a turn. `rest` is below `d`, so `next / d` is a single digit. 1 / 4
  // leaves rest 1, then yields 2 and 5 and stops at rest 0, while 1 / 3 stops at the digit limit.
  while (rest != 0 && int(fraction.size()) < kQuotientDigits) {
    int128 next;
    if (__builtin_mul_overflow(rest, int128(10), &next)) return std::nullopt;
    fraction.push_back(char('0' + int(next / d)));
    rest = next % d;
  }
  // The sign is dropped when the kept digits are all zero, so a tiny negative quotient does not
  // become "-0".
  std::string form = (negative && (whole != 0 || fraction.find_first_not_of('0') != std::string::npos)) ? "-" : "";
  form += digitsOf(whole);
  if (!fraction.empty()) form += "." + fraction;
  return canonicalDecimalForm(form);
}

BRVTermPtr decimalLiteral(const std::string& form) {
  return BRVLiteral::initWithValueDatatype(form, xsd::decimal);
}

BRVTermPtr doubleLiteral(double value, bool asFloat) {
  if (!asFloat) return BRVLiteral::doubleLiteralWithValue(value);
  // Narrowing comes first, so the text written is that of the float and not of the wider double.
  float single = float(value);
  return BRVLiteral::initWithValueDatatype(
      BRVLiteral::canonicalLexicalForm(formatDouble(double(single), 'E', 9), xsd::float_), xsd::float_);
}

// The value of a valid integer-family literal when it fits 64 bits.
std::optional<int64_t> exactInteger(const BRVLiteral& literal) {
  // Either limit of the 64-bit range may stand for a number that did not fit, so those two are
  // settled by reading the text again.
  int64_t value = literal.integerValue();
  if (value != std::numeric_limits<int64_t>::max() && value != std::numeric_limits<int64_t>::min())
    return value;
  return xsdvalue::exactInt64(literal.value());
}

// Operands must be numbers whose forms are valid for their datatype.
const BRVLiteral* numberOperand(const BRVTermPtr& term) {
  // The pointer returned points into the term, so the caller must keep the term alive while using
  // it.
  const BRVLiteral* literal = asLiteral(term);
  return literal && literal->isNumericLiteral() && literal->isValidNumber() ? literal : nullptr;
}

enum class Op { Plus, Minus, Mul, Div };

BRVTermPtr integerOperation(Op op, int64_t a, int64_t b) {
  int64_t result = 0;
  bool overflow = false;
  switch (op) {
    case Op::Plus: overflow = __builtin_add_overflow(a, b, &result); break;
    case Op::Minus: overflow = __builtin_sub_overflow(a, b, &result); break;
    case Op::Mul: overflow = __builtin_mul_overflow(a, b, &result); break;
    case Op::Div: {
      // Division of integers gives a decimal, so 1 / 4 is 0.25 and 4 / 2 is a decimal 2. A zero
      // divisor gives no value.
      auto quotient = divideDecimals(Decimal{a, 0}, Decimal{b, 0});
      return quotient ? decimalLiteral(*quotient) : nullptr;
    }
  }
  if (overflow) return nullptr;
  return BRVLiteral::integerLiteralWithValue(result);
}

BRVTermPtr decimalOperation(Op op, Decimal a, Decimal b) {
  Decimal result;
  switch (op) {
    case Op::Plus:
    case Op::Minus:
      if (!align(a, b)) return nullptr;
      result.scale = a.scale;
      if (op == Op::Plus ? __builtin_add_overflow(a.mantissa, b.mantissa, &result.mantissa)
                         : __builtin_sub_overflow(a.mantissa, b.mantissa, &result.mantissa))
        return nullptr;
      break;
    case Op::Mul:
      // Trimming first keeps trailing zeros from using up the mantissa's range. 1.50 × 0.20
      // becomes 15 × 2 = 30 at scale 2, which trims to 3 at scale 1, or 0.3.
      trim(a);
      trim(b);
      if (__builtin_mul_overflow(a.mantissa, b.mantissa, &result.mantissa)) return nullptr;
      result.scale = a.scale + b.scale;
      trim(result);
      if (result.scale > kMaxScale) return nullptr;
      break;
    case Op::Div: {
      auto quotient = divideDecimals(a, b);
      return quotient ? decimalLiteral(*quotient) : nullptr;
    }
  }
  return decimalLiteral(formatDecimal(result));
}

std::optional<Op> opOfType(const QVXTreeTypeName& type) {
  if (type == kExprPlus) return Op::Plus;
  if (type == kExprMinus) return Op::Minus;
  if (type == kExprMul) return Op::Mul;
  if (type == kExprDiv) return Op::Div;
  return std::nullopt;
}

std::optional<Decimal> decimalOf(const BRVLiteral& literal) {
  if (literal.isIntegerLiteral()) {
    // An integer beyond 64 bits falls through to the text parser, so it can still take part in
    // decimal arithmetic though integer arithmetic refuses it.
    if (auto value = exactInteger(literal)) return Decimal{*value, 0};
  }
  return parseDecimal(literal.value());
}

BRVTermPtr arithmetic(Op op, const BRVLiteral& a, const BRVLiteral& b) {
  // The promoted type depends on both operands, so an integer paired with a decimal is computed as
  // a decimal. No common type means no value.
  std::optional<std::string> type = BRVLiteral::promotedTypeForNumericTypes(a.datatype(), b.datatype());
  if (!type) return nullptr;
  if (*type == xsd::integer) {
    auto x = exactInteger(a), y = exactInteger(b);
    if (!x || !y) return nullptr;  // beyond 64 bits
    return integerOperation(op, *x, *y);
  }
  if (*type == xsd::decimal) {
    auto x = decimalOf(a), y = decimalOf(b);
    if (!x || !y) return nullptr;
    return decimalOperation(op, *x, *y);
  }
  bool asFloat = *type == xsd::float_;
  double x = a.doubleValue(), y = b.doubleValue();
  double result = 0;
  if (asFloat) {
    // Float operands are narrowed before the operation, so the result has single precision
    // throughout. In both floating branches a zero divisor gives an infinity or NaN, unlike the
    // null of the exact paths.
    float fx = float(x), fy = float(y);
    switch (op) {
      case Op::Plus: result = fx + fy; break;
      case Op::Minus: result = fx - fy; break;
      case Op::Mul: result = fx * fy; break;
      case Op::Div: result = fx / fy; break;
    }
  } else {
    switch (op) {
      case Op::Plus: result = x + y; break;
      case Op::Minus: result = x - y; break;
      case Op::Mul: result = x * y; break;
      case Op::Div: result = x / y; break;
    }
  }
  return doubleLiteral(result, asFloat);
}

enum class Rounding { Ceil, Floor, Round };

double roundDouble(double x, Rounding mode) {
  switch (mode) {
    case Rounding::Ceil: return std::ceil(x);
    case Rounding::Floor: return std::floor(x);
    case Rounding::Round: {
      if (!std::isfinite(x)) return x;
      double lower = std::floor(x);
      // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where `std::round`
      // would give -3. Comparing the distance from the floor avoids adding 0.5 to x, which would
      // lift the largest double below 0.5 up to 1.
      double result = x - lower >= 0.5 ? lower + 1 : lower;
      return result == 0 ? std::copysign(0.0, x) : result;  // round(-0.4) is -0
    }
  }
  return x;
}

std::optional<Decimal> roundDecimal(Decimal d, Rounding mode) {
  trim(d);
  if (d.scale == 0) return d;
  int128 unit = 1;
  if (!multiplyBy10(unit, d.scale)) return std::nullopt;
  int128 whole = d.mantissa / unit;  // towards zero
  int128 rest = d.mantissa % unit;   // same sign as the mantissa
  // Integer division truncates towards zero, so a negative remainder means the floor is one lower.
  // For -2.5 the mantissa is -25 and the unit 10: whole is -2, rest -5, floor -3 and fraction 5.
  // Ceil and Round then give -2, and Floor gives -3.
  int128 floor = rest < 0 ? whole - 1 : whole;
  int128 fraction = d.mantissa - floor * unit;  // 0 <= fraction < unit
  int128 result = floor;
  switch (mode) {
    case Rounding::Ceil: result = fraction > 0 ? floor + 1 : floor; break;
    case Rounding::Floor: break;
    case Rounding::Round: result = fraction * 2 >= unit ? floor + 1 : floor; break;
  }
  return Decimal{result, 0};
}

BRVTermPtr integerOfDatatype(int64_t value) { return BRVLiteral::integerLiteralWithValue(value); }

}  // namespace

// Text that does not fit the 128-bit mantissa, such as a long quotient with all its fraction
// digits, is left to the textual canonical form instead of failing.
std::string qvxexpr::canonicalDecimalForm(std::string_view form) {
  auto d = parseDecimal(form);
  if (d) return formatDecimal(*d);
  return BRVLiteral::canonicalLexicalForm(std::string(form), xsd::decimal);
}

// Doubles and floats answer none here. Integers are handled as text, so the 64-bit limit of the
// arithmetic does not apply.
std::optional<std::string> qvxexpr::exactDecimalForm(const BRVLiteral& literal) {
  if (!literal.isValidNumber()) return std::nullopt;
  if (literal.isIntegerLiteral()) return BRVLiteral::canonicalLexicalForm(literal.value(), xsd::integer);
  if (literal.datatype() && *literal.datatype() == xsd::decimal) return canonicalDecimalForm(literal.value());
  return std::nullopt;
}

qvxexpr::ShortestForm qvxexpr::shortestExponentForm(double value, bool asFloat) {
  std::string text;
  // Tries one more significant digit each turn until the text reads back as the same number; 17
  // are enough for a double. 0.25 fails with one digit and stops at "2.5" with exponent -1. For
  // floats the comparison is made in single precision, so a float 0.1 needs just one digit. The
  // value must be finite.
  for (int precision = 1; precision <= 17; ++precision) {
    text = formatDouble(value, 'e', precision - 1);
    double back = 0;
    if (parseDouble(text, back) && (asFloat ? float(back) == float(value) : back == value)) break;
  }
  size_t e = text.find('e');
  ShortestForm form{text.substr(0, e), 0};
  parseInteger(std::string_view(text).substr(e + 1), form.exponent);
  return form;
}

std::optional<std::string> qvxexpr::plainFormOfDouble(double value, bool asFloat) {
  if (!std::isfinite(value)) return std::nullopt;
  // The shortest exponent form that reads back, rewritten without the exponent.
  auto [mantissa, exponent] = shortestExponentForm(value, asFloat);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // digits = d1 d2 ... dn, value = 0.d1...dn × 10^(exponent + 1)
  int64_t point = exponent + 1;
  std::string out;
  // `point` is where the decimal point falls among the digits. 0.025 has digits "25" and point -1,
  // giving "0.025"; 1500 has "15" and point 4, giving "1500"; 2.5 has point 1, giving "2.5".
  if (point <= 0) {
    out = "0." + std::string(size_t(-point), '0') + digits;
  } else if (point >= int64_t(digits.size())) {
    out = digits + std::string(size_t(point - int64_t(digits.size())), '0');
  } else {
    out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
  }
  // Negative zero loses its sign here.
  return canonicalDecimalForm((negative && value != 0 ? "-" : "") + out);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateNumericExpressionOfType(
    const QVXTreeTypeName& type, const BRVTermPtr& lhs, const BRVTermPtr& rhs) {
  const BRVLiteral* a = numberOperand(lhs);
  const BRVLiteral* b = numberOperand(rhs);
  std::optional<Op> op = opOfType(type);
  // An operand that is not a valid number, or a type outside the four operations, gives no value.
  if (!a || !b || !op) return nullptr;
  return arithmetic(*op, *a, *b);
}

BRVTermPtr qvxexpr::evaluateArithmetic(const Call& call) {
  const QVXTreeTypeName& type = call.node.type();
  // RAND comes before the operand is fetched because it takes none. Adding 1.0 as a double keeps
  // the quotient below 1 and avoids integer overflow when `RAND_MAX` is the largest int.
  if (type == kExprRand) {
    // [0, 1), as the standard asks.
    return BRVLiteral::doubleLiteralWithValue(double(std::rand()) / (double(RAND_MAX) + 1.0));
  }
  // Held in a local so that `v`, which points into it, stays valid to the end.
  BRVTermPtr operand = call.operand(0);
  const BRVLiteral* v = numberOperand(operand);
  if (!v) return nullptr;
  const std::string& datatype = *v->datatype();
  bool isDecimal = datatype == xsd::decimal;
  bool isFloat = datatype == xsd::float_;
  if (type == kExprUMinus) {
    if (v->isIntegerLiteral()) {
      auto x = exactInteger(*v);
      // The smallest 64-bit integer has no positive counterpart, so negating it gives no value;
      // ABS below follows the same rule.
      if (!x || *x == std::numeric_limits<int64_t>::min()) return nullptr;
      return integerOfDatatype(-*x);
    }
    if (isDecimal) {
      auto d = parseDecimal(v->value());
      if (!d) return nullptr;
      d->mantissa = -d->mantissa;
      return decimalLiteral(formatDecimal(*d));
    }
    return doubleLiteral(-v->doubleValue(), isFloat);
  }
  if (type == kExprAbs) {
    if (v->isIntegerLiteral()) {
      auto x = exactInteger(*v);
      if (!x || *x == std::numeric_limits<int64_t>::min()) return nullptr;
      return integerOfDatatype(*x < 0 ? -*x : *x);
    }
    if (isDecimal) {
      auto d = parseDecimal(v->value());
      if (!d) return nullptr;
      if (d->mantissa < 0) d->mantissa = -d->mantissa;
      return decimalLiteral(formatDecimal(*d));
    }
    return doubleLiteral(std::fabs(v->doubleValue()), isFloat);
  }
  // Any type not handled above and not Ceil or Floor is treated as Round, so the caller must send
  // only the types meant for this function.
  Rounding mode = type == kExprCeil ? Rounding::Ceil : type == kExprFloor ? Rounding::Floor : Rounding::Round;
  if (v->isIntegerLiteral()) {
    auto x = exactInteger(*v);
    if (!x) return nullptr;
    // An integer is already whole, so all three modes return its value unchanged.
    return integerOfDatatype(*x);
  }
  if (isDecimal) {
    auto d = parseDecimal(v->value());
    if (!d) return nullptr;
    auto rounded = roundDecimal(*d, mode);
    if (!rounded) return nullptr;
    return decimalLiteral(formatDecimal(*rounded));
  }
  return doubleLiteral(roundDouble(v->doubleValue(), mode), isFloat);
}
