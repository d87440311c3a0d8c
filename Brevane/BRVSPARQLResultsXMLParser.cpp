#include "Brevane/BRVSPARQLResultsXMLParser.h"

#include <expat.h>

#include <cstring>
#include <algorithm>
#include <new>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"

namespace {

const char* attributeNamed(const char** attributes, const char* name) {
  for (const char** a = attributes; a && *a; a += 2)
    if (std::strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}

// Into the place's own buffer: literals of one datatype come in long runs.
void setAttribute(std::string& place, bool& present, const char* value) {
  present = value != nullptr;
  if (value) place.assign(value);
}

// The parser's own error for malformed input, built from where expat stopped.
Error xmlParserError(XML_Parser parser) {
  XML_Error code = XML_GetErrorCode(parser);
  uint64_t line = XML_GetCurrentLineNumber(parser);
  uint64_t column = XML_GetCurrentColumnNumber(parser) + 1;
  const char* reason = XML_ErrorString(code);
  Error::UserInfo extra = Error::UserInfo::object();
  extra["line"] = line;
  extra["column"] = column;
  return Error(kBRVXMLParserErrorDomain, static_cast<long>(code),
               stringWithFormat("%s at line %lu, column %lu", reason ? reason : "unknown error",
                                line, column),
               std::move(extra));
}

struct ExpatParser {
  XML_Parser parser = XML_ParserCreate(nullptr);
  ~ExpatParser() {
    if (parser) XML_ParserFree(parser);
  }
};

}  // namespace

BRVSPARQLResultsXMLParser::BRVSPARQLResultsXMLParser(std::string data,
                                                     const std::shared_ptr<const BRVIRI>&)
    : data_(std::move(data)) {}

std::unique_ptr<BRVSPARQLResultsXMLParser> BRVSPARQLResultsXMLParser::initWithData(
    std::string data, const std::shared_ptr<const BRVIRI>& base) {
  return std::make_unique<BRVSPARQLResultsXMLParser>(std::move(data), base);
}

const BRVStringSet& BRVSPARQLResultsXMLParser::handledParserMediaTypes() {
  static const BRVStringSet types{"application/sparql-results+xml"};
  return types;
}

const BRVStringSet& BRVSPARQLResultsXMLParser::handledFileExtensions() {
  static const BRVStringSet extensions{".srx", ".xml"};
  return extensions;
}

const BRVProtocolSet& BRVSPARQLResultsXMLParser::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVSPARQLResultsParser::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& BRVSPARQLResultsXMLParser::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<BRVSPARQLResultsXMLParser>();
}

const BRVPluginClass& BRVSPARQLResultsXMLParser::plugin() {
  static const BRVPluginClass record = parserPluginClass<BRVSPARQLResultsXMLParser>("BRVSPARQLResultsXMLParser");
  return record;
}

EnumeratorPtr<BRVQueryBindings> BRVSPARQLResultsXMLParser::parseResultsFromData(
    std::string_view data, BRVStringSet& variables) {
  if (!readDocument(data, variables)) return nullptr;
  return std::make_unique<ArrayEnumerator<BRVQueryBindings>>(std::move(results_));
}

bool BRVSPARQLResultsXMLParser::parseResultsFromData(std::string_view data,
                                                     BRVStringSet& variables,
                                                     const BRVBindingsBlock& block,
                                                     Error* error) {
  if (!readDocument(data, variables)) {
    if (error) *error = *parseError_;
    return false;
  }
  std::vector<BRVQueryBindings> rows = std::move(results_);
  results_.clear();
  if (block)
    for (const auto& row : rows) block(row);
  return true;
}

bool BRVSPARQLResultsXMLParser::readDocument(std::string_view data, BRVStringSet& variables) {
  parseError_.reset();
  variables_ = &variables;
  results_.clear();
  result_.clear();
  inResult_ = false;
  currentVariable_.reset();
  bindingNameMissing_ = false;
  currentValue_.clear();
  collecting_ = false;
  hasDatatype_ = hasLanguage_ = false;
  open_.clear();

  // Namespace processing stays off so that names arrive as written; expat's defaults load
  // no DTD and no external entity.
  ExpatParser expat;
  if (!expat.parser) throw std::bad_alloc();
  XML_SetUserData(expat.parser, this);
  XML_SetElementHandler(expat.parser, &startElementHandler, &endElementHandler);
  XML_SetCharacterDataHandler(expat.parser, &characterDataHandler);
  // Whatever else the document holds goes here and is dropped. Having this handler also
  // keeps references to entities declared in the document from being expanded: a results
  // document has no use for them, and they could only inflate or forge its text.
  XML_SetDefaultHandler(expat.parser, [](void*, const char*, int) {});

  // expat takes lengths as int.
  constexpr size_t kChunk = size_t{1} << 30;
  size_t offset = 0;
  bool failed = false;
  do {
    size_t length = std::min(kChunk, data.size() - offset);
    bool last = offset + length == data.size();
    if (XML_Parse(expat.parser, data.data() + offset, static_cast<int>(length), last) !=
        XML_STATUS_OK) {
      failed = true;
      break;
    }
    offset += length;
  } while (offset < data.size());

  if (failed) {
    Error error = xmlParserError(expat.parser);
    logFormat("XML parse error: %@", error);
    parseError_ = std::move(error);
  }
  variables_ = nullptr;
  currentValue_.clear();
  currentValue_.shrink_to_fit();
  if (parseError_) {
    results_.clear();
    result_.clear();
    return false;
  }
  return true;
}

void BRVSPARQLResultsXMLParser::startElementHandler(void* self, const char* name,
                                                    const char** attributes) {
  static_cast<BRVSPARQLResultsXMLParser*>(self)->didStartElement(name, attributes);
}

void BRVSPARQLResultsXMLParser::endElementHandler(void* self, const char* name) {
  static_cast<BRVSPARQLResultsXMLParser*>(self)->didEndElement(name);
}

void BRVSPARQLResultsXMLParser::characterDataHandler(void* self, const char* text, int length) {
  static_cast<BRVSPARQLResultsXMLParser*>(self)->foundCharacters(
      std::string_view(text, static_cast<size_t>(length)));
}

BRVSPARQLResultsXMLParser::Element BRVSPARQLResultsXMLParser::elementNamed(const char* name) {
  switch (name[0]) {
    case 'b':
      if (std::strcmp(name, "binding") == 0) return Element::Binding;
      if (std::strcmp(name, "bnode") == 0) return Element::Bnode;
      if (std::strcmp(name, "boolean") == 0) return Element::Boolean;
      break;
    case 'h':
      if (std::strcmp(name, "head") == 0) return Element::Head;
      break;
    case 'l':
      if (std::strcmp(name, "literal") == 0) return Element::Literal;
      if (std::strcmp(name, "link") == 0) return Element::Link;
      break;
    case 'r':
      if (std::strcmp(name, "result") == 0) return Element::Result;
      if (std::strcmp(name, "results") == 0) return Element::Results;
      break;
    case 's':
      if (std::strcmp(name, "sparql") == 0) return Element::Sparql;
      break;
    case 'u':
      if (std::strcmp(name, "uri") == 0) return Element::Uri;
      break;
    case 'v':
      if (std::strcmp(name, "variable") == 0) return Element::Variable;
      break;
  }
  return Element::Other;
}

void BRVSPARQLResultsXMLParser::didStartElement(const char* name, const char** attributes) {
  Element element = elementNamed(name);
  switch (element) {
    case Element::Variable:
      if (const char* variable = attributeNamed(attributes, "name"))
        if (variables_) variables_->emplace(variable);
      break;
    case Element::Result:
      result_.clear();
      inResult_ = true;
      break;
    case Element::Boolean:
      currentValue_.clear();
      collecting_ = true;
      result_.clear();
      inResult_ = true;
      break;
    case Element::Binding:
      if (const char* variable = attributeNamed(attributes, "name")) {
        currentVariable_ = variable;
        bindingNameMissing_ = false;
      } else {
        currentVariable_.reset();
        bindingNameMissing_ = true;
        recordError(BRVSPARQLResultsErrorMissingBindingName,
                    "Missing name attribute in XML tag <binding>");
      }
      break;
    case Element::Uri:
    case Element::Bnode:
      currentValue_.clear();
      collecting_ = true;
      break;
    case Element::Literal:
      currentValue_.clear();
      collecting_ = true;
      setAttribute(datatype_, hasDatatype_, attributeNamed(attributes, "datatype"));
      setAttribute(language_, hasLanguage_, attributeNamed(attributes, "xml:lang"));
      break;
    case Element::Link:
      // Links to metadata are part of the format in the head and in the results.
      if (!open_.empty() && (open_.back() == Element::Head || open_.back() == Element::Results))
        break;
      element = Element::Other;
      [[fallthrough]];
    case Element::Other:
      recordError(BRVSPARQLResultsErrorUnexpectedStartTag,
                  stringWithFormat("Unexpected XML tag <%@>", name));
      break;
    case Element::Results:
    case Element::Head:
    case Element::Sparql:
      break;
  }
  open_.push_back(element);
}

void BRVSPARQLResultsXMLParser::didEndElement(const char* name) {
  // End tags match their start tags (the XML parser sees to that), so the open element says
  // what is closing.
  Element element = elementNamed(name);
  if (!open_.empty()) {
    element = open_.back();
    open_.pop_back();
  }
  switch (element) {
    case Element::Uri:
      collecting_ = false;
      storeTerm(BRVIRI::initWithValue(std::move(currentValue_)), name);
      currentValue_.clear();
      break;
    case Element::Bnode:
      collecting_ = false;
      storeTerm(BRVBlank::initWithValue(std::move(currentValue_)), name);
      currentValue_.clear();
      break;
    case Element::Literal: {
      collecting_ = false;
      // A datatype wins over a language tag in this format.
      BRVTermPtr literal;
      if (hasDatatype_)
        literal = BRVLiteral::initWithValueDatatype(std::move(currentValue_), datatype_);
      else if (hasLanguage_)
        literal = BRVLiteral::initWithValueLanguage(std::move(currentValue_), language_);
      else
        literal = BRVLiteral::initWithValue(std::move(currentValue_));
      currentValue_.clear();
      storeTerm(std::move(literal), name);
      break;
    }
    case Element::Boolean:
      collecting_ = false;
      addBinding(result_, std::string(kBRVBooleanResultKey),
                 BRVLiteral::initWithValueDatatype(std::move(currentValue_), xsd::boolean));
      currentValue_.clear();
      finishResult();
      break;
    case Element::Result:
      finishResult();
      break;
    case Element::Other:
      recordError(BRVSPARQLResultsErrorUnexpectedEndTag,
                  stringWithFormat("Unexpected XML tag </%@>", name));
      break;
    case Element::Sparql:
    case Element::Head:
    case Element::Variable:
    case Element::Link:
    case Element::Results:
    case Element::Binding:
      break;
  }
}

void BRVSPARQLResultsXMLParser::storeTerm(BRVTermPtr term, const char* element) {
  // A term outside a result element has no row to go into.
  if (!inResult_) return;
  if (!currentVariable_) {
    // A nameless binding has been reported already.
    if (!bindingNameMissing_)
      recordError(BRVSPARQLResultsErrorMissingBindingName,
                  stringWithFormat("Missing binding name for XML tag <%@>", element));
    return;
  }
  addBinding(result_, *currentVariable_, std::move(term));
}

void BRVSPARQLResultsXMLParser::finishResult() {
  size_t size = result_.size();
  results_.emplace_back(std::move(result_));
  // The next row is likely as long as this one.
  result_ = {};
  result_.reserve(size);
  inResult_ = false;
}

void BRVSPARQLResultsXMLParser::recordError(long code, std::string message) {
  // Parsing goes on; the last error recorded is the one reported.
  parseError_ = BRVSPARQLResultsXMLParserError(code, std::move(message));
}
