#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes result rows as a SPARQL Query Results XML document, one binding per line, in
// UTF-8. Also writes the boolean form that answers an ASK query.
class QVXSPARQLResultsXMLSerializer final
    : public QVXWriterClass<QVXSPARQLResultsXMLSerializer, BRVSPARQLResultsSerializer> {
 public:
  static constexpr std::string_view kClassName = "QVXSPARQLResultsXMLSerializer";
  static constexpr std::string_view kMediaType = "application/sparql-results+xml";
  static constexpr std::string_view kProtocols[] = {BRVSPARQLResultsSerializer::kProtocolName};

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
  // survives the line-end normalisation of a reader. Characters XML cannot carry (C0
  // controls other than tab and line feed, U+FFFE, U+FFFF) become U+FFFD. Everything else
  // stays as it is.
  static std::string xmlSimpleEscapeString(std::string_view text);
  // The same for an attribute value, with line feeds and tabs as references too: a reader
  // turns them into spaces where they stand bare.
  static std::string xmlAttributeEscapeString(std::string_view text);
};
