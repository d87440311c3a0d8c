#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brevane/BRVTerm.h"

// A literal: a lexical form with a language tag, a datatype IRI, or neither.
class BRVLiteral final : public BRVTerm {
 public:
  // A plain literal.
  static std::shared_ptr<const BRVLiteral> initWithValue(std::string value);
  // A language-tagged literal: the tag is lower-cased, the datatype is rdf:langString.
  static std::shared_ptr<const BRVLiteral> initWithValueLanguage(std::string value,
                                                                 const std::string& language);
  // A typed literal, the lexical form stored as given.
  static std::shared_ptr<const BRVLiteral> initWithValueDatatype(std::string value,
                                                                 std::string datatype);
  // A typed literal whose lexical form is canonicalised when the flag is set and the
  // datatype is supported.
  static std::shared_ptr<const BRVLiteral> initWithValueDatatype(std::string value,
                                                                 std::string datatype,
                                                                 bool canonicalize);

  static std::shared_ptr<const BRVLiteral> integerLiteralWithValue(int64_t value);
  static std::shared_ptr<const BRVLiteral> doubleLiteralWithValue(double value);
  static std::shared_ptr<const BRVLiteral> decimalLiteralWithValue(double value);
  // One shared object each, made once per process.
  static const std::shared_ptr<const BRVLiteral>& trueLiteral();
  static const std::shared_ptr<const BRVLiteral>& falseLiteral();

  // The 19 datatype IRIs with canonical forms, in a fixed order.
  static const std::vector<std::string>& supportedDatatypes();
  static bool isSupportedDatatype(const std::string& datatype);

  static bool literalIsComparableWith(const BRVTerm* a, const BRVTerm* b);
  // Null when no numeric type results.
  static std::optional<std::string> promotedTypeForNumericTypes(const std::string* t1,
                                                                const std::string* t2);

  BRVLiteral(std::string value, std::optional<std::string> language,
             std::optional<std::string> datatype);

  BRVTermType termType() const override { return BRVTermTypeLiteral; }
  const std::string* language() const override { return language_ ? &*language_ : nullptr; }
  const std::string* datatype() const override { return datatype_ ? &*datatype_ : nullptr; }

  bool booleanValue() const;

  bool isEqualTerm(const BRVTerm& other) const override;
  bool isValueEqual(const BRVTerm* other) const override;
  int64_t compare(const BRVTerm* other) const override;
  bool effectiveBooleanValueWithError(Error* error) const override;
  BRVTermPtr copy() const override;
  BRVObjectPtr copyWithCanonicalization() const override;

 private:
  std::optional<std::string> language_;
  std::optional<std::string> datatype_;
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
}  // namespace xsd

namespace rdf {
inline const std::string langString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline const std::string type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
}  // namespace rdf
