#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVMixedSerializer.h"
#include "Quarvex/Serializers/BRVQuadsSerializer.h"
#include "Quarvex/Serializers/QVXSerializerOutput.h"

// Writes quads as N-Quads lines with the term encoding of QVXNTriplesSerializer. A sequence
// that mixes triples and quads gives N-Triples lines for the triples.
class QVXNQuadsSerializer final : public BRVQuadsSerializer, public BRVMixedSerializer {
 public:
  // Plug-in metadata.
  static uint32_t interfaceVersion() { return 0; }
  static const BRVStringSet& handledSerializerMediaTypes();
  static const std::string& preferredMediaTypes();
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVPluginClass& plugin();
  const BRVPluginClass& pluginClass() const override { return plugin(); }

  BRVSerializerDelegatePtr delegate() const override { return delegate_.get(); }
  void setDelegate(BRVSerializerDelegatePtr delegate) override { delegate_.set(std::move(delegate)); }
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
  QVXSerializerDelegateField delegate_;  // held, never consulted
};
