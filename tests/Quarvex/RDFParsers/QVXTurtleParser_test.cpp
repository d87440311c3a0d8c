/*
 * Checks the Turtle parser from text or a file descriptor through to the triples it hands out.
 * Most tests go through parse, which collects printed triples, success and error, or through
 * objectOf, which keeps one object for closer checks. Triples reach the callback while parsing
 * goes on, so their order, and what was delivered before an error, are part of what is tested.
 * Each parser numbers its fresh blank nodes from b1, which lets the expected texts name them.
 * Other tests cover error positions, the nesting limit, the trace and the plugin record.
 */
#include "Quarvex/RDFParsers/QVXTurtleParser.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/FileHandle.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "support/TemporaryFolder.h"

namespace {

// Printed triples carry full IRIs, so the expected texts are put together from these namespaces.
const std::string kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kXSD = "http://www.w3.org/2001/XMLSchema#";

// Triples that arrived before a failure stay in the list, so ok can be false while triples is not
// empty.
struct Parsed {
  bool ok = false;
  Error error;
  std::vector<std::string> triples;  // printed forms, in emission order
};

// A null base switches resolving off, and relative IRIs then print as written. That keeps the
// expected texts of many tests short.
Parsed parse(std::string_view text, const char* base = "http://example.org/base/") {
  QVXTurtleParser parser(text, base ? BRVIRI::initWithValue(base) : nullptr);
  Parsed result;
  result.ok = parser.enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& triple) { result.triples.push_back(triple->description()); },
      &result.error);
  return result;
}

// The one object of a text holding a single triple.
BRVTermPtr objectOf(std::string_view text) {
  QVXTurtleParser parser(text, BRVIRI::initWithValue("http://example.org/base/"));
  BRVTermPtr object;
  Error error;
  // Each triple overwrites the one before, and the error is dropped. Text that yields no triple
  // gives null, which callers must check before use.
  parser.enumerateTriplesWithBlock([&](const BRVTriplePtr& t) { object = t->object(); }, &error);
  return object;
}

using testing::ElementsAre;

TEST(QVXTurtleParser, EmitsTriplesInTheOrderTheyComplete) {
  const std::string prologue = "@prefix : <http://x/> .\n";
  struct Case {
    const char* text;
    std::vector<std::string> triples;
  };
  // Lists are compared whole, so a triple that is right but comes too early or too late fails.
  // Inner triples come first because a bracket or a collection is read to its end before the
  // triple that uses it is complete.
  const Case cases[] = {
      {":s :p :o1, :o2 ; :p2 :o3 .",
       {"<http://x/s> <http://x/p> <http://x/o1> .", "<http://x/s> <http://x/p> <http://x/o2> .",
        "<http://x/s> <http://x/p2> <http://x/o3> ."}},
      // Several semicolons in a row, and one before the final dot.
      {":s :p :o ;; :q :r ; .",
       {"<http://x/s> <http://x/p> <http://x/o> .", "<http://x/s> <http://x/q> <http://x/r> ."}},
      // The inner triple reaches the callback before the one that links it.
      {":s :p [ :q :r ] .",
       {"_:b1 <http://x/q> <http://x/r> .", "<http://x/s> <http://x/p> _:b1 ."}},
      {":s :p ( :a :b ) .",
       {"_:b1 <" + kRDF + "first> <http://x/a> .", "_:b1 <" + kRDF + "rest> _:b2 .",
        "_:b2 <" + kRDF + "first> <http://x/b> .", "_:b2 <" + kRDF + "rest> <" + kRDF + "nil> .",
        "<http://x/s> <http://x/p> _:b1 ."}},
      {":s :p ( ) .", {"<http://x/s> <http://x/p> <" + kRDF + "nil> ."}},
      {":s :p () .", {"<http://x/s> <http://x/p> <" + kRDF + "nil> ."}},
      {"[ :q :r ] .", {"_:b1 <http://x/q> <http://x/r> ."}},
      {"[ :q :r ] :p :o .",
       {"_:b1 <http://x/q> <http://x/r> .", "_:b1 <http://x/p> <http://x/o> ."}},
      // "[ ]" as a subject, like "[]", needs its predicates.
      {"[ ] :p :o .", {"_:b1 <http://x/p> <http://x/o> ."}},
      {"[] :p [ ] .", {"_:b1 <http://x/p> _:b2 ."}},
      // A collection as subject.
      {"( :a ) :p :o .",
       {"_:b1 <" + kRDF + "first> <http://x/a> .", "_:b1 <" + kRDF + "rest> <" + kRDF + "nil> .",
        "_:b1 <http://x/p> <http://x/o> ."}},
      // Nested property lists; the inner "[ ]" does not end the outer one.
      {"[ :p [ ] ; :q [ :r :s ] ] .",
       {"_:b1 <http://x/p> _:b2 .", "_:b3 <http://x/r> <http://x/s> .",
        "_:b1 <http://x/q> _:b3 ."}},
      {":s a :C .", {"<http://x/s> <" + kRDF + "type> <http://x/C> ."}},
      {"# comment\n:s # between\n :p :o # after\n . # end", {"<http://x/s> <http://x/p> <http://x/o> ."}},
  };
  for (const auto& c : cases) {
    Parsed result = parse(prologue + c.text);
    EXPECT_TRUE(result.ok) << c.text << ": " << result.error.description();
    EXPECT_EQ(result.triples, c.triples) << c.text;
  }
}

TEST(QVXTurtleParser, Directives) {
  struct Case {
    const char* text;
    const char* object;  // the IRI of the one triple's object
  };
  const Case cases[] = {
      {"@prefix p: <http://x/> .\n<s> <p> p:o .", "http://x/o"},
      {"@prefix p: <http://x/>\n<s> <p> p:o .", "http://x/o"},
      {"PREFIX p: <http://x/>\n<s> <p> p:o .", "http://x/o"},
      {"prefix p: <http://x/> .\n<s> <p> p:o .", "http://x/o"},
      {"@prefix : <http://x/> .\n<s> <p> : .", "http://x/"},
      // The second declaration wins for later uses.
      {"@prefix p: <http://x/> . @prefix p: <http://y/> . <s> <p> p:o .", "http://y/o"},
      // BASE in both forms; a relative one is relative to the base before it.
      {"@base <http://other/dir/> . <s> <p> <o> .", "http://other/dir/o"},
      {"BASE <http://other/dir/> <s> <p> <../o> .", "http://other/o"},
      {"BASE <sub/> BASE <deeper/> <s> <p> <o> .", "http://example.org/base/sub/deeper/o"},
      // A relative namespace takes the base in force where it is declared; a later BASE
      // leaves it as it was.
      {"@prefix p: <ns/> . @base <http://other/> . <s> <p> p:o .",
       "http://example.org/base/ns/o"},
  };
  for (const auto& c : cases) {
    BRVTermPtr object = objectOf(c.text);
    ASSERT_TRUE(object) << c.text;
    EXPECT_EQ(object->value(), c.object) << c.text;
  }
  // The namespaces stay declared after the parse, resolved.
  QVXTurtleParser parser("@prefix p: <ns/> .", BRVIRI::initWithValue("http://example.org/"));
  ASSERT_TRUE(parser.parseWithError(nullptr));
  // The map holds the resolved IRI, not the ns/ that was written, which is why a later change of
  // base cannot alter it.
  EXPECT_EQ(parser.namespaces().at("p"), "http://example.org/ns/");
}

TEST(QVXTurtleParser, Literals) {
  struct Case {
    const char* object;
    const char* lexical;
    const char* language;  // null: none
    std::string datatype;  // empty: none
  };
  // The lexical form is what was written, apart from the sign: a minus is joined to its number
  // even across a blank, and a plus is dropped. So 1.500 keeps its zeros and does not become 1.5.
  // Language tags come out in lower case, and a plain string carries no datatype at all.
  const Case cases[] = {
      {"\"plain\"", "plain", nullptr, ""},
      {"'single'@en-GB", "single", "en-gb", ""},
      {"\"\"\"long\nstring\"\"\"@fr", "long\nstring", "fr", ""},
      // Tags that spell a directive.
      {"'t'@prefix", "t", "prefix", ""},
      {"'t' @base", "t", "base", ""},
      {"'''long'''^^<http://x/t>", "long", nullptr, "http://x/t"},
      {"\"5\"^^xsd:integer", "5", nullptr, kXSD + "integer"},
      // A relative datatype is resolved against the base.
      {"\"x\"^^<t>", "x", nullptr, "http://example.org/base/t"},
      // Numbers keep the form they were written in.
      {"5", "5", nullptr, kXSD + "integer"},
      {"- 5", "-5", nullptr, kXSD + "integer"},
      {"+5", "5", nullptr, kXSD + "integer"},
      {"1.500", "1.500", nullptr, kXSD + "decimal"},
      {"-1.0", "-1.0", nullptr, kXSD + "decimal"},
      {"1.5E+02", "1.5E+02", nullptr, kXSD + "double"},
      {"-2e3", "-2e3", nullptr, kXSD + "double"},
      {"true", "true", nullptr, kXSD + "boolean"},
      {"false", "false", nullptr, kXSD + "boolean"},
  };
  for (const auto& c : cases) {
    // The xsd prefix is declared in front of each case so that a case can use a prefixed datatype.
    std::string text = "@prefix xsd: <" + kXSD + "> . <s> <p> " + c.object + " .";
    BRVTermPtr object = objectOf(text);
    ASSERT_TRUE(object && object->isLiteral()) << c.object;
    EXPECT_EQ(object->value(), c.lexical) << c.object;
    // For literals with a language the datatype is not compared.
    if (c.language) {
      ASSERT_TRUE(object->language()) << c.object;
      EXPECT_EQ(*object->language(), c.language);
    } else {
      EXPECT_FALSE(object->language()) << c.object;
      if (c.datatype.empty()) {
        EXPECT_TRUE(!object->datatype()) << c.object;
      } else {
        ASSERT_TRUE(object->datatype()) << c.object;
        EXPECT_EQ(*object->datatype(), c.datatype) << c.object;
      }
    }
  }
  // A plus sign takes the term that follows, whatever it is.
  BRVTermPtr iri = objectOf("<s> <p> + <http://x/o> .");
  ASSERT_TRUE(iri);
  EXPECT_EQ(iri->description(), "<http://x/o>");
  // So does a run of them, however long.
  BRVTermPtr afterRun = objectOf("<s> <p> " + std::string(200000, '+') + " 7 .");
  ASSERT_TRUE(afterRun);
  // A parser that went one call deeper for each sign would run out of stack here, or hit its
  // nesting limit, so the signs have to be skipped in a loop.
  EXPECT_EQ(afterRun->description(), objectOf("<s> <p> 7 .")->description());
}

TEST(QVXTurtleParser, IRIs) {
  QVXTurtleParser parser;
  // Without a base every string is taken as written, relative ones too.
  EXPECT_EQ(parser.iriFromString("rel/../x", nullptr)->value(), "rel/../x");
  auto base = BRVIRI::initWithValue("https://example.org/a/b");
  // With one, "http://" IRIs are taken as written and everything else is resolved.
  EXPECT_EQ(parser.iriFromString("http://x/a/../b", base)->value(), "http://x/a/../b");
  EXPECT_EQ(parser.iriFromString("https://x/a/../b", base)->value(), "https://x/b");
  // The last segment of the base is dropped first, leaving /a/, and the two dots then climb to the
  // root.
  EXPECT_EQ(parser.iriFromString("../c", base)->value(), "https://example.org/c");
  // The cache keeps the base apart: the same string under another base resolves anew.
  auto other = BRVIRI::initWithValue("https://other.org/");
  EXPECT_EQ(parser.iriFromString("c", base)->value(), "https://example.org/a/c");
  EXPECT_EQ(parser.iriFromString("c", other)->value(), "https://other.org/c");
  // This compares the pointers, not the values, so the second call must hand back the cached
  // object.
  EXPECT_EQ(parser.iriFromString("c", base), parser.iriFromString("c", base));
  // Enough other strings to flush every entry still give the same answers.
  for (int i = 0; i < 200; ++i) parser.iriFromString("x" + formatInteger(i), base);
  EXPECT_EQ(parser.iriFromString("c", base)->value(), "https://example.org/a/c");

  BRVTermPtr relative = objectOf("<s> <p> <o> .");
  EXPECT_EQ(relative->value(), "http://example.org/base/o");
  Parsed unresolved = parse("<s> <p> <rel/o> .", nullptr);
  // With no base the IRIs stay relative all the way into the triples, and this is not an error.
  EXPECT_THAT(unresolved.triples, ElementsAre("<s> <p> <rel/o> ."));
}

TEST(QVXTurtleParser, BlankNodes) {
  // The same label names one node; every "[]" is a new one; fresh nodes count b1, b2, ...
  // whether they come from "[]", a property list or a collection.
  Parsed result = parse("_:x <p> _:x . [] <p> [] . <s> <p> [ <q> ( <a> ) ] .", nullptr);
  ASSERT_TRUE(result.ok) << result.error.description();
  // Numbers are given out when a node is opened, but triples are emitted when they are complete.
  // The outer bracket takes b3 and the collection inside it b4, so the triples of b4 are printed
  // before those of b3.
  EXPECT_THAT(result.triples,
              ElementsAre("_:x <p> _:x .", "_:b1 <p> _:b2 .", "_:b4 <" + kRDF + "first> <a> .",
                          "_:b4 <" + kRDF + "rest> <" + kRDF + "nil> .", "_:b3 <q> _:b4 .",
                          "<s> <p> _:b3 ."));
  // A written label that looks like a fresh one is kept apart from them.
  Parsed apart = parse("_:b1 <p> [] . _:bb2 <p> _:b10x .", nullptr);
  // Written labels of the form b's and then a digit get one more b: b1 becomes bb1 and leaves b1
  // free for the fresh node. The label bb2 must move as well, or it would merge with a written b2,
  // which itself turns into bb2.
  EXPECT_THAT(apart.triples, ElementsAre("_:bb1 <p> _:b1 .", "_:bbb2 <p> _:bb10x ."));
  Parsed kept = parse("_:b <p> _:bob, _:x1 .", nullptr);
  // No digit follows the leading b here, or there is no such b, so these labels cannot meet a
  // fresh one and stay as they are.
  EXPECT_THAT(kept.triples, ElementsAre("_:b <p> _:bob .", "_:b <p> _:x1 ."));
}

TEST(QVXTurtleParser, AReplacedGeneratorMakesEveryBlankNode) {
  QVXTurtleParser parser("_:a <p> [] . _:a <q> [ <r> <s> ] .", nullptr);
  std::vector<std::string> asked;
  // A null label asks for a fresh node; otherwise it is the label as written, without the leading
  // underscore and colon.
  parser.setBnodeIDGenerator([&](const std::string* label) {
    asked.push_back(label ? *label : "(fresh)");
    return BRVBlank::initWithValue("g" + formatInteger(asked.size()) + (label ? *label : ""));
  });
  std::vector<std::string> triples;
  ASSERT_TRUE(parser.enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& t) { triples.push_back(t->description()); }, nullptr));
  // The generator is asked at each mention, so the label a comes up twice and here gives two
  // different nodes, g1a and g3a. A replacement that wants one node for one label must remember
  // the labels itself.
  EXPECT_THAT(asked, ElementsAre("a", "(fresh)", "a", "(fresh)"));
  EXPECT_THAT(triples, ElementsAre("_:g1a <p> _:g2 .", "_:g4 <r> <s> .", "_:g3a <q> _:g4 ."));
}

TEST(QVXTurtleParser, ReadsAFileThroughAFileHandleLexer) {
  TemporaryFolder folder;
  std::string path = folder.file("data.ttl");
  std::string text = "@prefix : <http://x/> .\n";
  // The strings run over line ends on purpose, so that a token has to be put together from more
  // than one line of the file.
  for (int i = 0; i < 2000; ++i) {
    text += ":s" + formatInteger(i) + " :p \"\"\"line\nbreak\"\"\" ;\n  :q [ :r ( " +
            formatInteger(i) + " ) ] .\n";
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(writeAllToFileDescriptor(fd, text));
  close(fd);

  fd = open(path.c_str(), O_RDONLY);
  QVXTurtleParser parser(QVXSPARQLLexer(fd), BRVIRI::initWithValue("http://example.org/"));
  size_t count = 0;
  std::string last;
  Error error;
  EXPECT_TRUE(parser.enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& t) {
        ++count;
        last = t->description();
      },
      &error))
      << error.description();
  close(fd);
  // Each round gives five triples: the :p one, first and rest of the one-item collection, the :r
  // one and the :q one that links the bracket.
  EXPECT_EQ(count, 2000u * 5);
  // Each round uses two fresh nodes, the bracket and then the collection cell. Round i, counted
  // from 0, has b(2i+1) and b(2i+2), so the bracket of round 1999 is b3999. The linking triple is
  // the last to be complete.
  EXPECT_EQ(last, "<http://x/s1999> <http://x/q> _:b3999 .");
}

TEST(QVXTurtleParser, BracketsOnTwoLinesOfAFileAreTheEmptyForms) {
  // A file lexer never joins lines, so "[" and "]" (and "(" and ")") come as two tokens.
  TemporaryFolder folder;
  std::string path = folder.file("split.ttl");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(writeAllToFileDescriptor(fd, "[\n] <p> [\n] , (\n) .\n[ <q> [\n] ] .\n"));
  close(fd);
  fd = open(path.c_str(), O_RDONLY);
  QVXTurtleParser parser(QVXSPARQLLexer(fd), nullptr);
  std::vector<std::string> triples;
  Error error;
  EXPECT_TRUE(parser.enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& t) { triples.push_back(t->description()); }, &error))
      << error.description();
  close(fd);
  // The number b3 appears in no triple, so fresh numbers may have gaps. Code that relies on them
  // being unique is fine, but code that counts nodes by them is not.
  EXPECT_THAT(triples, ElementsAre("_:b1 <p> _:b2 .", "_:b1 <p> <" + kRDF + "nil> .",
                                   "_:b4 <q> _:b5 ."));
}

// The message is compared as a prefix, so a case can leave out the tail, and an empty one accepts
// any text.
struct ErrorCase {
  const char* text;
  std::string domain;
  long code;
  const char* message;  // the start of the description
};

TEST(QVXTurtleParser, Errors) {
  const std::string lexer = "us.ombrel.sparql.lexer";
  const std::string turtle = kQVXTurtleParserErrorDomain;
  // In the Turtle domain the codes fall into groups: 0 for a directive that could not be read, 1
  // for a token other than the one expected, 2 for an undeclared prefix and 3 for a token that
  // cannot stand as a term. Errors from the lexer keep the lexer's own domain, so a code means
  // something only together with its domain.
  const ErrorCase cases[] = {
      {"@prefix p:x <http://x/> .", turtle, 1,
       "Expecting PNAME_NS in PREFIX declaration, but found PNAME_LN p:x"},
      {"@prefix <http://x/> <http://y/> .", turtle, 1,
       "Expecting PNAME_NS in PREFIX declaration, but found IRI"},
      {"@prefix p: \"x\" .", turtle, 1, "Expecting IRI, but found STRING1D"},
      {"@prefix p:", turtle, 0, "Failed to parse PREFIX declaration"},
      {"@base", turtle, 0, "Failed to parse BASE declaration"},
      {"@base \"x\" .", turtle, 0, "Failed to parse BASE declaration"},
      {"<s> <p> u:o .", turtle, 2, "Use of undeclared prefix 'u' in PrefixName u:o"},
      {"<s> <p> \"x\"^^u:t .", turtle, 2, "Use of undeclared prefix 'u' in PrefixName u:t"},
      {"<s> \"p\" <o> .", turtle, 1, "Expecting IRI predicate, but found \"p\""},
      {"<s> _:p <o> .", turtle, 1, "Expecting IRI predicate, but found _:p"},
      {"<s> ?p <o> .", turtle, 1, "Expecting IRI predicate, but found ?p"},
      {"<s> <p> ?o .", turtle, 3, "don't know how to turn token into an object in QVXTurtleParser"},
      {"<s> <p> - \"x\" .", turtle, 1, "Expecting numeric value after MINUS but found: STRING1D"},
      {"<s> <p> SELECT .", turtle, 3,
       "don't know how to turn token into an object in QVXTurtleParser: KEYWORD\tSELECT"},
      {"<s> SELECT <o> .", turtle, 3, "Unexpected token as term: KEYWORD\tSELECT (near ' <o> .')"},
      // A keyword that no rule takes ends the parse instead of stalling it.
      {"SELECT", turtle, 3, "Unexpected token as term: KEYWORD\tSELECT"},
      {"<s> <p> <o> . WHERE <p> <o> .", turtle, 3, "Unexpected token as term: KEYWORD\tWHERE"},
      // Literals cannot be subjects, and only an IRI can follow "^^".
      {"\"s\" <p> <o> .", turtle, 1, "Expecting IRI or blank node subject, but found \"s\""},
      {"5 <p> <o> .", turtle, 1, "Expecting IRI or blank node subject"},
      {"<s> <p> \"x\"^^\"t\" .", turtle, 1, "Expecting datatype IRI after ^^, but found STRING1D"},
      {"<s> <p> \"x\"^^_:t .", turtle, 1, "Expecting datatype IRI after ^^, but found BNODE"},
      {"<s> <p> <o> <o2> .", turtle, 1, "Expecting DOT, but found IRI"},
      {"<s> <p> \"open .", lexer, 1, ""},
  };
  for (const auto& c : cases) {
    Parsed result = parse(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error.domain(), c.domain) << c.text;
    EXPECT_EQ(result.error.code(), c.code) << c.text;
    EXPECT_TRUE(result.error.description().starts_with(c.message))
        << c.text << ": " << result.error.description();
  }
  // What an error carries besides its message.
  Parsed undeclared = parse("<s> <p> u:o .");
  // The prefix is carried without its colon, so a caller can name it without taking the message
  // apart.
  EXPECT_EQ(undeclared.error.userInfo().value("prefix", ""), "u");
  Parsed predicate = parse("<s> \"p\" <o> .");
  EXPECT_EQ(predicate.error.userInfo().value("token", ""), "\"p\"");
}

TEST(QVXTurtleParser, InputThatEndsEarlyIsAnErrorWithItsPosition) {
  struct Case {
    const char* text;
    const char* message;
    int line, column;
  };
  // Positions count from 1 and point just past the last character read. The text <s> <p> <o> has
  // 11 characters, so the error is at column 12; after a line break it is column 1 of the next
  // line.
  const Case cases[] = {
      {"<s> <p> <o>", "Expecting DOT, but found end of input", 1, 12},
      {"<s> <p> <o> .\n<s> <p> [ <q> <r>", "Expecting RBRACKET, but found end of input", 2, 18},
      {"<s> <p> ( <a> <b>\n", "Expecting RPAREN, but found end of input", 2, 1},
      {"<s> <p>", "Expecting object, but found end of input", 1, 8},
      {"<s> <p> <o> ,", "Expecting object, but found end of input", 1, 14},
      {"<s>", "Expecting predicate, but found end of input", 1, 4},
      {"<s> <p> \"x\"^^", "Expecting datatype IRI, but found end of input", 1, 14},
      {"<s> <p> -", "Expecting number, but found end of input", 1, 10},
      {"[ <p> <o> ]", "Expecting DOT, but found end of input", 1, 12},
  };
  for (const auto& c : cases) {
    Parsed result = parse(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error.code(), 1) << c.text;
    EXPECT_EQ(result.error.description(), c.message) << c.text;
    // The fallback 0 is not a valid position, so an error without a line or column fails here.
    EXPECT_EQ(result.error.userInfo().value("line", 0), c.line) << c.text;
    EXPECT_EQ(result.error.userInfo().value("column", 0), c.column) << c.text;
  }
}

TEST(QVXTurtleParser, DeepNestingIsRefusedNotRecursedInto) {
  // Each "(" or "[" is a level of recursion; a deep one must fail, not exhaust the stack.
  for (const auto& [open, close] : {std::pair{"( ", " )"}, std::pair{"[ <q> ", " ]"}}) {
    std::string deep = "<s> <p> ";
    for (int i = 0; i < 100000; ++i) deep += open;
    // The brackets are not closed, so a parser that read on to the end would report missing input
    // instead. This message proves that the depth is checked on the way down.
    Parsed result = parse(deep);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.description(), "Nesting too deep");

    std::string fine = "<s> <p> ";
    // The limit must lie above 200 levels. Lowering it past that would refuse input that this test
    // requires to parse.
    for (int i = 0; i < 200; ++i) fine += open;
    fine += "<o>";
    for (int i = 0; i < 200; ++i) fine += close;
    EXPECT_TRUE(parse(fine + " .").ok) << open;
  }
}

TEST(QVXTurtleParser, BytesThatAreNotUTF8AreAnError) {
  TemporaryFolder folder;
  // The byte E9 opens a sequence of three bytes in UTF-8, but a quote follows where a continuation
  // byte has to be.
  const std::string text = "<s> <p> <o> .\n<s> <p> \"caf\xE9\" .\n";
  // Over bytes and over a file alike.
  Parsed fromBytes = parse(text);
  EXPECT_FALSE(fromBytes.ok);
  EXPECT_EQ(fromBytes.error.description(), "Invalid UTF-8 in input");
  // The bad byte is on the second line, and the triple of the first line has been delivered by
  // then.
  EXPECT_EQ(fromBytes.triples.size(), 1u);

  std::string path = folder.file("bad.ttl");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Neither FF nor FE can occur in UTF-8, so here the input fails at its very first byte.
  ASSERT_TRUE(writeAllToFileDescriptor(fd, "\xFF\xFE<s> <p> <o> ."));
  close(fd);
  fd = open(path.c_str(), O_RDONLY);
  QVXTurtleParser parser(QVXSPARQLLexer(fd), nullptr);
  Error error;
  EXPECT_FALSE(parser.enumerateTriplesWithBlock([](const BRVTriplePtr&) {}, &error));
  close(fd);
  EXPECT_EQ(error.description(), "Invalid UTF-8 in input");
}

TEST(QVXTurtleParser, TriplesBeforeAnErrorHaveBeenDelivered) {
  Parsed result = parse("<s> <p> <a> . <s> <p> <b> . <s> <p> ?bad .");
  EXPECT_FALSE(result.ok);
  // A caller that wants all or nothing has to hold the triples back until the parse returns true,
  // because the parser does not take delivered ones back.
  EXPECT_EQ(result.triples.size(), 2u);
  EXPECT_EQ(result.error.code(), 3);

  // Without an error place the whole list goes to the log.
  LogCapture log;
  QVXTurtleParser parser("<s> <p> ?bad .", nullptr);
  EXPECT_FALSE(parser.enumerateTriplesWithBlock([](const BRVTriplePtr&) {}, nullptr));
  // The errors are gathered into one log entry, not one line each, so that a caller who passes
  // null still leaves a trace of the failure.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("Errors: (")) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("don't know how to turn token"), std::string::npos);
}

TEST(QVXTurtleParser, KeptLeniencies) {
  // Accepted although Turtle has no such forms: a variable as subject, "a" as a term, a
  // sign followed by a blank, a "." after the SPARQL forms of the directives.
  const char* accepted[] = {
      "?s <p> <o> .",
      "a <p> <o> .",
      "<s> <p> a .",
      "<s> <p> - 1 .",
      "PREFIX p: <http://x/> . BASE <http://y/> . <s> <p> p:o .",
  };
  for (const char* text : accepted) {
    Parsed result = parse(text);
    EXPECT_TRUE(result.ok) << text << ": " << result.error.description();
    // Only the number of triples is checked, not which terms they hold. The directives in the last
    // text add none.
    EXPECT_EQ(result.triples.size(), 1u) << text;
  }
}

TEST(QVXTurtleParser, VerboseTrace) {
  LogCapture log;
  QVXTurtleParser parser("@prefix p: <http://x/> . <s> <p> [ <q> ( <r> ) ] .", nullptr);
  parser.setVerbose(true);
  ASSERT_TRUE(parser.parseWithError(nullptr));
  // The trace is fixed line by line, so a reworded or moved message breaks this test. The bracket
  // is b1 and the collection b2, yet b2 is logged first, since an object is logged after it has
  // been read to its end. The null at the close shows that the tokens had run out.
  EXPECT_THAT(log.lines(),
              ElementsAre("-> prefix PREFIXNAME\tp,  -> IRI\thttp://x/",
                          "-> parsing triples: IRI\ts", "-> parseTriplesWithErrors: IRI\ts",
                          "-> subject: <s>", "-> verb: <p>", "-> parsing blank node property list",
                          "-> verb: <q>", "-> parsing collection", "-> object: _:b2",
                          "-> object: _:b1", "last token: (null)"));
}

// The record describes the parser to code that picks one by media type, extension or protocol. The
// order of the media types counts in this comparison, while the file extensions are only looked
// up.
TEST(QVXTurtleParser, PluginMetadata) {
  const BRVPluginClass& plugin = QVXTurtleParser::plugin();
  EXPECT_EQ(plugin.name, "QVXTurtleParser");
  EXPECT_EQ(plugin.interfaceVersion(), 0u);
  EXPECT_THAT(std::vector<std::string>(plugin.handledParserMediaTypes().begin(),
                                       plugin.handledParserMediaTypes().end()),
              ElementsAre("text/turtle", "application/x-turtle"));
  EXPECT_TRUE(plugin.handledFileExtensions().contains(".ttl"));
  EXPECT_TRUE(plugin.conformsToProtocol("BRVRDFParser"));
  EXPECT_EQ(plugin.classesImplementingProtocols().size(), 1u);
  // The one entry is keyed by the address of the record itself, so plugin() must keep returning
  // the same object and not a copy.
  EXPECT_EQ(plugin.classesImplementingProtocols().begin()->first, &plugin);

  // The record's factory makes a reader over the data.
  std::unique_ptr<BRVParser> made =
      plugin.initWithData("<s> <p> <o> .", BRVIRI::initWithValue("http://example.org/"));
  // The factory returns the general parser type, and the cast confirms which class stands behind
  // it. The raw pointer is valid only while made owns the parser.
  auto* reader = dynamic_cast<QVXTurtleParser*>(made.get());
  ASSERT_TRUE(reader);
  EXPECT_EQ(&reader->pluginClass(), &plugin);
  size_t count = 0;
  EXPECT_TRUE(reader->enumerateTriplesWithBlock([&](const BRVTriplePtr&) { ++count; }, nullptr));
  // Getting a triple shows that the data given to the factory reached the parser, and not just
  // that an object was made.
  EXPECT_EQ(count, 1u);
}

}  // namespace
