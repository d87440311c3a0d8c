#pragma once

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

  // Adds a binding to a row being built, keeping the row in name order; a later binding of
  // the same name replaces the earlier one.
  static void addBinding(std::vector<BRVQueryBindings::Entry>& row, std::string name,
                         BRVTermPtr term);
};
