#include "Brevane/BRVLiteral.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Brevane/BRVTermOrder.h"
#include "Brevane/BRVTermValues.h"
#include "Platform/Error.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

namespace {

std::string printedForm(const std::string& value, const std::string* language,
                        const std::string* datatype) {
  std::string out;
  out.reserve(value.size() + 4 + (language ? language->size() : datatype ? datatype->size() + 4 : 0));
  out.push_back('"');
  BRVLiteral::appendEscapedLexicalForm(out, value);
  out.push_back('"');
  if (language) {
    out.push_back('@');
    appendEscapedPrintedPart(out, *language);
  } else if (datatype) {
    out += "^^<";
    appendEscapedPrintedPart(out, *datatype);
    out.push_back('>');
  }
  return out;
}

bool readsBackAs(const std::string& text, double value, bool asFloat) {
  double read = readLexicalDouble(text);
  return (asFloat ? double(float(read)) : read) == value;
}

// printf with the given conversion ('E' or 'f') at its default precision when that reads back
// as the same double (or float), otherwise with as many fraction digits as the value needs.
std::string formatDoubleExactly(double value, char conversion, bool asFloat = false) {
  std::string text = formatDouble(value, conversion);
  if (!std::isfinite(value) || readsBackAs(text, value, asFloat)) return text;
  int precision = 7;
  if (conversion == 'f' && value != 0) {
    // Fewer fraction digits than the leading zeros of a small value show no digit of it.
    int exponent = int(std::floor(std::log10(std::fabs(value))));
    precision = std::max(precision, -exponent);
  }
  // 17 significant digits always read back, so the loop ends well before its bound.
  for (; precision < 1100; ++precision) {
    text = formatDouble(value, conversion, precision);
    if (readsBackAs(text, value, asFloat)) break;
  }
  return text;
}

// A valid integer form without "+", leading zeros or a negative zero.
std::string canonicalInteger(std::string_view form) {
  bool negative = form[0] == '-';
  size_t i = (form[0] == '+' || form[0] == '-') ? 1 : 0;
  while (i + 1 < form.size() && form[i] == '0') ++i;
  std::string_view digits = form.substr(i);
  if (digits == "0") return "0";
  return negative ? "-" + std::string(digits) : std::string(digits);
}

// A decimal numeral without "+", leading zeros, trailing fraction zeros, an empty fraction
// or a negative zero. Exact: the digits are kept, never rounded through a double.
std::string canonicalDecimal(std::string_view form) {
  bool negative = form[0] == '-';
  size_t i = (form[0] == '+' || form[0] == '-') ? 1 : 0;
  size_t point = form.find('.', i);
  std::string_view whole = form.substr(i, point == std::string_view::npos ? std::string_view::npos : point - i);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : form.substr(point + 1);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (whole.empty()) whole = "0";
  std::string out;
  out.reserve(form.size() + 1);
  if (negative && !(whole == "0" && fraction.empty())) out.push_back('-');
  out += whole;
  if (!fraction.empty()) {
    out.push_back('.');
    out += fraction;
  }
  return out;
}

// NaN first, then by value.
int64_t compareDoubles(double a, double b) {
  bool aNaN = std::isnan(a), bNaN = std::isnan(b);
  if (aNaN || bNaN) return aNaN == bNaN ? 0 : aNaN ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

template <typename T>
int64_t compareValues(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

std::string lowercasedTag(const std::string& tag) {
  bool ascii = true;
  for (unsigned char c : tag) ascii = ascii && c < 0x80;
  if (!ascii) return lowercased(tag);
  std::string out = tag;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

BRVLiteral::BRVLiteral(std::string value, std::optional<std::string> language,
                       std::optional<std::string> datatype)
    : BRVTerm(std::move(value)) {
  if (language) {
    language_ = lowercasedTag(*language);
    datatype_ = &rdf::langString;
    return;
  }
  // RDF 1.1: a simple literal is the literal typed xsd:string.
  if (!datatype || *datatype == xsd::string_) return;
  datatype_ = sharedDatatype(*datatype);
  if (!datatype_) {
    ownDatatype_ = std::move(*datatype);
    datatype_ = &ownDatatype_;
  }
  readValue();
}

void BRVLiteral::readValue() {
  const std::string& type = *datatype_;
  const std::string& form = value();
  family_ = familyOfDatatype(type);
  if (family_ == Family::Integer) {
    number_ = Number::Integer;
    valid_ = xsdvalue::isIntegerForm(form);
    if (auto exact = valid_ ? xsdvalue::exactInt64(form) : std::nullopt) {
      integerValue_ = *exact;
      doubleValue_ = double(*exact);
      fitsInt64_ = true;
    } else {
      int64_t number = 0;
      parseInteger(form, number);
      integerValue_ = number;
      // Beyond the 64-bit range the double comes from the digits, not the saturated value.
      doubleValue_ = valid_ ? readLexicalDouble(form) : double(number);
    }
  } else if (family_ == Family::Double) {
    number_ = startsWith(type, xsd::decimal) ? Number::Decimal
              : startsWith(type, xsd::float_) ? Number::Float
                                              : Number::Double;
    // A datatype that only begins like one of the three has no value of its own.
    if (type != xsd::decimal && type != xsd::float_ && type != xsd::double_) return;
    valid_ = number_ == Number::Decimal ? xsdvalue::isDecimalForm(form) : xsdvalue::isDoubleForm(form);
    doubleValue_ = readLexicalDouble(form);
    // A float is a 32-bit value, also where it meets doubles.
    if (number_ == Number::Float) doubleValue_ = double(float(doubleValue_));
    integerValue_ = doubleToInt64(doubleValue_);
    if (number_ == Number::Decimal && valid_) {
      if (auto exact = xsdvalue::exactInt64(form)) {
        integerValue_ = *exact;
        fitsInt64_ = true;
      }
    }
  } else if (type == xsd::date || type == xsd::dateTime || type == xsd::time) {
    date_ = type == xsd::date ? DateType::Date : type == xsd::dateTime ? DateType::DateTime : DateType::Time;
    xsdvalue::DateKind kind = date_ == DateType::Date       ? xsdvalue::DateKind::Date
                              : date_ == DateType::DateTime ? xsdvalue::DateKind::DateTime
                                                            : xsdvalue::DateKind::Time;
    if (auto date = xsdvalue::parseDate(form, kind)) {
      dateValue_ = *date;
      valid_ = true;
    }
  } else if (type == xsd::boolean) {
    valid_ = xsdvalue::isBooleanForm(form);
  }
}

BRVLiteral::BRVLiteral(const BRVLiteral& other)
    : BRVTerm(other),
      language_(other.language_),
      ownDatatype_(other.ownDatatype_),
      datatype_(other.datatype_ == &other.ownDatatype_ ? &ownDatatype_ : other.datatype_),
      integerValue_(other.integerValue_),
      doubleValue_(other.doubleValue_),
      dateValue_(other.dateValue_),
      family_(other.family_),
      number_(other.number_),
      date_(other.date_),
      valid_(other.valid_),
      fitsInt64_(other.fitsInt64_) {}

namespace {

struct KnownDatatype {
  const std::string* shared;
  uint8_t family;  // as BRVLiteral::Family
};

// The common datatypes: one shared string each, and their family without running the
// patterns (the answer the patterns give).
const std::unordered_map<std::string_view, KnownDatatype>& knownDatatypes() {
  static const auto* known = [] {
    auto* map = new std::unordered_map<std::string_view, KnownDatatype>();
    const auto& supported = BRVLiteral::supportedDatatypes();
    for (size_t i = 0; i < supported.size(); ++i) {
      // The integer types follow the three non-numeric ones; the double family closes.
      uint8_t family = i < 3 ? 0 : i < 16 ? 1 : 2;
      map->emplace(supported[i], KnownDatatype{&supported[i], family});
    }
    map->emplace(xsd::boolean, KnownDatatype{&xsd::boolean, 0});
    map->emplace(xsd::time, KnownDatatype{&xsd::time, 0});
    map->emplace(rdf::langString, KnownDatatype{&rdf::langString, 0});
    return map;
  }();
  return *known;
}

}  // namespace

const std::string* BRVLiteral::sharedDatatype(std::string_view datatype) {
  const auto& known = knownDatatypes();
  auto it = known.find(datatype);
  return it == known.end() ? nullptr : it->second.shared;
}

BRVLiteral::Family BRVLiteral::familyOfDatatype(const std::string& datatype) {
  const auto& known = knownDatatypes();
  if (auto it = known.find(datatype); it != known.end()) return Family(it->second.family);

  thread_local std::unordered_map<std::string, Family> seen;
  if (auto it = seen.find(datatype); it != seen.end()) return it->second;
  static const Regex& integerFamily = Regex::shared(INTEGER_PATTERN);
  static const Regex& doubleFamily = Regex::shared(DOUBLE_PATTERN);
  Family family = integerFamily.matchesAtStart(datatype)  ? Family::Integer
                  : doubleFamily.matchesAtStart(datatype) ? Family::Double
                                                          : Family::None;
  if (seen.size() >= 256) seen.clear();
  seen.emplace(datatype, family);
  return family;
}

std::shared_ptr<const BRVLiteral> BRVLiteral::initWithValue(std::string value) {
  return std::make_shared<const BRVLiteral>(std::move(value), std::nullopt, std::nullopt);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::initWithValueLanguage(std::string value,
                                                                    const std::string& language) {
  return std::make_shared<const BRVLiteral>(std::move(value), language, std::nullopt);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::initWithValueDatatype(std::string value,
                                                                    std::string datatype) {
  return std::make_shared<const BRVLiteral>(std::move(value), std::nullopt, std::move(datatype));
}

std::shared_ptr<const BRVLiteral> BRVLiteral::initWithValueDatatype(std::string value,
                                                                    std::string datatype,
                                                                    bool canonicalize) {
  if (canonicalize) value = canonicalLexicalForm(std::move(value), datatype);
  return initWithValueDatatype(std::move(value), std::move(datatype));
}

std::string BRVLiteral::canonicalLexicalForm(std::string value, const std::string& datatype) {
  if (!isSupportedDatatype(datatype) || value.empty()) return value;
  // Only valid forms are rewritten: turning "abc" or "12a" into a number would make
  // different data equal.
  switch (familyOfDatatype(datatype)) {
    case Family::Integer:
      return xsdvalue::isIntegerForm(value) ? canonicalInteger(value) : value;
    case Family::Double: {
      if (datatype == xsd::decimal) return xsdvalue::isDecimalForm(value) ? canonicalDecimal(value) : value;
      if (!xsdvalue::isDoubleForm(value)) return value;
      double number = readLexicalDouble(value);
      bool asFloat = datatype == xsd::float_;
      if (asFloat) number = double(float(number));
      return formatDoubleExactly(number, 'E', asFloat);
    }
    case Family::None:
      return value;
  }
  return value;
}

std::shared_ptr<const BRVLiteral> BRVLiteral::integerLiteralWithValue(int64_t value) {
  return initWithValueDatatype(formatInteger(value), xsd::integer);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::doubleLiteralWithValue(double value) {
  return initWithValueDatatype(formatDoubleExactly(value, 'E'), xsd::double_);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::decimalLiteralWithValue(double value) {
  if (!std::isfinite(value)) return nullptr;
  return initWithValueDatatype(formatDoubleExactly(value, 'f'), xsd::decimal);
}

const std::shared_ptr<const BRVLiteral>& BRVLiteral::trueLiteral() {
  static const auto literal = initWithValueDatatype("true", xsd::boolean);
  return literal;
}

const std::shared_ptr<const BRVLiteral>& BRVLiteral::falseLiteral() {
  static const auto literal = initWithValueDatatype("false", xsd::boolean);
  return literal;
}

const std::vector<std::string>& BRVLiteral::supportedDatatypes() {
  static const std::vector<std::string> datatypes = [] {
    std::vector<std::string> names;
    for (const char* name :
         {"string", "date", "dateTime", "byte", "int", "integer", "long", "short",
          "nonPositiveInteger", "nonNegativeInteger", "unsignedLong", "unsignedInt",
          "unsignedShort", "unsignedByte", "positiveInteger", "negativeInteger", "decimal",
          "float", "double"})
      names.push_back(std::string(xsd::kNamespace) + name);
    return names;
  }();
  return datatypes;
}

bool BRVLiteral::isSupportedDatatype(const std::string& datatype) {
  static const std::unordered_set<std::string_view> all(supportedDatatypes().begin(),
                                                        supportedDatatypes().end());
  return all.count(datatype) != 0;
}

bool BRVLiteral::isBooleanType() const { return datatype_ && *datatype_ == xsd::boolean; }

bool BRVLiteral::booleanValue() const {
  return isValidBoolean() && (value() == "true" || value() == "1");
}

bool BRVLiteral::isSimpleLiteral() const { return !language_ && !datatype_; }

bool BRVLiteral::isArgumentCompatibileWith(const BRVTerm* argument) const {
  const BRVLiteral* other = BRVAnyObject(argument).literal();
  if (!other) return false;
  if (isSimpleLiteral() && other->isSimpleLiteral()) return true;
  if (language_ && other->language_ && *language_ == *other->language_) return true;
  return language_ && other->isSimpleLiteral();
}

bool BRVLiteral::isValidLexicalInteger() const { return isIntegerLiteral() && valid_; }

bool BRVLiteral::isValidLexicalDouble() const { return isDoubleLiteral() && valid_; }

bool BRVLiteral::isEqualTerm(const BRVTerm& other) const {
  if (other.termType() != BRVTermTypeLiteral || other.value() != value()) return false;
  const std::string* theirLanguage = other.language();
  if (language_ || theirLanguage) return language_ && theirLanguage && *language_ == *theirLanguage;
  const std::string* theirDatatype = other.datatype();
  if (!datatype_ || !theirDatatype) return !datatype_ && !theirDatatype;
  return datatype_ == theirDatatype || *datatype_ == *theirDatatype;
}

// Both are valid numbers. Exact: integers and decimals by their digits, a double or float
// against them by its binary value written out in full.
int64_t BRVLiteral::compareNumbers(const BRVLiteral& other) const {
  if (fitsInt64_ && other.fitsInt64_) return compareValues(integerValue_, other.integerValue_);
  // Rounding to the nearest double keeps the order, so unequal doubles decide (NaN first).
  if (int64_t order = compareDoubles(doubleValue_, other.doubleValue_)) return order;
  if (std::isnan(doubleValue_)) return 0;
  bool exact = isExact(), theirsExact = other.isExact();
  if (!exact && !theirsExact) return 0;
  if (exact && theirsExact) return xsdvalue::compareDecimalForms(value(), other.value());
  // An exact number and a binary one that round alike: the binary value written out.
  const BRVLiteral& decimal = exact ? *this : other;
  double binary = doubleValue_;
  int64_t order;
  if (std::isinf(binary)) {
    order = binary > 0 ? -1 : 1;  // the exact number was too large for a double
  } else if (decimal.fitsInt64_ && std::fabs(binary) < 9223372036854775808.0 &&
             binary == std::trunc(binary)) {
    order = compareValues(decimal.integerValue_, int64_t(binary));
  } else {
    order = xsdvalue::compareDecimalFormWithDouble(decimal.value(), binary);
  }
  return exact ? order : -order;
}

// Both are valid numbers. As the operators promote: exactly between integers and decimals,
// as floats when a float meets an integer, decimal or float, else as doubles.
bool BRVLiteral::numbersAreEqual(const BRVLiteral& other) const {
  if (isExact() && other.isExact()) return compareNumbers(other) == 0;
  bool asFloat = (number_ == Number::Float || other.number_ == Number::Float) &&
                 number_ != Number::Double && other.number_ != Number::Double;
  if (asFloat) return float(doubleValue_) == float(other.doubleValue_);
  return doubleValue_ == other.doubleValue_;
}

int BRVLiteral::compareDateValues(const BRVLiteral& other, bool* determinate) const {
  return xsdvalue::compareDates(dateValue_, value(), other.dateValue_, other.value(), determinate);
}

bool BRVLiteral::isValueEqual(const BRVTerm* other) const {
  if (!other) return false;
  if (isEqualTerm(*other)) return true;
  const BRVLiteral* literal = BRVAnyObject(other).literal();
  if (!literal) return false;
  if (isValidNumber() && literal->isValidNumber()) return numbersAreEqual(*literal);
  if (isValidBoolean() && literal->isValidBoolean()) return booleanValue() == literal->booleanValue();
  if (isValidDateValue() && literal->isValidDateValue() && date_ == literal->date_) {
    bool determinate = true;
    return compareDateValues(*literal, &determinate) == 0 && determinate;
  }
  return false;
}

int64_t BRVLiteral::compare(const BRVTerm* other) const {
  const BRVLiteral* literal = BRVAnyObject(other).literal();
  if (!literal) return compareTermKinds(*this, other);
  const std::string* theirDatatype = literal->datatype_;
  if (!datatype_ || !theirDatatype) {
    if (!datatype_ && !theirDatatype) return compareStrings(value(), literal->value());
    return datatype_ ? 1 : -1;
  }
  bool numeric = isValidNumber();
  bool theirsNumeric = literal->isValidNumber();
  // By value across all numeric types, exactly, so that the order stays a strict weak
  // order: NaN first.
  if (numeric && theirsNumeric) return compareNumbers(*literal);
  // The numbers rank as one group, at the place of xsd:decimal among the datatypes; forms
  // that are not valid numbers stay with their datatype, after the numbers.
  const std::string& mine = numeric ? xsd::decimal : *datatype_;
  const std::string& theirs = theirsNumeric ? xsd::decimal : *theirDatatype;
  if (&mine != &theirs)
    if (int64_t order = compareStrings(mine, theirs)) return order;
  if (numeric != theirsNumeric) return numeric ? -1 : 1;
  if (date_ != DateType::None) {
    if (date_ == DateType::Date && !(valid_ && literal->valid_))
      logMessage("-> not valid xsd:date lexical form");
    // Valid values by time (one without a time zone as if it were UTC), before the forms
    // that are not valid.
    if (valid_ && literal->valid_) return compareDateValues(*literal, nullptr);
    if (valid_ != literal->valid_) return valid_ ? -1 : 1;
  } else if (isBooleanType() && (valid_ || literal->valid_)) {
    if (valid_ != literal->valid_) return valid_ ? -1 : 1;
    return compareValues(booleanValue(), literal->booleanValue());
  }
  return compareStrings(value(), literal->value());
}

bool BRVLiteral::effectiveBooleanValueWithError(Error* error) const {
  // Booleans and numbers that are not valid forms of their type are false.
  if (isBooleanType()) return booleanValue();
  if (isSimpleLiteral() || language_ || *datatype_ == rdf::langString) return !value().empty();
  if (number_ != Number::None) {
    if (!valid_) return false;
    if (fitsInt64_) return integerValue_ != 0;
    if (isExact()) return !xsdvalue::decimalFormIsZero(value());
    return !(doubleValue_ == 0 || std::isnan(doubleValue_));
  }
  Error::set(error, kBRVEBVErrorDomain, 1, "EBV TypeError");
  return false;
}

bool BRVLiteral::literalIsComparableWith(const BRVTerm* a, const BRVTerm* b) {
  if (!a || !b) return false;
  if (a->termType() != b->termType()) return true;
  const BRVLiteral* first = BRVAnyObject(a).literal();
  const BRVLiteral* second = BRVAnyObject(b).literal();
  // Two terms of one other kind compare by equality.
  if (!first || !second) return true;
  if (!first->datatype_ && !second->datatype_) return true;
  // Both forms count, so that the answer does not depend on the order of the operands.
  if (first->isNumericLiteral() && second->isNumericLiteral()) return first->valid_ && second->valid_;
  if (first->datatype_ && second->datatype_ && *first->datatype_ == *second->datatype_) {
    if (first->isValidDateValue() && second->isValidDateValue()) {
      bool determinate = true;
      first->compareDateValues(*second, &determinate);
      return determinate;
    }
    if (first->isValidBoolean() && second->isValidBoolean()) return true;
    return first->value() == second->value();
  }
  return false;
}

std::optional<std::string> BRVLiteral::promotedTypeForNumericTypes(const std::string* t1,
                                                                   const std::string* t2) {
  // The numeric datatypes by rank of promotion; 0 for a type that is not numeric.
  auto rank = [](const std::string* type) {
    if (!type) return 0;
    switch (familyOfDatatype(*type)) {
      case Family::None: return 0;
      case Family::Integer: return 1;
      case Family::Double: break;
    }
    return startsWith(*type, xsd::decimal) ? 2 : startsWith(*type, xsd::float_) ? 3 : 4;
  };
  int a = rank(t1), b = rank(t2);
  if (a == 0 || b == 0) return std::nullopt;
  switch (std::max(a, b)) {
    case 1: return xsd::integer;
    case 2: return xsd::decimal;
    case 3: return xsd::float_;
    default: return xsd::double_;
  }
}

std::string BRVLiteral::makeDescription() const {
  return printedForm(value(), language(), datatype());
}

BRVTermPtr BRVLiteral::copy() const { return std::make_shared<const BRVLiteral>(*this); }

BRVObjectPtr BRVLiteral::copyWithCanonicalization() const {
  if (language_ || !datatype_) return copy();
  std::string canonical = canonicalLexicalForm(value(), *datatype_);
  if (canonical == value()) return copy();
  return initWithValueDatatype(std::move(canonical), *datatype_);
}

void BRVLiteral::appendEscapedLexicalForm(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
}
