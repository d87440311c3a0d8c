/*
 * Puts every error it builds in the readers' own domain.
 */
#include "Brevane/BRVSPARQLResultsXMLParserError.h"

BRVSPARQLResultsXMLParserError::BRVSPARQLResultsXMLParserError(long code, std::string description)
    : Error(kBRVSPARQLResultsParseErrorDomain, code, std::move(description)) {}
