#include "Brevane/BRVSPARQLResultsXMLParser.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/Log.h"

namespace {

struct Reading {
  bool ok = false;
  std::vector<BRVQueryBindings> rows;
  BRVStringSet variables;
  Error error;
};

// Reads through the callback form and checks that the enumerator form agrees with it.
Reading readXML(std::string_view document, BRVStringSet variables = {}) {
  Reading reading;
  reading.variables = variables;
  BRVSPARQLResultsXMLParser reader;
  reading.ok = reader.parseResultsFromData(
      document, reading.variables,
      [&](const BRVQueryBindings& row) { reading.rows.push_back(row); }, &reading.error);

  BRVStringSet again = variables;
  auto rows = BRVSPARQLResultsXMLParser().parseResultsFromData(document, again);
  EXPECT_EQ(rows != nullptr, reading.ok) << document;
  if (rows) {
    EXPECT_EQ(rows->allObjects(), reading.rows) << document;
  }
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.end()),
            std::vector<std::string>(reading.variables.begin(), reading.variables.end()));
  return reading;
}

std::string results(const std::string& head, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n"
         "<head>" + head + "</head>\n<results>" + body + "</results>\n</sparql>\n";
}

// A document with one result binding x to the given term element.
std::string oneTerm(const std::string& term) {
  return results("<variable name=\"x\"/>",
                 "<result><binding name=\"x\">" + term + "</binding></result>");
}

std::vector<std::string> names(const BRVStringSet& set) { return {set.begin(), set.end()}; }

struct TermCase {
  const char* element;
  BRVTermType type;
  const char* value;
  const char* description;
};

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
      // A datatype wins over a language tag in this format.
      {"<literal xml:lang=\"en\" datatype=\"http://example.org/dt\">x</literal>",
       BRVTermTypeLiteral, "x", "\"x\"^^<http://example.org/dt>"},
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
    ASSERT_TRUE(reading.ok) << reading.error.description();
    ASSERT_EQ(reading.rows.size(), 1u);
    BRVTermPtr term = reading.rows[0].objectForKey("x");
    ASSERT_TRUE(term);
    EXPECT_EQ(term->termType(), c.type);
    EXPECT_EQ(term->value(), c.value);
    EXPECT_EQ(term->description(), c.description);
  }
}

TEST(BRVSPARQLResultsXMLParser, LanguageTaggedLiteralsAreLangStrings) {
  Reading reading = readXML(oneTerm("<literal xml:lang=\"DE\">Haus</literal>"));
  ASSERT_EQ(reading.rows.size(), 1u);
  BRVTermPtr term = reading.rows[0].objectForKey("x");
  ASSERT_TRUE(term && term->language() && term->datatype());
  EXPECT_EQ(*term->language(), "de");
  EXPECT_EQ(*term->datatype(), rdf::langString);
}

TEST(BRVSPARQLResultsXMLParser, RowsFollowTheDocumentAndVariablesTheHead) {
  std::string document = results(
      "<variable name=\"y\"/><variable name=\"x\"/><variable name=\"y\"/>",
      "<result><binding name=\"x\"><uri>http://example.org/1</uri></binding>"
      "<binding name=\"y\"><literal>one</literal></binding></result>\n"
      "<result><binding name=\"x\"><uri>http://example.org/2</uri></binding></result>\n"
      "<result></result>");
  // The caller's set is not emptied; new names follow in head order.
  Reading reading = readXML(document, BRVStringSet{"z"});
  ASSERT_TRUE(reading.ok);
  EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"z", "y", "x"}));
  ASSERT_EQ(reading.rows.size(), 3u);
  EXPECT_EQ(reading.rows[0].description(), "{x: <http://example.org/1>, y: \"one\"}");
  // An unbound variable has no entry.
  EXPECT_EQ(reading.rows[1].description(), "{x: <http://example.org/2>}");
  EXPECT_FALSE(reading.rows[1].contains("y"));
  EXPECT_TRUE(reading.rows[2].empty());
}

TEST(BRVSPARQLResultsXMLParser, LaterTermsReplaceEarlierOnesUnderOneName) {
  Reading reading = readXML(results(
      "<variable name=\"x\"/>",
      "<result><binding name=\"x\"><uri>http://example.org/first</uri>"
      "<uri>http://example.org/second</uri></binding>"
      "<binding name=\"x\"><bnode>third</bnode></binding></result>"));
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(reading.rows[0].description(), "{x: _:third}");
}

TEST(BRVSPARQLResultsXMLParser, HeadWithoutResults) {
  for (const char* document :
       {"<sparql><head><variable name=\"a\"/><variable name=\"b\"/></head><results/></sparql>",
        "<sparql><head><variable name=\"a\"/><variable name=\"b\"/></head></sparql>"}) {
    SCOPED_TRACE(document);
    Reading reading = readXML(document);
    EXPECT_TRUE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(names(reading.variables), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(BRVSPARQLResultsXMLParser, BooleanAnswers) {
  const struct {
    const char* text;
    const char* lexicalForm;
    bool value;
  } cases[] = {
      {"true", "true", true},
      {"false", "false", false},
      // The text is taken as it stands.
      {" true\n", " true\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reading reading = readXML(std::string("<sparql><head/><boolean>") + c.text +
                                  "</boolean></sparql>",
                              BRVStringSet{"kept"});
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(names(reading.variables), std::vector<std::string>{"kept"});
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(reading.rows[0].allKeys(), std::vector<std::string>{".bool"});
    auto literal =
        std::dynamic_pointer_cast<const BRVLiteral>(reading.rows[0].objectForKey(kBRVBooleanResultKey));
    ASSERT_TRUE(literal && literal->datatype());
    EXPECT_EQ(literal->value(), c.lexicalForm);
    EXPECT_EQ(*literal->datatype(), xsd::boolean);
    EXPECT_EQ(literal->booleanValue(), c.value);
  }
}

TEST(BRVSPARQLResultsXMLParser, LinksInHeadAndResultsAreIgnored) {
  Reading reading = readXML(results(
      "<variable name=\"x\"/><link href=\"meta.rdf\"/>",
      "<link href=\"more.rdf\"></link>"
      "<result><binding name=\"x\"><uri>http://example.org/a</uri></binding></result>"));
  ASSERT_TRUE(reading.ok) << reading.error.description();
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"x"});

  Reading ask = readXML("<sparql><head><link href=\"q.rq\"/></head><boolean>true</boolean></sparql>");
  EXPECT_TRUE(ask.ok);
  EXPECT_EQ(ask.rows.size(), 1u);
}

TEST(BRVSPARQLResultsXMLParser, ElementsTheFormatLacksFailTheRead) {
  const struct {
    const char* document;
    const char* message;
  } cases[] = {
      {"<sparql><head/><results><result><binding name=\"x\"><foo/></binding></result></results>"
       "</sparql>",
       "Unexpected XML tag </foo>"},
      // Names arrive with their prefix.
      {"<res:sparql xmlns:res=\"http://www.w3.org/2005/sparql-results#\"><res:head/>"
       "</res:sparql>",
       "Unexpected XML tag </res:sparql>"},
      // Case counts.
      {"<sparql><head/><Results/></sparql>", "Unexpected XML tag </Results>"},
      // A link belongs to the head or the results only.
      {"<sparql><head/><results><result><link href=\"a\"/></result></results></sparql>",
       "Unexpected XML tag </link>"},
      // The error that remains is the last one.
      {"<sparql><a/><b/></sparql>", "Unexpected XML tag </b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    Reading reading = readXML(c.document);
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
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
  reader.didEndElement("foo");
  EXPECT_EQ(reader.parseError()->code(), BRVSPARQLResultsErrorUnexpectedEndTag);
  EXPECT_EQ(reader.parseError()->description(), "Unexpected XML tag </foo>");

  // The next parse starts without an error.
  BRVStringSet variables;
  EXPECT_TRUE(reader.parseResultsFromData("<sparql><head/></sparql>", variables));
  EXPECT_FALSE(reader.parseError());
}

TEST(BRVSPARQLResultsXMLParser, TermsWithoutABindingNameFailTheRead) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"<result><binding><uri>http://example.org/a</uri></binding></result>",
       "Missing name attribute in XML tag <binding>"},
      {"<result><binding name=\"x\"><uri>http://example.org/a</uri></binding>"
       "<binding><literal>b</literal></binding></result>",
       "Missing name attribute in XML tag <binding>"},
      {"<result><bnode>b0</bnode></result>", "Missing binding name for XML tag <bnode>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Reading reading = readXML(results("<variable name=\"x\"/>", c.body));
    EXPECT_FALSE(reading.ok);
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_EQ(reading.error.domain(), kBRVSPARQLResultsParseErrorDomain);
    EXPECT_EQ(reading.error.code(), BRVSPARQLResultsErrorMissingBindingName);
    EXPECT_EQ(reading.error.description(), c.message);
  }
}

TEST(BRVSPARQLResultsXMLParser, TermsOutsideAResultAreDropped) {
  Reading reading = readXML(results(
      "<variable name=\"x\"/>",
      "<binding name=\"x\"><uri>http://example.org/stray</uri></binding>"
      "<result><binding name=\"x\"><uri>http://example.org/a</uri></binding></result>"
      "<binding name=\"x\"><uri>http://example.org/after</uri></binding>"));
  ASSERT_TRUE(reading.ok);
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(reading.rows[0].description(), "{x: <http://example.org/a>}");
}

TEST(BRVSPARQLResultsXMLParser, MalformedXMLReturnsTheXMLParsersError) {
  const struct {
    const char* document;
    long code;
    uint64_t line;
  } cases[] = {
      {"", XML_ERROR_NO_ELEMENTS, 1},
      {"not xml", XML_ERROR_SYNTAX, 1},
      {"<sparql>\n<head>\n<variable name=\"x\"/>\n</sparql>", XML_ERROR_TAG_MISMATCH, 4},
      {"<sparql><head/><results><result><binding name=\"x\"><uri>a</uri></binding>",
       XML_ERROR_NO_ELEMENTS, 1},
      {"<sparql><head/><results><result><binding name=\"x\"><literal>&undefined;</literal>"
       "</binding></result></results></sparql>",
       XML_ERROR_UNDEFINED_ENTITY, 1},
      {"<sparql><head/><results><result><binding name=\"x\"><literal>\xC3(</literal>"
       "</binding></result></results></sparql>",
       XML_ERROR_INVALID_TOKEN, 1},
      // A later fatal error replaces an earlier unexpected element.
      {"<sparql><foo/>", XML_ERROR_NO_ELEMENTS, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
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

TEST(BRVSPARQLResultsXMLParser, NamesReadBeforeAFailureStayInTheSet) {
  LogCapture log;
  Reading reading = readXML("<sparql><head><variable name=\"a\"/></head><results><result>");
  EXPECT_FALSE(reading.ok);
  EXPECT_EQ(names(reading.variables), std::vector<std::string>{"a"});
}

TEST(BRVSPARQLResultsXMLParser, EntityDeclarationsDoNotExpandIntoRows) {
  const std::string secret = std::string(QVX_TEST_DATA_DIR) + "/results/entity-target.txt";
  const std::string body =
      "<results><result><binding name=\"x\"><literal>a&e;b</literal></binding></result>"
      "</results></sparql>";
  const std::string laughs =
      "<!ENTITY l0 \"lol\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
      "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
      "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
      "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
      "<!ENTITY e \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">";
  const std::string documents[] = {
      "<!DOCTYPE sparql [<!ENTITY e \"forged\">]><sparql><head/>" + body,
      "<!DOCTYPE sparql [<!ENTITY e SYSTEM \"file://" + secret + "\">]><sparql><head/>" + body,
      // An external DTD is not fetched (it would declare the entity).
      "<!DOCTYPE sparql SYSTEM \"file://" + secret + "\"><sparql><head/>" + body,
      "<!DOCTYPE sparql [" + laughs + "]><sparql><head/>" + body,
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.substr(0, 80));
    Reading reading = readXML(document);
    ASSERT_TRUE(reading.ok) << reading.error.description();
    ASSERT_EQ(reading.rows.size(), 1u);
    EXPECT_EQ(reading.rows[0].objectForKey("x")->value(), "ab");
  }
}

TEST(BRVSPARQLResultsXMLParser, OtherEncodingsArriveAsUTF8) {
  std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sparql><head/><results><result>"
      "<binding name=\"x\"><literal>caf\xE9</literal></binding></result></results></sparql>";
  Reading reading = readXML(latin1);
  ASSERT_TRUE(reading.ok) << reading.error.description();
  EXPECT_EQ(reading.rows.at(0).objectForKey("x")->value(), "caf\xC3\xA9");

  // UTF-16 with its byte-order mark, and UTF-8 with one.
  std::string ascii = "<sparql><head/><results><result><binding name=\"x\"><literal>caf</literal>"
                      "</binding></result></results></sparql>";
  std::string utf16 = "\xFF\xFE";
  for (char c : ascii) utf16 += std::string{c, '\0'};
  for (const std::string& document : {utf16, "\xEF\xBB\xBF" + ascii}) {
    Reading marked = readXML(document);
    ASSERT_TRUE(marked.ok) << marked.error.description();
    EXPECT_EQ(marked.rows.at(0).objectForKey("x")->value(), "caf");
  }
}

TEST(BRVSPARQLResultsXMLParser, AReaderCanBeReused) {
  LogCapture log;
  BRVSPARQLResultsXMLParser reader;
  BRVStringSet variables;
  Error error;
  EXPECT_FALSE(reader.parseResultsFromData("<sparql><oops/></sparql>", variables, nullptr, &error));
  std::vector<BRVQueryBindings> rows;
  EXPECT_TRUE(reader.parseResultsFromData(
      oneTerm("<uri>http://example.org/a</uri>"), variables,
      [&](const BRVQueryBindings& row) { rows.push_back(row); }, &error));
  EXPECT_FALSE(reader.parseError());
  EXPECT_EQ(rows.size(), 1u);
  // A failed read in between leaves nothing behind for the next one.
  EXPECT_FALSE(reader.parseResultsFromData("<sparql><head><variable name=\"q\"/></head><results>"
                                           "<result><binding name=\"q\"><uri>u</uri></binding>",
                                           variables));
  auto again = reader.parseResultsFromData("<sparql><head/><results/></sparql>", variables);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->nextObject());
}

TEST(BRVSPARQLResultsXMLParser, ClassMetadata) {
  EXPECT_EQ(std::vector<std::string>(BRVSPARQLResultsXMLParser::handledParserMediaTypes().begin(),
                                     BRVSPARQLResultsXMLParser::handledParserMediaTypes().end()),
            std::vector<std::string>{"application/sparql-results+xml"});
  EXPECT_EQ(std::vector<std::string>(BRVSPARQLResultsXMLParser::handledFileExtensions().begin(),
                                     BRVSPARQLResultsXMLParser::handledFileExtensions().end()),
            (std::vector<std::string>{".srx", ".xml"}));
  EXPECT_EQ(BRVSPARQLResultsXMLParser::interfaceVersion(), 0u);
  EXPECT_EQ(names(BRVSPARQLResultsXMLParser::implementedProtocols()),
            std::vector<std::string>{"BRVSPARQLResultsParser"});

  const BRVPluginClass& plugin = BRVSPARQLResultsXMLParser::plugin();
  EXPECT_EQ(plugin.name, "BRVSPARQLResultsXMLParser");
  const auto& classes = BRVSPARQLResultsXMLParser::classesImplementingProtocols();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes.begin()->first, &plugin);
  EXPECT_EQ(names(classes.begin()->second), std::vector<std::string>{"BRVSPARQLResultsParser"});
  EXPECT_TRUE(plugin.conformsToProtocol(BRVSPARQLResultsParser::kProtocolName));
  EXPECT_FALSE(plugin.conformsToProtocol("BRVRDFParser"));
  ASSERT_TRUE(plugin.interfaceVersion && plugin.handledParserMediaTypes &&
              plugin.handledFileExtensions && plugin.initWithData);
  EXPECT_EQ(&plugin.handledFileExtensions(), &BRVSPARQLResultsXMLParser::handledFileExtensions());

  // A reader made from the record reads; the data it was made with is kept, not read.
  auto parser = plugin.initWithData("<not-read/>", nullptr);
  ASSERT_TRUE(parser);
  EXPECT_EQ(&parser->pluginClass(), &plugin);
  auto* results = dynamic_cast<BRVSPARQLResultsXMLParser*>(parser.get());
  ASSERT_TRUE(results);
  EXPECT_EQ(results->data(), "<not-read/>");
  BRVStringSet variables;
  EXPECT_TRUE(results->parseResultsFromData("<sparql><head/><results/></sparql>", variables));
}

}  // namespace
