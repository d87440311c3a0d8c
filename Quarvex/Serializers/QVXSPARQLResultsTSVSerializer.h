#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXSerializerOutput.h"

// Writes result rows as SPARQL tab-separated values: a header of the variable names with
// "?", then one line per row whose cells are the terms in their SPARQL syntax (IRIs in angle
// brackets, literals quoted and escaped, blank nodes with "_:") or the delegate's text. Tabs
// and line breaks never stand bare inside a cell, so a value cannot break its row.
class QVXSPARQLResultsTSVSerializer final : public BRVSPARQLResultsSerializer {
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
