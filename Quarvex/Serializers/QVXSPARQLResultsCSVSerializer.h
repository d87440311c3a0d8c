#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXSerializerOutput.h"

// Writes result rows as comma-separated values (RFC 4180 quoting, lines ending in a line
// feed): a header of the variable names, then one line per row whose cells are the terms'
// plain values (IRI strings, lexical forms, blank-node labels) or the delegate's text.
class QVXSPARQLResultsCSVSerializer final : public BRVSPARQLResultsSerializer {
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

  std::string dataFromResults(Enumerator<BRVQueryBindings>& results,
                              const BRVVariableSet& withVariables) override;
  // The whole document in one write.
  bool serializeResults(Enumerator<BRVQueryBindings>& results, const BRVVariableSet& withVariables,
                        int toHandle) override;

 private:
  QVXSerializerDelegateField delegate_;
};
