#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVPluginClass.h"
#include "Brevane/BRVSPARQLResultsParser.h"
#include "Brevane/BRVSPARQLResultsXMLParserError.h"

class BRVIRI;

// Reads SPARQL 1.1 Query Results JSON documents. A document that cannot be read (not JSON,
// not shaped as results, a term object that makes no term, a binding given twice, a boolean
// answer that is no xsd:boolean form) yields no rows: the enumerator form returns null, the
// callback form false with an error in the results readers' domain whose message names the
// JSON Pointer of the fault; either way the cause is logged.
class BRVSPARQLResultsJSONParser final : public BRVSPARQLResultsParser {
 public:
  BRVSPARQLResultsJSONParser() = default;
  // The base is not used: results documents hold absolute IRIs.
  BRVSPARQLResultsJSONParser(std::string data, const std::shared_ptr<const BRVIRI>& base);
  static std::unique_ptr<BRVSPARQLResultsJSONParser> initWithData(
      std::string data, const std::shared_ptr<const BRVIRI>& base);

  static const BRVStringSet& handledParserMediaTypes();
  static const BRVStringSet& handledFileExtensions();
  static uint32_t interfaceVersion() { return 0; }
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVPluginClass& plugin();
  const BRVPluginClass& pluginClass() const override { return plugin(); }

  EnumeratorPtr<BRVQueryBindings> parseResultsFromData(std::string_view data,
                                                       BRVStringSet& variables) override;
  bool parseResultsFromData(std::string_view data, BRVStringSet& variables,
                            const BRVBindingsBlock& block, Error* error) override;

  // The data given at creation; parsing reads only the data passed to it.
  const std::string& data() const { return data_; }
  void setData(std::string data) { data_ = std::move(data); }

 private:
  // The rows, or false with `error` filled (when given) and the cause logged.
  static bool readDocument(std::string_view data, BRVStringSet& variables,
                           std::vector<BRVQueryBindings>& rows, Error* error);

  std::string data_;
};
