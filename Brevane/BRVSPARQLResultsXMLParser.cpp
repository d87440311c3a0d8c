/*
 * Reads an XML results document with expat and builds rows of variable bindings from its events.
 * readDocument resets the state, feeds the data to expat and decides success; the static handlers
 * pass events on to didStartElement, foundCharacters and didEndElement. A stack of open elements
 * decides what may start where. Text gathered inside a term element becomes a term at its end tag,
 * terms gather in result_, and finishResult moves them as one row into results_. Structural errors
 * are noted in parseError_ while parsing goes on, and one is enough to drop the rows.
 */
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

// Attribute names come as the element names do (see the header): an unprefixed one as
// written, xml:lang as the XML namespace, the separator, "lang" and its prefix.
constexpr std::string_view kXMLLang = "http://www.w3.org/XML/1998/namespace\x01lang";

// Compares whole names. A prefixed attribute arrives with its namespace in front, so "name"
// matches only the unprefixed one; a null list gives null.
const char* attributeNamed(const char** attributes, std::string_view name) {
  for (const char** a = attributes; a && *a; a += 2)
    if (a[0] == name) return a[1];
  return nullptr;
}

const char* xmlLangAttribute(const char** attributes) {
  for (const char** a = attributes; a && *a; a += 2) {
    std::string_view candidate(a[0]);
    // The character after "lang" has to be the end or the separator before the prefix; without
    // that test a longer local name such as "language" would match too.
    if (candidate.starts_with(kXMLLang) &&
        (candidate.size() == kXMLLang.size() || candidate[kXMLLang.size()] == '\x01'))
      return a[1];
  }
  return nullptr;
}

// Into the place's own buffer: literals of one datatype come in long runs.
void setAttribute(std::string& place, bool& present, const char* value) {
  // The flag tells absence, since an empty attribute differs from a missing one. When `value` is
  // null the place keeps its old text, so the text counts only while the flag is set.
  present = value != nullptr;
  if (value) place.assign(value);
}

// The parser's own error for malformed input, built from where expat stopped.
Error xmlParserError(XML_Parser parser) {
  XML_Error code = XML_GetErrorCode(parser);
  uint64_t line = XML_GetCurrentLineNumber(parser);
  // expat counts lines from 1 but columns from 0; the added 1 makes a fault at the first character
  // of a line column 1.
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

// Frees the expat parser on every way out of the scope, exceptions included. Copying is deleted
// because two owners would free it twice.
struct ExpatParser {
  explicit ExpatParser(XML_Parser created) : parser(created) {}
  ExpatParser(const ExpatParser&) = delete;
  ExpatParser& operator=(const ExpatParser&) = delete;
  XML_Parser parser;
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
  // The rows move into the enumerator, so a later parse on this reader does not touch them. After
  // a null return the cause is still in parseError_.
  return std::make_unique<ArrayEnumerator<BRVQueryBindings>>(std::move(results_));
}

bool BRVSPARQLResultsXMLParser::parseResultsFromData(std::string_view data,
                                                     BRVStringSet& variables,
                                                     const BRVBindingsBlock& block,
                                                     Error* error) {
  if (!readDocument(data, variables)) {
    // readDocument returns false only with parseError_ set, so the dereference holds. On success
    // `error` is left untouched.
    if (error) *error = *parseError_;
    return false;
  }
  std::vector<BRVQueryBindings> rows = std::move(results_);
  results_.clear();
  if (block)
    for (const auto& row : rows) block(row);
  return true;
}

// Returns true only when expat accepted the whole document and no handler recorded an error.
// Variable names go into the caller's set as they are read, so a document that fails later leaves
// them there.
bool BRVSPARQLResultsXMLParser::readDocument(std::string_view data, BRVStringSet& variables) {
  // An earlier parse that failed may have left open elements, a half-built row or text behind,
  // which would be taken for part of this document.
  parseError_.reset();
  variables_ = &variables;
  results_.clear();
  result_.clear();
  bindingLocations_.clear();
  currentVariable_.reset();
  currentValue_.clear();
  collecting_ = false;
  hasDatatype_ = hasLanguage_ = false;
  open_.clear();

  // Names in a namespace arrive as namespace, separator, local name and prefix. The
  // separator cannot occur in XML 1.0 text.
  ExpatParser expat(XML_ParserCreateNS(nullptr, '\x01'));
  if (!expat.parser) throw std::bad_alloc();
  // Adds the prefix as a third part of a name, which elementNamed needs to show a tag the way it
  // was written.
  XML_SetReturnNSTriplet(expat.parser, 1);
  XML_SetUserData(expat.parser, this);
  XML_SetElementHandler(expat.parser, &startElementHandler, &endElementHandler);
  XML_SetCharacterDataHandler(expat.parser, &characterDataHandler);
  XML_SetStartDoctypeDeclHandler(expat.parser, &startDoctypeHandler);
  // Lent to the handlers for positions and for stopping; `expat` owns it, so the pointer is
  // cleared below before the parser is freed.
  expat_ = expat.parser;

  // expat takes lengths as int.
  constexpr size_t kChunk = size_t{1} << 30;
  size_t offset = 0;
  bool failed = false;
  // The body runs at least once, so an empty document still reaches expat as a final piece and is
  // refused there. With pieces of 1 GiB, 2.5 GiB go in as 1, 1 and 0.5, and `last` is true only
  // for the third.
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

  // A stop the reader asked for has its own error already.
  if (failed && XML_GetErrorCode(expat.parser) != XML_ERROR_ABORTED) {
    Error error = xmlParserError(expat.parser);
    logFormat("XML parse error: %@", error);
    // Malformed XML takes the place of an error that a handler recorded earlier.
    parseError_ = std::move(error);
  }
  expat_ = nullptr;
  variables_ = nullptr;
  currentValue_.clear();
  currentValue_.shrink_to_fit();
  // expat may accept a document in which a handler found a fault, so parseError_ decides here, not
  // `failed`. Rows finished before the fault are dropped.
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

void BRVSPARQLResultsXMLParser::startDoctypeHandler(void* self, const char* name, const char*,
                                                    const char*, int) {
  // Results documents never need a document type, and its entities could only forge or
  // inflate their text: refuse it before anything in it is read.
  auto* reader = static_cast<BRVSPARQLResultsXMLParser*>(self);
  reader->recordError(BRVSPARQLResultsErrorDocumentType,
                      stringWithFormat("Unexpected document type declaration <!DOCTYPE %@>",
                                       boundedForMessage(name)));
  // XML_FALSE makes the stop final: XML_Parse fails with XML_ERROR_ABORTED, by which readDocument
  // knows to keep the error recorded here.
  XML_StopParser(static_cast<XML_Parser>(reader->expat_), XML_FALSE);
}

// Splits the name at its separators. With the results namespace, local name "uri" and prefix "r",
// `written` becomes "r:uri" and the result is Element::Uri. The same "uri" outside that namespace
// gives Element::Other with `foreign` set; a local name the format does not have gives Other with
// `foreign` false, whatever its namespace.
BRVSPARQLResultsXMLParser::Element BRVSPARQLResultsXMLParser::elementNamed(const char* name,
                                                                           std::string& written,
                                                                           bool& foreign) {
  foreign = false;
  const char* separator = std::strchr(name, '\x01');
  std::string_view local = separator ? std::string_view(separator + 1) : std::string_view(name);
  std::string_view prefix;
  if (size_t second = local.find('\x01'); second != std::string_view::npos) {
    prefix = local.substr(second + 1);
    local = local.substr(0, second);
  }
  // Only messages show the name.
  written = boundedForMessage(prefix.empty() ? std::string(local)
                                             : std::string(prefix) + ":" + std::string(local));

  static const std::pair<std::string_view, Element> kElements[] = {
      {"sparql", Element::Sparql},   {"head", Element::Head},       {"variable", Element::Variable},
      {"link", Element::Link},       {"results", Element::Results}, {"result", Element::Result},
      {"binding", Element::Binding}, {"uri", Element::Uri},         {"bnode", Element::Bnode},
      {"literal", Element::Literal}, {"boolean", Element::Boolean},
  };
  Element element = Element::Other;
  for (const auto& [text, kind] : kElements)
    if (local == text) element = kind;
  const bool inNamespace =
      separator && std::string_view(name, size_t(separator - name)) == kBRVSPARQLResultsNamespace;
  if (inNamespace) return element;
  foreign = element != Element::Other;
  return Element::Other;
}

std::string BRVSPARQLResultsXMLParser::misplacement(Element element,
                                                    const std::string& written) const {
  if (open_.empty())
    return element == Element::Sparql
               ? std::string()
               : stringWithFormat("Unexpected XML tag <%@> as the document element", written);
  const Open& parent = open_.back();
  auto inside = [&] {
    return stringWithFormat("Unexpected XML tag <%@> inside <%@>", written, parent.name);
  };
  switch (element) {
    case Element::Head:
    case Element::Results:
    case Element::Boolean:
      if (parent.element != Element::Sparql) return inside();
      // One head, then one body: results or a boolean.
      if (!parent.body.empty())
        return stringWithFormat("Unexpected XML tag <%@> after <%@>", written, parent.body);
      // The body test above already refuses a head that comes after the body; this one refuses a
      // second head before it.
      if (element == Element::Head && parent.hasHead)
        return stringWithFormat("Unexpected XML tag <%@> after another", written);
      return {};
    case Element::Variable:
      return parent.element == Element::Head ? std::string() : inside();
    case Element::Link:
      return parent.element == Element::Head || parent.element == Element::Results ? std::string()
                                                                                   : inside();
    case Element::Result:
      return parent.element == Element::Results ? std::string() : inside();
    case Element::Binding:
      return parent.element == Element::Result ? std::string() : inside();
    case Element::Uri:
    case Element::Bnode:
    case Element::Literal:
      if (parent.element != Element::Binding) return inside();
      if (parent.hasTerm)
        return stringWithFormat("Unexpected XML tag <%@>: <%@> has a term already", written,
                                parent.name);
      return {};
    case Element::Sparql:
    case Element::Other:
      return inside();
  }
  return inside();
}

// Each path pushes a frame, also for a refused element, so that didEndElement can pop one per end
// tag and the stack stays in step with the document.
void BRVSPARQLResultsXMLParser::didStartElement(const char* name, const char** attributes) {
  std::string written;
  bool foreign = false;
  const Element element = elementNamed(name, written, foreign);
  const Location where = location();
  Open frame{element, written, false, false, false, {}, 0, 0};
  frame.line = where.line;
  frame.column = where.column;
  if (element == Element::Other) {
    recordError(BRVSPARQLResultsErrorUnexpectedStartTag,
                foreign ? stringWithFormat("Unexpected XML tag <%@> (not in the namespace %@)",
                                           written, kBRVSPARQLResultsNamespace)
                        : stringWithFormat("Unexpected XML tag <%@>", written));
    open_.push_back(std::move(frame));
    return;
  }
  if (std::string why = misplacement(element, written); !why.empty()) {
    recordError(BRVSPARQLResultsErrorUnexpectedStartTag, std::move(why));
    // The frame keeps its real element, so children are still judged against it: a result element
    // in a misplaced results element is no further error.
    frame.misplaced = true;
    open_.push_back(std::move(frame));
    return;
  }
  // The parent is updated before the push, because push_back may move the frames and leave the
  // reference dangling. The document element has no parent.
  if (!open_.empty()) {
    Open& parent = open_.back();
    if (element == Element::Head) parent.hasHead = true;
    if (element == Element::Results || element == Element::Boolean) parent.body = written;
    if (parent.element == Element::Binding) parent.hasTerm = true;
  }
  open_.push_back(std::move(frame));

  switch (element) {
    case Element::Variable:
      // variables_ is null outside readDocument, so events from another source add no names. A
      // variable without a name attribute is passed over.
      if (const char* variable = attributeNamed(attributes, "name"))
        if (variables_) variables_->emplace(variable);
      break;
    case Element::Result:
      result_.clear();
      bindingLocations_.clear();
      break;
    case Element::Boolean:
    case Element::Uri:
    case Element::Bnode:
      currentValue_.clear();
      collecting_ = true;
      break;
    case Element::Binding:
      if (const char* variable = attributeNamed(attributes, "name")) {
        currentVariable_ = variable;
        // The start of the binding is kept for finishResult, which looks for duplicate names only
        // once the row is complete.
        currentBinding_ = where;
      } else {
        currentVariable_.reset();
        recordError(BRVSPARQLResultsErrorMissingBindingName,
                    "Missing name attribute in XML tag <binding>");
      }
      break;
    case Element::Literal:
      currentValue_.clear();
      collecting_ = true;
      // Attributes come with the start tag but the text comes later, so both are kept until the
      // literal ends. Only the literal's own xml:lang counts; one on an outer element is not
      // looked up.
      setAttribute(datatype_, hasDatatype_, attributeNamed(attributes, "datatype"));
      setAttribute(language_, hasLanguage_, xmlLangAttribute(attributes));
      break;
    case Element::Sparql:
    case Element::Head:
    case Element::Link:
    case Element::Results:
    case Element::Other:
      break;
  }
}

void BRVSPARQLResultsXMLParser::didEndElement(const char* name) {
  // End tags match their start tags (the XML parser sees to that), so the open element says
  // what is closing.
  Open frame;
  // Reached only when another source of events sends an end tag without a start; the tag's own
  // name then has to serve, and no position is known.
  if (open_.empty()) {
    bool foreign = false;
    frame.element = elementNamed(name, frame.name, foreign);
  } else {
    frame = std::move(open_.back());
    open_.pop_back();
  }
  // Errors point at where the element starts.
  const Location start{frame.line, frame.column};
  if (frame.element == Element::Other) {
    // The start tag was reported already; as the last error wins, this one takes its place, still
    // with the position of the start.
    recordErrorAt(BRVSPARQLResultsErrorUnexpectedEndTag,
                  stringWithFormat("Unexpected XML tag </%@>", frame.name), start);
    return;
  }
  if (frame.misplaced) return;
  // After an error the document is lost: only its structure is still checked.
  if (parseError_) {
    collecting_ = false;
    return;
  }
  switch (frame.element) {
    case Element::Uri:
      collecting_ = false;
      // The text is taken as it stands, surrounding white space included. The clear after the move
      // puts the string back in a known state.
      storeTerm(BRVIRI::initWithValue(std::move(currentValue_)));
      currentValue_.clear();
      break;
    case Element::Bnode:
      collecting_ = false;
      storeTerm(BRVBlank::initWithValue(std::move(currentValue_)));
      currentValue_.clear();
      break;
    case Element::Literal: {
      collecting_ = false;
      std::string problem;
      // A null pointer means the attribute was absent. An empty xml:lang is passed as a pointer to
      // an empty string, so literalTerm refuses the literal instead of making a plain one.
      BRVTermPtr literal = literalTerm(std::move(currentValue_), hasLanguage_ ? &language_ : nullptr,
                                       hasDatatype_ ? &datatype_ : nullptr, problem);
      currentValue_.clear();
      if (!literal) {
        recordErrorAt(BRVSPARQLResultsErrorInvalidLiteral,
                      stringWithFormat("Invalid XML tag <%@>: %@", frame.name, problem), start);
        break;
      }
      storeTerm(std::move(literal));
      break;
    }
    case Element::Boolean: {
      collecting_ = false;
      std::optional<bool> answer = booleanAnswer(currentValue_);
      if (!answer) {
        recordErrorAt(BRVSPARQLResultsErrorInvalidBoolean,
                      stringWithFormat("Invalid answer %@ in XML tag <%@>",
                                       quotedForMessage(currentValue_), frame.name),
                      start);
      } else {
        // The answer becomes a row of one entry and takes the same way into results_ as other
        // rows.
        result_.clear();
        result_.emplace_back(std::string(kBRVBooleanResultKey),
                             *answer ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral());
        finishResult();
      }
      currentValue_.clear();
      break;
    }
    case Element::Result:
      finishResult();
      break;
    case Element::Sparql:
      // A head alone is enough: such a document is read as one with no rows.
      if (!frame.hasHead && frame.body.empty())
        recordErrorAt(BRVSPARQLResultsErrorInvalidDocument,
                      stringWithFormat("XML tag <%@> without <head>, <results> or <boolean>",
                                       frame.name),
                      start);
      break;
    case Element::Head:
    case Element::Variable:
    case Element::Link:
    case Element::Results:
    case Element::Binding:
    case Element::Other:
      break;
  }
}

void BRVSPARQLResultsXMLParser::storeTerm(BRVTermPtr term) {
  // A binding without a name has been reported at its start.
  if (!currentVariable_) return;
  // Both vectors grow together: entry i of result_ started at bindingLocations_[i], which
  // finishResult relies on.
  result_.emplace_back(*currentVariable_, std::move(term));
  bindingLocations_.push_back(currentBinding_);
}

void BRVSPARQLResultsXMLParser::finishResult() {
  const size_t size = result_.size();
  const std::vector<Location> locations = std::move(bindingLocations_);
  bindingLocations_.clear();
  std::vector<BRVQueryBindings::Entry> entries = std::move(result_);
  // The next row is likely as long as this one.
  result_ = {};
  result_.reserve(size);
  size_t duplicate = 0;
  auto row = BRVQueryBindings::withDistinctNames(std::move(entries), &duplicate);
  // `duplicate` indexes entries and locations alike. The row is dropped, and the recorded error
  // makes readDocument refuse the whole document.
  if (!row) {
    // Refused entries stay where they were.
    recordErrorAt(BRVSPARQLResultsErrorDuplicateBinding,
                  stringWithFormat("Duplicate binding name %@ in XML tag <result>",
                                   quotedForMessage(entries[duplicate].first)),
                  duplicate < locations.size() ? locations[duplicate] : Location());
    return;
  }
  results_.push_back(std::move(*row));
}

BRVSPARQLResultsXMLParser::Location BRVSPARQLResultsXMLParser::location() const {
  if (!expat_) return {};
  auto parser = static_cast<XML_Parser>(expat_);
  return {XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1};
}

void BRVSPARQLResultsXMLParser::recordError(long code, std::string message) {
  recordErrorAt(code, std::move(message), location());
}

void BRVSPARQLResultsXMLParser::recordErrorAt(long code, std::string message, Location where) {
  // Parsing goes on; the last error recorded is the one reported.
  if (where.line > 0)
    message += stringWithFormat(" at line %lu, column %lu", where.line, where.column);
  BRVSPARQLResultsXMLParserError error(code, std::move(message));
  if (where.line > 0) {
    error.userInfo()["line"] = where.line;
    error.userInfo()["column"] = where.column;
  }
  parseError_ = std::move(error);
}
