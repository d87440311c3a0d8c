#include "Brevane/BRVLiteral.h"

#include <algorithm>

#include "Brevane/BRVTermOrder.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace {

std::string escapedLexicalForm(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string printedForm(const std::string& value, const std::optional<std::string>& language,
                        const std::optional<std::string>& datatype) {
  std::string out = "\"" + escapedLexicalForm(value) + "\"";
  if (language) return out + "@" + *language;
  if (datatype) return out + "^^<" + *datatype + ">";
  return out;
}

}  // namespace

BRVLiteral::BRVLiteral(std::string value, std::optional<std::string> language,
                       std::optional<std::string> datatype)
    : BRVTerm(value, printedForm(value, language, datatype)),
      language_(std::move(language)),
      datatype_(std::move(datatype)) {}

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
                                                                    bool /*canonicalize*/) {
  // Canonical forms arrive with the literal value operations.
  return initWithValueDatatype(std::move(value), std::move(datatype));
}

std::shared_ptr<const BRVLiteral> BRVLiteral::integerLiteralWithValue(int64_t value) {
  return initWithValueDatatype(formatInteger(value), xsd::integer);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::doubleLiteralWithValue(double value) {
  return initWithValueDatatype(formatDouble(value, 'E'), xsd::double_);
}

std::shared_ptr<const BRVLiteral> BRVLiteral::decimalLiteralWithValue(double value) {
  return initWithValueDatatype(formatDouble(value, 'f'), xsd::decimal);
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
  const auto& all = supportedDatatypes();
  return std::find(all.begin(), all.end(), datatype) != all.end();
}

bool BRVLiteral::booleanValue() const {
  return datatype_ && *datatype_ == xsd::boolean && value() == "true";
}

bool BRVLiteral::isEqualTerm(const BRVTerm& other) const {
  if (other.termType() != BRVTermTypeLiteral || other.value() != value()) return false;
  const std::string* theirLanguage = other.language();
  if (language_ || theirLanguage) return language_ && theirLanguage && *language_ == *theirLanguage;
  const std::string* theirDatatype = other.datatype();
  if (!datatype_ || !theirDatatype) return !datatype_ && !theirDatatype;
  return *datatype_ == *theirDatatype;
}

bool BRVLiteral::isValueEqual(const BRVTerm* other) const { return other && isEqualTerm(*other); }

int64_t BRVLiteral::compare(const BRVTerm* other) const { return compareTermKinds(*this, other); }

bool BRVLiteral::effectiveBooleanValueWithError(Error*) const { return booleanValue(); }

BRVTermPtr BRVLiteral::copy() const {
  return std::make_shared<const BRVLiteral>(value(), language_, datatype_);
}

BRVObjectPtr BRVLiteral::copyWithCanonicalization() const { return copy(); }
