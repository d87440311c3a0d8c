// Query forms, solution modifiers, projection checks and data updates: text to the printed
// algebra, or to the first error message.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Numbers.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/SPARQLParser/support/ParserFixtures.h"

namespace {

using namespace parserfixtures;

// The expected text here includes the "error: " prefix, so valid and failing input can stand in
// one table. The unnamed namespace keeps this type apart from a Case in another test file.
struct Case {
  const char* text;
  const char* expected;  // the short printed algebra, or "error: " and the first message
};

// Takes a pointer range because an array passed to a function loses its length. Queries and
// updates both go through parsedOperation, so one runner serves every table in these tests.
void runCases(const Case* begin, const Case* end) {
  // EXPECT and not ASSERT: a failing row is reported with its text and the rows after it still
  // run.
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(parsedOperation(c->text), c->expected) << c->text;
}

// Read the printed algebra from the inside out to follow the order of evaluation: pattern, group,
// extend, HAVING filters, ORDER BY, projection, DISTINCT, slice, dataset. A trailing VALUES is
// joined outside all of these. Each layer appears only when the text calls for it, so a plain
// SELECT is just a projection over its pattern. Several HAVING conditions become nested filters
// with the first one innermost, and several AS expressions become nested extends in the same way,
// which lets (?s * 2 AS ?d) read the ?s computed before it.
TEST(QVXSPARQLParserQueries, SelectShapes) {
  // A slice prints its offset before its limit, whatever the order in the text: LIMIT 10 OFFSET 2
  // gives 2, 10. A missing offset is 0 and a missing limit is -1. ORDER BY is a flat list of
  // pairs, an expression and then 1 for ascending or -1 for descending, so DESC(?o) ?s gives ?o,
  // -1, ?s, 1. Aggregates are numbered as they are first met: COUNT(?x) in SELECT, HAVING and
  // ORDER BY shares ?.agg0, and SUM(?o) gets ?.agg1. The dot keeps these names clear of query
  // variables, since SPARQL allows no dot in a variable name.
  const Case cases[] = {
      {"SELECT ?s { ?s ?p ?o }", "AlgebraProject[TreeList(TreeNode[?s])](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"SELECT ?s WHERE { ?s ?p ?o }",
       "AlgebraProject[TreeList(TreeNode[?s])](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      // REDUCED is DISTINCT; the layers stand in their fixed order
      {"SELECT REDUCED ?s ?o FROM <g> FROM NAMED <h> { ?s ?p ?o } ORDER BY DESC(?o) ?s LIMIT 10 OFFSET 2",
       "AlgebraDataset[TreeList(TreeSet[{:g}], TreeSet[{:h}])](AlgebraSlice(AlgebraDistinct(AlgebraProject[TreeList("
       "TreeNode[?s], TreeNode[?o])](AlgebraOrderBy[TreeList(TreeNode[?o], TreeNode(\"-1\"^^xsd:integer), TreeNode[?s], "
       "TreeNode(1))](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))))), TreeNode(2), TreeNode(10)))"},
      {"SELECT * { ?s ?p ?o } OFFSET 5",
       "AlgebraSlice(AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], TreeNode[?o])](TreeList(AlgebraBGP("
       "TreeTriple[?s ?p ?o .]))), TreeNode(5), TreeNode(\"-1\"^^xsd:integer))"},
      {"SELECT * { } OFFSET 5 LIMIT 10", "AlgebraSlice(AlgebraProject[TreeList](TreeList(AlgebraBGP)), TreeNode(5), TreeNode(10))"},
      // aggregates: one internal variable each, the same aggregate twice is one
      {"SELECT (COUNT(?x) AS ?c) WHERE { ?x ?p ?o }",
       "AlgebraProject[TreeList(TreeNode[?c])](AlgebraExtend[TreeList(TreeNode[?.agg0], TreeNode[?c])](AlgebraGroup["
       "TreeList(TreeList, TreeList(TreeList[?.agg0](ExprCount[0](TreeNode[?x]))))](TreeList(AlgebraBGP(TreeTriple[?x ?p ?o .])))))"},
      {"SELECT ?g (?g + 1 AS ?h) (SUM(?v) AS ?s) (?s * 2 AS ?d) { ?g ?p ?v } GROUP BY ?g",
       "AlgebraProject[TreeList(TreeNode[?g], TreeNode[?h], TreeNode[?s], TreeNode[?d])](AlgebraExtend[TreeList(ExprMul("
       "TreeNode[?s], TreeNode[2]), TreeNode[?d])](AlgebraExtend[TreeList(TreeNode[?.agg0], TreeNode[?s])](AlgebraExtend["
       "TreeList(ExprPlus(TreeNode[?g], TreeNode[1]), TreeNode[?h])](AlgebraGroup[TreeList(TreeList(TreeNode[?g]), TreeList("
       "TreeList[?.agg0](ExprSum[0](TreeNode[?v]))))](TreeList(AlgebraBGP(TreeTriple[?g ?p ?v .])))))))"},
      // HAVING takes more than one condition; ORDER BY rewrites aggregates inside its conditions
      {"SELECT ?p (COUNT(?x) AS ?n) { ?x ?p ?o } GROUP BY ?p HAVING (COUNT(?x) > 1) (SUM(?o) < 5) "
       "ORDER BY (COUNT(?x) + 1)",
       "AlgebraProject[TreeList(TreeNode[?p], TreeNode[?n])](AlgebraOrderBy[TreeList(ExprPlus(TreeNode[?.agg0], "
       "TreeNode[1]), TreeNode(1))](AlgebraFilter[ExprLt TreeNode ?.agg1 TreeNode 5 ](AlgebraFilter[ExprGt TreeNode "
       "?.agg0 TreeNode 1 ](AlgebraExtend[TreeList(TreeNode[?.agg0], TreeNode[?n])](AlgebraGroup[TreeList(TreeList("
       "TreeNode[?p]), TreeList(TreeList[?.agg0](ExprCount[0](TreeNode[?x])), TreeList[?.agg1](ExprSum[0](TreeNode[?o]"
       "))))](TreeList(AlgebraBGP(TreeTriple[?x ?p ?o .]))))))))"},
      {"SELECT ?p { ?x ?p ?o } GROUP BY ?p ORDER BY COUNT(?x)",
       "AlgebraProject[TreeList(TreeNode[?p])](AlgebraOrderBy[TreeList(TreeNode[?.agg0], TreeNode(1))](AlgebraGroup["
       "TreeList(TreeList(TreeNode[?p]), TreeList(TreeList[?.agg0](ExprCount[0](TreeNode[?x]))))](TreeList(AlgebraBGP("
       "TreeTriple[?x ?p ?o .])))))"},
      // an aggregate in HAVING alone groups the query too
      {"SELECT (1 AS ?one) { } HAVING (COUNT(*) > 0)",
       "AlgebraProject[TreeList(TreeNode[?one])](AlgebraFilter[ExprGt TreeNode ?.agg0 TreeNode 0 ](AlgebraExtend["
       "TreeList(TreeNode[1], TreeNode[?one])](AlgebraGroup[TreeList(TreeList, TreeList(TreeList[?.agg0](ExprCount[0]"
       ")))](TreeList(AlgebraBGP)))))"},
      // group conditions
      {"SELECT ?t { ?s ?p ?o } GROUP BY (?s AS ?t) (STR(?p)) <f>(?o) ?o",
       "AlgebraProject[TreeList(TreeNode[?t])](AlgebraGroup[TreeList(TreeList(AlgebraExtend[TreeList(TreeNode[?s], "
       "TreeNode[?t])], ExprStr(TreeNode[?p]), ExprFunction[:f](TreeNode[?o]), TreeNode[?o]), TreeList)](TreeList("
       "AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      // sub-selects: their own scope and VALUES, a projected variable twice
      {"SELECT * { { SELECT ?s { ?s ?p ?o } LIMIT 1 VALUES ?s { <a> } } }",
       "AlgebraProject[TreeList(TreeNode[?s])](TreeList(AlgebraJoin(AlgebraSlice(AlgebraProject[TreeList(TreeNode[?s])]("
       "TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))), TreeNode(0), TreeNode(1)), ResultSet(TreeResult[{?s: TreeNode[:a]}]))))"},
      {"SELECT * { { SELECT (COUNT(?s) AS ?n) { ?s ?p ?o } } }",
       "AlgebraProject[TreeList(TreeNode[?n])](TreeList(AlgebraProject[TreeList(TreeNode[?n])](AlgebraExtend[TreeList("
       "TreeNode[?.agg0], TreeNode[?n])](AlgebraGroup[TreeList(TreeList, TreeList(TreeList[?.agg0](ExprCount[0](TreeNode"
       "[?s]))))](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))))))"},
      {"SELECT * { { SELECT ?x (1 AS ?x) { } } }",
       "AlgebraProject[TreeList(TreeNode[?x])](TreeList(AlgebraProject[TreeList(TreeNode[?x], TreeNode[?x])]("
       "AlgebraExtend[TreeList(TreeNode[1], TreeNode[?x])](TreeList(AlgebraBGP)))))"},
      {"SELECT * { { SELECT WHERE { ?s ?p ?o } } }",
       "AlgebraProject[TreeList](TreeList(AlgebraProject[TreeList](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))))"},
      // the trailing VALUES joins the whole query
      {"SELECT ?s FROM <g> { ?s ?p ?o } VALUES ?s { <a> }",
       "AlgebraJoin(AlgebraDataset[TreeList(TreeSet[{:g}], TreeSet[{}])](AlgebraProject[TreeList(TreeNode[?s])](TreeList("
       "AlgebraBGP(TreeTriple[?s ?p ?o .])))), ResultSet(TreeResult[{?s: TreeNode[:a]}]))"},
      // FROM keeps the order of the text and drops repeats
      {"ASK FROM <b> FROM <a> FROM <b> FROM NAMED <c> { }",
       "AlgebraAsk(AlgebraDataset[TreeList(TreeSet[{:b, :a}], TreeSet[{:c}])](TreeList(AlgebraBGP)))"},
  };
  // The array supplies its own length, so a new row needs no count to be updated.
  runCases(std::begin(cases), std::end(cases));
}

// Once a query is grouped, a projected variable must be a group key, come from an earlier AS, or
// stand inside an aggregate. An aggregate in HAVING is enough to group the query, so ?x is refused
// there without any GROUP BY, and SELECT * is refused for the same reason. The target of an AS
// must also be new: a variable bound by the pattern cannot be assigned again, even by an aggregate
// over itself as in (COUNT(?x) AS ?x).
TEST(QVXSPARQLParserQueries, ProjectionAndGroupingChecks) {
  // The non-grouped message ends in (1) when the variable is projected by itself and in (3) when
  // it is used in an expression. BIND has its own wording, "already-in-scope", and counts a
  // variable read by its own expression, so BIND(?z + 1 AS ?z) fails in an empty group. LIMIT -1
  // fails at the MINUS because the sign is a separate token. A clause that needs at least one
  // condition names the token it met, or (null) at the end of the text. The checks for a repeated
  // or empty projection are pinned here for the outermost SELECT.
  const Case cases[] = {
      {"SELECT ?x ?x { }", "error: Attempt to project ?x multiple times"},
      {"SELECT ?x (1 AS ?x) { }", "error: Attempt to project ?x multiple times"},
      {"SELECT WHERE { ?s ?p ?o }", "error: Expecting project list but found KEYWORD\tWHERE"},
      {"SELECT", "error: Expecting project list but found (null)"},
      {"SELECT ?x WHERE { ?x ?p ?o } GROUP BY ?p", "error: Projecting non-grouped variable ?x not allowed (1)"},
      {"SELECT ?x WHERE { ?x ?p ?o } HAVING (COUNT(?x) > 0)",
       "error: Projecting non-grouped variable ?x not allowed (1)"},
      {"SELECT ?p (?x AS ?y) WHERE { ?x ?p ?o } GROUP BY ?p",
       "error: Projecting non-grouped variable ?x not allowed (3)"},
      {"SELECT ?g (?z + 1 AS ?h) { ?g ?p ?z } GROUP BY ?g",
       "error: Projecting non-grouped variable ?z not allowed (3)"},
      {"SELECT (COUNT(?x) AS ?x) WHERE { ?x ?p ?o }", "error: Projecting in-scope variable ?x not allowed"},
      {"SELECT (1 AS ?s) WHERE { ?s ?p ?o }", "error: Projecting in-scope variable ?s not allowed"},
      {"SELECT * { ?s ?p ?o } GROUP BY ?s", "error: SELECT * not legal with GROUP BY"},
      {"SELECT * { ?s ?p ?o } HAVING (COUNT(?s) > 1)", "error: SELECT * not legal with GROUP BY"},
      {"SELECT * { { SELECT * { ?s ?p ?o } GROUP BY ?s } }", "error: SELECT * not legal with GROUP BY"},
      {"SELECT * { ?s ?p ?o BIND(1 AS ?s) }", "error: Projecting already-in-scope variable ?s not allowed"},
      {"SELECT * { BIND(?z + 1 AS ?z) }", "error: Projecting already-in-scope variable ?z not allowed"},
      // aggregates belong to the projection, HAVING and ORDER BY only
      {"SELECT ?s { ?s ?p ?o FILTER(COUNT(?o) > 1) }",
       "error: Aggregate COUNT not allowed outside SELECT, HAVING and ORDER BY"},
      {"SELECT ?s { ?s ?p ?o } GROUP BY (COUNT(?o))",
       "error: Aggregate COUNT not allowed outside SELECT, HAVING and ORDER BY"},
      // the clauses themselves
      {"SELECT ?s WHERE { ?s ?p ?o } ORDER BY ASC ?x", "error: Expecting LPAREN but found VAR\tx"},
      {"SELECT ?s { ?s ?p ?o } LIMIT -1", "error: Expecting INTEGER but found MINUS\t-"},
      {"SELECT ?s { ?s ?p ?o } LIMIT 1 LIMIT 2", "error: Found extra content after parsed query: KEYWORD\tLIMIT"},
      {"SELECT ?s { ?s ?p ?o } GROUP BY", "error: Expecting GROUP BY condition but found (null)"},
      {"SELECT ?s { ?s ?p ?o } ORDER BY LIMIT 1", "error: Expecting ORDER BY condition but found KEYWORD\tLIMIT"},
      {"SELECT ?s { ?s ?p ?o } HAVING LIMIT 1", "error: Expecting HAVING condition but found KEYWORD\tLIMIT"},
      {"SELECT ?s { SELECT ?s { ?s ?p ?o } ?s ?p ?o }", "error: Expecting RBRACE but found VAR\ts"},
      {"SELECT ?s { { SELECT ?s FROM <g> { } } }", "error: Expecting LBRACE but found KEYWORD\tFROM"},
      {"SELECT ?s FROM ?g { }", "error: Failed to parse IRI from token in dataset clause: VAR\tg"},
      {"SELECT ?s FROM \"g\" { }", "error: Failed to parse IRI from token in dataset clause: STRING1D\tg"},
      {"SELECT ?s FROM { }", "error: Failed to parse IRI from token in dataset clause: LBRACE\t{"},
  };
  // These strings match the messages to the letter, including the tab between a token's type and
  // its value, so rewording a message means changing its rows.
  runCases(std::begin(cases), std::end(cases));
}

// AlgebraConstruct holds the template first and the queried algebra second. The full form wraps
// its pattern in a TreeList, while the short form uses the bare triples for both parts and accepts
// only triples, so a FILTER there is met where the closing brace is due. DESCRIBE keeps its
// targets apart from the projection below it: in DESCRIBE with x and ?y the targets are those two,
// but the projection lists ?y, ?p and ?o from the pattern.
TEST(QVXSPARQLParserQueries, ConstructDescribeAndAsk) {
  // An empty template prints as TreeList and a filled one as AlgebraBGP. DESCRIBE without a
  // pattern gets an empty TreeList, which differs from the TreeList(AlgebraBGP) of an empty group.
  // A star expands to the pattern's variables in the order they appear. ASK has no projection
  // until a modifier follows: LIMIT 1 then adds one over all the variables, with the slice 0, 1
  // above it. A VALUES after ASK joins outside the AlgebraAsk node, as it does for SELECT.
  const Case cases[] = {
      {"CONSTRUCT { ?s <p> ?o } WHERE { ?s ?p ?o }",
       "AlgebraConstruct(AlgebraBGP(TreeTriple[?s :p ?o .]), AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], "
       "TreeNode[?o])](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      {"CONSTRUCT { ?s <p> ?o } { ?s ?p ?o }",
       "AlgebraConstruct(AlgebraBGP(TreeTriple[?s :p ?o .]), AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], "
       "TreeNode[?o])](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      {"CONSTRUCT { } WHERE { }", "AlgebraConstruct(TreeList, AlgebraProject[TreeList](TreeList(AlgebraBGP)))"},
      // the short form: template and pattern are one, also under FROM
      {"CONSTRUCT FROM <g> WHERE { ?s ?p ?o }",
       "AlgebraConstruct(AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], TreeNode[?o])](AlgebraBGP(TreeTriple[?s "
       "?p ?o .])), AlgebraDataset[TreeList(TreeSet[{:g}], TreeSet[{}])](AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], "
       "TreeNode[?o])](AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      // with modifiers the template stays the bare triples
      {"CONSTRUCT WHERE { ?s ?p ?o } LIMIT 1",
       "AlgebraConstruct(AlgebraBGP(TreeTriple[?s ?p ?o .]), AlgebraSlice(AlgebraProject[TreeList(TreeNode[?s], "
       "TreeNode[?p], TreeNode[?o])](AlgebraBGP(TreeTriple[?s ?p ?o .])), TreeNode(0), TreeNode(1)))"},
      {"CONSTRUCT WHERE { ?s ?p ?o FILTER(?o) }", "error: Expecting RBRACE but found KEYWORD\tFILTER"},
      {"CONSTRUCT { ?s <p>/<q> ?o } WHERE { }", "error: Property paths are not allowed in a template"},
      {"DESCRIBE <x>", "AlgebraDescribe[TreeList(TreeNode[:x])](AlgebraProject[TreeList](TreeList))"},
      {"DESCRIBE <x> ?y { ?y ?p ?o }",
       "AlgebraDescribe[TreeList(TreeNode[:x], TreeNode[?y])](AlgebraProject[TreeList(TreeNode[?y], TreeNode[?p], "
       "TreeNode[?o])](TreeList(AlgebraBGP(TreeTriple[?y ?p ?o .]))))"},
      {"DESCRIBE * WHERE { ?s ?p ?o }",
       "AlgebraDescribe[TreeList(TreeNode[?s], TreeNode[?p], TreeNode[?o])](AlgebraProject[TreeList(TreeNode[?s], "
       "TreeNode[?p], TreeNode[?o])](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      {"DESCRIBE a", "AlgebraDescribe[TreeList(TreeNode[rdf:type])](AlgebraProject[TreeList](TreeList))"},
      {"DESCRIBE \"x\"", "error: Expected Var or IRI, but found \"x\""},
      {"DESCRIBE WHERE { }", "error: Expecting Var or IRI but found KEYWORD\tWHERE"},
      {"ASK { ?s ?p ?o }", "AlgebraAsk(TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"ASK { ?s ?p ?o } LIMIT 1",
       "AlgebraAsk(AlgebraSlice(AlgebraProject[TreeList(TreeNode[?s], TreeNode[?p], TreeNode[?o])](TreeList(AlgebraBGP"
       "(TreeTriple[?s ?p ?o .]))), TreeNode(0), TreeNode(1)))"},
      {"ASK { } VALUES ?x { 1 }", "AlgebraJoin(AlgebraAsk(TreeList(AlgebraBGP)), ResultSet(TreeResult[{?x: TreeNode[1]}]))"},
  };
  runCases(std::begin(cases), std::end(cases));
}

// AlgebraModify has three parts in fixed order: delete patterns, insert patterns and the WHERE
// algebra; a missing part is an empty TreeList. DELETE WHERE fills the first and the third with
// the same patterns. WITH acts in two places: template triples outside GRAPH become quads of that
// graph, and the WHERE pattern is wrapped in AlgebraGraph. An explicit GRAPH in a template wins,
// so under WITH g the triple inside GRAPH h stays a quad of h.
TEST(QVXSPARQLParserQueries, DataAndPatternUpdates) {
  // The fourth term of a TreeQuad is its graph, and triples outside GRAPH stay TreeTriple in the
  // order of the text. Both DATA forms refuse variables, also as a graph name. Blank nodes may be
  // inserted, where [] receives a generated label such as _:b1, but every deleting form refuses
  // them. A label may not be used again in a later operation of the same request. Unlike in SELECT
  // and CONSTRUCT, the word WHERE is required after a template. One operation is returned bare;
  // two or more are wrapped in AlgebraSequence.
  const Case cases[] = {
      {"INSERT DATA { <a> <b> <c> GRAPH <g> { <d> <e> <f> } <h> <i> _:j }",
       "AlgebraInsertData(TreeTriple[:a :b :c .], TreeQuad[:d :e :f :g .], TreeTriple[:h :i _:j .])"},
      {"INSERT DATA { ?s <b> <c> }", "error: QuadData contains variables"},
      {"INSERT DATA { GRAPH ?g { <a> <b> <c> } }", "error: QuadData contains variables"},
      {"DELETE DATA { <a> <b> _:c }", "error: DELETE DATA cannot contain blank nodes"},
      {"DELETE DATA { <a> <b> ?c }", "error: QuadData contains variables"},
      {"DELETE DATA { GRAPH \"g\" { } }", "error: Expected Var or IRI, but found \"g\""},
      {"DELETE WHERE { ?s ?p ?o GRAPH ?g { ?s ?q 1 } }",
       "AlgebraModify(TreeList(TreeTriple[?s ?p ?o .], TreeQuad[?s ?q 1 ?g .]), TreeList, TreeList(TreeTriple[?s ?p ?o "
       ".], TreeQuad[?s ?q 1 ?g .]))"},
      {"DELETE WHERE { _:b ?p ?o }", "error: DELETE WHERE cannot contain blank nodes"},
      {"DELETE WHERE { ?s ?p }", "error: Expecting LBRACKET but found RBRACE\t}"},
      // a truncated DELETE WHERE never reads as complete
      {"DELETE WHERE { ?s ?p ?o", "error: Expecting RBRACE but found end of input"},
      {"DELETE WHERE { ?s ?p \"o", "error: Found EOF in string literal"},
      {"WITH <g> DELETE { ?s ?p ?o } INSERT { ?s ?p 1 } USING <u> USING NAMED <n> WHERE { ?s ?p ?o }",
       "AlgebraModify(TreeList(TreeQuad[?s ?p ?o :g .]), TreeList(TreeQuad[?s ?p 1 :g .]), AlgebraDataset[TreeList("
       "TreeSet[{:u}], TreeSet[{:n}])](AlgebraGraph[TreeNode[:g]](TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))))"},
      {"WITH <g> INSERT { ?s ?p _:b GRAPH <h> { ?s ?p 2 } } WHERE { ?s ?p ?o }",
       "AlgebraModify(TreeList, TreeList(TreeQuad[?s ?p _:b :g .], TreeQuad[?s ?p 2 :h .]), AlgebraGraph[TreeNode[:g]]"
       "(TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .]))))"},
      {"INSERT { ?s ?p [] } WHERE { ?s ?p ?o }",
       "AlgebraModify(TreeList, TreeList(TreeTriple[?s ?p _:b1 .]), TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"DELETE { ?s ?p [] } WHERE { ?s ?p ?o }", "error: DELETE pattern cannot contain blank nodes"},
      {"WITH <g> DELETE { ?s ?p [] } WHERE { ?s ?p ?o }", "error: DELETE pattern cannot contain blank nodes"},
      {"DELETE INSERT { ?s ?p ?o } WHERE { ?s ?p ?o }", "error: Expecting LBRACE but found KEYWORD\tINSERT"},
      {"DELETE { ?s ?p ?o } { ?s ?p ?o }", "error: Expecting KEYWORD['WHERE'] but found LBRACE\t{"},
      {"WITH <g> WHERE { }", "error: Expecting KEYWORD value 'INSERT' but found 'WHERE'"},
      {"WITH ?g INSERT { } WHERE { }", "error: Expected IRI but found VAR\tg"},
      {"INSERT { } USING } WHERE { }", "error: Failed to parse IRI from token in dataset clause: RBRACE\t}"},
      {"INSERT DATA { _:a <p> 1 } ; INSERT DATA { _:a <p> 2 }",
       "error: Forbidden sharing of blank node(s) across BGPs: _:a"},
      {"CLEAR ALL ; INSERT DATA { <a> <b> <c> }",
       "AlgebraSequence(AlgebraClear[TreeList(TreeNode[false], TreeString[ALL])], AlgebraInsertData(TreeTriple[:a :b :c .]))"},
  };
  runCases(std::begin(cases), std::end(cases));
}

// Checks that the parser copes with a long list of triples in one block. It calls the parser
// directly and looks at the root alone, so no huge tree has to be printed and compared.
TEST(QVXSPARQLParserQueries, LargeInsertDataParses) {
  std::string text = "PREFIX ex: <http://example.org/>\nINSERT DATA {\n";
  for (int i = 0; i < 100000; ++i) {
    // The number goes into both the subject and the literal, so no two triples are equal and the
    // expected count would hold even if repeats were merged.
    text += "ex:s" + formatInteger(i) + " ex:p \"value " + formatInteger(i) + "\" .\n";
  }
  text += "}\n";
  QVXSPARQLParser parser;
  Error error;
  QVXTreePtr tree = parser.parseSPARQLUpdate(text, "http://x/", nullptr, &error);
  // On failure the description of the error is shown, and the test stops before the null tree is
  // used.
  ASSERT_TRUE(tree) << error.description();
  // A single operation is the root itself, with no AlgebraSequence around it.
  EXPECT_EQ(tree->type(), kAlgebraInsertData);
  // Every triple is a direct child of the root, so the tree grows in width and not in depth:
  // 100000 lines give 100000 arguments.
  EXPECT_EQ(tree->arguments().size(), 100000u);
}

}  // namespace
