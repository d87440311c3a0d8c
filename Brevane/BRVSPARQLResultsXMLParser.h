#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVPluginClass.h"
#include "Brevane/BRVSPARQLResultsParser.h"
#include "Brevane/BRVSPARQLResultsXMLParserError.h"
#include "Platform/Error.h"

class BRVIRI;

// The domain of the errors of the XML parser itself (malformed XML). Code: the parser's own
// error number; user info "line" and "column" (1-based) give where it stopped.
inline constexpr const char* kBRVXMLParserErrorDomain = "us.ombrel.brevane.xml";

// Reads SPARQL 1.1 Query Results XML documents. Element and attribute names are matched
// exactly as written (no namespace processing); no DTD or external entity is ever loaded.
// One reader runs one parse at a time and may be reused.
class BRVSPARQLResultsXMLParser final : public BRVSPARQLResultsParser {
 public:
  BRVSPARQLResultsXMLParser() = default;
  // The base is not used: results documents hold absolute IRIs.
  BRVSPARQLResultsXMLParser(std::string data, const std::shared_ptr<const BRVIRI>& base);
  static std::unique_ptr<BRVSPARQLResultsXMLParser> initWithData(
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

  // The error of the latest parse, if any: the last one recorded, or the XML parser's own.
  const std::optional<Error>& parseError() const { return parseError_; }
  void setParseError(std::optional<Error> error) { parseError_ = std::move(error); }

  // The data given at creation; parsing reads only the data passed to it.
  const std::string& data() const { return data_; }
  void setData(std::string data) { data_ = std::move(data); }

  // The XML parser's events (names as written; attributes as name and value pairs ending in
  // null). A parse feeds them from the document; they are public so that another source of
  // events can drive the reader.
  void didStartElement(const char* name, const char** attributes);
  void didEndElement(const char* name);
  void foundCharacters(std::string_view text) {
    // Text comes in pieces (lines, references, CDATA); outside a term it is dropped.
    if (collecting_) currentValue_.append(text);
  }

 private:
  enum class Element : uint8_t {
    Sparql, Head, Variable, Link, Results, Result, Binding, Uri, Bnode, Literal, Boolean, Other
  };

  static void startElementHandler(void* self, const char* name, const char** attributes);
  static void endElementHandler(void* self, const char* name);
  static void characterDataHandler(void* self, const char* text, int length);

  static Element elementNamed(const char* name);
  void recordError(long code, std::string message);
  void storeTerm(BRVTermPtr term, const char* element);
  void finishResult();
  bool readDocument(std::string_view data, BRVStringSet& variables);

  std::optional<Error> parseError_;
  std::string data_;

  // The state of one parse.
  BRVStringSet* variables_ = nullptr;
  std::vector<BRVQueryBindings> results_;
  std::vector<BRVQueryBindings::Entry> result_;
  bool inResult_ = false;
  std::optional<std::string> currentVariable_;
  bool bindingNameMissing_ = false;
  std::string currentValue_;
  bool collecting_ = false;
  std::string datatype_;
  bool hasDatatype_ = false;
  std::string language_;
  bool hasLanguage_ = false;
  std::vector<Element> open_;
};
