/*
 * Feeds SPARQL result documents in JSON to the parser and checks the rows, variable names, error
 * and log lines that come out. Nearly every test goes through one helper, which parses the
 * document twice, by callback and by enumerator, and requires both to agree. Good documents cover
 * term kinds, the head, boolean answers and repeated members; bad ones pin down the error code,
 * the message text and the path to the offending value. Further tests use very long texts, very
 * wide rows and very deep nesting. The last one reaches the parser through its plugin description.
 */
#include "Brevane/BRVSPARQLResultsJSONParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace {

// All that one callback read leaves behind, kept together so that a test can check the rows, the
// variable set, the error and the log of the same run.
struct Reading {
  bool ok = false;
  std::vector<BRVQueryBindings> rows;
  BRVStringSet variables;
  Error error;
  std::vector<std::string> log;
};

// Reads through the callback form and checks that the enumerator form agrees with it.
Reading readJSON(std::string_view document, BRVStringSet variables = {}) {
  Reading reading;
  // Starts from the caller's names because the parser adds to the set it is given and does not
  // replace it.
  reading.variables = variables;
  // Must exist before the parser runs, or the lines logged for a failure would not be caught.
  LogCapture log;
  BRVSPARQLResultsJSONParser reader;
  reading.ok = reader.parseResultsFromData(
      document, reading.variables,
      [&](const BRVQueryBindings& row) { reading.rows.push_back(row); }, &reading.error);
  // Copied before the second parse, so the lines belong to the first read alone and a test can
  // expect exactly one per failure.
  reading.log = log.lines();

  // Taken from the original argument, not from the set the first read has already filled.
  // Otherwise the second read would start with names it is meant to find.
  BRVStringSet again = variables;
  // The parser is a temporary that is gone after this statement, yet the rows are read below. The
  // enumerator therefore has to work without it.
  auto rows = BRVSPARQLResultsJSONParser().parseResultsFromData(document, again);
  // The enumerator form signals failure by a null result, which must coincide with false from the
  // callback form.
  EXPECT_EQ(rows != nullptr, reading.ok) << document;
  if (rows) {
    // Compares the rows in order, not just their number.
    EXPECT_EQ(rows->allObjects(), reading.rows) << document;
  }
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.end()),
            std::vector<std::string>(reading.variables.begin(), reading.variables.end()));
  return reading;
}

// Puts the term under x in the only row, so any error path for it would end in
// /results/bindings/0/x.
std::string oneTerm(const std::string& term) {
  return R"({"head": {"vars": ["x"]}, "results": {"bindings": [{"x": )" + term + "}]}}";
}

std::vector<std::string> names(const BRVStringSet& set) { return {set.begin(), set.end()}; }

TEST(BRVSPARQLResultsJSONParser, ReadsEveryTermKind) {
  // The value is the decoded text and the description is the printed form. They differ for a
  // quoted literal: the line break in the value is printed as a backslash and n, and the tag en-GB
  // is printed in lower case.
  const struct {
    const char* term;
    BRVTermType type;
    const char* value;
    const char* description;
  } cases[] = {
      {R"({"type": "uri", "value": "http://example.org/a"})", BRVTermTypeIRI,
       "http://example.org/a", "<http://example.org/a>"},
      {R"({"value": "relative", "type": "uri"})", BRVTermTypeIRI, "relative", "<relative>"},
      {R"({"type": "bnode", "value": "b0"})", BRVTermTypeBlank, "b0", "_:b0"},
      {R"({"type": "literal", "value": "plain"})", BRVTermTypeLiteral, "plain", "\"plain\""},
      {R"({"type": "literal", "value": ""})", BRVTermTypeLiteral, "", "\"\""},
      {R"({"type": "literal", "value": "colour", "xml:lang": "en-GB"})", BRVTermTypeLiteral,
       "colour", "\"colour\"@en-gb"},
      {R"({"type": "literal", "value": "5", "datatype": "http://www.w3.org/2001/XMLSchema#integer"})",
       BRVTermTypeLiteral, "5", "\"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {R"({"type": "typed-literal", "value": "5", "datatype": "http://example.org/dt"})",
       BRVTermTypeLiteral, "5", "\"5\"^^<http://example.org/dt>"},
      // A language tag wins over a datatype, as in the XML format.
      {R"({"type": "literal", "value": "x", "datatype": "http://example.org/dt", "xml:lang": "en"})",
       BRVTermTypeLiteral, "x", "\"x\"@en"},
      {R"({"type": "literal", "value": "x", "xml:lang": "EN",
           "datatype": "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"})",
       BRVTermTypeLiteral, "x", "\"x\"@en"},
      {R"({"type": "literal", "value": "a\nb \"q\" \u00e9 \ud83d\ude00"})", BRVTermTypeLiteral,
       "a\nb \"q\" \xC3\xA9 \xF0\x9F\x98\x80", "\"a\\nb \\\"q\\\" \xC3\xA9 \xF0\x9F\x98\x80\""},
      // Members the format does not name are passed over, whatever their kind.
      {R"({"type": "uri", "extra": {"nested": [1, {"deep": null}]}, "value": "http://e/x"})",
       BRVTermTypeIRI, "http://e/x", "<http://e/x>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    Reading reading = readJSON(oneTerm(c.term));
    ASSERT_TRUE(reading.ok) << reading.error.description();
    // Stops the test here if the row is missing, since the next line indexes into it.
    ASSERT_EQ(reading.rows.size(), 1u);
    BRVTermPtr term = reading.rows[0].objectForKey("x");
    ASSERT_TRUE(term);
    EXPECT_EQ(term->termType(), c.type);
    EXPECT_EQ(term->value(), c.value);
    EXPECT_EQ(term->description(), c.description);
  }
}

TEST(BRVSPARQLResultsJSONParser, RowsFollowTheDocumentAndVariablesTheHead) {
  Reading reading = readJSON(R"({
    "head": {"vars": ["s", "o", "s"], "link": ["meta.rdf"]},
    "results": {"bindings": [
      {"s": {"type": "uri", "value": "http://example.org/1"}},
      {"o": {"type": "literal", "value": "two"}, "s": {"type": "uri", "value": "http://example.org/2"}},
      {}
    ]}
  })",
                             BRVStringSet{"z"});
  ASSERT_TRUE(reading.ok) << reading.error.description();
  // The name already in the set stays in front, the head's names follow in document order, and the
  // second s adds nothing.
  EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"z", "s", "o"}));
  ASSERT_EQ(reading.rows.size(), 3u);
  // An unbound variable has no entry.
  EXPECT_EQ(reading.rows[0].description(), "{s: <http://example.org/1>}");
  EXPECT_EQ(reading.rows[1].description(), "{o: \"two\", s: <http://example.org/2>}");
  // An empty object is still a solution, so it counts as a row instead of being skipped.
  EXPECT_TRUE(reading.rows[2].empty());
  // A successful read writes nothing to the log.
  EXPECT_TRUE(reading.log.empty());
}

TEST(BRVSPARQLResultsJSONParser, HeadWithoutResults) {
  // The results object, its bindings or the rows themselves may be absent. Each is a success with
  // no rows, and the names from the head are still reported.
  for (const char* document : {R"({"head": {"vars": ["a", "b"]}})",
                               R"({"head": {"vars": ["a", "b"]}, "results": {}})",
                               R"({"head": {"vars": ["a", "b"]}, "results": {"bindings": []}})"}) {
    SCOPED_TRACE(document);
    Reading reading = readJSON(document);
    EXPECT_TRUE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"a", "b"}));
  }
  // A UTF-8 byte-order mark is allowed.
  Reading marked = readJSON("\xEF\xBB\xBF{\"head\": {\"vars\": [\"a\"]}}");
  EXPECT_TRUE(marked.ok);
  EXPECT_EQ(names(marked.variables), std::vector<std::string>{"a"});
}

TEST(BRVSPARQLResultsJSONParser, BooleanAnswers) {
  // JSON booleans, and the xsd:boolean forms as numbers or as strings after white space is
  // collapsed, read as the shared literals.
  const struct {
    // Raw JSON text put into the document unchanged, so "1" with quotes and 1 without them are
    // separate cases.
    const char* value;
    bool truth;
  } answers[] = {
      {"true", true},          {"false", false},        {"1", true},           {"0", false},
      {R"("true")", true},     {R"("false")", false},   {R"("1")", true},      {R"("0")", false},
      {R"(" true\n")", true},  {R"("\tfalse ")", false},
  };
  for (const auto& c : answers) {
    SCOPED_TRACE(c.value);
    // The head does not count beside a boolean, before or after it, even when broken.
    for (const std::string& document :
         {std::string(R"({"head": {"vars": ["x"]}, "boolean": )") + c.value + "}",
          std::string(R"({"boolean": )") + c.value + R"(, "head": {"vars": 7}})"}) {
      // The head names x in the first document and holds a "vars" of the wrong kind in the second.
      // Neither may add a name or fail the read, so the set keeps just the name it came with.
      Reading reading = readJSON(document, BRVStringSet{"kept"});
      ASSERT_TRUE(reading.ok) << reading.error.description();
      EXPECT_EQ(names(reading.variables), std::vector<std::string>{"kept"});
      ASSERT_EQ(reading.rows.size(), 1u);
      // The answer travels as an ordinary row with one entry under a reserved key, so callers get
      // it through the same callback as any other row.
      EXPECT_EQ(reading.rows[0].allKeys(), std::vector<std::string>{".bool"});
      // The shared literals themselves.
      EXPECT_EQ(reading.rows[0].objectForKey(kBRVBooleanResultKey),
                c.truth ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral());
    }
  }
  // Anything else is refused, however the platform would read its truth.
  const struct {
    // The error repeats the answer as the document spells it: 1.0 is not shortened to 1, and a
    // string keeps its quotes and its white space. Although 1 is accepted, 1.0 is refused.
    const char* value;
    const char* quoted;
  } refused[] = {
      {"2", "2"},           {"-3", "-3"},            {"0.5", "0.5"},         {"1.0", "1.0"},
      {"null", "null"},     {R"("yes")", R"("yes")"}, {R"(" T")", R"(" T")"}, {R"("TRUE")", R"("TRUE")"},
      {R"("12")", R"("12")"}, {R"("")", R"("")"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.value);
    // The head is valid here, so the boolean alone can cause the failure.
    Reading reading = readJSON(std::string(R"({"head": {}, "boolean": )") + c.value + "}");
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    // A wrong value has its own code. A "boolean" that is an array or object is reported as an
    // invalid document instead, as the table of unreadable documents shows.
    EXPECT_EQ(reading.error.code(), BRVSPARQLResultsErrorInvalidBoolean);
    EXPECT_EQ(reading.error.description(),
              "SPARQL-JSON Parsing error: invalid answer " + std::string(c.quoted) + " at /boolean");
  }
}

TEST(BRVSPARQLResultsJSONParser, UnreadableDocumentsFail) {
  // Paths in the messages are JSON Pointers, so inside a name "~" is written ~0 and "/" is written
  // ~1: the binding a/b~ appears as a~1b~0. Array positions count from 0, which makes the second
  // row /results/bindings/1.
  const struct {
    std::string document;
    long code;
    const char* message;  // the whole message, or its start when it ends in "..."
  } cases[] = {
      {"", BRVSPARQLResultsErrorInvalidJSON, "SPARQL-JSON Parsing error: ..."},
      {"{", BRVSPARQLResultsErrorInvalidJSON, "SPARQL-JSON Parsing error: ..."},
      {"nope", BRVSPARQLResultsErrorInvalidJSON, "SPARQL-JSON Parsing error: ..."},
      {R"({"head": {}} trailing)", BRVSPARQLResultsErrorInvalidJSON,
       "SPARQL-JSON Parsing error: ..."},
      // The message of a byte that is no UTF-8 stays UTF-8.
      {"{\"head\": {\"vars\": [\"\xC3(\"]}}", BRVSPARQLResultsErrorInvalidJSON,
       "SPARQL-JSON Parsing error: ..."},
      {"{\"head\": \xFF}", BRVSPARQLResultsErrorInvalidJSON, "SPARQL-JSON Parsing error: ..."},
      // Only an object or an array is a document.
      {"42", BRVSPARQLResultsErrorInvalidJSON,
       "SPARQL-JSON Parsing error: the top-level value is neither an object nor an array"},
      {R"("text")", BRVSPARQLResultsErrorInvalidJSON,
       "SPARQL-JSON Parsing error: the top-level value is neither an object nor an array"},
      {"null", BRVSPARQLResultsErrorInvalidJSON,
       "SPARQL-JSON Parsing error: the top-level value is neither an object nor an array"},
      {"[]", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: the top-level value is not an object"},
      {"{}", BRVSPARQLResultsErrorInvalidDocument,
       R"(SPARQL-JSON Parsing error: the document has no "head", "results" or "boolean")"},
      {R"({"head": {}, "results": {"bindings": []}, "boolean": true})",
       BRVSPARQLResultsErrorInvalidDocument,
       R"(SPARQL-JSON Parsing error: "boolean" beside "results")"},
      // Terms that make no term.
      {R"({"results": {"bindings": [{"x": {"type": "triple", "value": "v"}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"triple","value":"v"} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"x": {"value": "v"}}]}})", BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"value":"v"} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"x": {"type": "uri"}}]}})", BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"uri"} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"x": {"type": "literal", "value": 5}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"literal","value":5} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"x": {"type": "literal", "value": "v", "xml:lang": null}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"literal","value":"v","xml:lang":null} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"a/b~": "http://example.org/a"}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: "http://example.org/a" at /results/bindings/0/a~1b~0)"},
      // Earlier good rows do not survive a later bad term.
      {R"({"results": {"bindings": [{"x": {"type": "uri", "value": "a"}}, {"x": {"type": "URI", "value": "b"}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"URI","value":"b"} at /results/bindings/1/x)"},
      // The term quoted is the one that failed, not a later one of the same name.
      {R"({"results": {"bindings": [{"x": {"type": "bogus", "value": "first"}, "x": {"type": "uri", "value": "second"}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(Can't turn JSON object into an RDF Term: {"type":"bogus","value":"first"} at /results/bindings/0/x)"},
      {R"({"results": {"bindings": [{"x": {"type": "uri", "value": "a", "value": "b"}}]}})",
       BRVSPARQLResultsErrorInvalidTerm,
       R"(SPARQL-JSON Parsing error: two "value" members at /results/bindings/0/x)"},
      // Two bindings of one name.
      {R"({"results": {"bindings": [{}, {"x": {"type": "uri", "value": "a"}, "y": {"type": "uri", "value": "b"},
                                         "x": {"type": "bnode", "value": "c"}}]}})",
       BRVSPARQLResultsErrorDuplicateBinding,
       R"(SPARQL-JSON Parsing error: duplicate binding "x" at /results/bindings/1/x)"},
      // Language tags.
      {R"({"results": {"bindings": [{"x": {"type": "literal", "value": "v", "xml:lang": ""}}]}})",
       BRVSPARQLResultsErrorInvalidLiteral,
       "SPARQL-JSON Parsing error: a literal with an empty language tag at /results/bindings/0/x"},
      {R"({"results": {"bindings": [{"x": {"type": "literal", "value": "v",
           "datatype": "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"}}]}})",
       BRVSPARQLResultsErrorInvalidLiteral,
       "SPARQL-JSON Parsing error: a literal of datatype rdf:langString without a language tag at "
       "/results/bindings/0/x"},
      // Members of the wrong kind.
      {R"({"boolean": [true]})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"boolean\" is neither a boolean, a number nor a string at /boolean"},
      {R"({"boolean": {"value": true}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"boolean\" is neither a boolean, a number nor a string at /boolean"},
      {R"({"head": ["x"]})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"head\" is not an object at /head"},
      {R"({"head": {"vars": "x"}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"vars\" is not an array of strings at /head/vars"},
      {R"({"head": {"vars": ["x", 1]}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"vars\" is not an array of strings at /head/vars/1"},
      {R"({"head": {"vars": ["x", ["y"]]}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"vars\" is not an array of strings at /head/vars/1"},
      {R"({"head": {"vars": {"x": 1}}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"vars\" is not an array of strings at /head/vars"},
      {R"({"results": []})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"results\" is not an object at /results"},
      {R"({"results": {"bindings": {}}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: \"bindings\" is not an array at /results/bindings"},
      {R"({"results": {"bindings": [{}, []]}})", BRVSPARQLResultsErrorInvalidDocument,
       "SPARQL-JSON Parsing error: a binding is not an object at /results/bindings/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    Reading reading = readJSON(c.document);
    EXPECT_FALSE(reading.ok);
    // Holds even when the first row was good and the second was not. The callback must therefore
    // wait until the whole document has been accepted, or callers would act on rows from a failed
    // read.
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.domain(), kBRVSPARQLResultsParseErrorDomain);
    // The code separates text that is no JSON, a wrong document shape, a bad term, a bad literal
    // and a repeated binding, so callers need not examine the message.
    EXPECT_EQ(reading.error.code(), c.code);
    std::string message = c.message;
    std::string description = reading.error.description();
    // The three dots are cut off and the rest is compared as a prefix. This leaves the detail
    // after it free where the text could not be read as JSON.
    if (message.ends_with("..."))
      EXPECT_TRUE(description.starts_with(message.substr(0, message.size() - 3))) << description;
    else
      EXPECT_EQ(description, message);
    // Input bytes can end up in the message, so a document with a stray \xC3 or \xFF must still
    // give a description that is valid UTF-8.
    EXPECT_TRUE(isValidUtf8(description)) << description;
    // The failure is logged with the same text, once per read.
    EXPECT_EQ(reading.log, std::vector<std::string>{description});
  }
}

TEST(BRVSPARQLResultsJSONParser, MessagesQuoteLongTextsInPart) {
  // Far longer than any message should be, so an uncut quotation would be obvious.
  const std::string name(100000, 'n');
  const std::string value(100000, 'v');
  Reading term = readJSON(R"({"results": {"bindings": [{")" + name + R"(": {"type": "?", "value": ")" +
                          value + R"("}}]}})");
  // The quoted term is cut at 256 characters: the opening up to the value's first quote takes 21,
  // which leaves 235 of the v's. The name in the path is cut at 64. Dots mark both cuts.
  EXPECT_EQ(term.error.description(),
            "Can't turn JSON object into an RDF Term: {\"type\":\"?\",\"value\":\"" +
                std::string(235, 'v') + "... at /results/bindings/0/" + std::string(64, 'n') + "...");
  for (const std::string& document :
       {R"({"head": {"vars": [")" + value + "\x01\"]}}",
        R"({"head": {"vars": [")" + value + "\xC3\"]}}",
        R"({"boolean": 1.)" + std::string(100000, '0') + "}"}) {
    // The three documents fail in different places: a raw control character in a string, a UTF-8
    // lead byte with no byte to follow it, and a number that is no valid answer. Each has about
    // 100,000 characters before or in the failing part.
    Reading reading = readJSON(document);
    EXPECT_FALSE(reading.ok);
    EXPECT_LT(reading.error.description().size(), 400u) << reading.error.description();
    // Shortening must not split a character of several bytes, or the message would stop being
    // valid UTF-8.
    EXPECT_TRUE(isValidUtf8(reading.error.description()));
  }
}

TEST(BRVSPARQLResultsJSONParser, NamesReadBeforeABadTermStayInTheSet) {
  Reading reading = readJSON(
      R"({"head": {"vars": ["a", "b"]}, "results": {"bindings": [{"a": {"type": "x"}}]}})");
  EXPECT_FALSE(reading.ok);
  // Names go into the caller's set before the rows are accepted, so after a failure the set may
  // have grown although no row was delivered.
  EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"a", "b"}));
}

TEST(BRVSPARQLResultsJSONParser, RepeatedMembersCountOnce) {
  // As a tree of the document would have it: the last one.
  Reading reading = readJSON(R"({
    "head": {"vars": ["gone"]}, "head": {"vars": ["x"]},
    "results": {"bindings": [{"x": {"type": "bogus"}}]},
    "results": {"bindings": [{"x": {"type": "uri", "value": "http://e/1"}}]}
  })");
  // The bogus term sits in the first "results", which the second one replaces, so it must not fail
  // the read. This leniency covers whole members of the document; a repeated name within a row or
  // a repeated "value" within a term is an error.
  ASSERT_TRUE(reading.ok) << reading.error.description();
  // The first head is dropped whole, so its name does not linger in the set.
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"x"});
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(reading.rows[0].description(), "{x: <http://e/1>}");

  // The null alone would be refused as an answer. It passes because the later false takes its
  // place before the value is judged.
  Reading boolean = readJSON(R"({"boolean": null, "boolean": false})");
  ASSERT_TRUE(boolean.ok);
  EXPECT_EQ(boolean.rows.at(0).objectForKey(kBRVBooleanResultKey), BRVLiteral::falseLiteral());
}

TEST(BRVSPARQLResultsJSONParser, ManyBindingsInOneRow) {
  // Rows are sorted once when they end: 100,000 bindings used to take over half a minute.
  const int n = 100000;
  // The names run from v100000 down to v1, so they arrive far from sorted order. Keeping the row
  // sorted on every insertion would move many entries each time.
  std::string row;
  for (int i = n; i > 0; --i)
    row += (i == n ? "\"v" : ",\n\"v") + formatInteger(i) + R"(": {"type": "literal", "value": ")" +
           formatInteger(i) + "\"}";
  // The measured time covers two parses, since the helper reads the document by callback and again
  // by enumerator.
  const auto started = std::chrono::steady_clock::now();
  Reading reading = readJSON(R"({"head": {"vars": []}, "results": {"bindings": [{)" + row + "}]}}");
  // Generous: only a blow-up fails it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_TRUE(reading.ok) << reading.error.description();
  ASSERT_EQ(reading.rows.size(), 1u);
  // No binding may be lost or merged while the row is sorted.
  EXPECT_EQ(reading.rows[0].count(), size_t(n));
  EXPECT_EQ(reading.rows[0].objectForKey("v77777")->value(), "77777");

  // The extra v5 comes after all the others and differs in type and value. The name alone makes it
  // a duplicate, and it must be found among 100,000 entries.
  Reading repeated = readJSON(R"({"head": {"vars": []}, "results": {"bindings": [{)" + row +
                              R"(, "v5": {"type": "uri", "value": "x:5"}}]}})");
  EXPECT_EQ(repeated.error.description(),
            R"(SPARQL-JSON Parsing error: duplicate binding "v5" at /results/bindings/0/v5)");
}

TEST(BRVSPARQLResultsJSONParser, DeeplyNestedIgnoredValuesAreReadWithoutRecursion) {
  // One hundred thousand levels. A reader that called itself for each level would need as many
  // stack frames and could run out of stack.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  Reading reading = readJSON(R"({"unknown": )" + deep + R"(, "head": {"vars": ["x"]}})");
  EXPECT_TRUE(reading.ok);
  // The head comes after the nested value, so finding x shows that the reader left the skipped
  // part at the right place.
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"x"});

  // A bad term object nested that deeply is reported without printing it whole.
  Reading bad = readJSON(R"({"results": {"bindings": [{"x": {"type": "?", "v": )" + deep + "}}]}}");
  // Here the nested value belongs to a term whose type is unknown, so the term has to be quoted in
  // the error. Printing could recurse as well, and a fixed phrase replaces the JSON text.
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.description(),
            "Can't turn JSON object into an RDF Term: (a value nested too deeply to print) at "
            "/results/bindings/0/x");
}

TEST(BRVSPARQLResultsJSONParser, ClassMetadata) {
  // The media type, extensions and protocol names are what the class reports about itself without
  // being instantiated. They are compared in order, with .srj ahead of .json.
  EXPECT_EQ(names(BRVSPARQLResultsJSONParser::handledParserMediaTypes()),
            std::vector<std::string>{"application/sparql-results+json"});
  EXPECT_EQ(names(BRVSPARQLResultsJSONParser::handledFileExtensions()),
            (std::vector<std::string>{".srj", ".json"}));
  EXPECT_EQ(BRVSPARQLResultsJSONParser::interfaceVersion(), 0u);
  EXPECT_EQ(names(BRVSPARQLResultsJSONParser::implementedProtocols()),
            std::vector<std::string>{"BRVSPARQLResultsParser"});

  // Held by reference because the checks below compare addresses: the registered class and the
  // class a parser reports must be this very object, not an equal copy.
  const BRVPluginClass& plugin = BRVSPARQLResultsJSONParser::plugin();
  EXPECT_EQ(plugin.name, "BRVSPARQLResultsJSONParser");
  const auto& classes = BRVSPARQLResultsJSONParser::classesImplementingProtocols();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes.begin()->first, &plugin);
  EXPECT_TRUE(plugin.conformsToProtocol(BRVSPARQLResultsParser::kProtocolName));

  // Creates the parser the generic way, knowing only the plugin description and not the concrete
  // class.
  auto parser = plugin.initWithData("{}", nullptr);
  ASSERT_TRUE(parser);
  EXPECT_EQ(&parser->pluginClass(), &plugin);
  // The plugin returns a general parser, so the results interface has to be asked for. The pointer
  // is borrowed and is valid only while parser owns the object.
  auto* results = dynamic_cast<BRVSPARQLResultsParser*>(parser.get());
  ASSERT_TRUE(results);
  BRVStringSet variables;
  // Reads the document passed here, not the "{}" given at creation, which would be refused for
  // having no head, results or boolean.
  auto rows = results->parseResultsFromData(R"({"boolean": true})", variables);
  ASSERT_TRUE(rows);
  // A boolean answer arrives as a single row through the enumerator too.
  EXPECT_EQ(rows->allObjects().size(), 1u);
}

}  // namespace
