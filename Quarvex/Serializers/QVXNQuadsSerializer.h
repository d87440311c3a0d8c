#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVMixedSerializer.h"
#include "Quarvex/Serializers/BRVQuadsSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes quads as N-Quads lines with the term encoding of QVXNTriplesSerializer. A sequence
// that mixes triples and quads gives N-Triples lines for the triples.
class QVXNQuadsSerializer final : public QVXWriterClass<QVXNQuadsSerializer, BRVQuadsSerializer>,
                                  public BRVMixedSerializer {
 public:
  static constexpr std::string_view kClassName = "QVXNQuadsSerializer";
  static constexpr std::string_view kMediaType = "application/n-quads";
  static constexpr std::string_view kProtocols[] = {BRVQuadsSerializer::kProtocolName,
                                                    BRVMixedSerializer::kProtocolName};

  bool escapeUnicode() const { return escapeUnicode_; }
  void setEscapeUnicode(bool escapeUnicode) { escapeUnicode_ = escapeUnicode; }

  std::string dataFromQuads(Enumerator<BRVQuadPtr>& quads) override;
  // One write per line as each is formed; false at the first write that fails.
  bool serializeQuads(Enumerator<BRVQuadPtr>& quads, int toHandle) override;
  std::string dataFromEnumerator(Enumerator<BRVQuadPtr>& quads) { return dataFromQuads(quads); }

  std::string dataFromTriplesAndQuads(Enumerator<BRVStatementPtr>& statements) override;
  bool serializeTriplesAndQuads(Enumerator<BRVStatementPtr>& statements, int toHandle) override;

 private:
  bool escapeUnicode_ = true;
};
