/*
 * Builds and classifies terms and casts literals between XML Schema datatypes.
 * evaluateTermFunction evaluates its operands through the Call and switches on the node type,
 * while evaluateCast receives a term already evaluated and picks a branch by the target's IRI. The
 * cast first sorts the source into string, number or boolean, and the branches rely on those
 * flags. Integers and decimals are handled as text where they can be, so that long values do not
 * lose digits in a double. Both entry points answer null for no value.
 */
#include <cmath>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVXSDValues.h"
#include "Brevane/IRI.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Platform/UUID.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

using namespace qvxexpr;

namespace {

// FNV-1a: stable across runs, so equal strings give equal labels.
uint64_t stableHash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    // FNV-1a takes the byte in before multiplying. The product wraps modulo 2^64, which is well
    // defined for unsigned integers.
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

BRVTermPtr resolveIRI(const BRVTermPtr& reference, const BRVTermPtr& base) {
  if (reference->isIRI()) return reference;
  const BRVLiteral* literal = asLiteral(reference);
  if (!literal || !literal->isSimpleLiteral()) return nullptr;
  const std::string& text = literal->value();
  std::optional<IRIComponents> parsed = IRI::parse(text, nullptr);
  if (!parsed) return nullptr;
  // A reference with a scheme is already absolute, so it succeeds even when the base is null or
  // not an IRI.
  if (parsed->scheme) return BRVIRI::initWithValue(text);
  // A relative reference needs a base that is an IRI and parses; the isIRI test also justifies the
  // static_cast below.
  if (!base || !base->isIRI() || !IRI::parse(base->value(), nullptr)) return nullptr;
  return BRVIRI::initWithValue(text, static_cast<const BRVIRI*>(base.get()));
}

// The bounds of XML Schema's integer types derived from xsd:integer.
struct IntegerRange {
  const char* name;
  // Bounds are kept as decimal text because 18446744073709551615 does not fit a signed 64-bit
  // integer and the values compared with them may be longer still.
  const char* min;  // null for no bound
  const char* max;
};
constexpr IntegerRange kIntegerRanges[] = {
    {"long", "-9223372036854775808", "9223372036854775807"},
    {"int", "-2147483648", "2147483647"},
    {"short", "-32768", "32767"},
    {"byte", "-128", "127"},
    {"nonPositiveInteger", nullptr, "0"},
    {"negativeInteger", nullptr, "-1"},
    {"nonNegativeInteger", "0", nullptr},
    {"positiveInteger", "1", nullptr},
    {"unsignedLong", "0", "18446744073709551615"},
    {"unsignedInt", "0", "4294967295"},
    {"unsignedShort", "0", "65535"},
    {"unsignedByte", "0", "255"},
};

bool isInRangeOfDatatype(std::string_view form, std::string_view datatype) {
  // The prefix is cut off by length without being compared, so `datatype` must be an IRI in the
  // XML Schema namespace. A name that is not in the table, such as "integer", counts as unbounded;
  // "300" as "unsignedByte" fails against 255.
  std::string_view local = datatype.substr(std::string_view(xsd::kNamespace).size());
  for (const IntegerRange& range : kIntegerRanges) {
    if (local != range.name) continue;
    if (range.min && xsdvalue::compareDecimalForms(form, range.min) < 0) return false;
    if (range.max && xsdvalue::compareDecimalForms(form, range.max) > 0) return false;
  }
  return true;
}

// Strips the four XML whitespace characters. The result is a view into `text`, and is empty when
// there is nothing else in it.
std::string_view trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(space);
  return text.substr(begin, end - begin + 1);
}

BRVTermPtr typed(std::string form, const std::string& datatype) {
  return BRVLiteral::initWithValueDatatype(std::move(form), datatype);
}

BRVTermPtr floatingLiteral(double value, const std::string& datatype) {
  if (datatype == xsd::double_) return BRVLiteral::doubleLiteralWithValue(value);
  // The value is narrowed to float before it is printed, so the digits describe what a float can
  // hold; nine significant digits are enough to identify any float.
  return typed(BRVLiteral::canonicalLexicalForm(formatDouble(double(float(value)), 'E', 9), datatype),
               datatype);
}

bool isDateTimeForm(std::string_view form) {
  return xsdvalue::parseDate(form, xsdvalue::DateKind::DateTime).has_value();
}

// XPath's cast of a double or float to a string: plain notation from 1e-6 to 1e6, else the
// shortest mantissa with an exponent ("1.0E7").
std::string xpathStringOfFloating(double value, bool asFloat) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // -0.0 compares equal to 0, so only the sign bit can tell the two apart.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  double magnitude = std::fabs(value);
  // The optional can be dereferenced because plainFormOfDouble is declared to answer none just for
  // non-finite values, and those have returned above. The upper limit is exclusive: 999999 is
  // written plainly, 1000000 is not.
  if (magnitude >= 1e-6 && magnitude < 1e6) return *plainFormOfDouble(value, asFloat);
  auto [mantissa, exponent] = shortestExponentForm(value, asFloat);
  // XPath wants a decimal point in the mantissa: "1" with exponent 6 becomes "1.0E6".
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  return mantissa + "E" + formatInteger(exponent);
}

// The string a literal casts to: the canonical form of its value for the numbers and
// booleans, the lexical form otherwise; none for a form that is not valid for its type.
std::optional<std::string> xpathStringOfLiteral(const BRVLiteral& literal) {
  const std::string* datatype = literal.datatype();
  if (!datatype || literal.language()) return literal.value();
  if (*datatype == xsd::boolean) {
    if (!xsdvalue::isBooleanForm(literal.value())) return std::nullopt;
    return literal.booleanValue() ? "true" : "false";
  }
  if (literal.isNumericLiteral()) {
    if (!literal.isValidNumber()) return std::nullopt;
    // Taking integers and decimals from their exact form avoids rounding: 9007199254740993 would
    // turn into 9007199254740992 as a double. A float or double has no exact form and goes on to
    // the next line.
    if (auto exact = exactDecimalForm(literal)) return *exact;
    return xpathStringOfFloating(literal.doubleValue(), *datatype == xsd::float_);
  }
  return literal.value();
}

// Logs and answers null, so a failing integer cast can do both in a single return statement.
BRVTermPtr integerCastFailed() {
  logMessage("no value for xsd:integer cast");
  return nullptr;
}

}  // namespace

bool isNumeric(BRVAnyObject object) {
  const BRVLiteral* literal = object.literal();
  if (!literal || !literal->isNumericLiteral() || !literal->isValidNumber()) return false;
  // A well-formed number can still lie outside its derived type: "300" as xsd:unsignedByte is not
  // numeric. Plain xsd:integer has no bounds and skips the check.
  if (literal->isIntegerLiteral() && *literal->datatype() != xsd::integer)
    return isInRangeOfDatatype(literal->value(), *literal->datatype());
  return true;
}

BRVTermPtr qvxexpr::evaluateTermFunction(const Call& call, const QVXResultIdentity* identity) {
  using I = QVXTreeTypeIndex;
  I index = call.node.type().index();
  switch (index) {
    case I::ExprIRI: {
      BRVTermPtr reference = call.operand(0);
      if (!reference) return nullptr;
      // The base, when there is one, is the last operand. With a single operand only absolute
      // references resolve.
      return resolveIRI(reference, call.operandCount() > 1 ? call.operand(call.operandCount() - 1) : nullptr);
    }
    case I::ExprBNode: {
      // Without an operand the label comes from the context's ID and not from the row, so it does
      // not depend on the bindings.
      if (call.operandCount() == 0)
        return BRVBlank::initWithValue(stringWithFormat("B%lu", call.context.nextBnodeID()));
      BRVTermPtr value = call.operand(0);
      const BRVLiteral* literal = asLiteral(value);
      if (!literal || !literal->isSimpleLiteral()) return nullptr;
      // The same string in the same solution must give the same blank node, and in another
      // solution a different one. The position identifies the solution when it is known; otherwise
      // the printed bindings stand for it, and rows that print alike share their labels.
      std::string printedIdentity = identity && identity->position
                                        ? formatUnsigned(*identity->position)
                                        : call.row.description();
      // The hyphen keeps these labels distinct from the "B%lu" labels given when there is no
      // operand.
      return BRVBlank::initWithValue(
          stringWithFormat("B%lu-%lu", stableHash(printedIdentity), stableHash(literal->value())));
    }
    case I::ExprUUID:
      return BRVIRI::initWithValue("urn:uuid:" + UUID::UUIDWithRandom().UUIDString());
    case I::ExprStrUUID:
      return BRVLiteral::initWithValue(UUID::UUIDWithRandom().UUIDString());
    case I::ExprIsURI:
    case I::ExprIsBlank:
    case I::ExprIsLiteral:
    case I::ExprIsNumeric: {
      BRVTermPtr value = call.operand(0);
      // An operand without a value gives no value, not false.
      if (!value) return nullptr;
      switch (index) {
        case I::ExprIsURI: return booleanLiteral(value->isIRI());
        case I::ExprIsBlank: return booleanLiteral(value->isBlank());
        case I::ExprIsLiteral: return booleanLiteral(value->isLiteral());
        default: return booleanLiteral(isNumeric(value));
      }
    }
    default:
      return nullptr;
  }
}

// The casts of the XPath table that SPARQL names: string, boolean, integer, decimal, float,
// double and dateTime. The source must be a valid value of its own datatype.
BRVTermPtr qvxexpr::evaluateCast(const std::string& name, const BRVTermPtr& value) {
  if (!value) return name == xsd::integer ? integerCastFailed() : nullptr;
  if (name == xsd::string_) {
    // String is the one target that accepts an IRI; the others need a literal and stop at the
    // check further down.
    if (value->isIRI()) return BRVLiteral::initWithValue(value->value());
    const BRVLiteral* literal = asLiteral(value);
    if (!literal) return nullptr;
    std::optional<std::string> text = xpathStringOfLiteral(*literal);
    if (!text) return nullptr;
    return BRVLiteral::initWithValue(std::move(*text));
  }
  const BRVLiteral* v = asLiteral(value);
  if (!v) return name == xsd::integer ? integerCastFailed() : nullptr;
  const std::string* datatype = v->datatype();
  // Tagged literals cast to string only. They must be turned away before a missing datatype is
  // taken to mean a plain string.
  if (v->language()) return name == xsd::integer ? integerCastFailed() : nullptr;
  // All three flags can be false, as for an xsd:dateTime source; of the targets below, only
  // dateTime can then give a value.
  bool fromString = !datatype;
  bool fromNumber = v->isNumericLiteral();
  if (fromNumber && !v->isValidNumber()) return name == xsd::integer ? integerCastFailed() : nullptr;
  bool fromBoolean = datatype && *datatype == xsd::boolean;
  if (fromBoolean && !xsdvalue::isBooleanForm(v->value())) return nullptr;
  bool booleanValue = fromBoolean && v->booleanValue();
  // Whitespace is trimmed for strings only, so " 42 " casts to 42, while typed literals keep their
  // form. `form` is a view into the source literal.
  std::string_view form = fromString ? trimmed(v->value()) : std::string_view(v->value());

  if (name == xsd::boolean) {
    if (fromBoolean) return booleanLiteral(booleanValue);
    if (fromString) {
      if (!xsdvalue::isBooleanForm(form)) return nullptr;
      return booleanLiteral(form == "true" || form == "1");
    }
    if (fromNumber) {
      double x = v->doubleValue();
      // Zero of either sign and NaN are false; all other numbers are true.
      return booleanLiteral(!(x == 0 || std::isnan(x)));
    }
    return nullptr;
  }
  if (name == xsd::integer) {
    if (fromBoolean) return BRVLiteral::integerLiteralWithValue(booleanValue ? 1 : 0);
    if (fromString) {
      // A string must already be an integer numeral: "1.5" fails here, although the decimal 1.5 is
      // truncated to 1 further down.
      if (!xsdvalue::isIntegerForm(form)) return integerCastFailed();
      return typed(BRVLiteral::canonicalLexicalForm(std::string(form), xsd::integer), xsd::integer);
    }
    if (fromNumber) {
      if (v->isIntegerLiteral())
        return typed(BRVLiteral::canonicalLexicalForm(v->value(), xsd::integer), xsd::integer);
      std::optional<std::string> decimal = exactDecimalForm(*v);
      // Floats and doubles have no exact decimal form, so their plain numeral is used; INF and NaN
      // have neither, and the cast fails.
      if (!decimal) decimal = plainFormOfDouble(v->doubleValue());
      if (!decimal) return integerCastFailed();
      // Truncation: the digits before the point.
      std::string whole = decimal->substr(0, decimal->find('.'));
      // Cutting at the point truncates toward zero: "-3.7" gives "-3", and "-0.5" gives "-0",
      // which is replaced by "0". A numeral without a point is kept whole, since find then returns
      // npos.
      return typed(BRVLiteral::canonicalLexicalForm(whole == "-0" ? "0" : whole, xsd::integer),
                   xsd::integer);
    }
    return integerCastFailed();
  }
  if (name == xsd::decimal) {
    if (fromBoolean) return typed(booleanValue ? "1.0" : "0.0", xsd::decimal);
    if (fromString) {
      if (!xsdvalue::isDecimalForm(form)) return nullptr;
      return typed(canonicalDecimalForm(form), xsd::decimal);
    }
    if (fromNumber) {
      std::optional<std::string> decimal = exactDecimalForm(*v);
      if (!decimal) decimal = plainFormOfDouble(v->doubleValue());
      if (!decimal) return nullptr;
      return typed(canonicalDecimalForm(*decimal), xsd::decimal);
    }
    return nullptr;
  }
  if (name == xsd::double_ || name == xsd::float_) {
    if (fromBoolean) return floatingLiteral(booleanValue ? 1 : 0, name);
    if (fromString) {
      if (!xsdvalue::isDoubleForm(form)) return nullptr;
      return typed(BRVLiteral::canonicalLexicalForm(std::string(form), name), name);
    }
    if (fromNumber) {
      // Integers and decimals are passed on as text, not through doubleValue(). A numeric source
      // has a datatype, so the dereference holds.
      if (v->isIntegerLiteral() || *datatype == xsd::decimal)
        return typed(BRVLiteral::canonicalLexicalForm(v->value(), name), name);
      return floatingLiteral(v->doubleValue(), name);
    }
    return nullptr;
  }
  if (name == xsd::dateTime) {
    // `datatype` is null exactly when fromString is true, so the order of the two tests guards the
    // dereference. The accepted form is kept as written, apart from the trimming of strings.
    if ((fromString || *datatype == xsd::dateTime) && isDateTimeForm(form))
      return typed(std::string(form), xsd::dateTime);
    return nullptr;
  }
  return nullptr;
}
