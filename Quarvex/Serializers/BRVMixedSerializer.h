/*
 * Declares the interface for writers whose single enumerator mixes statement kinds, returning the
 * text or sending it to a descriptor. Virtual inheritance lets a class combine it with another
 * writer interface over one shared BRVSerializer.
 */
#pragma once

#include <string>
#include <string_view>

#include "Brevane/BRVStatement.h"
#include "Platform/Enumerator.h"
#include "Quarvex/Serializers/BRVSerializer.h"

// Writes one sequence that may hold triples and quads.
class BRVMixedSerializer : public virtual BRVSerializer {
 public:
  static constexpr std::string_view kProtocolName = "BRVMixedSerializer";

  virtual std::string dataFromTriplesAndQuads(Enumerator<BRVStatementPtr>& statements) = 0;
  virtual bool serializeTriplesAndQuads(Enumerator<BRVStatementPtr>& statements,
                                        int toHandle) = 0;
};
