#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVTerm.h"
#include "Brevane/BRVXSDValues.h"

// A literal: a lexical form with a language tag, a datatype IRI, or neither. A simple
// literal and the same form typed xsd:string are one term: both are held without a
// datatype (`datatype()` is null, `isSimpleLiteral()` true) and print as "form".
class BRVLiteral final : public BRVTerm {
 public:
  // A simple literal.
  static std::shared_ptr<const BRVLiteral> initWithValue(std::string value);
  // A language-tagged literal: the tag is lower-cased, the datatype is rdf:langString.
  static std::shared_ptr<const BRVLiteral> initWithValueLanguage(std::string value,
                                                                 const std::string& language);
  // A typed literal, the lexical form stored as given (xsd:string gives a simple literal).
  static std::shared_ptr<const BRVLiteral> initWithValueDatatype(std::string value,
                                                                 std::string datatype);
  // A typed literal whose lexical form is canonicalised when the flag is set and the
  // datatype is supported.
  static std::shared_ptr<const BRVLiteral> initWithValueDatatype(std::string value,
                                                                 std::string datatype,
                                                                 bool canonicalize);

  static std::shared_ptr<const BRVLiteral> integerLiteralWithValue(int64_t value);
  static std::shared_ptr<const BRVLiteral> doubleLiteralWithValue(double value);
  // Null for NaN and the infinities, which lie outside the decimal value space.
  static std::shared_ptr<const BRVLiteral> decimalLiteralWithValue(double value);
  // One shared object each, made once per process.
  static const std::shared_ptr<const BRVLiteral>& trueLiteral();
  static const std::shared_ptr<const BRVLiteral>& falseLiteral();

  // The 19 datatype IRIs with canonical forms, in a fixed order.
  static const std::vector<std::string>& supportedDatatypes();
  static bool isSupportedDatatype(const std::string& datatype);

  // Whether the comparison operators may compare the two terms at all: false when b is
  // missing, when either numeric form is not valid for its type, when two dates, date-times
  // or times are not both valid or their order is indeterminate (one with a time zone, one
  // without, less than 14 hours apart), or when two typed literals of one datatype differ
  // in form without both being valid values of it.
  static bool literalIsComparableWith(const BRVTerm* a, const BRVTerm* b);
  // The result type of arithmetic on two numeric datatypes, the same in either order:
  // xsd:double, else xsd:float, else xsd:decimal, else xsd:integer. None unless both are
  // numeric.
  static std::optional<std::string> promotedTypeForNumericTypes(const std::string* t1,
                                                                const std::string* t2);

  // The canonical form of `value` in `datatype` when the datatype is supported; the form
  // unchanged otherwise, and also when it is not a valid form of its type ("abc", "12a", "nan").
  // Integers and decimals are rewritten by their digits, so no value is ever rounded.
  static std::string canonicalLexicalForm(std::string value, const std::string& datatype);

  // The escapes of the printed form: backslash, double quote, line feed, carriage return.
  static void appendEscapedLexicalForm(std::string& out, std::string_view value);

  // Normalises as the factories do: the tag lower-cased with rdf:langString as datatype,
  // xsd:string dropped.
  BRVLiteral(std::string value, std::optional<std::string> language,
             std::optional<std::string> datatype);
  BRVLiteral(const BRVLiteral& other);
  BRVLiteral& operator=(const BRVLiteral&) = delete;

  BRVTermType termType() const override { return BRVTermTypeLiteral; }
  const std::string* language() const override { return language_ ? &*language_ : nullptr; }
  const std::string* datatype() const override { return datatype_; }

  // True for a valid xsd:boolean of value true ("true" or "1").
  bool booleanValue() const;

  // The value operations of literals; BRVTermValues.h offers them for any object.
  bool isIntegerLiteral() const { return family_ == Family::Integer; }
  bool isDoubleLiteral() const { return family_ == Family::Double; }
  bool isNumericLiteral() const { return family_ != Family::None; }
  bool isSimpleLiteral() const;
  int64_t integerValue() const { return integerValue_; }
  double doubleValue() const { return doubleValue_; }
  // Whether the form is a valid value of a numeric datatype: only such literals are numbers
  // to the order and to value equality.
  bool isValidNumber() const { return number_ != Number::None && valid_; }
  bool isArgumentCompatibileWith(const BRVTerm* argument) const;
  bool isValidLexicalInteger() const;
  bool isValidLexicalDouble() const;
  bool isValidXSDDate() const { return date_ == DateType::Date && valid_; }

  bool isEqualTerm(const BRVTerm& other) const override;
  // Equal terms, or equal values (see docs/ARCHITECTURE.md): numbers with promotion,
  // booleans, dates and times of one type whose order is determinate.
  bool isValueEqual(const BRVTerm* other) const override;
  // Keeps compare(other, reverse) visible next to the override.
  using BRVTerm::compare;
  // Simple literals first by form; then by datatype IRI, with the valid numbers as one
  // group at xsd:decimal's place (exact values, NaN first); valid dates, times and booleans
  // by value before the forms that are not valid; otherwise by form.
  int64_t compare(const BRVTerm* other) const override;
  bool effectiveBooleanValueWithError(Error* error) const override;
  BRVTermPtr copy() const override;
  BRVObjectPtr copyWithCanonicalization() const override;

 private:
  enum class Family : uint8_t { None, Integer, Double };
  // The value space of a numeric datatype; the exact ones (integer, decimal) compare by
  // their digits.
  enum class Number : uint8_t { None, Integer, Decimal, Float, Double };
  enum class DateType : uint8_t { None, Date, DateTime, Time };

  static Family familyOfDatatype(const std::string& datatype);
  // The value of the form: validity, numbers, dates; once per literal.
  void readValue();
  bool isExact() const { return number_ == Number::Integer || number_ == Number::Decimal; }
  bool isBooleanType() const;
  bool isValidDateValue() const { return date_ != DateType::None && valid_; }
  bool isValidBoolean() const { return valid_ && isBooleanType(); }
  int64_t compareNumbers(const BRVLiteral& other) const;
  bool numbersAreEqual(const BRVLiteral& other) const;
  int compareDateValues(const BRVLiteral& other, bool* determinate) const;
  // The process-wide string of a common datatype, or null.
  static const std::string* sharedDatatype(std::string_view datatype);

  std::string makeDescription() const override;

  std::optional<std::string> language_;
  // Common datatypes point at one shared string; others at ownDatatype_.
  std::string ownDatatype_;
  const std::string* datatype_ = nullptr;
  // Derived once from the immutable parts: the order and the evaluator read them often.
  int64_t integerValue_ = 0;
  double doubleValue_ = 0;
  xsdvalue::DateValue dateValue_;
  Family family_ = Family::None;
  Number number_ = Number::None;
  DateType date_ = DateType::None;
  // The form is in the lexical space of a numeric, boolean or date datatype.
  bool valid_ = false;
  // An exact number whose value integerValue_ holds exactly.
  bool fitsInt64_ = false;
};

// Datatype IRIs used throughout.
namespace xsd {
inline constexpr const char* kNamespace = "http://www.w3.org/2001/XMLSchema#";
inline const std::string string_ = "http://www.w3.org/2001/XMLSchema#string";
inline const std::string boolean = "http://www.w3.org/2001/XMLSchema#boolean";
inline const std::string integer = "http://www.w3.org/2001/XMLSchema#integer";
inline const std::string decimal = "http://www.w3.org/2001/XMLSchema#decimal";
inline const std::string double_ = "http://www.w3.org/2001/XMLSchema#double";
inline const std::string float_ = "http://www.w3.org/2001/XMLSchema#float";
inline const std::string date = "http://www.w3.org/2001/XMLSchema#date";
inline const std::string dateTime = "http://www.w3.org/2001/XMLSchema#dateTime";
inline const std::string time = "http://www.w3.org/2001/XMLSchema#time";
}  // namespace xsd

namespace rdf {
inline const std::string langString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline const std::string type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
}  // namespace rdf
