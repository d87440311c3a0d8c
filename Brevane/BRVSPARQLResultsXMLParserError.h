#pragma once

#include <string>

#include "Platform/Error.h"

// The domain of the errors that the SPARQL results readers make themselves.
inline constexpr const char* kBRVSPARQLResultsParseErrorDomain =
    "us.ombrel.quarvex.rdf-xml.parse-error";

enum BRVSPARQLResultsParseErrorCode : long {
  BRVSPARQLResultsErrorUnexpectedStartTag = 0,  // "Unexpected XML tag <%@>"
  BRVSPARQLResultsErrorUnexpectedEndTag = 1,    // "Unexpected XML tag </%@>"
  BRVSPARQLResultsErrorMissingBindingName = 2,  // a term with no binding name to go under
  BRVSPARQLResultsErrorInvalidJSON = 3,         // not decodable as JSON
  BRVSPARQLResultsErrorInvalidTerm = 4,         // a JSON term object that makes no term
  BRVSPARQLResultsErrorInvalidDocument = 5,     // JSON of the wrong shape for results
};

// An error made by a results reader, in the readers' domain.
class BRVSPARQLResultsXMLParserError : public Error {
 public:
  BRVSPARQLResultsXMLParserError(long code, std::string description);

  // The user-info entry "description".
  std::string localizedDescription() const { return description(); }
};
