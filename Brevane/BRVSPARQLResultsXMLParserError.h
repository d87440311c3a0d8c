#pragma once

#include <string>

#include "Platform/Error.h"

// The domain of the errors that the SPARQL results readers make themselves.
inline constexpr const char* kBRVSPARQLResultsParseErrorDomain =
    "us.ombrel.quarvex.rdf-xml.parse-error";

enum BRVSPARQLResultsParseErrorCode : long {
  BRVSPARQLResultsErrorUnexpectedStartTag = 0,  // "Unexpected XML tag <%@>": unknown or misplaced
  BRVSPARQLResultsErrorUnexpectedEndTag = 1,    // "Unexpected XML tag </%@>"
  BRVSPARQLResultsErrorMissingBindingName = 2,  // a term with no binding name to go under
  BRVSPARQLResultsErrorInvalidJSON = 3,         // not decodable as JSON
  BRVSPARQLResultsErrorInvalidTerm = 4,         // a JSON term object that makes no term
  BRVSPARQLResultsErrorInvalidDocument = 5,     // a document of the wrong shape for results
  BRVSPARQLResultsErrorDocumentType = 6,        // an XML document type declaration
  BRVSPARQLResultsErrorDuplicateBinding = 7,    // two bindings of one name in a result
  BRVSPARQLResultsErrorInvalidBoolean = 8,      // a boolean answer that is no xsd:boolean form
  BRVSPARQLResultsErrorInvalidLiteral = 9,      // an empty tag, or rdf:langString without one
};

// An error made by a results reader, in the readers' domain.
class BRVSPARQLResultsXMLParserError : public Error {
 public:
  BRVSPARQLResultsXMLParserError(long code, std::string description);

  // The user-info entry "description".
  std::string localizedDescription() const { return description(); }
};
