/*
 * Turns a SPARQL results document in JSON into rows of bindings, or into a single row for a
 * boolean answer. readDocument runs a streaming reader over the bytes; the reader places each
 * parser event by a stack of open containers and the last key, builds a term when a term object
 * closes and a row when a binding object closes. Faults of shape do not stop the parse: they are
 * recorded, and readDocument ranks them afterwards, syntax errors first. A term that fails without
 * a stated reason causes a second read, to print it. Callers get rows only when the whole document
 * has passed.
 */
#include "Brevane/BRVSPARQLResultsJSONParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace {

using json = nlohmann::json;

// A member name as a JSON Pointer reference token.
std::string pointerToken(std::string_view name) {
  // One pass over the characters means that the tilde of an inserted escape is not escaped again:
  // a/b~c becomes a~1b~0c.
  std::string out;
  for (char c : name) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// Reads the document in one pass of parser events, building terms and rows as they come
// instead of a tree of the whole document. What needs the whole document (whether a
// "boolean" member stands beside "results") is decided at the end. Where the shape is wrong
// the first fault found is kept, with the JSON Pointer of where it is.
class ResultsReader {
 public:
  // readDocument maps each kind to an error code. Shape is a wrong container or scalar, Term a
  // term object that cannot be used, Duplicate a name bound twice in one binding, and Literal a
  // literal refused with a reason.
  enum class Failure { None, Shape, Term, Duplicate, Literal };

  // With `capture`, the term object with that ordinal is also built as a tree, to be printed
  // in an error message.
  explicit ResultsReader(std::optional<size_t> capture = std::nullopt) : capture_(capture) {}

  // Parser callbacks.
  bool null() {
    if (capture_) keep(json());
    return scalar(Scalar::Other, "null");
  }
  bool boolean(bool value) {
    if (capture_) keep(json(value));
    // scalar() receives only the kind and the text, so the answer itself travels in this field.
    scalarAnswer_ = value;
    return scalar(Scalar::Bool, value ? "true" : "false");
  }
  bool number_integer(json::number_integer_t value) {
    if (capture_) keep(json(value));
    // The JSON reader sends numbers without a minus sign to number_unsigned, so what comes here is
    // negative or -0; the latter counts as 0 and thus as false.
    return integer(value == 0 || value == 1, value == 1, formatInteger(value));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (capture_) keep(json(value));
    return integer(value <= 1, value == 1, formatUnsigned(value));
  }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    if (capture_) keep(json(value));
    return scalar(Scalar::Other, text);
  }
  bool binary(json::binary_t&) { return scalar(Scalar::Other, "binary"); }
  bool string(json::string_t& value);
  bool key(json::string_t& name) {
    if (capturing() && !captureStack_.empty()) captureKey_ = name;
    key_ = std::move(name);
    return true;
  }
  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& exception) {
    // Returning false ends the parse, so the other fields may be partial; readDocument looks at
    // this message before them.
    syntaxError_ = exception.what();
    return false;
  }

  // Outcome.
  std::optional<std::string> syntaxError_;
  bool topLevelScalar_ = false;
  bool topLevelArray_ = false;
  bool sawHead_ = false, sawResults_ = false;
  std::optional<bool> boolean_;
  std::optional<std::string> booleanFailure_;
  long booleanFailureCode_ = 0;
  std::vector<std::string> variables_;
  std::optional<std::string> headFailure_;
  std::vector<BRVQueryBindings> rows_;
  // Once this is set, no more terms or rows are built, though the parse runs on and terms are
  // still counted. A later "results" container resets it.
  Failure resultsFailure_ = Failure::None;
  std::string resultsFailureMessage_;  // what is wrong, or for a term the term's ordinal
  std::string resultsFailurePath_;
  size_t failedTerm_ = 0;
  // The captured term object, once complete; `captureTooDeep_` when it nests too deeply
  // to print.
  std::optional<json> captured_;
  bool captureTooDeep_ = false;

 private:
  // One frame stands for each open container. Skip marks one whose content is not read, and
  // containers inside it become Skip too, so unknown members of any depth pass without effect.
  enum class Frame : uint8_t { Root, Head, Vars, Results, Bindings, Binding, Term, Skip };
  enum class Slot : uint8_t {
    TopLevel, Boolean, Head, Results, Vars, VarName, Bindings, Binding, Term, TermMember, Ignored
  };
  enum class Scalar : uint8_t { Bool, Other };

  Slot slot() const;
  bool scalar(Scalar kind, std::string_view text);
  // Only 0 and 1 can answer a boolean: 1 passes on as true, 2 fails as an invalid answer. In other
  // places an integer is a scalar like the rest.
  bool integer(bool isAnswer, bool answer, std::string text) {
    if (slot() == Slot::Boolean) {
      if (isAnswer) {
        scalarAnswer_ = answer;
        return scalar(Scalar::Bool, text);
      }
      failAnswer(text);
      return true;
    }
    return scalar(Scalar::Other, text);
  }
  bool open(bool object);
  bool close();
  void termMember(json::string_t* value);
  void finishTerm();
  void finishBinding();

  std::string bindingPath() const { return "/results/bindings/" + formatUnsigned(bindingIndex_); }
  std::string termPath() const {
    // The name is bounded before escaping, so shortening cannot cut an escape in two.
    return bindingPath() + "/" + pointerToken(BRVSPARQLResultsParser::boundedForMessage(termName_));
  }
  void failShape(std::optional<std::string>& place, const std::string& message) {
    if (!place) place = message;
  }
  void failAnswer(std::string_view text) {
    // Clearing the answer keeps boolean_ and booleanFailure_ from both being set, so a repeated
    // member counts by its last value.
    boolean_.reset();
    booleanFailure_ = stringWithFormat("invalid answer %@ at /boolean",
                                       BRVSPARQLResultsParser::boundedForMessage(text));
    booleanFailureCode_ = BRVSPARQLResultsErrorInvalidBoolean;
  }
  void failResults(Failure failure, std::string message, std::string path) {
    if (resultsFailure_ != Failure::None) return;
    resultsFailure_ = failure;
    resultsFailureMessage_ = std::move(message);
    resultsFailurePath_ = std::move(path);
  }
  void failTerm(std::string reason = {}, Failure failure = Failure::Term) {
    // Checked here as well as in failResults, because failedTerm_ must stay with the first fault.
    if (resultsFailure_ != Failure::None) return;
    failResults(failure, std::move(reason), termPath());
    failedTerm_ = termOrdinal_;
  }

  // Capture of one term object. Every scalar is kept until the next, in case it is one
  // inside the term object or the term itself.
  void keep(json value) {
    // scalar() is given text but no JSON value, so a term that is itself a scalar is fetched there
    // from scalar_.
    if (capturing())
      captureValue(std::move(value));
    else
      scalar_ = std::move(value);
  }
  bool capturing() const { return capturingNow_; }
  void startCapture() {
    // The match needs termOrdinal_ already raised for this term, so open() counts first and then
    // calls this.
    if (capture_ && *capture_ == termOrdinal_) capturingNow_ = true;
  }
  void captureValue(json value);
  void captureOpen(bool object);
  void captureClose();

  std::vector<Frame> frames_;
  std::string key_;
  bool scalarAnswer_ = false;
  size_t varIndex_ = 0;

  // The binding object being read.
  size_t bindingIndex_ = 0;
  std::vector<BRVQueryBindings::Entry> row_;
  // The term object being read.
  std::string termName_;
  size_t termOrdinal_ = 0;  // counts every term, from 1
  // Reused from term to term, so that their buffers are too (and the JSON reader keeps its).
  struct Member {
    std::string text;
    bool present = false;
  };
  Member type_, value_, language_, datatype_;
  // Set when a known member holds something other than a string; the term then fails when its
  // object closes.
  bool termMalformed_ = false;
  std::string termDuplicate_;

  std::optional<size_t> capture_;
  json scalar_;
  bool capturingNow_ = false;
  // Containers open within the captured term, outermost first. Only the last one grows, so growth
  // does not move a container that is still listed.
  std::vector<json*> captureStack_;
  std::string captureKey_;
  // Counts containers below the kept depth too, so it exceeds the stack's size exactly while the
  // reader is inside one that was dropped.
  size_t captureDepth_ = 0;
};

// Places the coming value by the innermost frame and, where that is an object with known members,
// by the last key. The parser reports a key right before each member's value, so a key left over
// from a nested object is overwritten before it counts. With Results as the innermost frame and
// the key "bindings", for example, the answer is Bindings.
ResultsReader::Slot ResultsReader::slot() const {
  if (frames_.empty()) return Slot::TopLevel;
  switch (frames_.back()) {
    case Frame::Root:
      if (key_ == "boolean") return Slot::Boolean;
      if (key_ == "head") return Slot::Head;
      if (key_ == "results") return Slot::Results;
      return Slot::Ignored;
    case Frame::Head:
      return key_ == "vars" ? Slot::Vars : Slot::Ignored;
    case Frame::Vars:
      return Slot::VarName;
    case Frame::Results:
      return key_ == "bindings" ? Slot::Bindings : Slot::Ignored;
    case Frame::Bindings:
      return Slot::Binding;
    case Frame::Binding:
      return Slot::Term;
    case Frame::Term:
      return Slot::TermMember;
    case Frame::Skip:
      return Slot::Ignored;
  }
  return Slot::Ignored;
}

// A value that is neither an object nor an array (`text` is how it reads).
bool ResultsReader::scalar(Scalar kind, std::string_view text) {
  switch (slot()) {
    case Slot::TopLevel:
      topLevelScalar_ = true;
      break;
    case Slot::Boolean:
      if (kind == Scalar::Bool) {
        boolean_ = scalarAnswer_;
        booleanFailure_.reset();
      } else {
        failAnswer(text);
      }
      break;
    case Slot::Head:
      sawHead_ = true;
      headFailure_ = "\"head\" is not an object at /head";
      break;
    case Slot::Vars:
      failShape(headFailure_, "\"vars\" is not an array of strings at /head/vars");
      break;
    case Slot::VarName:
      failShape(headFailure_,
                "\"vars\" is not an array of strings at /head/vars/" + formatUnsigned(varIndex_));
      ++varIndex_;
      break;
    case Slot::Results:
      sawResults_ = true;
      failResults(Failure::Shape, "\"results\" is not an object", "/results");
      break;
    case Slot::Bindings:
      failResults(Failure::Shape, "\"bindings\" is not an array", "/results/bindings");
      break;
    case Slot::Binding:
      failResults(Failure::Shape, "a binding is not an object", bindingPath());
      ++bindingIndex_;
      break;
    case Slot::Term:
      // A scalar stands where a term object belongs. The name is taken before failTerm, which puts
      // it in the path, and the ordinal still rises so that a second read counts alike.
      termName_ = std::move(key_);
      ++termOrdinal_;
      if (capture_ && *capture_ == termOrdinal_) captured_ = std::move(scalar_);
      failTerm();
      break;
    case Slot::TermMember:
      termMember(nullptr);
      break;
    case Slot::Ignored:
      break;
  }
  return true;
}

bool ResultsReader::string(json::string_t& value) {
  if (capture_) keep(json(value));
  // Strings are handled apart from scalar() where they can be valid: as an answer, a variable name
  // or a term member. Elsewhere a string is one more scalar.
  switch (slot()) {
    case Slot::Boolean:
      if (auto answer = BRVSPARQLResultsParser::booleanAnswer(value)) {
        boolean_ = *answer;
        booleanFailure_.reset();
      } else {
        failAnswer(BRVSPARQLResultsParser::quotedForMessage(value));
      }
      return true;
    case Slot::VarName:
      variables_.push_back(std::move(value));
      ++varIndex_;
      return true;
    case Slot::TermMember:
      termMember(&value);
      return true;
    default:
      return scalar(Scalar::Other, value);
  }
}

// A null value stands for anything that is not a string. Members with other names are ignored,
// whatever they hold. The text is copied into the member's buffer, and the present flag tells
// whether it belongs to the current term, as the buffer may still hold an earlier term's text.
void ResultsReader::termMember(json::string_t* value) {
  Member* field = nullptr;
  if (key_ == "type")
    field = &type_;
  else if (key_ == "value")
    field = &value_;
  else if (key_ == "xml:lang")
    field = &language_;
  else if (key_ == "datatype")
    field = &datatype_;
  if (!field) return;
  // Only the first repeated name is kept; finishTerm reports it ahead of other faults of the term.
  if (field->present && termDuplicate_.empty()) termDuplicate_ = key_;
  if (value) {
    field->text.assign(*value);
    field->present = true;
  } else {
    termMalformed_ = true;
  }
}

bool ResultsReader::open(bool object) {
  if (capturing()) captureOpen(object);
  // Each container pushes exactly one frame, even when it is at fault, so close() can pop without
  // asking. slot() has to be read before the push, while the parent is still on top.
  Frame frame = Frame::Skip;
  switch (slot()) {
    case Slot::TopLevel:
      if (object)
        frame = Frame::Root;
      else
        topLevelArray_ = true;
      break;
    case Slot::Boolean:
      boolean_.reset();
      booleanFailure_ = "\"boolean\" is neither a boolean, a number nor a string at /boolean";
      booleanFailureCode_ = BRVSPARQLResultsErrorInvalidDocument;
      break;
    case Slot::Head:
      // A repeated member counts once: the last one.
      sawHead_ = true;
      variables_.clear();
      headFailure_.reset();
      varIndex_ = 0;
      if (object)
        frame = Frame::Head;
      else
        headFailure_ = "\"head\" is not an object at /head";
      break;
    case Slot::Vars:
      varIndex_ = 0;
      if (!object)
        frame = Frame::Vars;
      else
        failShape(headFailure_, "\"vars\" is not an array of strings at /head/vars");
      break;
    case Slot::VarName:
      failShape(headFailure_,
                "\"vars\" is not an array of strings at /head/vars/" + formatUnsigned(varIndex_));
      ++varIndex_;
      break;
    case Slot::Results:
      sawResults_ = true;
      rows_.clear();
      bindingIndex_ = 0;
      // A repeated "results" container replaces the earlier one along with its faults, while
      // termOrdinal_ runs on, since it counts over the whole document.
      resultsFailure_ = Failure::None;
      if (object)
        frame = Frame::Results;
      else
        failResults(Failure::Shape, "\"results\" is not an object", "/results");
      break;
    case Slot::Bindings:
      bindingIndex_ = 0;
      if (!object)
        frame = Frame::Bindings;
      else
        failResults(Failure::Shape, "\"bindings\" is not an array", "/results/bindings");
      break;
    case Slot::Binding:
      if (object) {
        frame = Frame::Binding;
        row_.clear();
      } else {
        failResults(Failure::Shape, "a binding is not an object", bindingPath());
        ++bindingIndex_;
      }
      break;
    case Slot::Term:
      termName_ = std::move(key_);
      ++termOrdinal_;
      startCapture();
      if (capturing()) captureOpen(object);
      if (object) {
        frame = Frame::Term;
        // Resetting the flags is enough; stale texts are not read while present is false.
        type_.present = value_.present = language_.present = datatype_.present = false;
        termMalformed_ = false;
        termDuplicate_.clear();
      } else {
        failTerm();
      }
      break;
    case Slot::TermMember:
      termMember(nullptr);
      break;
    case Slot::Ignored:
      break;
  }
  frames_.push_back(frame);
  return true;
}

bool ResultsReader::close() {
  Frame frame = frames_.back();
  frames_.pop_back();
  if (capturing()) captureClose();
  if (frame == Frame::Term) {
    finishTerm();
  } else if (frame == Frame::Binding) {
    // The index rises after finishBinding, as its error path names the binding just closed.
    finishBinding();
    ++bindingIndex_;
  }
  return true;
}

void ResultsReader::finishTerm() {
  if (resultsFailure_ != Failure::None) return;
  if (!termDuplicate_.empty()) {
    failTerm(stringWithFormat("two \"%@\" members", termDuplicate_));
    return;
  }
  // Stays null for an unknown type, a missing type or value, a known member that is no string, or
  // a factory that gives null. These fail below without a reason, which makes readDocument print
  // the object instead.
  BRVTermPtr term;
  if (!termMalformed_ && type_.present && value_.present) {
    const std::string& type = type_.text;
    const std::string& value = value_.text;
    if (type == "uri") {
      term = BRVIRI::initWithValue(value);
    } else if (type == "literal" || type == "typed-literal") {
      std::string problem;
      // Language and datatype go in as null when absent, which keeps a missing member apart from
      // an empty string.
      term = BRVSPARQLResultsParser::literalTerm(value, language_.present ? &language_.text : nullptr,
                                                 datatype_.present ? &datatype_.text : nullptr,
                                                 problem);
      if (!term) {
        failTerm(std::move(problem), Failure::Literal);
        return;
      }
    } else if (type == "bnode") {
      term = BRVBlank::initWithValue(value);
    }
  }
  if (!term) {
    failTerm();
    return;
  }
  // failTerm reads termName_ for the path, so the name may be moved away only here, where this
  // term can no longer fail.
  row_.emplace_back(std::move(termName_), std::move(term));
}

void ResultsReader::finishBinding() {
  const size_t size = row_.size();
  if (resultsFailure_ == Failure::None) {
    size_t duplicate = 0;
    // std::move here only offers the entries. When a name repeats they are left in place, so row_
    // can still be read for the message.
    auto row = BRVQueryBindings::withDistinctNames(std::move(row_), &duplicate);
    if (row)
      rows_.push_back(std::move(*row));
    else
      failResults(Failure::Duplicate,
                  stringWithFormat("duplicate binding %@",
                                   BRVSPARQLResultsParser::quotedForMessage(row_[duplicate].first)),
                  bindingPath() + "/" +
                      pointerToken(BRVSPARQLResultsParser::boundedForMessage(row_[duplicate].first)));
  }
  // The next row is likely as long as this one.
  row_ = {};
  row_.reserve(size);
}

void ResultsReader::captureValue(json value) {
  if (captureStack_.empty()) {
    captured_ = std::move(value);
    capturingNow_ = false;
    return;
  }
  if (captureDepth_ > captureStack_.size()) return;  // below the depth that is kept
  json& top = *captureStack_.back();
  if (top.is_object())
    top[captureKey_] = std::move(value);
  else
    top.push_back(std::move(value));
}

void ResultsReader::captureOpen(bool object) {
  // Printing recurses into nested values: keep only what prints cheaply.
  constexpr size_t kDepth = 64;
  json value = object ? json::object() : json::array();
  // The depth rises before the check, so 64 nested containers are kept, and the 65th sets
  // captureTooDeep_ and is left out.
  ++captureDepth_;
  if (captureDepth_ > kDepth) {
    captureTooDeep_ = true;
    return;
  }
  if (captureStack_.empty()) {
    captured_ = std::move(value);
    captureStack_.push_back(&*captured_);
    return;
  }
  json& top = *captureStack_.back();
  json* child;
  if (top.is_object()) {
    top[captureKey_] = std::move(value);
    child = &top[captureKey_];
  } else {
    top.push_back(std::move(value));
    child = &top.back();
  }
  captureStack_.push_back(child);
}

void ResultsReader::captureClose() {
  // A container is popped only if it was pushed: with 64 on the stack and a depth of 65, just the
  // depth falls.
  if (captureDepth_ <= captureStack_.size()) captureStack_.pop_back();
  if (--captureDepth_ == 0) capturingNow_ = false;
}

// The printed form of the term object with the given ordinal, read again from the document:
// only on failure, so the fast path keeps no copies.
std::string termObjectText(std::string_view data, size_t ordinal) {
  // Reading the same bytes again counts terms alike, so the ordinal from the first pass finds the
  // same object.
  ResultsReader reader(ordinal);
  json::sax_parse(data.begin(), data.end(), &reader);
  if (reader.captureTooDeep_) return "(a value nested too deeply to print)";
  return reader.captured_
             ? BRVSPARQLResultsParser::boundedForMessage(reader.captured_->dump(), 256)
             : "(null)";
}

// Returns false in each case, so that a caller can report and leave in one statement. The message
// goes to logMessage even when no error object is given.
bool fail(Error* error, long code, std::string message) {
  // Error texts are UTF-8 whatever bytes the document held.
  if (!isValidUtf8(message)) message = utf16ToUtf8(utf8ToUtf16(message));
  logMessage(message);
  if (error) *error = BRVSPARQLResultsXMLParserError(code, std::move(message));
  return false;
}

}  // namespace

BRVSPARQLResultsJSONParser::BRVSPARQLResultsJSONParser(std::string data,
                                                       const std::shared_ptr<const BRVIRI>&)
    : data_(std::move(data)) {}

std::unique_ptr<BRVSPARQLResultsJSONParser> BRVSPARQLResultsJSONParser::initWithData(
    std::string data, const std::shared_ptr<const BRVIRI>& base) {
  return std::make_unique<BRVSPARQLResultsJSONParser>(std::move(data), base);
}

const BRVStringSet& BRVSPARQLResultsJSONParser::handledParserMediaTypes() {
  static const BRVStringSet types{"application/sparql-results+json"};
  return types;
}

const BRVStringSet& BRVSPARQLResultsJSONParser::handledFileExtensions() {
  static const BRVStringSet extensions{".srj", ".json"};
  return extensions;
}

const BRVProtocolSet& BRVSPARQLResultsJSONParser::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVSPARQLResultsParser::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& BRVSPARQLResultsJSONParser::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<BRVSPARQLResultsJSONParser>();
}

const BRVPluginClass& BRVSPARQLResultsJSONParser::plugin() {
  static const BRVPluginClass record = parserPluginClass<BRVSPARQLResultsJSONParser>("BRVSPARQLResultsJSONParser");
  return record;
}

EnumeratorPtr<BRVQueryBindings> BRVSPARQLResultsJSONParser::parseResultsFromData(
    std::string_view data, BRVStringSet& variables) {
  std::vector<BRVQueryBindings> rows;
  // A null enumerator means failure, an empty one a document without rows.
  if (!readDocument(data, variables, rows, nullptr)) return nullptr;
  return std::make_unique<ArrayEnumerator<BRVQueryBindings>>(std::move(rows));
}

bool BRVSPARQLResultsJSONParser::parseResultsFromData(std::string_view data,
                                                      BRVStringSet& variables,
                                                      const BRVBindingsBlock& block,
                                                      Error* error) {
  std::vector<BRVQueryBindings> rows;
  // The block runs only after the whole document has passed, so it sees no rows of a document that
  // fails further on.
  if (!readDocument(data, variables, rows, error)) return false;
  if (block)
    for (const auto& row : rows) block(row);
  return true;
}

bool BRVSPARQLResultsJSONParser::readDocument(std::string_view data, BRVStringSet& variables,
                                              std::vector<BRVQueryBindings>& rows, Error* error) {
  ResultsReader reader;
  // The return value is not needed: a syntax error is left in the reader, and other faults do not
  // stop the parse.
  json::sax_parse(data.begin(), data.end(), &reader);

  auto parseError = [&](const std::string& reason) {
    return fail(error, BRVSPARQLResultsErrorInvalidJSON,
                stringWithFormat("SPARQL-JSON Parsing error: %@", reason));
  };
  auto shapeError = [&](const std::string& reason, long code = BRVSPARQLResultsErrorInvalidDocument) {
    return fail(error, code, stringWithFormat("SPARQL-JSON Parsing error: %@", reason));
  };

  // The JSON reader's message quotes the token it stopped in, which may be long.
  if (reader.syntaxError_) return parseError(boundedForMessage(*reader.syntaxError_, 256));
  // Only an object or an array is a JSON document here.
  if (reader.topLevelScalar_) return parseError("the top-level value is neither an object nor an array");
  if (reader.topLevelArray_) return shapeError("the top-level value is not an object");

  if (reader.booleanFailure_) return shapeError(*reader.booleanFailure_, reader.booleanFailureCode_);
  if (reader.boolean_) {
    // Decided only now because the two members may come in either order.
    if (reader.sawResults_) return shapeError("\"boolean\" beside \"results\"");
    // The answer becomes one row with a single binding; the head is not consulted on this path.
    rows.emplace_back(BRVQueryBindings{
        {std::string(kBRVBooleanResultKey),
         *reader.boolean_ ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral()}});
    return true;
  }
  if (!reader.sawHead_ && !reader.sawResults_)
    return shapeError("the document has no \"head\", \"results\" or \"boolean\"");

  if (reader.headFailure_) return shapeError(*reader.headFailure_);
  for (auto& name : reader.variables_) variables.insert(std::move(name));

  const std::string where = " at " + reader.resultsFailurePath_;
  switch (reader.resultsFailure_) {
    case ResultsReader::Failure::None:
      break;
    case ResultsReader::Failure::Shape:
      return shapeError(reader.resultsFailureMessage_ + where);
    case ResultsReader::Failure::Duplicate:
      return shapeError(reader.resultsFailureMessage_ + where, BRVSPARQLResultsErrorDuplicateBinding);
    case ResultsReader::Failure::Literal:
      return shapeError(reader.resultsFailureMessage_ + where, BRVSPARQLResultsErrorInvalidLiteral);
    case ResultsReader::Failure::Term:
      // A reason is present when a member was repeated, and is shown as it is; without one the
      // object itself is printed, at the cost of a second read of the document.
      if (!reader.resultsFailureMessage_.empty())
        return fail(error, BRVSPARQLResultsErrorInvalidTerm,
                    stringWithFormat("SPARQL-JSON Parsing error: %@", reader.resultsFailureMessage_ + where));
      return fail(error, BRVSPARQLResultsErrorInvalidTerm,
                  stringWithFormat("Can't turn JSON object into an RDF Term: %@",
                                   termObjectText(data, reader.failedTerm_)) + where);
  }
  // Rows are handed over last, so a failure leaves the caller's vector as it was.
  rows = std::move(reader.rows_);
  return true;
}
