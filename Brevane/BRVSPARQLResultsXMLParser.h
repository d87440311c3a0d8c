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

// The namespace of the format's elements.
inline constexpr const char* kBRVSPARQLResultsNamespace = "http://www.w3.org/2005/sparql-results#";

// The domain of the errors of the XML parser itself (malformed XML). Code: the parser's own
// error number; user info "line" and "column" (1-based) give where it stopped.
inline constexpr const char* kBRVXMLParserErrorDomain = "us.ombrel.brevane.xml";

// Reads SPARQL 1.1 Query Results XML documents. Names are read with namespace processing:
// the format's elements are those of the results namespace, under any prefix or none. A
// document that declares a document type is refused, so no entity is ever declared or
// loaded. Structure is checked as it is read; every error the reader makes itself carries
// "line" and "column" in its user info and names them in its description. One reader runs
// one parse at a time and may be reused.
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

  // The XML parser's events. A name in a namespace is the namespace, '\x01', the local name
  // and, when it had one, '\x01' and its prefix; a name without one is as written.
  // Attributes are name and value pairs ending in null. A parse feeds them from the
  // document; they are public so that another source of events can drive the reader.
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
  struct Open {
    Element element;
    std::string name;       // as written, for messages
    bool misplaced = false;  // its start was an error; its end does nothing
    // Of a binding: whether it has its term. Of sparql: the name of its results or boolean
    // child, once there is one, and whether it has had a head.
    bool hasTerm = false;
    bool hasHead = false;
    std::string body;
    uint64_t line = 0, column = 0;  // where it starts
  };
  struct Location {
    uint64_t line = 0, column = 0;
  };

  static void startElementHandler(void* self, const char* name, const char** attributes);
  static void endElementHandler(void* self, const char* name);
  static void characterDataHandler(void* self, const char* text, int length);
  static void startDoctypeHandler(void* self, const char* name, const char* systemId,
                                  const char* publicId, int hasInternalSubset);

  // The element of a name in the results namespace, and the name as written.
  // `foreign` tells a format name outside the results namespace.
  static Element elementNamed(const char* name, std::string& written, bool& foreign);
  // Why the element may not start here, or empty when it may.
  std::string misplacement(Element element, const std::string& written) const;
  Location location() const;
  void recordError(long code, std::string message);
  void recordErrorAt(long code, std::string message, Location where);
  void storeTerm(BRVTermPtr term);
  void finishResult();
  bool readDocument(std::string_view data, BRVStringSet& variables);

  std::optional<Error> parseError_;
  std::string data_;

  // The state of one parse.
  void* expat_ = nullptr;
  BRVStringSet* variables_ = nullptr;
  std::vector<BRVQueryBindings> results_;
  // The row being built, with where each binding started.
  std::vector<BRVQueryBindings::Entry> result_;
  std::vector<Location> bindingLocations_;
  std::optional<std::string> currentVariable_;
  Location currentBinding_;
  std::string currentValue_;
  bool collecting_ = false;
  std::string datatype_;
  bool hasDatatype_ = false;
  std::string language_;
  bool hasLanguage_ = false;
  std::vector<Open> open_;
};
