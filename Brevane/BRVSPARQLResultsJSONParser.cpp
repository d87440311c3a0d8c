#include "Brevane/BRVSPARQLResultsJSONParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"

namespace {

using json = nlohmann::json;

// The truth of a string as the system reads one: leading white space skipped, then "Y", "y",
// "T" or "t", or a number whose first significant digit is not zero.
bool stringBoolValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
    ++i;
  if (i == text.size()) return false;
  char c = text[i];
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  if (c == '+' || c == '-') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

// Reads the document in one pass of parser events, building terms and rows as they come
// instead of a tree of the whole document. What a tree reader would decide from the whole
// document (a "boolean" member wins over everything else, whenever it comes) is decided at
// the end.
class ResultsReader {
 public:
  enum class Failure { None, Shape, Term };

  // Parser callbacks.
  bool null() { return scalar(Scalar::Other); }
  bool boolean(bool value) {
    scalarBool_ = value;
    return scalar(Scalar::Bool);
  }
  bool number_integer(json::number_integer_t value) {
    scalarBool_ = value != 0;
    return scalar(Scalar::Number);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    scalarBool_ = value != 0;
    return scalar(Scalar::Number);
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    scalarBool_ = value != 0;
    return scalar(Scalar::Number);
  }
  bool binary(json::binary_t&) { return scalar(Scalar::Other); }
  bool string(json::string_t& value);
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& exception) {
    syntaxError_ = exception.what();
    return false;
  }

  // Outcome.
  std::optional<std::string> syntaxError_;
  bool topLevelScalar_ = false;
  bool topLevelArray_ = false;
  std::optional<bool> boolean_;
  std::optional<std::string> booleanFailure_;
  std::vector<std::string> variables_;
  std::optional<std::string> headFailure_;
  std::vector<BRVQueryBindings> rows_;
  Failure resultsFailure_ = Failure::None;
  std::string resultsFailureMessage_;
  // Where the first bad term object is: its binding object and member name.
  size_t failedRow_ = 0;
  std::string failedMember_;
  // How deeply the bad term object nests, so that printing it stays cheap and shallow.
  size_t failedDepth_ = 0;

 private:
  enum class Frame : uint8_t { Root, Head, Vars, Results, Bindings, Binding, Term, Skip };
  enum class Slot : uint8_t {
    TopLevel, Boolean, Head, Results, Vars, VarName, Bindings, Binding, Term, TermMember, Ignored
  };
  enum class Scalar : uint8_t { Bool, Number, Other };

  Slot slot() const;
  bool scalar(Scalar kind);
  bool open(bool object);
  bool close();
  void termMember(json::string_t* value);
  void finishTerm();
  void failShape(std::optional<std::string>& place, const char* message) {
    if (!place) place = message;
  }
  void failResults(Failure failure, const char* message) {
    if (resultsFailure_ != Failure::None) return;
    resultsFailure_ = failure;
    resultsFailureMessage_ = message;
  }
  void failTerm() {
    if (resultsFailure_ != Failure::None) return;
    resultsFailure_ = Failure::Term;
    failedRow_ = bindingIndex_;
    failedMember_ = termName_;
    failedDepth_ = termDepth_;
  }

  std::vector<Frame> frames_;
  std::string key_;
  bool scalarBool_ = false;

  // The binding object being read.
  size_t bindingIndex_ = 0;
  std::vector<BRVQueryBindings::Entry> row_;
  // The term object being read.
  std::string termName_;
  // Reused from term to term, so that their buffers are too (and the JSON reader keeps its).
  struct Member {
    std::string text;
    bool present = false;
  };
  Member type_, value_, language_, datatype_;
  bool termMalformed_ = false;
  size_t termStart_ = 0;
  size_t termDepth_ = 0;
};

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

// A value that is neither an object nor an array, nor a string.
bool ResultsReader::scalar(Scalar kind) {
  switch (slot()) {
    case Slot::TopLevel:
      topLevelScalar_ = true;
      break;
    case Slot::Boolean:
      if (kind == Scalar::Other) {
        boolean_.reset();
        booleanFailure_ = "\"boolean\" is neither a boolean, a number nor a string";
      } else {
        boolean_ = scalarBool_;
        booleanFailure_.reset();
      }
      break;
    case Slot::Head:
      headFailure_ = "\"head\" is not an object";
      break;
    case Slot::Vars:
    case Slot::VarName:
      failShape(headFailure_, "\"vars\" is not an array of strings");
      break;
    case Slot::Results:
      failResults(Failure::Shape, "\"results\" is not an object");
      break;
    case Slot::Bindings:
      failResults(Failure::Shape, "\"bindings\" is not an array");
      break;
    case Slot::Binding:
      failResults(Failure::Shape, "a binding is not an object");
      break;
    case Slot::Term:
      termName_ = std::move(key_);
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
  switch (slot()) {
    case Slot::Boolean:
      boolean_ = stringBoolValue(value);
      booleanFailure_.reset();
      return true;
    case Slot::VarName:
      variables_.push_back(std::move(value));
      return true;
    case Slot::TermMember:
      termMember(&value);
      return true;
    default:
      return scalar(Scalar::Other);
  }
}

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
  if (value) {
    field->text.assign(*value);
    field->present = true;
  } else {
    termMalformed_ = true;
  }
}

bool ResultsReader::open(bool object) {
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
      booleanFailure_ = "\"boolean\" is neither a boolean, a number nor a string";
      break;
    case Slot::Head:
      // A repeated member counts once: the last one.
      variables_.clear();
      headFailure_.reset();
      if (object)
        frame = Frame::Head;
      else
        headFailure_ = "\"head\" is not an object";
      break;
    case Slot::Vars:
      if (!object)
        frame = Frame::Vars;
      else
        failShape(headFailure_, "\"vars\" is not an array of strings");
      break;
    case Slot::VarName:
      failShape(headFailure_, "\"vars\" is not an array of strings");
      break;
    case Slot::Results:
      rows_.clear();
      bindingIndex_ = 0;
      resultsFailure_ = Failure::None;
      if (object)
        frame = Frame::Results;
      else
        failResults(Failure::Shape, "\"results\" is not an object");
      break;
    case Slot::Bindings:
      if (!object)
        frame = Frame::Bindings;
      else
        failResults(Failure::Shape, "\"bindings\" is not an array");
      break;
    case Slot::Binding:
      if (object) {
        frame = Frame::Binding;
        row_.clear();
      } else {
        failResults(Failure::Shape, "a binding is not an object");
      }
      break;
    case Slot::Term:
      termName_ = std::move(key_);
      if (object) {
        frame = Frame::Term;
        type_.present = value_.present = language_.present = datatype_.present = false;
        termMalformed_ = false;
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
  if (frame == Frame::Term) {
    termStart_ = frames_.size();
    termDepth_ = 1;
  } else if (termStart_ && frames_.size() >= termStart_) {
    termDepth_ = std::max(termDepth_, frames_.size() - termStart_ + 1);
  }
  return true;
}

bool ResultsReader::close() {
  Frame frame = frames_.back();
  frames_.pop_back();
  if (frame == Frame::Term) {
    finishTerm();
    termStart_ = 0;
  } else if (frame == Frame::Binding) {
    size_t size = row_.size();
    if (resultsFailure_ == Failure::None) rows_.emplace_back(std::move(row_));
    // The next row is likely as long as this one.
    row_ = {};
    row_.reserve(size);
    ++bindingIndex_;
  }
  return true;
}

void ResultsReader::finishTerm() {
  if (resultsFailure_ != Failure::None) return;
  BRVTermPtr term;
  if (!termMalformed_ && type_.present && value_.present) {
    const std::string& type = type_.text;
    const std::string& value = value_.text;
    if (type == "uri") {
      term = BRVIRI::initWithValue(value);
    } else if (type == "literal" || type == "typed-literal") {
      // A language tag wins over a datatype in this format.
      if (language_.present)
        term = BRVLiteral::initWithValueLanguage(value, language_.text);
      else if (datatype_.present)
        term = BRVLiteral::initWithValueDatatype(value, datatype_.text);
      else
        term = BRVLiteral::initWithValue(value);
    } else if (type == "bnode") {
      term = BRVBlank::initWithValue(value);
    }
  }
  if (!term) {
    failTerm();
    return;
  }
  BRVSPARQLResultsParser::addBinding(row_, std::move(termName_), std::move(term));
}

// The printed form of the term object that could not be read, found again in a tree of the
// document: only on failure, so the fast path keeps no copies.
std::string termObjectText(std::string_view data, size_t row, const std::string& member,
                           size_t depth) {
  // Printing recurses into nested values.
  if (depth > 64) return "(a value nested too deeply to print)";
  json document = json::parse(data.begin(), data.end(), nullptr, false);
  const json* results = document.is_object() && document.contains("results")
                            ? &document["results"]
                            : nullptr;
  if (results && results->is_object() && results->contains("bindings")) {
    const json& bindings = (*results)["bindings"];
    if (bindings.is_array() && row < bindings.size()) {
      const json& binding = bindings[row];
      if (binding.is_object() && binding.contains(member)) return binding[member].dump();
    }
  }
  return "(null)";
}

bool fail(Error* error, long code, std::string message) {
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
  if (!readDocument(data, variables, rows, nullptr)) return nullptr;
  return std::make_unique<ArrayEnumerator<BRVQueryBindings>>(std::move(rows));
}

bool BRVSPARQLResultsJSONParser::parseResultsFromData(std::string_view data,
                                                      BRVStringSet& variables,
                                                      const BRVBindingsBlock& block,
                                                      Error* error) {
  std::vector<BRVQueryBindings> rows;
  if (!readDocument(data, variables, rows, error)) return false;
  if (block)
    for (const auto& row : rows) block(row);
  return true;
}

bool BRVSPARQLResultsJSONParser::readDocument(std::string_view data, BRVStringSet& variables,
                                              std::vector<BRVQueryBindings>& rows, Error* error) {
  ResultsReader reader;
  json::sax_parse(data.begin(), data.end(), &reader);

  auto parseError = [&](const std::string& reason) {
    return fail(error, BRVSPARQLResultsErrorInvalidJSON,
                stringWithFormat("SPARQL-JSON Parsing error: %@", reason));
  };
  auto shapeError = [&](const std::string& reason) {
    return fail(error, BRVSPARQLResultsErrorInvalidDocument,
                stringWithFormat("SPARQL-JSON Parsing error: %@", reason));
  };

  if (reader.syntaxError_) return parseError(*reader.syntaxError_);
  // Only an object or an array is a JSON document here.
  if (reader.topLevelScalar_) return parseError("the top-level value is neither an object nor an array");
  if (reader.topLevelArray_) return shapeError("the top-level value is not an object");

  if (reader.booleanFailure_) return shapeError(*reader.booleanFailure_);
  if (reader.boolean_) {
    rows.emplace_back(BRVQueryBindings{
        {std::string(kBRVBooleanResultKey),
         *reader.boolean_ ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral()}});
    return true;
  }

  if (reader.headFailure_) return shapeError(*reader.headFailure_);
  for (auto& name : reader.variables_) variables.insert(std::move(name));

  switch (reader.resultsFailure_) {
    case ResultsReader::Failure::None:
      break;
    case ResultsReader::Failure::Shape:
      return shapeError(reader.resultsFailureMessage_);
    case ResultsReader::Failure::Term:
      return fail(error, BRVSPARQLResultsErrorInvalidTerm,
                  stringWithFormat("Can't turn JSON object into an RDF Term: %@",
                                   termObjectText(data, reader.failedRow_, reader.failedMember_,
                                                  reader.failedDepth_)));
  }
  rows = std::move(reader.rows_);
  return true;
}
