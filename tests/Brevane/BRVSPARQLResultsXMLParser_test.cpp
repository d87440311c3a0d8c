/*
 * Pins down how SPARQL results in XML turn into rows, variable names and errors. Most tests build
 * a document from kSparql, results() or oneTerm() and pass it to readXML, which reads it through
 * both forms of parseResultsFromData and returns what the callback form gave. The tests of direct
 * events, reuse and class data hold a reader of their own, since they need its state between calls
 * or its parseError(). Expected positions are counted in the built text, so a change to the layout
 * of the helpers shifts the lines and columns the error tests expect.
 */
#include "Brevane/BRVSPARQLResultsXMLParser.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"

namespace {

// Outcome of one callback-form read. The rows are copies taken inside the callback, so they stay
// valid after the reader is gone. A test looks at error only after a failed read or to explain
// one.
struct Reading {
  bool ok = false;
  std::vector<BRVQueryBindings> rows;
  BRVStringSet variables;
  Error error;
};

// Reads through the callback form and checks that the enumerator form agrees with it.
Reading readXML(std::string_view document, BRVStringSet variables = {}) {
  Reading reading;
  // The caller's names go in before the read, because the parser adds to this set rather than
  // returning a new one.
  reading.variables = variables;
  BRVSPARQLResultsXMLParser reader;
  reading.ok = reader.parseResultsFromData(
      document, reading.variables,
      [&](const BRVQueryBindings& row) { reading.rows.push_back(row); }, &reading.error);

  // The second read gets its own copy of the starting names and a new reader, so nothing the first
  // read added can hide a difference between the two forms.
  BRVStringSet again = variables;
  auto rows = BRVSPARQLResultsXMLParser().parseResultsFromData(document, again);
  // Failure shows as a null enumerator in one form and as false in the other. These are EXPECT
  // checks because gtest's ASSERT macros return without a value, which a function returning
  // Reading does not allow.
  EXPECT_EQ(rows != nullptr, reading.ok) << document;
  if (rows) {
    EXPECT_EQ(rows->allObjects(), reading.rows) << document;
  }
  // Compared as vectors so that the order of the names counts too. This also runs after a failed
  // read: both forms must leave the same names behind.
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.end()),
            std::vector<std::string>(reading.variables.begin(), reading.variables.end()));
  return reading;
}

// The root element's start tag, in the results namespace.
const std::string kSparql = "<sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">";

std::string results(const std::string& head, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n" + kSparql + "\n<head>" + head + "</head>\n<results>" + body +
         "</results>\n</sparql>\n";
}

// A document with one result binding x to the given term element.
std::string oneTerm(const std::string& term) {
  return results("<variable name=\"x\"/>",
                 "<result><binding name=\"x\">" + term + "</binding></result>");
}

// Copies the set in its own iteration order, so that comparing the vector checks order as well as
// membership.
std::vector<std::string> names(const BRVStringSet& set) { return {set.begin(), set.end()}; }

// One term element and what must come of it: value is the text after XML decoding, description the
// printed form with quotes, escapes, and any tag or datatype. A line break is therefore a real one
// in value but a backslash and an n in description.
struct TermCase {
  const char* element;
  BRVTermType type;
  const char* value;
  const char* description;
};

// Each element is read as the only term of a one-row document, so a wrong value can only come from
// that element.
TEST(BRVSPARQLResultsXMLParser, ReadsEveryTermKind) {
  const TermCase cases[] = {
      {"<uri>http://example.org/a</uri>", BRVTermTypeIRI, "http://example.org/a",
       "<http://example.org/a>"},
      {"<uri>http://example.org/?a=1&amp;b=2</uri>", BRVTermTypeIRI, "http://example.org/?a=1&b=2",
       "<http://example.org/?a=1&b=2>"},
      // Relative references stay as written: results carry no base.
      {"<uri>relative</uri>", BRVTermTypeIRI, "relative", "<relative>"},
      {"<bnode>b0</bnode>", BRVTermTypeBlank, "b0", "_:b0"},
      {"<literal>plain</literal>", BRVTermTypeLiteral, "plain", "\"plain\""},
      {"<literal></literal>", BRVTermTypeLiteral, "", "\"\""},
      {"<literal/>", BRVTermTypeLiteral, "", "\"\""},
      {"<literal xml:lang=\"en-GB\">colour</literal>", BRVTermTypeLiteral, "colour",
       "\"colour\"@en-gb"},
      {"<literal datatype=\"http://www.w3.org/2001/XMLSchema#integer\">5</literal>",
       BRVTermTypeLiteral, "5", "\"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      // A language tag wins over a datatype, as in the JSON format.
      {"<literal xml:lang=\"en\" datatype=\"http://example.org/dt\">x</literal>",
       BRVTermTypeLiteral, "x", "\"x\"@en"},
      {"<literal xml:lang=\"EN\" "
       "datatype=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString\">x</literal>",
       BRVTermTypeLiteral, "x", "\"x\"@en"},
      // Text is taken whole: white space, line breaks, references, CDATA sections.
      {"<literal>  two  words \n</literal>", BRVTermTypeLiteral, "  two  words \n",
       "\"  two  words \\n\""},
      {"<literal>a&amp;b&#x41;&lt;c&gt;\nd</literal>", BRVTermTypeLiteral, "a&bA<c>\nd",
       "\"a&bA<c>\\nd\""},
      {"<literal><![CDATA[a <b> & c]]></literal>", BRVTermTypeLiteral, "a <b> & c",
       "\"a <b> & c\""},
      {"<literal>one<![CDATA[ two ]]>three</literal>", BRVTermTypeLiteral, "one two three",
       "\"one two three\""},
      {"<literal>caf\xC3\xA9 \xE2\x82\xAC</literal>", BRVTermTypeLiteral, "caf\xC3\xA9 \xE2\x82\xAC",
       "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      // Prefixed attribute names other than xml:lang mean nothing here.
      {"<literal lang=\"en\">x</literal>", BRVTermTypeLiteral, "x", "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Reading reading = readXML(oneTerm(c.element));
    // Stops here on failure, since the lines below index the first row and use the term it holds.
    ASSERT_TRUE(reading.ok) << reading.error.description();
    ASSERT_EQ(reading.rows.size(), 1u);
    BRVTermPtr term = reading.rows[0].objectForKey("x");
    ASSERT_TRUE(term);
    EXPECT_EQ(term->termType(), c.type);
    EXPECT_EQ(term->value(), c.value);
    EXPECT_EQ(term->description(), c.description);
  }
}

// The document names no datatype, yet the term has one: a tag alone makes it rdf:langString. The
// tag is folded to lower case, DE to de.
TEST(BRVSPARQLResultsXMLParser, LanguageTaggedLiteralsAreLangStrings) {
  Reading reading = readXML(oneTerm("<literal xml:lang=\"DE\">Haus</literal>"));
  ASSERT_EQ(reading.rows.size(), 1u);
  BRVTermPtr term = reading.rows[0].objectForKey("x");
  // Both accessors are dereferenced below, so each must be non-null first.
  ASSERT_TRUE(term && term->language() && term->datatype());
  EXPECT_EQ(*term->language(), "de");
  EXPECT_EQ(*term->datatype(), rdf::langString);
}

TEST(BRVSPARQLResultsXMLParser, RowsFollowTheDocumentAndVariablesTheHead) {
  // The head names y twice and puts it before x, while the rows bind x first. That tells head
  // order from binding order, and shows that a repeated name is added once.
  std::string document = results(
      "<variable name=\"y\"/><variable name=\"x\"/><variable name=\"y\"/>",
      "<result><binding name=\"x\"><uri>http://example.org/1</uri></binding>"
      "<binding name=\"y\"><literal>one</literal></binding></result>\n"
      "<result><binding name=\"x\"><uri>http://example.org/2</uri></binding></result>\n"
      "<result></result>");
  // The caller's set is not emptied; new names follow in head order.
  Reading reading = readXML(document, BRVStringSet{"z"});
  ASSERT_TRUE(reading.ok);
  // Starting from z, the head y, x, y adds y, then x, and the second y changes nothing.
  EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"z", "y", "x"}));
  ASSERT_EQ(reading.rows.size(), 3u);
  EXPECT_EQ(reading.rows[0].description(), "{x: <http://example.org/1>, y: \"one\"}");
  // An unbound variable has no entry.
  EXPECT_EQ(reading.rows[1].description(), "{x: <http://example.org/2>}");
  EXPECT_FALSE(reading.rows[1].contains("y"));
  // A result element without bindings still counts as a row; it is empty, not skipped.
  EXPECT_TRUE(reading.rows[2].empty());
}

// An empty results element and none at all both read as success with no rows, as long as there is
// a head. A root with nothing in it fails instead; see MalformedStructureFailsTheRead.
TEST(BRVSPARQLResultsXMLParser, HeadWithoutResults) {
  for (const std::string& document :
       {kSparql + "<head><variable name=\"a\"/><variable name=\"b\"/></head><results/></sparql>",
        kSparql + "<head><variable name=\"a\"/><variable name=\"b\"/></head></sparql>"}) {
    SCOPED_TRACE(document);
    Reading reading = readXML(document);
    EXPECT_TRUE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(BRVSPARQLResultsXMLParser, TheResultsNamespaceUnderAnyPrefix) {
  // Begins in the middle of a tag: the first document below ends its own text with the opening
  // bracket and the res prefix, which this completes.
  const std::string body =
      "head><res:variable name=\"x\"/></res:head><res:results><res:result>"
      "<res:binding name=\"x\"><res:literal xml:lang=\"en\">a</res:literal></res:binding>"
      "</res:result></res:results></res:sparql>";
  // The second element is wrapped in std::string because a braced list in a range-for needs one
  // element type, and the first is already a string through its concatenation with body.
  for (const std::string& document :
       {"<res:sparql xmlns:res=\"http://www.w3.org/2005/sparql-results#\"><res:" + body,
        std::string(
        // A prefix declared on the way down, and the default namespace inside it.
        "<res:sparql xmlns:res=\"http://www.w3.org/2005/sparql-results#\"><res:head "
        "xmlns=\"http://www.w3.org/2005/sparql-results#\"><variable name=\"x\"/></res:head>"
        "<res:results xmlns=\"http://www.w3.org/2005/sparql-results#\"><result>"
        "<binding name=\"x\"><literal xml:lang=\"en\">a</literal></binding>"
        "</result></res:results></res:sparql>")}) {
    SCOPED_TRACE(document);
    Reading reading = readXML(document);
    ASSERT_TRUE(reading.ok) << reading.error.description();
    EXPECT_EQ(names(reading.variables), std::vector<std::string>{"x"});
    ASSERT_EQ(reading.rows.size(), 1u);
    // Both documents must give the same row, so matching goes by namespace and local name and the
    // prefix has no effect.
    EXPECT_EQ(reading.rows[0].description(), "{x: \"a\"@en}");
  }

  // Elements outside the namespace are not the format's, whatever their names.
  const struct {
    // The cases are no namespace at all, a foreign one, one switched off for the head alone, and
    // one that lacks only the final # sign. The last shows that the namespace must match exactly.
    std::string document;
    const char* message;
  } refused[] = {
      {"<sparql><head/></sparql>",
       "Unexpected XML tag </sparql> at line 1, column 1"},
      {"<sparql xmlns=\"http://example.org/other#\"><head/><results/></sparql>",
       "Unexpected XML tag </sparql> at line 1, column 1"},
      {kSparql + "<head xmlns=\"\"/></sparql>", "Unexpected XML tag </head> at line 1, column 56"},
      {"<x:sparql xmlns:x=\"http://www.w3.org/2005/sparql-results\"/>",
       "Unexpected XML tag </x:sparql> at line 1, column 1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.document);
    Reading reading = readXML(c.document);
    EXPECT_FALSE(reading.ok);
    // The start tag fails first, but the matching end tag records its own error over it, so the
    // end-tag code is what the caller sees. The position is still that of the start tag: in the
    // first case the end tag is at column 16, yet the message says column 1.
    EXPECT_EQ(reading.error.code(), BRVSPARQLResultsErrorUnexpectedEndTag);
    EXPECT_EQ(reading.error.description(), c.message);
  }
  // The start of such an element says why it is unexpected.
  BRVSPARQLResultsXMLParser reader;
  // Expat ends an attribute list with a null pointer, so this is an element without attributes.
  const char* attributes[] = {nullptr};
  // The name arrives as namespace, local name and prefix, separated by the byte 1. The C++ hex
  // escape takes as many hex digits as follow it, which works here because s and o are not hex
  // digits; a local name starting with a to f would need the literal split.
  reader.didStartElement("http://example.org/other#\x01sparql\x01o", attributes);
  ASSERT_TRUE(reader.parseError());
  // The event was sent outside a parse, so the message carries no line or column.
  EXPECT_EQ(reader.parseError()->description(),
            "Unexpected XML tag <o:sparql> (not in the namespace "
            "http://www.w3.org/2005/sparql-results#)");
}

TEST(BRVSPARQLResultsXMLParser, BooleanAnswers) {
  // The xsd:boolean forms after white space is collapsed, read as the shared literals.
  const struct {
    // White space around the word is dropped before matching, and a CDATA section counts as plain
    // text.
    const char* text;
    bool value;
  } answers[] = {
      {"true", true}, {"false", false}, {"1", true}, {"0", false},
      {" true\n", true}, {"\n  false \t", false}, {"<![CDATA[true]]>", true},
  };
  for (const auto& c : answers) {
    SCOPED_TRACE(c.text);
    // The head is empty and the caller's set has one name, so the check below shows that a boolean
    // answer adds no variable for itself.
    Reading reading = readXML(kSparql + "<head/><boolean>" + c.text + "</boolean></sparql>",
                              BRVStringSet{"kept"});
    ASSERT_TRUE(reading.ok) << reading.error.description();
    EXPECT_EQ(names(reading.variables), std::vector<std::string>{"kept"});
    ASSERT_EQ(reading.rows.size(), 1u);
    // The answer comes as a single row with one key. The key is spelled out here so that a changed
    // constant fails the test; the next check uses the constant.
    EXPECT_EQ(reading.rows[0].allKeys(), std::vector<std::string>{".bool"});
    // Compares pointers, so an equal but newly made literal would fail.
    EXPECT_EQ(reading.rows[0].objectForKey(kBRVBooleanResultKey),
              c.value ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral());
  }
  // Matching is by case and by the whole text: inner white space as in t rue is not removed, and
  // an empty or blank element is no answer.
  for (const char* text : {"TRUE", "yes", "", "  ", "t rue", "2", "true false"}) {
    SCOPED_TRACE(text);
    Reading reading = readXML(kSparql + "<head/>\n<boolean>" + text + "</boolean></sparql>");
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.code(), BRVSPARQLResultsErrorInvalidBoolean);
    EXPECT_EQ(reading.error.description(), "Invalid answer \"" + std::string(text) +
                                               "\" in XML tag <boolean> at line 2, column 1");
  }
  // A long text is quoted in part.
  Reading reading = readXML(kSparql + "<head/><boolean>" + std::string(100000, 'x') + "</boolean></sparql>");
  // Of the 100,000 characters 64 are quoted, and the dots after the closing quote mark the cut.
  // Column 63 is the 55 characters of the root tag plus 7 for the head, plus 1.
  EXPECT_EQ(reading.error.description(),
            "Invalid answer \"" + std::string(64, 'x') + "\"... in XML tag <boolean> at line 1, column 63");
}

// A link may stand in the head or directly in the results and leaves neither a row nor a variable.
// Inside a result it is an error, as a case in MalformedStructureFailsTheRead shows.
TEST(BRVSPARQLResultsXMLParser, LinksInHeadAndResultsAreIgnored) {
  Reading reading = readXML(results(
      "<variable name=\"x\"/><link href=\"meta.rdf\"/>",
      "<link href=\"more.rdf\"></link>"
      "<result><binding name=\"x\"><uri>http://example.org/a</uri></binding></result>"));
  ASSERT_TRUE(reading.ok) << reading.error.description();
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"x"});

  Reading ask = readXML(kSparql + "<head><link href=\"q.rq\"/></head><boolean>true</boolean></sparql>");
  EXPECT_TRUE(ask.ok);
  EXPECT_EQ(ask.rows.size(), 1u);
}

TEST(BRVSPARQLResultsXMLParser, ElementsTheFormatLacksFailTheRead) {
  // Columns follow from the root tag's 55 characters and the empty head's 7: what comes next is at
  // column 63. In the case with two unknown elements the first takes 4 characters, which puts the
  // second at 67.
  const struct {
    std::string document;
    const char* message;
  } cases[] = {
      {kSparql + "<head/><results><result><binding name=\"x\"><foo/></binding></result></results>"
                 "</sparql>",
       "Unexpected XML tag </foo> at line 1, column 98"},
      // Case counts.
      {kSparql + "<head/><Results/></sparql>", "Unexpected XML tag </Results> at line 1, column 63"},
      // The error that remains is the last one.
      {kSparql + "<head/><a/><b/></sparql>", "Unexpected XML tag </b> at line 1, column 67"},
      // A long name is shown in part.
      {kSparql + "<head/><" + std::string(5000, 'n') + "/></sparql>",
       "Unexpected XML tag </nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...> at line 1, "
       "column 63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    Reading reading = readXML(c.document);
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    // Domain and code are written as literal values, so that changing either constant, which
    // callers may compare against, fails here.
    EXPECT_EQ(reading.error.domain(), "us.ombrel.quarvex.rdf-xml.parse-error");
    EXPECT_EQ(reading.error.code(), 1);
    EXPECT_EQ(reading.error.description(), c.message);
  }
}

TEST(BRVSPARQLResultsXMLParser, StartAndEndTagsOfUnknownElementsHaveTheirOwnCodes) {
  // Within a well-formed document every start has its end, so drive the events directly.
  BRVSPARQLResultsXMLParser reader;
  const char* attributes[] = {nullptr};
  reader.didStartElement("foo", attributes);
  ASSERT_TRUE(reader.parseError());
  EXPECT_EQ(reader.parseError()->domain(), kBRVSPARQLResultsParseErrorDomain);
  EXPECT_EQ(reader.parseError()->code(), BRVSPARQLResultsErrorUnexpectedStartTag);
  EXPECT_EQ(reader.parseError()->description(), "Unexpected XML tag <foo>");
  // Sent without a matching start on purpose: the end handler must set its own code and replace
  // the start tag's error rather than keep the first.
  reader.didEndElement("foo");
  EXPECT_EQ(reader.parseError()->code(), BRVSPARQLResultsErrorUnexpectedEndTag);
  EXPECT_EQ(reader.parseError()->description(), "Unexpected XML tag </foo>");

  // The next parse starts without an error.
  BRVStringSet variables;
  // A successful parse must clear the error left by the direct events, or parseError() would
  // report a fault of an earlier read.
  EXPECT_TRUE(reader.parseResultsFromData(kSparql + "<head/></sparql>", variables));
  EXPECT_FALSE(reader.parseError());
}

TEST(BRVSPARQLResultsXMLParser, MalformedStructureFailsTheRead) {
  // Each fault is named with where it is, and no row survives it.
  const struct {
    // Shown by SCOPED_TRACE in place of the document, as several of these differ only in one
    // element.
    const char* name;
    std::string document;
    long code;
    const char* message;
    uint64_t line, column;
  } cases[] = {
      {"two bindings of one name",
       results("<variable name=\"x\"/>",
               "<result><binding name=\"x\"><uri>http://e/1</uri></binding>\n"
               "<binding name=\"y\"><uri>http://e/2</uri></binding>\n"
               "  <binding name=\"x\"><bnode>b</bnode></binding></result>"),
       BRVSPARQLResultsErrorDuplicateBinding, "Duplicate binding name \"x\" in XML tag <result>", 6, 3},
      {"two terms in one binding",
       results("", "<result><binding name=\"x\"><uri>http://e/1</uri><uri>http://e/2</uri></binding>"
                   "</result>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <uri>: <binding> has a term already",
       4, 57},
      {"a term in a term",
       results("", "<result><binding name=\"x\"><uri>a<literal>b</literal></uri></binding></result>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <literal> inside <uri>", 4, 42},
      {"a result in a result (the outer binding would be lost)",
       results("", "<result><binding name=\"x\"><uri>a</uri></binding><result></result></result>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <result> inside <result>", 4, 58},
      {"a binding outside a result",
       results("", "<binding name=\"x\"><uri>http://e/stray</uri></binding><result/>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <binding> inside <results>", 4, 10},
      {"a term outside a binding", results("", "<result><bnode>b0</bnode></result>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <bnode> inside <result>", 4, 18},
      {"a boolean beside results", kSparql + "<head/><results/>\n<boolean>true</boolean></sparql>",
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <boolean> after <results>", 2, 1},
      {"two heads", kSparql + "<head/><head/></sparql>", BRVSPARQLResultsErrorUnexpectedStartTag,
       "Unexpected XML tag <head> after another", 1, 63},
      {"a head after the results", kSparql + "<results/><head/></sparql>",
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <head> after <results>", 1, 66},
      {"a variable outside the head", kSparql + "<head/><variable name=\"x\"/></sparql>",
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <variable> inside <sparql>", 1, 63},
      {"a link inside a result", results("", "<result><link href=\"a\"/></result>"),
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <link> inside <result>", 4, 18},
      {"another document element", "<results xmlns=\"http://www.w3.org/2005/sparql-results#\"/>",
       BRVSPARQLResultsErrorUnexpectedStartTag, "Unexpected XML tag <results> as the document element", 1, 1},
      {"nothing inside", kSparql + "</sparql>", BRVSPARQLResultsErrorInvalidDocument,
       "XML tag <sparql> without <head>, <results> or <boolean>", 1, 1},
      {"a binding without a name", results("", "<result><binding><uri>http://e/a</uri></binding></result>"),
       BRVSPARQLResultsErrorMissingBindingName, "Missing name attribute in XML tag <binding>", 4, 18},
      {"an empty language tag", results("", "<result><binding name=\"x\"><literal xml:lang=\"\">a</literal>"
                                            "</binding></result>"),
       BRVSPARQLResultsErrorInvalidLiteral, "Invalid XML tag <literal>: a literal with an empty language tag",
       4, 36},
      {"rdf:langString without a tag",
       results("", "<result><binding name=\"x\">\n<literal "
                   "datatype=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString\">a</literal>"
                   "</binding></result>"),
       BRVSPARQLResultsErrorInvalidLiteral,
       "Invalid XML tag <literal>: a literal of datatype rdf:langString without a language tag", 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading = readXML(c.document);
    EXPECT_FALSE(reading.ok);
    // The callback must not have been called at all, even where the document also holds a result
    // that would be valid alone.
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.domain(), kBRVSPARQLResultsParseErrorDomain);
    EXPECT_EQ(reading.error.code(), c.code);
    // The table leaves the position out of message, so one pair of numbers checks both the text
    // and the userInfo entries below.
    EXPECT_EQ(reading.error.description(),
              c.message + stringWithFormat(" at line %lu, column %lu", c.line, c.column));
    // Lines and columns count from 1, so the fallback 0 can match no expected value and an absent
    // entry fails the check.
    EXPECT_EQ(reading.error.userInfo().value("line", uint64_t{0}), c.line);
    EXPECT_EQ(reading.error.userInfo().value("column", uint64_t{0}), c.column);
  }
}

// Guards the cost of a row against its number of bindings, and the duplicate check that must hold
// at the same size.
TEST(BRVSPARQLResultsXMLParser, ManyBindingsInOneRow) {
  // Rows are sorted once when they end: 100,000 bindings used to take over half a minute.
  const int n = 100000;
  std::string body = "<result>";
  // Counts down, so the names do not arrive already sorted. Each binding ends with a line break
  // and so takes one line, which the position of the repeat below relies on.
  for (int i = n; i > 0; --i)
    body += "<binding name=\"v" + formatInteger(i) + "\"><literal>" + formatInteger(i) +
            "</literal></binding>\n";
  const auto started = std::chrono::steady_clock::now();
  // The head is empty: bindings need no declared variable. The time measured covers both reads
  // made by readXML and the comparison of their rows.
  Reading reading = readXML(results("", body + "</result>"));
  // Generous: only a blow-up fails it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_TRUE(reading.ok) << reading.error.description();
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(reading.rows[0].count(), size_t(n));
  // Each value repeats the number in its name, so a lookup that lands on a neighbour would show.
  EXPECT_EQ(reading.rows[0].objectForKey("v77777")->value(), "77777");

  // A repeat far down is found and placed.
  Reading repeated = readXML(results("", body + "<binding name=\"v5\"><literal/></binding></result>"));
  EXPECT_EQ(repeated.error.description(),
            "Duplicate binding name \"v5\" in XML tag <result> at line 100004, column 1");
}

TEST(BRVSPARQLResultsXMLParser, MalformedXMLReturnsTheXMLParsersError) {
  const struct {
    std::string document;
    // Expat's own error number. These faults are reported in the XML parser's error domain, not
    // the results domain, so the two sets of codes cannot be confused.
    long code;
    uint64_t line;
  } cases[] = {
      {"", XML_ERROR_NO_ELEMENTS, 1},
      {"not xml", XML_ERROR_SYNTAX, 1},
      {kSparql + "\n<head>\n<variable name=\"x\"/>\n</sparql>", XML_ERROR_TAG_MISMATCH, 4},
      {kSparql + "<head/><results><result><binding name=\"x\"><uri>a</uri></binding>",
       XML_ERROR_NO_ELEMENTS, 1},
      {kSparql + "<head/><results><result><binding name=\"x\"><literal>&undefined;</literal>"
                 "</binding></result></results></sparql>",
       XML_ERROR_UNDEFINED_ENTITY, 1},
      {kSparql + "<head/><results><result><binding name=\"x\"><literal>\xC3(</literal>"
                 "</binding></result></results></sparql>",
       XML_ERROR_INVALID_TOKEN, 1},
      // An undeclared prefix.
      {"<res:sparql/>", XML_ERROR_UNBOUND_PREFIX, 1},
      // A later fatal error replaces an earlier unexpected element.
      {kSparql + "<foo/>", XML_ERROR_NO_ELEMENTS, 1},
  };
  // A document that simply stops is reported as having no elements, the same code as an empty one.
  // The invalid-token case has a byte that opens a two-byte UTF-8 sequence, followed by a bracket
  // that cannot continue it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // Declared inside the loop, so a line logged for one case cannot satisfy the check of the
    // next.
    LogCapture log;
    Reading reading = readXML(c.document);
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.domain(), kBRVXMLParserErrorDomain);
    EXPECT_EQ(reading.error.code(), c.code);
    EXPECT_EQ(reading.error.userInfo().value("line", uint64_t{0}), c.line);
    EXPECT_TRUE(log.contains("XML parse error: " + reading.error.description()))
        << reading.error.description();
  }
}

// Names go into the caller's set as the head is read and are not taken back when the document
// later breaks off. A caller that wants all or nothing must pass a copy.
TEST(BRVSPARQLResultsXMLParser, NamesReadBeforeAFailureStayInTheSet) {
  LogCapture log;
  Reading reading = readXML(kSparql + "<head><variable name=\"a\"/></head><results><result>");
  EXPECT_FALSE(reading.ok);
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"a"});
}

TEST(BRVSPARQLResultsXMLParser, DocumentTypesAreRefused) {
  // Entities declared in a document type used to vanish from the text that used them; a
  // results document never needs one, so none is read at all, nor any file it names.
  const std::string secret = std::string(QVX_TEST_DATA_DIR) + "/results/entity-target.txt";
  // The only place where the entity e is used; the brackets mark where its text would go.
  const std::string body =
      "<results><result><binding name=\"x\"><literal>[&e;]</literal></binding></result>"
      "</results></sparql>";
  // Each level repeats the one before ten times. From l0 with 3 characters, l6 stands for a
  // million copies and e for ten million, which is 30 million characters from a few hundred.
  // Refusing the declaration itself means that no expansion is begun.
  const std::string laughs =
      "<!ENTITY l0 \"lol\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
      "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
      "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
      "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
      "<!ENTITY e \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">";
  const std::string documents[] = {
      "<!DOCTYPE sparql [<!ENTITY e \"forged\">]>" + kSparql + "<head/>" + body,
      "<!DOCTYPE sparql [<!ENTITY e SYSTEM \"file://" + secret + "\">]>" + kSparql + "<head/>" + body,
      "<!DOCTYPE sparql SYSTEM \"file://" + secret + "\">" + kSparql + "<head/>" + body,
      "<!DOCTYPE sparql [" + laughs + "]>" + kSparql + "<head/>" + body,
  };
  for (const auto& document : documents) {
    // Cut to 80 characters, as the nested entities make the last document long.
    SCOPED_TRACE(document.substr(0, 80));
    Reading reading = readXML(document);
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.code(), BRVSPARQLResultsErrorDocumentType);
    // The column is left open; only the line is checked, below.
    EXPECT_TRUE(reading.error.description().starts_with(
        "Unexpected document type declaration <!DOCTYPE sparql> at line 1, column "))
        << reading.error.description();
    EXPECT_EQ(reading.error.userInfo().value("line", uint64_t{0}), 1u);
  }
  // The entities every document has still stand for their characters.
  Reading plain = readXML(oneTerm("<literal>[&amp;&lt;&gt;&quot;&apos;&#233;]</literal>"));
  ASSERT_TRUE(plain.ok);
  // The numeric reference 233 is U+00E9, which is the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(plain.rows.at(0).objectForKey("x")->value(), "[&<>\"'\xC3\xA9]");
}

TEST(BRVSPARQLResultsXMLParser, OtherEncodingsArriveAsUTF8) {
  // In ISO-8859-1 the single byte E9 is the accented letter. Read as UTF-8 it would be malformed
  // here, so success shows that the declared encoding was honoured.
  std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kSparql + "<head/><results><result>"
      "<binding name=\"x\"><literal>caf\xE9</literal></binding></result></results></sparql>";
  Reading reading = readXML(latin1);
  ASSERT_TRUE(reading.ok) << reading.error.description();
  EXPECT_EQ(reading.rows.at(0).objectForKey("x")->value(), "caf\xC3\xA9");

  // UTF-16 with its byte-order mark, and UTF-8 with one.
  std::string ascii = kSparql + "<head/><results><result><binding name=\"x\"><literal>caf</literal>"
                      "</binding></result></results></sparql>";
  // FF FE marks little-endian order, so each ASCII character is followed by a zero byte. There is
  // no XML declaration, which leaves the mark as the only sign of the encoding.
  std::string utf16 = "\xFF\xFE";
  // The braces matter: they make a string of two characters. With parentheses the first argument
  // would be a count, giving 60 zero bytes for the character with code 60.
  for (char c : ascii) utf16 += std::string{c, '\0'};
  for (const std::string& document : {utf16, "\xEF\xBB\xBF" + ascii}) {
    Reading marked = readXML(document);
    ASSERT_TRUE(marked.ok) << marked.error.description();
    EXPECT_EQ(marked.rows.at(0).objectForKey("x")->value(), "caf");
  }
}

// One reader goes through a failure, a success, a second failure and a success, with the same
// variable set throughout.
TEST(BRVSPARQLResultsXMLParser, AReaderCanBeReused) {
  LogCapture log;
  BRVSPARQLResultsXMLParser reader;
  BRVStringSet variables;
  Error error;
  // A null callback is accepted when only the outcome is wanted.
  EXPECT_FALSE(reader.parseResultsFromData(kSparql + "<oops/></sparql>", variables, nullptr, &error));
  std::vector<BRVQueryBindings> rows;
  EXPECT_TRUE(reader.parseResultsFromData(
      oneTerm("<uri>http://example.org/a</uri>"), variables,
      [&](const BRVQueryBindings& row) { rows.push_back(row); }, &error));
  EXPECT_FALSE(reader.parseError());
  EXPECT_EQ(rows.size(), 1u);
  // A failed read in between leaves nothing behind for the next one.
  EXPECT_FALSE(reader.parseResultsFromData(kSparql + "<head><variable name=\"q\"/></head><results>"
                                           "<result><binding name=\"q\"><uri>u</uri></binding>",
                                           variables));
  auto again = reader.parseResultsFromData(kSparql + "<head/><results/></sparql>", variables);
  // An empty result is an enumerator with nothing in it; a null one would mean failure.
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->nextObject());
}

TEST(BRVSPARQLResultsXMLParser, ClassMetadata) {
  // begin and end come from separate calls, which is valid only while the function returns a
  // reference to one lasting container.
  EXPECT_EQ(std::vector<std::string>(BRVSPARQLResultsXMLParser::handledParserMediaTypes().begin(),
                                     BRVSPARQLResultsXMLParser::handledParserMediaTypes().end()),
            std::vector<std::string>{"application/sparql-results+xml"});
  EXPECT_EQ(std::vector<std::string>(BRVSPARQLResultsXMLParser::handledFileExtensions().begin(),
                                     BRVSPARQLResultsXMLParser::handledFileExtensions().end()),
            (std::vector<std::string>{".srx", ".xml"}));
  EXPECT_EQ(BRVSPARQLResultsXMLParser::interfaceVersion(), 0u);
  EXPECT_EQ(names(BRVSPARQLResultsXMLParser::implementedProtocols()),
            std::vector<std::string>{"BRVSPARQLResultsParser"});

  // The record must describe the same class as the static functions above, so name, protocols and
  // functions are checked through both.
  const BRVPluginClass& plugin = BRVSPARQLResultsXMLParser::plugin();
  EXPECT_EQ(plugin.name, "BRVSPARQLResultsXMLParser");
  const auto& classes = BRVSPARQLResultsXMLParser::classesImplementingProtocols();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes.begin()->first, &plugin);
  EXPECT_EQ(names(classes.begin()->second), std::vector<std::string>{"BRVSPARQLResultsParser"});
  EXPECT_TRUE(plugin.conformsToProtocol(BRVSPARQLResultsParser::kProtocolName));
  EXPECT_FALSE(plugin.conformsToProtocol("BRVRDFParser"));
  // These members are optional in the record, so they are tested before the calls below use them.
  ASSERT_TRUE(plugin.interfaceVersion && plugin.handledParserMediaTypes &&
              plugin.handledFileExtensions && plugin.initWithData);
  // Compares addresses: the record hands out the same container, not a copy.
  EXPECT_EQ(&plugin.handledFileExtensions(), &BRVSPARQLResultsXMLParser::handledFileExtensions());

  // A reader made from the record reads; the data it was made with is kept, not read.
  auto parser = plugin.initWithData("<not-read/>", nullptr);
  ASSERT_TRUE(parser);
  EXPECT_EQ(&parser->pluginClass(), &plugin);
  // The record's function returns a more general parser type, and the cast shows that it made this
  // class. The local name hides the results() helper for the rest of the test.
  auto* results = dynamic_cast<BRVSPARQLResultsXMLParser*>(parser.get());
  ASSERT_TRUE(results);
  EXPECT_EQ(results->data(), "<not-read/>");
  BRVStringSet variables;
  EXPECT_TRUE(results->parseResultsFromData(kSparql + "<head/><results/></sparql>", variables));
}

}  // namespace
