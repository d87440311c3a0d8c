#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVParser.h"
#include "Brevane/BRVQueryBindings.h"
#include "Platform/Enumerator.h"

class Error;

// A reader of SPARQL query results documents. Both forms read the whole document before the
// first row is handed out and hand out nothing when the document cannot be read. The head's
// variable names are added to `variables` (which is not emptied first); a boolean answer is
// one row whose only key is ".bool".
class BRVSPARQLResultsParser : public BRVParser {
 public:
  static constexpr std::string_view kProtocolName = "BRVSPARQLResultsParser";

  // The rows in document order, or null when the document cannot be read.
  virtual EnumeratorPtr<BRVQueryBindings> parseResultsFromData(std::string_view data,
                                                               BRVStringSet& variables) = 0;
  // Calls `block` once per row in document order; false with `error` filled when the document
  // cannot be read (and then `block` is never called).
  virtual bool parseResultsFromData(std::string_view data, BRVStringSet& variables,
                                    const BRVBindingsBlock& block, Error* error) = 0;

  // What both formats share.
  // The answer of a boolean document: the xsd:boolean forms ("true", "false", "1", "0")
  // after white space is collapsed; none for anything else.
  static std::optional<bool> booleanAnswer(std::string_view text);
  // The literal of a lexical form with an optional language tag and datatype. A tag wins
  // over a datatype (a tagged literal's datatype is rdf:langString); an empty tag, or
  // rdf:langString without a tag, makes no literal and sets `problem`.
  static BRVTermPtr literalTerm(std::string value, const std::string* language,
                                const std::string* datatype, std::string& problem);
  // A text as an error message shows it: at most a bounded prefix, then "...".
  static std::string boundedForMessage(std::string_view text, size_t limit = 64);
  // The same in double quotes.
  static std::string quotedForMessage(std::string_view text);
};
