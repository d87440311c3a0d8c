#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXSerializerOutput.h"

// Writes result rows as a SPARQL Query Results XML document, one binding per line, in
// UTF-8. Also writes the boolean form that answers an ASK query.
class QVXSPARQLResultsXMLSerializer final : public BRVSPARQLResultsSerializer {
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
  bool serializeResults(Enumerator<BRVQueryBindings>& results,
                        const BRVVariableSet& withVariables, int toHandle) override;

  // The document with an empty head and the boolean answer.
  std::string dataFromBoolean(bool value) const;
  bool serializeBoolean(bool value, int toHandle) const;

  // The term's element ("<uri>…</uri>" and so on); none for a variable.
  std::optional<std::string> dataForTerm(const BRVTerm& term) const;

  // "&", "\"", "'", ">" and "<" as entities, and a carriage return as "&#xD;" so that it
  // survives the line-end normalisation of a reader. Everything else stays as it is.
  static std::string xmlSimpleEscapeString(std::string_view text);

 private:
  QVXSerializerDelegateField delegate_;
};
