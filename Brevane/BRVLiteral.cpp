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
    out += *language;
  } else if (datatype) {
    out += "^^<";
    out += *datatype;
    out.push_back('>');
  }
  return out;
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool readsBackAs(const std::string& text, double value) {
  return readLexicalDouble(text) == value;
}

// printf with the given conversion ('E' or 'f') at its default precision when that reads back
// as the same double, otherwise with as many fraction digits as the value needs to.
std::string formatDoubleExactly(double value, char conversion) {
  std::string text = formatDouble(value, conversion);
  if (!std::isfinite(value) || readsBackAs(text, value)) return text;
  int precision = 7;
  if (conversion == 'f' && value != 0) {
    // Fewer fraction digits than the leading zeros of a small value show no digit of it.
    int exponent = int(std::floor(std::log10(std::fabs(value))));
    precision = std::max(precision, -exponent);
  }
  // 17 significant digits always read back, so the loop ends well before its bound.
  for (; precision < 1100; ++precision) {
    text = formatDouble(value, conversion, precision);
    if (readsBackAs(text, value)) break;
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

// Sign, digits and an optional point with more digits, at least one digit in all: the
// decimal forms, ".5" and "5." included.
bool isDecimalNumeral(std::string_view form) {
  size_t i = (!form.empty() && (form[0] == '+' || form[0] == '-')) ? 1 : 0;
  size_t digits = 0;
  while (i < form.size() && form[i] >= '0' && form[i] <= '9') ++i, ++digits;
  if (i < form.size() && form[i] == '.') {
    ++i;
    while (i < form.size() && form[i] >= '0' && form[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == form.size();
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

bool isExactDoubleType(const std::string& datatype) {
  return datatype == xsd::decimal || datatype == xsd::double_ || datatype == xsd::float_;
}

// Exact comparison of an integer with a double that is not NaN.
int64_t compareIntegerWithDouble(int64_t integer, double real) {
  if (real >= 9223372036854775808.0) return -1;
  if (real < -9223372036854775808.0) return 1;
  double whole = std::trunc(real);
  int64_t truncated = int64_t(whole);
  if (integer != truncated) return integer < truncated ? -1 : 1;
  double fraction = real - whole;
  return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

int64_t compareDoubles(double a, double b) {
  bool aNaN = std::isnan(a), bNaN = std::isnan(b);
  if (aNaN || bNaN) return aNaN == bNaN ? 0 : aNaN ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

BRVLiteral::BRVLiteral(std::string value, std::optional<std::string> language,
                       std::optional<std::string> datatype)
    : BRVTerm(std::move(value)), language_(std::move(language)) {
  if (!datatype) return;
  datatype_ = sharedDatatype(*datatype);
  if (!datatype_) {
    ownDatatype_ = std::move(*datatype);
    datatype_ = &ownDatatype_;
  }
  const std::string& type = *datatype_;
  family_ = familyOfDatatype(type);
  if (family_ == Family::Integer) {
    int64_t number = 0;
    parseInteger(this->value(), number);
    integerValue_ = number;
    doubleValue_ = double(number);
  } else if (isExactDoubleType(type)) {
    doubleValue_ = readLexicalDouble(this->value());
    integerValue_ = doubleToInt64(doubleValue_);
  } else if (type == xsd::date) {
    validDate_ = lexicalFormIsXSDDate(this->value());
  }
}

BRVLiteral::BRVLiteral(const BRVLiteral& other)
    : BRVTerm(other),
      language_(other.language_),
      ownDatatype_(other.ownDatatype_),
      datatype_(other.datatype_ == &other.ownDatatype_ ? &ownDatatype_ : other.datatype_),
      integerValue_(other.integerValue_),
      doubleValue_(other.doubleValue_),
      family_(other.family_),
      validDate_(other.validDate_) {}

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
  return std::make_shared<const BRVLiteral>(std::move(value), lowercased(language), rdf::langString);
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
  // Only forms that are wholly a number are rewritten: turning "abc" or "12a" into a number
  // would make different data equal. Forms with other Unicode digits pass the lexical
  // checks but have no number we read, so they stay as written too.
  bool ascii = isAscii(value);
  switch (familyOfDatatype(datatype)) {
    case Family::Integer:
      return ascii && lexicalFormIsInteger(value) ? canonicalInteger(value) : value;
    case Family::Double: {
      if (datatype == xsd::decimal) return isDecimalNumeral(value) ? canonicalDecimal(value) : value;
      size_t consumed = 0;
      double number = readLexicalDouble(value, &consumed);
      return ascii && consumed == value.size() ? formatDoubleExactly(number, 'E') : value;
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

bool BRVLiteral::booleanValue() const {
  return datatype_ && *datatype_ == xsd::boolean && value() == "true";
}

bool BRVLiteral::isSimpleLiteral() const {
  return !language_ && (!datatype_ || *datatype_ == xsd::string_);
}

bool BRVLiteral::isArgumentCompatibileWith(const BRVTerm* argument) const {
  const BRVLiteral* other = BRVAnyObject(argument).literal();
  if (!other) return false;
  if (isSimpleLiteral() && other->isSimpleLiteral()) return true;
  if (language_ && other->language_ && *language_ == *other->language_) return true;
  return language_ && other->isSimpleLiteral();
}

bool BRVLiteral::isValidLexicalInteger() const {
  return isIntegerLiteral() && lexicalFormIsInteger(value());
}

bool BRVLiteral::isValidLexicalDouble() const {
  if (!isDoubleLiteral()) return false;
  return *datatype_ == xsd::decimal ? lexicalFormIsDecimal(value()) : lexicalFormIsDouble(value());
}

bool BRVLiteral::isEqualTerm(const BRVTerm& other) const {
  if (other.termType() != BRVTermTypeLiteral || other.value() != value()) return false;
  const std::string* theirLanguage = other.language();
  if (language_ || theirLanguage) return language_ && theirLanguage && *language_ == *theirLanguage;
  const std::string* theirDatatype = other.datatype();
  if (!datatype_ || !theirDatatype) return !datatype_ && !theirDatatype;
  return datatype_ == theirDatatype || *datatype_ == *theirDatatype;
}

bool BRVLiteral::isValueEqual(const BRVTerm* other) const {
  if (!other) return false;
  if (isEqualTerm(*other)) return true;
  const BRVLiteral* literal = BRVAnyObject(other).literal();
  if (!literal) return false;
  if (isNumericLiteral() && literal->isNumericLiteral()) {
    // As the arithmetic promotes: doubles when either side is of the double family.
    if (isDoubleLiteral() || literal->isDoubleLiteral()) return doubleValue_ == literal->doubleValue_;
    return integerValue_ == literal->integerValue_;
  }
  if (validDate_ && literal->validDate_) return compare(literal) == 0;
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
  bool numeric = isNumericLiteral();
  bool theirsNumeric = literal->isNumericLiteral();
  if (numeric && theirsNumeric) {
    // By value across all numeric types, so that the order stays a strict weak order: NaN
    // first, integers against doubles exactly.
    if (isIntegerLiteral() && literal->isIntegerLiteral())
      return integerValue_ < literal->integerValue_ ? -1 : integerValue_ > literal->integerValue_;
    if (isIntegerLiteral())
      return std::isnan(literal->doubleValue_)
                 ? 1
                 : compareIntegerWithDouble(integerValue_, literal->doubleValue_);
    if (literal->isIntegerLiteral())
      return std::isnan(doubleValue_) ? -1
                                      : -compareIntegerWithDouble(literal->integerValue_, doubleValue_);
    return compareDoubles(doubleValue_, literal->doubleValue_);
  }
  // The numbers rank as one group, at the place of xsd:decimal among the datatypes.
  const std::string& mine = numeric ? xsd::decimal : *datatype_;
  const std::string& theirs = theirsNumeric ? xsd::decimal : *theirDatatype;
  if (&mine != &theirs)
    if (int64_t order = compareStrings(mine, theirs)) return order;
  if (mine == xsd::date && !(validDate_ && literal->validDate_))
    logMessage("-> not valid xsd:date lexical form");
  return compareStrings(value(), literal->value());
}

bool BRVLiteral::effectiveBooleanValueWithError(Error* error) const {
  if (datatype_ && *datatype_ == xsd::boolean) return booleanValue();
  if (isSimpleLiteral() || language_ ||
      (datatype_ && (*datatype_ == xsd::string_ || *datatype_ == rdf::langString)))
    return !value().empty();
  if (isIntegerLiteral()) return integerValue_ != 0;
  if (isDoubleLiteral()) return !(doubleValue_ == 0 || std::isnan(doubleValue_));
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
  if (first->isNumericLiteral() && second->isNumericLiteral()) {
    // Both forms count, so that the answer does not depend on the order of the operands.
    auto valid = [](const BRVLiteral& literal) {
      return literal.isIntegerLiteral() ? literal.isValidLexicalInteger()
                                        : literal.isValidLexicalDouble();
    };
    return valid(*first) && valid(*second);
  }
  if (first->datatype_ && second->datatype_ && *first->datatype_ == *second->datatype_) {
    if (*first->datatype_ == xsd::date || *first->datatype_ == xsd::dateTime) return true;
    return first->value() == second->value();
  }
  return false;
}

std::optional<std::string> BRVLiteral::promotedTypeForNumericTypes(const std::string* t1,
                                                                   const std::string* t2) {
  const std::string* types[2] = {t1, t1 ? t2 : nullptr};
  auto contains = [&](const std::string& type) {
    return (types[0] && *types[0] == type) || (types[1] && *types[1] == type);
  };
  if (contains(xsd::double_)) return xsd::double_;
  if (contains(xsd::float_)) return xsd::float_;
  if (contains(xsd::decimal)) return xsd::decimal;
  // A date type decides first, so that the answer does not depend on the operands' order.
  for (const std::string* type : types)
    if (type && startsWith(*type, xsd::date)) return std::nullopt;
  for (const std::string* type : types)
    if (type && isSupportedDatatype(*type)) return xsd::integer;
  return std::nullopt;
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
