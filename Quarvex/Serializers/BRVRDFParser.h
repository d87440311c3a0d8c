#pragma once

#include <memory>
#include <string_view>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVParser.h"
#include "Brevane/BRVStatement.h"

class Error;

// A reader of RDF: hands out each triple as soon as it is complete. Created, like every
// reader, over a data buffer and a base IRI.
class BRVRDFParser : public BRVParser {
 public:
  static constexpr std::string_view kProtocolName = "BRVRDFParser";

  // True when the whole input was read; otherwise false with `error` filled.
  virtual bool enumerateTriplesWithBlock(const BRVTripleBlock& block, Error* error) = 0;

  virtual std::shared_ptr<const BRVIRI> baseURI() const = 0;
  virtual void setBaseURI(std::shared_ptr<const BRVIRI> baseURI) = 0;
};
