/*
 * Feeds short SPARQL texts to the parser and compares the printed algebra tree, or the first error
 * message, with a literal string. Most tests are tables in which a null pointer decides whether a
 * row must parse or fail, and a loop below runs the rows one by one. Groups, templates, tokens and
 * terms go through the fixture helpers and collect messages in an error list, while whole requests
 * go through the query and update entry points and report in an Error. Expected strings use short
 * forms such as :g and xsd:double where the output passes through a shortening helper, and full
 * IRIs where it does not.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"
#include "Quarvex/SPARQLParser/support/ParserFixtures.h"

namespace {

using namespace parserfixtures;
using T = QVXSPARQLTokenType;

// ---------------------------------------------------------------------------------------
// Group graph patterns and triples: text to printed algebra.

TEST(QVXSPARQLParserPatterns, ShapesOfGroupsAndTriples) {
  // Generated blank nodes are numbered in the order the parser makes them, and the triples of a
  // nested node come before the triple that uses it as object. In "{ ?s ?p ( [ ?q 1 ] ) }" the
  // brackets take _:b1 and the list cell _:b2, so the triple with ?s is printed last and points to
  // _:b2.
  struct Case {
    const char* text;
    // Compared with the output of flat(), in which a plain integer stands bare, <e> prints as :e
    // and a signed number keeps its quotes and datatype. A new row has to use these forms.
    const char* algebra;
  } cases[] = {
      {"{}", "TreeList(AlgebraBGP)"},
      {"{ ?s ?p ?o }", "TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))"},
      // object and property lists, a trailing ";" and repeated ";"
      {"{ ?s ?p ?o1, ?o2 ; ?q ?o3 ; }",
       "TreeList(AlgebraBGP(TreeTriple[?s ?p ?o1 .], TreeTriple[?s ?p ?o2 .], TreeTriple[?s ?q ?o3 .]))"},
      {"{ ?s ?p ?o ;; ?q ?r }", "TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .], TreeTriple[?s ?q ?r .]))"},
      // a block goes on after "." with a blank-node property list or a collection subject
      {"{ ?s ?p ?o . [ ?q 1 ] ?r 2 }",
       "TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .], TreeTriple[_:b1 ?q 1 .], TreeTriple[_:b1 ?r 2 .]))"},
      {"{ [ ?p 1 ] . }", "TreeList(AlgebraBGP(TreeTriple[_:b1 ?p 1 .]))"},
      {"{ ( 1 2 ) ?p 3 }",
       "TreeList(AlgebraBGP(TreeTriple[_:b1 rdf:first 1 .], TreeTriple[_:b1 rdf:rest _:b2 .], "
       "TreeTriple[_:b2 rdf:first 2 .], TreeTriple[_:b2 rdf:rest rdf:nil .], TreeTriple[_:b1 ?p 3 .]))"},
      // the member's blank node is made before the cell's
      {"{ ?s ?p ( [ ?q 1 ] ) }",
       "TreeList(AlgebraBGP(TreeTriple[_:b1 ?q 1 .], TreeTriple[_:b2 rdf:first _:b1 .], "
       "TreeTriple[_:b2 rdf:rest rdf:nil .], TreeTriple[?s ?p _:b2 .]))"},
      {"{ ?s ?p () . ?s ?q [] }",
       "TreeList(AlgebraBGP(TreeTriple[?s ?p rdf:nil .], TreeTriple[?s ?q _:b1 .]))"},
      // OPTIONAL, MINUS, GRAPH, SERVICE, UNION and nested groups
      {"{ OPTIONAL { ?s ?p ?o } }",
       "TreeList(AlgebraLeftJoin(AlgebraBGP, AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"{ ?s ?p ?o MINUS { ?s ?q ?r } }",
       "TreeList(AlgebraMinus(AlgebraBGP(TreeTriple[?s ?p ?o .]), TreeList(AlgebraBGP(TreeTriple[?s ?q ?r .]))))"},
      {"{ ?s ?p ?o GRAPH ?g { ?a ?b ?c } }",
       "TreeList(AlgebraJoin(AlgebraBGP(TreeTriple[?s ?p ?o .]), "
       "AlgebraGraph[TreeNode[?g]](TreeList(AlgebraBGP(TreeTriple[?a ?b ?c .])))))"},
      {"{ SERVICE SILENT <e> { } SERVICE ?x { } }",
       "TreeList(AlgebraJoin(AlgebraService[TreeList(TreeNode[:e], TreeNode[true])](TreeList(AlgebraBGP)), "
       "AlgebraService[TreeList(TreeNode[?x], TreeNode[false])](TreeList(AlgebraBGP))))"},
      {"{ { ?a ?b 1 } UNION { ?a ?b 2 } UNION { ?a ?b 3 } }",
       "TreeList(AlgebraUnion(AlgebraUnion(TreeList(AlgebraBGP(TreeTriple[?a ?b 1 .])), "
       "TreeList(AlgebraBGP(TreeTriple[?a ?b 2 .]))), TreeList(AlgebraBGP(TreeTriple[?a ?b 3 .]))))"},
      {"{ { } . ?s ?p ?o }", "TreeList(AlgebraJoin(TreeList(AlgebraBGP), AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      // blank nodes separated by MINUS are not shared patterns
      {"{ _:x ?p 1 MINUS { _:x ?q 2 } }",
       "TreeList(AlgebraMinus(AlgebraBGP(TreeTriple[_:x ?p 1 .]), TreeList(AlgebraBGP(TreeTriple[_:x ?q 2 .]))))"},
      // FILTERs anywhere in a group go on top as one conjunction of the distinct ones;
      // triples blocks split only by FILTERs are one basic graph pattern
      {"{ ?s ?p ?o FILTER(?o > 1) ?s ?q ?r }",
       "TreeList(AlgebraFilter[ExprAnd ExprGt TreeNode ?o TreeNode 1 ](AlgebraBGP(TreeTriple[?s ?p ?o .], "
       "TreeTriple[?s ?q ?r .])))"},
      {"{ ?s ?p ?o FILTER(?o) FILTER(?o) FILTER(?s) }",
       "TreeList(AlgebraFilter[ExprAnd TreeNode ?o TreeNode ?s ](AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"{ FILTER(true) }", "TreeList(AlgebraFilter[ExprAnd TreeNode true ](AlgebraBGP))"},
      {"{ _:x ?p 1 FILTER(true) _:x ?q 2 }",
       "TreeList(AlgebraFilter[ExprAnd TreeNode true ](AlgebraBGP(TreeTriple[_:x ?p 1 .], TreeTriple[_:x ?q 2 .])))"},
      // the optional group's filter becomes the left join's condition
      {"{ ?a ?b ?c OPTIONAL { ?a ?d ?e FILTER(?e > 1) } }",
       "TreeList(AlgebraLeftJoin[ExprAnd ExprGt TreeNode ?e TreeNode 1 ](AlgebraBGP(TreeTriple[?a ?b ?c .]), "
       "AlgebraBGP(TreeTriple[?a ?d ?e .])))"},
      // BIND extends what comes before it
      {"{ ?s ?p ?o BIND(?o AS ?x) ?x ?q ?r }",
       "TreeList(AlgebraJoin(AlgebraExtend[TreeList(TreeNode[?o], TreeNode[?x])](AlgebraBGP(TreeTriple[?s ?p ?o .])), "
       "AlgebraBGP(TreeTriple[?x ?q ?r .])))"},
      {"{ ?s ?p ?o VALUES ?x { 1 } }",
       "TreeList(AlgebraJoin(AlgebraBGP(TreeTriple[?s ?p ?o .]), ResultSet(TreeResult[{?x: TreeNode[1]}])))"},
      // verbs: a and a bracketed IRI are plain triples, other paths path nodes
      {"{ ?s a ?o ; (<p>) ?o2 ; <p>/<q> ?o3 }",
       "TreeList(AlgebraBGP(TreeTriple[?s rdf:type ?o .], TreeTriple[?s :p ?o2 .], TreePath(TreeNode[?s], "
       "seq(TreeNode[:p], TreeNode[:q]), TreeNode[?o3])))"},
      // terms: signed numbers, strings with language tags and datatypes
      {"{ ?s ?p -1.5e0, +5, \"x\"@en, '''y'''^^<t> }",
       "TreeList(AlgebraBGP(TreeTriple[?s ?p \"-1.5e0\"^^xsd:double .], TreeTriple[?s ?p \"+5\"^^xsd:integer .], "
       "TreeTriple[?s ?p \"x\"@en .], TreeTriple[?s ?p \"y\"^^:t .]))"},
  };
  // The rows each start again at _:b1, so they depend on parseGroup not carrying the label count
  // from one text to the next.
  for (const auto& c : cases) {
    QVXSPARQLErrorList errors;
    QVXTreePtr tree = parseGroup(c.text, errors);
    // The assertion has to stop the test here, because the next line dereferences the tree. The
    // empty() check keeps front() from being called on an empty list when a parse fails without a
    // message.
    ASSERT_TRUE(tree) << c.text << ": " << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(flat(tree->conciseDescription()), c.algebra) << c.text;
  }
}

// Rows pin the exact wording of the first message, so a change in the order in which the parser
// tries alternatives shows up here even if the text still fails. For example "{ ?s ?p }" ends in a
// message about LBRACKET, the last kind of object that is tried, and not in one about a missing
// object.
TEST(QVXSPARQLParserPatterns, FirstErrorMessages) {
  struct Case {
    const char* text;
    // A null message means the text must parse without errors. Tokens inside messages print as the
    // type name, a tab and the token's value, so ?x appears as VAR and x without the question
    // mark.
    const char* message;
  } cases[] = {
      {"{ ?s ?p ?o", "Unexpected EOF in GroupGraphPatternSub"},
      {"{ ?s ?p ?o ?x ?y ?z }", "Expecting RBRACE but found VAR\tx"},
      {"{ ?s ?p ?o [ ?q 1 ] ?r 2 }", "Expecting RBRACE but found LBRACKET\t["},
      {"{ ?s ?p ?o . . }", "Expecting RBRACE but found DOT\t."},
      {"{ UNION { } }", "Unexpected KEYWORD UNION while expecting GraphPatternNotTriples"},
      {"{ ?s ?p ?o ; ; ?x }", "Expecting LBRACKET but found RBRACE\t}"},
      {"{ ?s ?p }", "Expecting LBRACKET but found RBRACE\t}"},
      {"{ ?s ?p ( 1 ", "Expecting LBRACKET but found end of input"},
      {"{ ?s ?p ?o } ", nullptr},
      {"{ _:x ?p 1 OPTIONAL { _:x ?q 2 } }", "Forbidden sharing of blank node(s) across BGPs: _:x"},
      {"{ { _:x ?p 1 } UNION { _:x ?q 2 } }", "Forbidden sharing of blank node(s) across BGPs: _:x"},
      {"{ { _:x ?p 1 } { _:x ?q 2 } }", "Forbidden sharing of blank node(s) across BGPs: _:x"},
      {"{ GRAPH \"g\" { } }", "Expected Var or IRI, but found \"g\""},
      {"{ ?s ?p ex:o }", "Use of undeclared prefix 'ex' in PrefixName ex:o"},
      {"{ ?s ?p +?x }", "Expecting numeric value after PLUS but found: VAR\tx"},
      {"{ ?s ?p \"abc }", "Found EOF in string literal"},
      {"{ ?s ?p ?o . ?s ?q \"x\"^^ }", "Expecting IRI or PNAME after ^^ but found RBRACE\t}"},
      {"{ FILTER }", "Could not parse GraphPatternNotTriples in GroupGraphPatternSub (2)"},
      {"{ ?s ?p ?o BIND(1 AS ?o) }", "Projecting already-in-scope variable ?o not allowed"},
      {"{ ?s (?p) ?o }", "Expected IRI but found ?p"},
  };
  for (const auto& c : cases) {
    QVXSPARQLErrorList errors;
    QVXTreePtr tree = parseGroup(c.text, errors);
    // An accepted row also needs an empty error list, so a message left behind by an alternative
    // that was tried and given up fails the row. The continue keeps such a row away from the
    // failure checks, where the null message would be compared.
    if (!c.message) {
      EXPECT_TRUE(tree && errors.empty()) << c.text;
      continue;
    }
    EXPECT_FALSE(tree) << c.text;
    ASSERT_FALSE(errors.empty()) << c.text;
    // Looks at the first entry alone; what follows it in the list is not checked.
    EXPECT_EQ(errors.front(), c.message) << c.text;
  }
}

// A template is bare triples without braces, and the result is a flat list of triples, not a basic
// graph pattern. The end of the input is a regular end here, while in a group it is an error.
// Verbs are narrower too: a string in verb place is answered with "Expecting IRI Verb".
TEST(QVXSPARQLParserPatterns, UpdateTemplatesUseThePlainVariant) {
  struct Case {
    const char* text;
    // The expected triples joined by single spaces. The empty string is a real expectation, namely
    // a template with no triples, and so differs from null.
    const char* triples;  // null: the message below
    const char* message;
  } cases[] = {
      {"?s ?p ?o ; ?q ?r", "TreeTriple[?s ?p ?o .] TreeTriple[?s ?q ?r .]", nullptr},
      {"?s a ?o . [ ?p 1 ] ?q ( 2 )",
       "TreeTriple[?s rdf:type ?o .] TreeTriple[_:b1 ?p 1 .] TreeTriple[_:b2 rdf:first 2 .] "
       "TreeTriple[_:b2 rdf:rest rdf:nil .] TreeTriple[_:b1 ?q _:b2 .]",
       nullptr},
      {"", "", nullptr},
      {"?s \"p\" ?o", nullptr, "Expecting IRI Verb but found \"p\""},
      {"?s", nullptr, "Expecting Verb but found (null)"},
      {"?s } ?o", nullptr, "Expecting Verb but found RBRACE\t}"},
  };
  for (const auto& c : cases) {
    ParserOver over(c.text);
    QVXSPARQLErrorList errors;
    // The optional keeps failure apart from an empty result: the text "" gives a list with no
    // elements, while "?s" gives no list at all.
    std::optional<QVXTreeList> triples = over.parser.triplesByParsingTriplesTemplateWithErrors(errors);
    if (c.triples) {
      ASSERT_TRUE(triples) << c.text << ": " << (errors.empty() ? "" : errors.front());
      std::string printed;
      for (const QVXTreePtr& triple : *triples) {
        // The separator goes before each triple except the first, so no blank trails and an empty
        // list prints as "".
        if (!printed.empty()) printed += " ";
        printed += shortened(triple->conciseDescription());
      }
      EXPECT_EQ(printed, c.triples) << c.text;
    } else {
      EXPECT_FALSE(triples) << c.text;
      ASSERT_FALSE(errors.empty()) << c.text;
      EXPECT_EQ(errors.front(), c.message) << c.text;
    }
  }
}

// Guards both sides of the recursion bound: brackets that nest must be counted and refused, while
// input that is merely long must neither be refused nor use stack in proportion to its length.
TEST(QVXSPARQLParserPatterns, NestingDepthIsBoundedAndLongBlocksParse) {
  // Deep brackets fail with a message instead of exhausting the stack.
  struct Deep {
    // The start leads to the place where the step can be repeated: a collection or a property list
    // in object position needs a subject and a verb before it, a group needs nothing.
    const char* start;
    const char* step;
  } deep[] = {{"", "{ "}, {"{ ?s ?p ", "( "}, {"{ ?s ?p ", "[ ?q "}, {"{ ", "( [ ?q "}};
  for (const auto& [start, step] : deep) {
    std::string text = start;
    // The last row opens two brackets per step, so it reaches 10000 levels and mixes both kinds.
    // This catches a bound that is kept for one kind of bracket but not passed on to the other.
    for (int i = 0; i < 5000; ++i) text += step;
    QVXSPARQLErrorList errors;
    EXPECT_FALSE(parseGroup(text, errors)) << step;
    ASSERT_FALSE(errors.empty());
    // No bracket is ever closed, so a parser without the bound would at best run to the end of the
    // text and report that instead. The depth message must be the first one.
    EXPECT_EQ(errors.front(), "Query nesting too deep") << step;
  }
  // Nesting that stays below the bound is read.
  std::string nested;
  // Fifty groups inside one another, each closed again. Lowering the bound to fifty levels or
  // fewer makes this part fail.
  for (int i = 0; i < 50; ++i) nested += "{ ";
  for (int i = 0; i < 50; ++i) nested += "} ";
  QVXSPARQLErrorList errors;
  EXPECT_TRUE(parseGroup(nested, errors));

  // A block of many subjects and a collection of many members are loops, not recursions.
  std::string block = "{ ";
  // Every subject is a different variable and each triple ends in a dot, so the block cannot be
  // folded into one property list. All triples must still land in one basic graph pattern.
  for (int i = 0; i < 100000; ++i) block += "?s" + formatInteger(i) + " ?p ?o . ";
  block += "?x ?p ( ";
  for (int i = 0; i < 100000; ++i) block += "1 ";
  block += ") }";
  errors.clear();
  QVXTreePtr tree = parseGroup(block, errors);
  ASSERT_TRUE(tree) << (errors.empty() ? "" : errors.front());
  // The first argument of the tree is the basic graph pattern. It holds 100000 triples of the
  // subjects, two per list member (rdf:first and rdf:rest) for 100000 members, and the one triple
  // that ties ?x to the list.
  EXPECT_EQ(tree->arguments()[0]->arguments().size(), 100000u + 200000u + 1u);
}

// ---------------------------------------------------------------------------------------
// Blank nodes.

TEST(QVXSPARQLParserBlankNodes, GeneratedAndWrittenLabelsNeverMeet) {
  // Generated nodes are labelled b1, b2 and so on, and a query may write the same labels itself.
  // The parser keeps the two apart by renaming written labels of that shape, so any code that
  // prints a label or compares it with the source has to undo the renaming.
  QVXSPARQLErrorList errors;
  ParserOver over("{ _:b1 ?p [] . _:b1 ?q _:x . _:b_2 ?r ?o }");
  QVXTreePtr tree = over.parser.parseGroupGraphPatternWithError(errors);
  ASSERT_TRUE(tree);
  // The written b1 is one node of its own, the generated one is b1; b_2 moves aside too.
  EXPECT_EQ(tree->conciseDescription(),
            "TreeList(AlgebraBGP(TreeTriple[_:b_1 ?p _:b1 .], TreeTriple[_:b_1 ?q _:x .], "
            "TreeTriple[_:b__2 ?r ?o .]))");

  // Generated labels go on counting over the parses of one parser.
  over.parser.setLexer(std::make_shared<QVXSPARQLLexer>(std::string_view("{ ?s ?p [] , [] }")));
  // This text has two [] and gives b2 and b3, because the parse above already took b1 from the
  // same parser.
  tree = over.parser.parseGroupGraphPatternWithError(errors);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->conciseDescription(), "TreeList(AlgebraBGP(TreeTriple[?s ?p _:b2 .], TreeTriple[?s ?p _:b3 .]))");

  // A written label made of b, any underscores and then digits up to its end gets one more
  // underscore after the b: b1 becomes b_1 and b__7 becomes b___7. Labels such as b, b_ and b12a
  // stay as they are, since they cannot equal a generated one. Underscored labels must move as
  // well, or a written b_1 would meet the renamed b1.
  struct Case {
    const char* written;
    const char* label;
  } labels[] = {{"b1", "b_1"}, {"b", "b"}, {"b_", "b_"}, {"bx1", "bx1"}, {"b12a", "b12a"},
                {"b__7", "b___7"}, {"a1", "a1"}, {"B1", "B1"}};
  for (const auto& c : labels) {
    EXPECT_EQ(blankNodeLabelForWrittenLabel(c.written), c.label) << c.written;
    // The way back has to give the written label exactly, also for the labels that were never
    // changed.
    EXPECT_EQ(writtenLabelForBlankNodeLabel(c.label), c.written) << c.written;
  }
  // Messages name a node by the label as written.
  errors.clear();
  EXPECT_FALSE(parseGroup("{ { _:b1 ?p 1 } UNION { _:b1 ?q 2 } }", errors));
  // Inside the parser this node is b_1, so the message is right only if the label is turned back
  // before printing.
  EXPECT_EQ(errors.at(0), "Forbidden sharing of blank node(s) across BGPs: _:b1");
}

// ---------------------------------------------------------------------------------------
// The driver and the entry points.

TEST(QVXSPARQLParserDriver, SequencesAndTheirEnds) {
  // The shape of the result depends on the semicolon. One operation without it is returned as it
  // is, the same operation followed by ";" is wrapped in an AlgebraSequence of one, and a text
  // without operations gives an AlgebraSequence with no arguments. Callers must be ready for all
  // three.
  struct Case {
    const char* text;
    // Chooses the entry point. CLEAR is refused by the query entry point, while ASK is accepted by
    // both.
    bool update;
    const char* algebra;  // null: fails with the message
    const char* message;
  } cases[] = {
      {"", false, "AlgebraSequence", nullptr},
      {"# only a comment\n", false, "AlgebraSequence", nullptr},
      {"PREFIX ex: <http://x/> BASE <http://y/>", false, "AlgebraSequence", nullptr},
      {"CLEAR ALL", true, "AlgebraClear[TreeList(TreeNode[false], TreeString[ALL])]", nullptr},
      {"CLEAR ALL ;", true, "AlgebraSequence(AlgebraClear[TreeList(TreeNode[false], TreeString[ALL])])", nullptr},
      {"CLEAR ALL ; PREFIX ex: <http://x/> DROP GRAPH ex:g",
       true,
       "AlgebraSequence(AlgebraClear[TreeList(TreeNode[false], TreeString[ALL])], "
       "AlgebraDrop[TreeList(TreeNode[false], TreeString[GRAPH], TreeNode[:g])])",
       nullptr},
      {"CLEAR ALL", false, nullptr, "Update operation CLEAR not allowed while parsing SPARQL Query"},
      // a query text may hold several queries; the update operation reads queries too
      {"ASK { } ; ASK { }", false,
       "AlgebraSequence(AlgebraAsk(TreeList(AlgebraBGP)), AlgebraAsk(TreeList(AlgebraBGP)))", nullptr},
      {"ASK { }", true, "AlgebraAsk(TreeList(AlgebraBGP))", nullptr},
      // only an update request declares prefixes again after ";"
      {"ASK { } ; PREFIX ex: <http://x/> ASK { }", false, nullptr,
       "expected query method not found: KEYWORD\tPREFIX"},
      {"CLEAR ALL }", true, nullptr, "Found extra content after parsed query: RBRACE\t}"},
      {"?x", true, nullptr, "expected query method not found: VAR\tx"},
      {"WHERE", true, nullptr, "expected query method not found: KEYWORD\tWHERE"},
      {"CLEAR ALL ; ; CLEAR ALL", true, nullptr, "expected query method not found: SEMICOLON\t;"},
      {"CLEAR ALL \"abc", true, nullptr, "Found EOF in string literal"},
  };
  for (const auto& c : cases) {
    // A new parser and Error for each row keep declared prefixes and earlier messages from
    // reaching the next one.
    QVXSPARQLParser parser;
    Error error;
    QVXTreePtr tree = c.update ? parser.parseSPARQLUpdate(c.text, "http://x/", nullptr, &error)
                               : parser.parseSPARQLQuery(c.text, "http://x/", nullptr, &error);
    if (c.algebra) {
      ASSERT_TRUE(tree) << c.text << ": " << error.description();
      EXPECT_EQ(shortened(tree->conciseDescription()), c.algebra) << c.text;
    } else {
      EXPECT_FALSE(tree) << c.text;
      // Domain and code are the same for each failing row here, whether the cause is lexical, a
      // wrong token or a forbidden operation, so only the description tells them apart.
      EXPECT_EQ(error.domain(), "us.ombrel.sparql.query-parser");
      EXPECT_EQ(error.code(), 1);
      EXPECT_EQ(error.description(), c.message) << c.text;
    }
  }
}

// The prefix map is input and output at once: the caller's entries are merged with the declared
// ones, and the result is written back even when the operation after the prologue does not parse.
TEST(QVXSPARQLParserDriver, PrefixesReachTheCallerAlsoOnFailure) {
  QVXSPARQLParser parser;
  // One entry is left alone by the text and one is declared again, so that keeping and replacing
  // are both seen.
  QVXSPARQLPrefixMap prefixes{{"old", "http://old/"}, {"ex", "http://replaced/"}};
  Error error;
  // The bare LOAD at the end makes the parse fail after all three declarations have been read.
  // Declaring ex twice is no error; the later one wins.
  EXPECT_FALSE(parser.parseSPARQLUpdate("PREFIX ex: <http://x/> PREFIX ex: <http://x2/> PREFIX e2: <rel/> LOAD",
                                        "http://base/", &prefixes, &error));
  EXPECT_EQ(error.description(), "unexpected token as term: (null) (near '')");
  QVXSPARQLPrefixMap expected{{"old", "http://old/"}, {"ex", "http://x2/"}, {"e2", "http://base/rel/"}};
  EXPECT_EQ(prefixes, expected);
}

// With the end check off, one call reads one operation and the semicolon after it, and then
// returns. A caller can so take the operations of a long request one at a time from the same
// lexer.
TEST(QVXSPARQLParserDriver, WithoutEndCheckTheRestStaysInTheLexer) {
  // The test keeps its own reference to the lexer so that it can look at what the parser left. The
  // view points into a string literal, which outlives both.
  auto lexer = std::make_shared<QVXSPARQLLexer>(std::string_view("CLEAR ALL ; CLEAR DEFAULT"));
  QVXSPARQLParser parser;
  Error error;
  // The false turns off the check for extra content. With that check the second CLEAR would not
  // stay unread.
  QVXTreePtr tree = parser.parseSPARQLUpdateFromLexer(lexer, "http://x/", false, &error);
  ASSERT_TRUE(tree) << error.description();
  EXPECT_EQ(tree->conciseDescription(),
            "AlgebraSequence(AlgebraClear[TreeList(TreeNode[\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>], "
            "TreeString[ALL])])");
  Error lexerError;
  QVXSPARQLTokenPtr next = lexer->peekTokenWithError(&lexerError);
  ASSERT_TRUE(next);
  // The tree above shows that the first CLEAR was consumed, so this one can only be the start of
  // CLEAR DEFAULT.
  EXPECT_EQ(next->value(), "CLEAR");
}

// Escapes are replaced in the text before tokens are formed, so they count in IRIs, strings and
// keywords alike. The doubled backslashes are C++ spelling; the parser receives a single backslash
// followed by u and four hex digits.
TEST(QVXSPARQLParserDriver, UnicodeEscapesAreReplacedEverywhere) {
  QVXSPARQLParser parser;
  Error error;
  QVXTreePtr tree = parser.parseSPARQLUpdate("LOAD <http://x/\\u0041> INTO GRAPH \"\\u0042\"", "http://x/",
                                             nullptr, &error);
  ASSERT_TRUE(tree) << error.description();
  EXPECT_EQ(shortened(tree->conciseDescription()),
            "AlgebraLoad(TreeList(TreeNode[false], TreeNode[:A], TreeNode[\"B\"]))");
  // An escape that names half of a surrogate pair is no character; a whole pair is one.
  EXPECT_FALSE(parser.parseSPARQLUpdate("LOAD <http://x/a> INTO GRAPH '\\uD800'", "http://x/", nullptr, &error));
  EXPECT_EQ(error.description(), "Unicode escape of a lone surrogate (U+D800) is no character");
  // The pair D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Judging each half
  // alone would refuse both, so the check for lone surrogates has to look at the neighbouring
  // unit.
  tree = parser.parseSPARQLUpdate("LOAD <http://x/a> INTO GRAPH '\\uD83D\\uDE00'", "http://x/", nullptr, &error);
  ASSERT_TRUE(tree) << error.description();
  // LOAD keeps its list as the tree value: the silent flag is at 0, the source at 1 and the target
  // at 2. The expected bytes are the UTF-8 form of U+1F600, one character and not two encoded
  // surrogates.
  EXPECT_EQ(tree->treeValue()->arguments()[2]->conciseDescription(), "TreeNode[\"\xF0\x9F\x98\x80\"]");
  // An escape of a keyword letter makes the keyword.
  tree = parser.parseSPARQLUpdate("\\u0043LEAR ALL", "http://x/", nullptr, &error);
  ASSERT_TRUE(tree) << error.description();
  EXPECT_EQ(tree->type(), kAlgebraClear);
}

// The rows carry no expected value: ICU's transform supplies it, so the hand-written loop is held
// to the transform's behaviour also for cut-off and malformed escapes. Lone surrogates are not in
// the corpus.
TEST(QVXSPARQLParserDriver, EscapeLoopAgreesWithTheHexTransform) {
  // ICU calls return at once when the status they are given already holds a failure, so it must
  // start as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  // createInstance hands the object over to the caller, and the unique_ptr deletes it also when an
  // assertion leaves the test early.
  std::unique_ptr<icu::Transliterator> transform(
      icu::Transliterator::createInstance("Hex-Any/Java", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  // Mixes whole escapes in both letter cases, escapes with too few or wrong digits, a doubled
  // backslash, a surrogate pair, neighbouring escapes, and escapes for a quote, a blank and the
  // null character.
  const char* corpus[] = {
      "", "plain text", "\\u0041", "x\\u00e9y", "\\u00E9\\u00e9", "\\u12", "\\u12g4", "\\U0041",
      "\\\\u0041", "\\u", "\\uD83D\\uDE00 smile", "\"\\u0022\"", "\\u004", "a\\u0041\\u0042\\u0043b",
      "\\u0000", "<http://x/\\u0020>", "\\uzzzz\\u0031",
  };
  for (const char* text : corpus) {
    icu::UnicodeString expected = icu::UnicodeString::fromUTF8(text);
    transform->transliterate(expected);
    std::u16string ours = QVXSPARQLParser::stringByReplacingUnicodeEscapes(text);
    EXPECT_EQ(ours, std::u16string(expected.getBuffer(), size_t(expected.length()))) << text;
  }
}

// ---------------------------------------------------------------------------------------
// Prologue, token access and term conversion.

TEST(QVXSPARQLParserPrologue, DeclarationsAndTheirErrors) {
  // All texts stop after the prologue, so the errors come from the declarations themselves. A
  // prefix token carries two values, the prefix and the local part, printed with a comma between
  // them: "ex, " is ex: with an empty local part. A token that was not there prints as (null).
  struct Case {
    const char* text;
    const char* message;  // null: accepted
  } cases[] = {
      {"PREFIX ex:a <http://x/>", "Expecting PNAME_NS in PREFIX declaration, but found PNAME_LN ex:a"},
      {"PREFIX ex:", "Failed to parse PREFIX declaration (name: PREFIXNAME\tex, ; iri: (null))"},
      {"PREFIX", "Failed to parse PREFIX declaration (name: (null); iri: (null))"},
      {"PREFIX ex: \"x\"", "Failed to parse PREFIX declaration (name: PREFIXNAME\tex, ; iri: STRING1D\tx)"},
      {"BASE", "Failed to parse BASE declaration"},
      {"BASE ex:x", "Expecting IRI in BASE declaration but found PREFIXNAME\tex, x"},
      {"BASE \"x\"", "Expecting IRI in BASE declaration but found STRING1D\tx"},
      {"BASE <http://x/> PREFIX : <http://y/>", nullptr},
  };
  for (const auto& c : cases) {
    QVXSPARQLParser parser;
    Error error;
    // The accepted row still yields a tree, since a prologue without any operation parses to an
    // empty sequence.
    QVXTreePtr tree = parser.parseSPARQLQuery(c.text, "http://x/", nullptr, &error);
    if (c.message) {
      EXPECT_FALSE(tree) << c.text;
      EXPECT_EQ(error.description(), c.message) << c.text;
    } else {
      EXPECT_TRUE(tree) << c.text << ": " << error.description();
    }
  }
}

TEST(QVXSPARQLParserPrologue, RelativeIRIsResolveAgainstTheBaseInForce) {
  // A relative base goes on from the one before it; a relative namespace is fixed where it
  // is declared, whatever base is in force where the prefix is used.
  QVXSPARQLParser parser;
  // Starts empty and receives the declared prefixes, so the stored namespace can be checked apart
  // from its use in the tree.
  QVXSPARQLPrefixMap prefixes;
  Error error;
  QVXTreePtr tree = parser.parseSPARQLUpdate(
      "BASE <http://h/a/> BASE <sub/> PREFIX p: <ns/> BASE <http://other/> LOAD p:x INTO GRAPH <g>", "http://x/",
      &prefixes, &error);
  ASSERT_TRUE(tree) << error.description();
  EXPECT_EQ(prefixes.at("p"), "http://h/a/sub/ns/");
  // Compared without shortening, so that the host of each IRI is visible.
  EXPECT_EQ(tree->conciseDescription(),
            "AlgebraLoad(TreeList(TreeNode[\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>], "
            "TreeNode[<http://h/a/sub/ns/x>], TreeNode[<http://other/g>]))");
}

TEST(QVXSPARQLParserTokens, ExpectedAndOptionalTokens) {
  // Two equal tokens make it visible which calls consume. The optional call leaves the first WHERE
  // in place, the expected call for DATA takes it, the call for VAR takes the second, and the two
  // calls after that meet the end of the input.
  ParserOver over("WHERE WHERE");
  QVXSPARQLErrorList errors;
  // A miss of the optional form adds no message either, which the error count below confirms.
  EXPECT_FALSE(over.parser.parseOptionalTokenOfType(T::KEYWORD, "DATA"));
  EXPECT_FALSE(over.parser.parseExpectedTokenOfType(T::KEYWORD, "DATA", errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Expecting KEYWORD value 'DATA' but found 'WHERE'");
  // The expected-token operation consumed the token.
  EXPECT_FALSE(over.parser.parseExpectedTokenOfType(T::VAR, errors));
  EXPECT_EQ(errors[1], "Expecting VAR but found KEYWORD\tWHERE");
  // At the end of input both forms say what was expected.
  EXPECT_FALSE(over.parser.parseExpectedTokenOfType(T::RBRACE, errors));
  EXPECT_FALSE(over.parser.parseExpectedTokenOfType(T::KEYWORD, "WHERE", errors));
  EXPECT_EQ(errors[2], "Expecting RBRACE but found end of input");
  EXPECT_EQ(errors[3], "Expecting KEYWORD['WHERE'] but found end of input");

  // A keyword with the wrong value and a token of another type are worded differently: the first
  // says "KEYWORD value 'DATA'", the second "KEYWORD['WHERE']" and then prints the whole token.
  ParserOver other("?x");
  errors.clear();
  EXPECT_FALSE(other.parser.parseExpectedTokenOfType(T::KEYWORD, "WHERE", errors));
  EXPECT_EQ(errors.at(0), "Expecting KEYWORD['WHERE'] but found VAR\tx");
}

// A lexical error acts as the end of the input for every later read. Peeking has no error list to
// write to, so the parser holds the message until a call that has one reports it.
TEST(QVXSPARQLParserTokens, LexicalErrorsEndTheInputWithTheirMessage) {
  // A good token comes before the unterminated string, so the parser works normally until it meets
  // the bad one.
  ParserOver over("?x \"open");
  QVXSPARQLErrorList errors;
  EXPECT_TRUE(over.parser.parseExpectedTokenOfType(T::VAR, errors));
  // Peeking meets the bad token: its message is kept and reported first.
  EXPECT_FALSE(over.parser.peekNextNonCommentToken());
  EXPECT_FALSE(over.parser.peekNextNonCommentToken());
  EXPECT_FALSE(over.parser.parseExpectedTokenOfType(T::RBRACE, errors));
  // Two peeks and one read have met the error, yet it is reported once. Nor does the message "but
  // found end of input" take its place.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Found EOF in string literal");
}

// One term can span several tokens. The caller passes the first, and tokenAsTerm reads on for the
// number after a sign, the language tag after a string or the datatype after ^^.
TEST(QVXSPARQLParserTerms, TokensAsTerms) {
  struct Case {
    const char* text;
    // The full printed term. The sign becomes part of the number's text, also across a blank: "-
    // 1.5e0" gives -1.5e0. Language tags come out in lower case, so en-GB prints as en-gb.
    const char* term;  // null: the message
    const char* message;
  } cases[] = {
      {"a", "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>", nullptr},
      {"()", "<http://www.w3.org/1999/02/22-rdf-syntax-ns#nil>", nullptr},
      {"?v", "?v", nullptr},
      {"$v", "?v", nullptr},
      {"<rel>", "<http://x/rel>", nullptr},
      {"ex:local", "<http://ex/local>", nullptr},
      {"ex:", "<http://ex/>", nullptr},
      {"+5", "\"+5\"^^<http://www.w3.org/2001/XMLSchema#integer>", nullptr},
      {"- 1.5e0", "\"-1.5e0\"^^<http://www.w3.org/2001/XMLSchema#double>", nullptr},
      {"-0.5", "\"-0.5\"^^<http://www.w3.org/2001/XMLSchema#decimal>", nullptr},
      {"-.5", "\"-.5\"^^<http://www.w3.org/2001/XMLSchema#decimal>", nullptr},
      {"true", "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>", nullptr},
      {"\"\"\"long\"\"\"@en-GB", "\"long\"@en-gb", nullptr},
      {"'x'^^ex:t", "\"x\"^^<http://ex/t>", nullptr},
      {"_:lbl", "_:lbl", nullptr},
      {"+?x", nullptr, "Expecting numeric value after PLUS but found: VAR\tx"},
      {"-", nullptr, "Expecting numeric value after MINUS but found: (null)"},
      {"no:x", nullptr, "Use of undeclared prefix 'no' in PrefixName no:x"},
      {"'1'^^?x", nullptr, "Expecting IRI or PNAME after ^^ but found VAR\tx"},
      {"'1'^^'x'", nullptr, "Expecting IRI or PNAME after ^^ but found STRING1S\tx"},
      {"'1'^^", nullptr, "Expecting IRI or PNAME after ^^ but found (null)"},
      {"{ rest", nullptr, "unexpected token as term: LBRACE\t{ (near ' rest')"},
  };
  for (const auto& c : cases) {
    ParserOver over(c.text);
    // Declares ex by hand, because no prologue is read here. The prefix "no" is left out on
    // purpose for the row about undeclared prefixes.
    over.parser.setNamespaces({{"ex", "http://ex/"}});
    QVXSPARQLErrorList errors;
    // Taking the first token off the lexer matters for the last row as well: the message there
    // quotes the unread rest, " rest", without the brace.
    BRVTermPtr term = over.parser.tokenAsTerm(over.parser.nextNonCommentToken(), errors);
    if (c.term) {
      ASSERT_TRUE(term) << c.text << ": " << (errors.empty() ? "" : errors.front());
      EXPECT_EQ(term->description(), c.term) << c.text;
    } else {
      EXPECT_FALSE(term) << c.text;
      ASSERT_FALSE(errors.empty()) << c.text;
      EXPECT_EQ(errors.front(), c.message) << c.text;
    }
  }
}

// The classifiers look at one token only, so they tell whether a term or verb may start here, not
// whether it is complete. PLUS counts as a term because a number may follow it.
TEST(QVXSPARQLParserTerms, TokenClassifiers) {
  auto token = [](T type, std::string value = "") {
    // The value becomes a list with one element, which is an empty string when no value is given.
    // The range is empty since these tokens come from no text.
    return QVXSPARQLToken::initTokenOfType(type, {std::move(value)}, TextRange{});
  };
  EXPECT_TRUE(QVXSPARQLParser::tokenIsTerm((token(T::PLUS)).get()));
  EXPECT_TRUE(QVXSPARQLParser::tokenIsTerm((token(T::KEYWORD, "A")).get()));
  EXPECT_FALSE(QVXSPARQLParser::tokenIsTerm((token(T::KEYWORD, "SELECT")).get()));
  // A variable is not a term for this classifier; code that accepts both has to ask
  // tokenIsVarOrTerm, as the next line does.
  EXPECT_FALSE(QVXSPARQLParser::tokenIsTerm((token(T::VAR, "x")).get()));
  EXPECT_TRUE(QVXSPARQLParser::tokenIsVarOrTerm((token(T::VAR, "x")).get()));
  // HAT may stand in verb place because ^ starts an inverse property path.
  EXPECT_TRUE(QVXSPARQLParser::tokenIsVerb((token(T::HAT)).get()));
  EXPECT_FALSE(QVXSPARQLParser::tokenIsVerb((token(T::SEMICOLON)).get()));
  // Null is an accepted argument and answers false, so a caller can pass the result of a peek at
  // the end of the input directly.
  EXPECT_FALSE(QVXSPARQLParser::tokenIsVerb(nullptr));
  // The type here is a bare number cast to the enum; the classifier must answer false for it and
  // not index or match anything.
  EXPECT_FALSE(QVXSPARQLParser::tokenIsTerm((token(static_cast<T>(99))).get()));
}

// Each query scope has its own set of seen aggregates, so those of a subquery do not mark the
// query around it, nor the other way round. Asking without an open scope is allowed and gives
// false and no set.
TEST(QVXSPARQLParserScopes, AggregateScopeStack) {
  QVXSPARQLParser parser;
  EXPECT_FALSE(parser.currentQuerySeenAggregates());
  EXPECT_FALSE(parser.aggregatesForCurrentQuery());
  parser.beginQueryScope();
  QVXTreePtr count = QVXTree::initWithTypeValue(kExprCount, 0, {});
  parser.addSeenAggregate(count);
  // Built separately from the tree above but equal in content. The size of 1 at the end shows that
  // duplicates are found by comparing trees and not pointers.
  parser.addSeenAggregate(QVXTree::initWithTypeValue(kExprCount, 0, {}));
  EXPECT_TRUE(parser.currentQuerySeenAggregates());
  // The inner scope starts empty and hides the outer one until it ends. After endQueryScope the
  // aggregate added before must be back.
  parser.beginQueryScope();
  EXPECT_FALSE(parser.currentQuerySeenAggregates());
  parser.endQueryScope();
  ASSERT_TRUE(parser.aggregatesForCurrentQuery());
  EXPECT_EQ(parser.aggregatesForCurrentQuery()->size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Graph management updates.

TEST(QVXSPARQLParserUpdates, GraphManagement) {
  // The tree value is a list that starts with the SILENT flag, and the graphs follow in the order
  // written. A named graph is a node, while DEFAULT, NAMED and ALL are strings; CLEAR and DROP
  // also put the string GRAPH before the node, which ADD, MOVE and COPY do not. For these three
  // the words GRAPH and TO may be left out, as in "ADD <a> <b>".
  struct Case {
    const char* text;
    const char* algebra;  // null: the message
    const char* message;
  } cases[] = {
      {"LOAD <s>", "AlgebraLoad(TreeList(TreeNode[false], TreeNode[:s]))", nullptr},
      {"LOAD SILENT <s> INTO GRAPH <g>", "AlgebraLoad(TreeList(TreeNode[true], TreeNode[:s], TreeNode[:g]))", nullptr},
      {"LOAD ?v", "AlgebraLoad(TreeList(TreeNode[false], TreeNode[?v]))", nullptr},
      {"LOAD <s> INTO <g>", nullptr, "Expecting KEYWORD['GRAPH'] but found IRI\tg"},
      {"LOAD <s> INTO", nullptr, "Expecting KEYWORD['GRAPH'] but found end of input"},
      {"CLEAR ALL", "AlgebraClear[TreeList(TreeNode[false], TreeString[ALL])]", nullptr},
      {"CLEAR NAMED", "AlgebraClear[TreeList(TreeNode[false], TreeString[NAMED])]", nullptr},
      {"DROP SILENT GRAPH <g>", "AlgebraDrop[TreeList(TreeNode[true], TreeString[GRAPH], TreeNode[:g])]", nullptr},
      {"DROP DEFAULT", "AlgebraDrop[TreeList(TreeNode[false], TreeString[DEFAULT])]", nullptr},
      {"CLEAR <g>", nullptr, "Expecting KEYWORD but found IRI\tg"},
      {"CLEAR WHERE", nullptr, "Expecting GRAPH, DEFAULT, NAMED or ALL but found KEYWORD\tWHERE"},
      {"CLEAR", nullptr, "Expecting KEYWORD but found end of input"},
      {"CREATE SILENT GRAPH <g>", "AlgebraCreate[TreeList(TreeNode[true], TreeNode[:g])]", nullptr},
      {"CREATE <g>", nullptr, "Expecting KEYWORD['GRAPH'] but found IRI\tg"},
      {"ADD DEFAULT TO GRAPH <g>", "AlgebraAdd[TreeList(TreeNode[false], TreeString[DEFAULT], TreeNode[:g])]",
       nullptr},
      {"ADD <a> <b>", "AlgebraAdd[TreeList(TreeNode[false], TreeNode[:a], TreeNode[:b])]", nullptr},
      {"MOVE NAMED TO DEFAULT", nullptr, "Expecting KEYWORD value 'GRAPH' but found 'NAMED'"},
      {"MOVE <a> TO DEFAULT", "AlgebraMove[TreeList(TreeNode[false], TreeNode[:a], TreeString[DEFAULT])]", nullptr},
      {"COPY SILENT GRAPH <a> TO DEFAULT",
       "AlgebraCopy[TreeList(TreeNode[true], TreeNode[:a], TreeString[DEFAULT])]", nullptr},
      {"COPY DEFAULT TO", nullptr, "unexpected token as term: (null) (near '')"},
  };
  for (const auto& c : cases) {
    QVXSPARQLParser parser;
    Error error;
    QVXTreePtr tree = parser.parseSPARQLUpdate(c.text, "http://x/", nullptr, &error);
    if (c.algebra) {
      ASSERT_TRUE(tree) << c.text << ": " << error.description();
      EXPECT_EQ(shortened(tree->conciseDescription()), c.algebra) << c.text;
    } else {
      EXPECT_FALSE(tree) << c.text;
      EXPECT_EQ(error.description(), c.message) << c.text;
    }
  }
  // LOAD is a leaf; the others carry no arguments.
  QVXSPARQLParser parser;
  Error error;
  // Both texts are rows of the table above, where a null tree would already have ended the test,
  // so the results are used directly. The difference also shows in print: the value of LOAD stands
  // in parentheses, that of CLEAR in square brackets.
  EXPECT_TRUE(parser.parseSPARQLUpdate("LOAD <s>", "http://x/", nullptr, &error)->leaf());
  EXPECT_FALSE(parser.parseSPARQLUpdate("CLEAR ALL", "http://x/", nullptr, &error)->leaf());
}

}  // namespace
