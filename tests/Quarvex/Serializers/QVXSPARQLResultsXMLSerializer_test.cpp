/*
 * Checks the XML results writer from single escaped strings up to whole documents. Rows and a
 * variable set go through the write helper and are compared byte for byte, while dataForTerm, the
 * two escape functions and dataFromBoolean are also called directly. Further tests write to file
 * descriptors, inspect the plug-in record, and feed the output to the XML results parser to see
 * that head and rows survive. Expected documents are built on kStart, so a change to the opening
 * lines shows up in all of them.
 */
#include "Quarvex/Serializers/QVXSPARQLResultsXMLSerializer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Brevane/BRVVariable.h"
#include "Platform/FileHandle.h"
#include "support/TemporaryFolder.h"
#include "support/ResultsWriters.h"

namespace {

// The opening shared by row and boolean documents. It stops inside the head element, so what
// follows must be the variables or the closing head tag.
const std::string kStart =
    "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n"
    "<head>\n";

std::string write(const std::vector<BRVQueryBindings>& rows, const BRVVariableSet& vars,
                  BRVSerializerDelegatePtr delegate = nullptr) {
  return writeResults<QVXSPARQLResultsXMLSerializer>(rows, vars, std::move(delegate));
}

// Writes the whole value in place of every term.
class FixedTextDelegate final : public BRVSerializerDelegate {
 public:
  // Blank nodes and objects that are not terms get no text, which makes the writer fall back to
  // its own.
  std::optional<std::string> stringFromObject(const BRVObject* object) const override {
    auto* term = dynamic_cast<const BRVTerm*>(object);
    if (!term || term->isBlank()) return std::nullopt;
    if (term->isIRI()) return "ex:" + term->value().substr(term->value().rfind('/') + 1);
    // The angle brackets are there to show that a delegate's text is escaped like any other.
    return "<" + term->value() + ">";
  }
};

TEST(QVXSPARQLResultsXMLSerializer, WritesTheDocumentLineByLine) {
  // An unbound variable gets no binding element at all: the second row has only s and the third
  // only o. The name "unlisted" is not in the variable set, so its value is left out. The last row
  // binds nothing but still gives a result element, which keeps the number of rows.
  std::vector<BRVQueryBindings> rows{
      {{"s", BRVIRI::initWithValue("http://example.org/a")},
       {"o", BRVLiteral::initWithValue("plain")}},
      {{"s", BRVBlank::initWithValue("b1")}},
      {{"o", BRVLiteral::initWithValueDatatype("5", xsd::integer)},
       {"unlisted", BRVLiteral::initWithValue("never written")}},
      {},
  };
  // Columns follow the set's order, not the names' order.
  EXPECT_EQ(write(rows, variables({"s", "o"})),
            kStart +
                "\t<variable name=\"s\"/>\n"
                "\t<variable name=\"o\"/>\n"
                "</head>\n<results>\n"
                "\t<result>\n"
                "\t\t<binding name=\"s\"><uri>http://example.org/a</uri></binding>\n"
                "\t\t<binding name=\"o\"><literal>plain</literal></binding>\n"
                "\t</result>\n"
                "\t<result>\n"
                "\t\t<binding name=\"s\"><bnode>b1</bnode></binding>\n"
                "\t</result>\n"
                "\t<result>\n"
                "\t\t<binding name=\"o\"><literal "
                "datatype=\"http://www.w3.org/2001/XMLSchema#integer\">5</literal></binding>\n"
                "\t</result>\n"
                "\t<result>\n"
                "\t</result>\n"
                "</results>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, EmptyHeadsAndEmptyResults) {
  // Without rows the results element is still opened and closed, so the document remains one of
  // rows and not a boolean one.
  EXPECT_EQ(write({}, variables({"x"})),
            kStart + "\t<variable name=\"x\"/>\n</head>\n<results>\n</results>\n</sparql>\n");
  EXPECT_EQ(write({}, {}), kStart + "</head>\n<results>\n</results>\n</sparql>\n");
  // A boolean row has no variable of its own to be written under.
  EXPECT_EQ(write({{{".bool", BRVLiteral::trueLiteral()}}}, {}),
            kStart + "</head>\n<results>\n\t<result>\n\t</result>\n</results>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, TermElements) {
  QVXSPARQLResultsXMLSerializer serializer;
  struct Case {
    BRVTermPtr term;
    // Empty for a term that has no element of its own, as with the variable in the last case.
    std::optional<std::string> element;
  };
  // The language and the datatype become attributes, and a plain literal has neither. The carriage
  // return is written as a character reference because an XML parser turns a raw "\r\n" into a
  // single line feed; the line feed itself may stay raw in text.
  const Case cases[] = {
      {BRVLiteral::initWithValueLanguage("a<b & \"c\"", "en"),
       "<literal xml:lang=\"en\">a&lt;b &amp; &quot;c&quot;</literal>"},
      {BRVLiteral::initWithValueDatatype("x", "http://example.org/t?a=1&b=2"),
       "<literal datatype=\"http://example.org/t?a=1&amp;b=2\">x</literal>"},
      {BRVLiteral::initWithValue("line\nbreak\tand tab, ünï"),
       "<literal>line\nbreak\tand tab, ünï</literal>"},
      {BRVLiteral::initWithValue("windows\r\nline"), "<literal>windows&#xD;\nline</literal>"},
      {BRVIRI::initWithValue("http://example.org/?q='x'>"),
       "<uri>http://example.org/?q=&#x27;x&#x27;&gt;</uri>"},
      {BRVBlank::initWithValue("b1"), "<bnode>b1</bnode>"},
      {BRVVariable::initWithValue("v"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serializer.dataForTerm(*c.term), c.element) << c.term->description();
  }
}

TEST(QVXSPARQLResultsXMLSerializer, EscapingReplacesTheMarkupCharactersAndWhatXMLCannotCarry) {
  // Control characters such as backspace and 0x1F are not allowed in XML 1.0, nor are U+FFFE and
  // U+FFFF. The case with those two also holds U+FFFD and U+FFFC, which are legal and must pass
  // unchanged. The split string literal is needed because a hex escape runs on as long as hex
  // digits follow, and the b would be read as one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"&<>\"'", "&amp;&lt;&gt;&quot;&#x27;"},
      // Entities in the input are text, so their ampersand is escaped once.
      {"&lt;&amp;", "&amp;lt;&amp;amp;"},
      {"a\rb\nc\td", "a&#xD;b\nc\td"},
      {"\xF0\x9F\x98\x80 é", "\xF0\x9F\x98\x80 é"},
      // What XML cannot carry at all becomes U+FFFD; its neighbours stay.
      {"a\bb\x1F", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBC",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBC"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(QVXSPARQLResultsXMLSerializer::xmlSimpleEscapeString(text), escaped) << text;
  }
  // Attribute values keep their line feeds and tabs through a reader's normalisation.
  EXPECT_EQ(QVXSPARQLResultsXMLSerializer::xmlAttributeEscapeString("a\nb\tc\r<"),
            "a&#xA;b&#x9;c&#xD;&lt;");
}

TEST(QVXSPARQLResultsXMLSerializer, VariableNamesAreEscapedLikeText) {
  // Unescaped, the quote would end the name attribute early and the < would make the document
  // ill-formed. The name is written twice, in the head and in the binding, and both places need
  // the escape.
  std::vector<BRVQueryBindings> rows{{{"a\"<b", BRVLiteral::initWithValue("1")}}};
  EXPECT_EQ(write(rows, variables({"a\"<b"})),
            kStart +
                "\t<variable name=\"a&quot;&lt;b\"/>\n</head>\n<results>\n\t<result>\n"
                "\t\t<binding name=\"a&quot;&lt;b\"><literal>1</literal></binding>\n"
                "\t</result>\n</results>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, BoundVariablesLeaveTheBindingEmpty) {
  // A variable used as a value has no element, as dataForTerm shows by returning nothing. The
  // binding is still written around that gap, unlike the binding of an unbound name, which is left
  // out.
  std::vector<BRVQueryBindings> rows{{{"x", BRVVariable::initWithValue("y")}}};
  EXPECT_EQ(write(rows, variables({"x"})),
            kStart +
                "\t<variable name=\"x\"/>\n</head>\n<results>\n\t<result>\n"
                "\t\t<binding name=\"x\"></binding>\n\t</result>\n</results>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, TheDelegatesTextReplacesTheValueOfEveryKind) {
  // The delegate changes only the text inside the element. The kind of element and the language
  // still come from the term, so "hi" is written as an escaped <hi> within a literal tagged en.
  // The delegate declines the blank node, which keeps its label b7.
  std::vector<BRVQueryBindings> rows{
      {{"i", BRVIRI::initWithValue("http://example.org/ns/thing")},
       {"l", BRVLiteral::initWithValueLanguage("hi", "en")},
       {"b", BRVBlank::initWithValue("b7")}},
  };
  EXPECT_EQ(write(rows, variables({"i", "l", "b"}), std::make_shared<FixedTextDelegate>()),
            kStart +
                "\t<variable name=\"i\"/>\n\t<variable name=\"l\"/>\n\t<variable name=\"b\"/>\n"
                "</head>\n<results>\n\t<result>\n"
                "\t\t<binding name=\"i\"><uri>ex:thing</uri></binding>\n"
                "\t\t<binding name=\"l\"><literal xml:lang=\"en\">&lt;hi&gt;</literal></binding>\n"
                "\t\t<binding name=\"b\"><bnode>b7</bnode></binding>\n"
                "\t</result>\n</results>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, BooleanDocuments) {
  // A boolean document has an empty head, and a boolean element stands where the results would be.
  QVXSPARQLResultsXMLSerializer serializer;
  EXPECT_EQ(serializer.dataFromBoolean(true),
            kStart + "</head>\n<boolean>true</boolean>\n</sparql>\n");
  EXPECT_EQ(serializer.dataFromBoolean(false),
            kStart + "</head>\n<boolean>false</boolean>\n</sparql>\n");
}

TEST(QVXSPARQLResultsXMLSerializer, WritesTheSameBytesToAHandleAndReportsFailedWrites) {
  TemporaryFolder folder;
  const std::string path = folder.file("out.srx");
  std::vector<BRVQueryBindings> rows{{{"x", BRVLiteral::initWithValue("1")}}};
  QVXSPARQLResultsXMLSerializer serializer;

  // One descriptor takes both documents, one after the other. The second call succeeds only if the
  // first leaves the descriptor open, and its bytes land behind the first document.
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ArrayEnumerator<BRVQueryBindings> enumerator(rows);
  EXPECT_TRUE(serializer.serializeResults(enumerator, variables({"x"}), fd));
  EXPECT_TRUE(serializer.serializeBoolean(true, fd));
  ::close(fd);
  std::string written;
  ASSERT_TRUE(readFileContents(path, written));
  // The file must hold the two in-memory outputs joined, with nothing before, between or after
  // them.
  EXPECT_EQ(written, write(rows, variables({"x"})) + serializer.dataFromBoolean(true));

  // Writing to a descriptor opened for reading fails on any POSIX system, so this check needs no
  // special device.
  int readOnly = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  // A second enumerator lets this call start at the first row again.
  ArrayEnumerator<BRVQueryBindings> again(rows);
  EXPECT_FALSE(serializer.serializeResults(again, variables({"x"}), readOnly));
  EXPECT_FALSE(serializer.serializeBoolean(false, readOnly));
  ::close(readOnly);
}

TEST(QVXSPARQLResultsXMLSerializer, PlugInMetadata) {
  using S = QVXSPARQLResultsXMLSerializer;
  EXPECT_EQ(S::interfaceVersion(), 0u);
  EXPECT_EQ(S::handledSerializerMediaTypes(), BRVStringSet{"application/sparql-results+xml"});
  EXPECT_EQ(S::preferredMediaTypes(), "application/sparql-results+xml");
  EXPECT_EQ(S::implementedProtocols(), BRVProtocolSet{"BRVSPARQLResultsSerializer"});
  const auto& classes = S::classesImplementingProtocols();
  ASSERT_EQ(classes.size(), 1u);
  // The map is keyed by the address of the class record, so the key must be the very object
  // plugin() returns and not an equal copy.
  EXPECT_EQ(classes.begin()->first, &S::plugin());
  EXPECT_EQ(classes.begin()->second, S::implementedProtocols());

  // The temporary writer is gone after this statement, so the reference may be used below only
  // because it names the record of the class, not something inside the instance.
  const BRVPluginClass& record = S().pluginClass();
  EXPECT_EQ(&record, &S::plugin());
  EXPECT_EQ(record.name, "QVXSPARQLResultsXMLSerializer");
  EXPECT_TRUE(record.conformsToProtocol("BRVSPARQLResultsSerializer"));
  // These members are callable and may be unset; the assertion ends the test before an empty one
  // is called.
  ASSERT_TRUE(record.interfaceVersion && record.handledSerializerMediaTypes &&
              record.preferredMediaTypes);
  EXPECT_EQ(record.preferredMediaTypes(), "application/sparql-results+xml");
  // Not a reader.
  EXPECT_EQ(record.handledParserMediaTypes, nullptr);
  EXPECT_EQ(record.initWithData, nullptr);
}

// What the writer writes, the XML reader reads back as the same head and rows.
struct ReadBack {
  bool ok = false;
  BRVStringSet variables;
  std::vector<BRVQueryBindings> rows;
};

// The parser fills in the variables and hands over the rows one by one through the callback. A
// failed parse is reported with the document's text, and the partial result is still returned,
// since a fatal assertion cannot be used in a function that returns a value.
ReadBack readBack(const std::string& document) {
  ReadBack result;
  BRVSPARQLResultsXMLParser parser;
  Error error;
  result.ok = parser.parseResultsFromData(
      document, result.variables,
      [&](const BRVQueryBindings& row) { result.rows.push_back(row); }, &error);
  EXPECT_TRUE(result.ok) << error.description() << "\n" << document;
  return result;
}

TEST(QVXSPARQLResultsXMLSerializer, WhatItWritesReadsBackTheSame) {
  // The values are picked to be lost easily on the way: markup characters in an IRI and in a
  // datatype, blanks at both ends of a literal, raw carriage returns and tabs, characters outside
  // ASCII. The empty literal must come back as a bound empty value, not as an unbound variable.
  const std::vector<BRVQueryBindings> rows{
      {{"s", BRVIRI::initWithValue("http://example.org/a?b=1&c='2'#\"x\"")},
       {"o", BRVLiteral::initWithValue("  <tag> & \"quotes\" 'apostrophes'  ")}},
      {{"s", BRVBlank::initWithValue("b1")},
       {"o", BRVLiteral::initWithValueLanguage("line\nfeed, tab\t, return\r, both\r\n", "en-GB")}},
      {{"o", BRVLiteral::initWithValueDatatype("1 & 2", "http://example.org/t?a&b")}},
      {{"o", BRVLiteral::initWithValue("")}},
      {{"o", BRVLiteral::initWithValue("ünïcödé \xF0\x9F\x98\x80 \xE2\x80\xA8")}},
      {{"extra", BRVLiteral::initWithValue("not a column")}},
  };
  // No row binds "unused", so it can only come back from the head, while "extra" is bound but not
  // listed.
  const auto vars = variables({"s", "o", "unused"});
  ReadBack back = readBack(write(rows, vars));
  EXPECT_EQ(back.variables, (BRVStringSet{"s", "o", "unused"}));
  ASSERT_EQ(back.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Projecting drops what the writer never writes. The last row thereby becomes empty, and the
    // equal row counts checked above show that it is still read back as a row.
    EXPECT_EQ(back.rows[i], rows[i].projecting({"s", "o", "unused"})) << back.rows[i].description();
  }

  ReadBack empty = readBack(write({}, variables({"x", "y"})));
  EXPECT_EQ(empty.variables, (BRVStringSet{"x", "y"}));
  EXPECT_TRUE(empty.rows.empty());
}

TEST(QVXSPARQLResultsXMLSerializer, BooleanDocumentsReadBackAsTheBooleanRow) {
  QVXSPARQLResultsXMLSerializer serializer;
  for (bool value : {true, false}) {
    // The answer comes back as one row with a single binding under the reserved key, and no
    // variables are declared for it.
    ReadBack back = readBack(serializer.dataFromBoolean(value));
    EXPECT_TRUE(back.variables.empty());
    ASSERT_EQ(back.rows.size(), 1u);
    // The count is asserted first, so a failure here means extra or missing bindings and not a
    // wrong answer.
    ASSERT_EQ(back.rows[0].count(), 1u);
    BRVTermPtr answer = back.rows[0].objectForKey(kBRVBooleanResultKey);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isEqualTerm(value ? *BRVLiteral::trueLiteral() : *BRVLiteral::falseLiteral()))
        << answer->description();
  }
}

}  // namespace
