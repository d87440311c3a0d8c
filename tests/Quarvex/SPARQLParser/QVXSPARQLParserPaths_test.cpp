/*
 * Checks the parser's property path and VALUES rules by comparing the printed tree, or the first
 * error message, with a literal string. Tables of Case rows go through parsed, which runs one rule
 * of a new parser over the text; tests that need the unread token, a node type or the bindings of
 * a row drive ParserOver themselves. Rules report into an error list passed by reference, so the
 * tests look at that list as well as at the returned tree. Paths are tried alone and inside a
 * group, where a path of one plain IRI turns into an ordinary triple.
 */
#include <gtest/gtest.h>

#include <string>

#include "Brevane/BRVVariable.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/SPARQLParser/support/ParserFixtures.h"
#include "Quarvex/Trees/QVXValuesRow.h"

namespace {

using namespace parserfixtures;
using Rule = QVXTreePtr (QVXSPARQLParser::*)(QVXSPARQLErrorList&);

// The printed tree of one rule over the text, or "error: " and the first message.
std::string parsed(std::string_view text, Rule rule) {
  ParserOver over(text);
  over.parser.setNamespaces({{"ex", "http://x/ns#"}});
  QVXSPARQLErrorList errors;
  // Parsing starts directly at the given rule, with no query around it. Text left over when the
  // rule ends does not show in the result, so the check for a second modifier has to look at the
  // next token itself.
  QVXTreePtr tree = (over.parser.*rule)(errors);
  // An error wins over a tree, so a rule that reports a problem and still returns something cannot
  // pass as a success.
  if (!errors.empty()) return "error: " + errors.front();
  return tree ? shortened(tree->conciseDescription()) : "(null)";
}

std::string parsedPath(std::string_view text) { return parsed(text, &QVXSPARQLParser::parsePathWithErrors); }
std::string parsedValues(std::string_view text) { return parsed(text, &QVXSPARQLParser::parseInlineDataWithErrors); }

// The expected text is the complete result in the tables of valid input and in PathsInTriples.
// PathErrors and Errors leave out the "error: " prefix, and their loops add it.
struct Case {
  const char* text;
  const char* expected;
};

TEST(QVXSPARQLParserPaths, PathForms) {
  // Operators of one kind group to the left: p / q / r nests as seq(seq(p, q), r). Brackets leave
  // no node of their own, and "!" covers one element or one bracketed set, so in !p / q only p is
  // negated.
  const Case cases[] = {
      {"<p>", "TreeNode[:p]"},
      {"ex:p", "TreeNode[:ns#p]"},
      {"a", "TreeNode[rdf:type]"},
      {"( <p> )", "TreeNode[:p]"},
      {"<p> / <q> / <r>", "seq(seq(TreeNode[:p], TreeNode[:q]), TreeNode[:r])"},
      {"<p> | <q> | <r>", "alt(alt(TreeNode[:p], TreeNode[:q]), TreeNode[:r])"},
      // sequence binds tighter than alternative
      {"<p> / <q> | <r>", "alt(seq(TreeNode[:p], TreeNode[:q]), TreeNode[:r])"},
      {"<p> | <q> / <r>", "alt(TreeNode[:p], seq(TreeNode[:q], TreeNode[:r]))"},
      {"^<p> / <q>", "seq(inv(TreeNode[:p]), TreeNode[:q])"},
      // "^" takes the element with its modifier
      {"^<p>*", "inv(*(TreeNode[:p]))"},
      {"<p>+", "+(TreeNode[:p])"},
      {"<p>?", "?(TreeNode[:p])"},
      {"(<p> / <q>)*", "*(seq(TreeNode[:p], TreeNode[:q]))"},
      {"(<p>*)+", "+(*(TreeNode[:p]))"},
      {"^a", "inv(TreeNode[rdf:type])"},
      // negated property sets
      {"!<p>", "!(TreeNode[:p])"},
      {"!^<p>", "!(inv(TreeNode[:p]))"},
      {"!a", "!(TreeNode[rdf:type])"},
      {"!(^a)", "!(inv(TreeNode[rdf:type]))"},
      {"!(<p>)", "!(TreeNode[:p])"},
      {"!(<p> | ^<q> | <r>)", "!(alt(alt(TreeNode[:p], inv(TreeNode[:q])), TreeNode[:r]))"},
      {"!<p> / <q>", "seq(!(TreeNode[:p]), TreeNode[:q])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedPath(c.text), c.expected) << c.text;

  // One modifier at most: the second stays unread.
  ParserOver over("<p>*+");
  QVXSPARQLErrorList errors;
  EXPECT_EQ(shortened(over.parser.parsePathWithErrors(errors)->conciseDescription()), "*(TreeNode[:p])");
  QVXSPARQLTokenPtr next = over.parser.peekNextNonCommentToken();
  // Stops the test here on null, because the next line dereferences the token.
  ASSERT_TRUE(next);
  EXPECT_EQ(next->type(), QVXSPARQLTokenType::PLUS);
}

TEST(QVXSPARQLParserPaths, DeepNestingFailsAndLongPathsParse) {
  std::string deep;
  // No bracket is ever closed and no IRI follows, so the nesting message also shows that the limit
  // stops the parser before it reaches the end of the text.
  for (int i = 0; i < 5000; ++i) deep += "(^";
  EXPECT_EQ(parsedPath(deep), "error: Query nesting too deep");

  std::string longPath = "<p>";
  // Even steps add an alternative and odd steps extend it, giving p | ^r / q* | ^r / q* and so on.
  // With left grouping that is 50000 nested alternatives without one bracket, so the nesting limit
  // must not count chained operators.
  for (int i = 0; i < 100000; ++i) longPath += i % 2 ? " / <q>*" : " | ^<r>";
  ParserOver over(longPath);
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = over.parser.parsePathWithErrors(errors);
  ASSERT_TRUE(tree) << errors.front();
  // The last operator in the text is a slash, yet the root is the alternative, because the slash
  // binds tighter.
  EXPECT_EQ(tree->type(), kPathOr);
}

TEST(QVXSPARQLParserPaths, PathErrors) {
  // "!()" fails on NIL because the empty brackets arrive as one token. Within a negated set only
  // "|" joins elements, so in !( p / q ) the slash turns up where the closing bracket is due.
  const Case cases[] = {
      {"!()", "Expecting IRI but found NIL"},
      {"( ?v )", "Expected IRI but found ?v"},
      {"^1", "Expected IRI but found \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"!( ^?v )", "Expected IRI but found ?v"},
      {"!( <p> / <q> )", "Expecting RPAREN but found SLASH\t/"},
      {"!!<p>", "unexpected token as term: BANG\t! (near '<p>')"},
      {"( <p>", "Expecting RPAREN but found end of input"},
      {"<p> / ", "unexpected token as term: (null) (near '')"},
      {"ex2:p", "Use of undeclared prefix 'ex2' in PrefixName ex2:p"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedPath(c.text), std::string("error: ") + c.expected) << c.text;
}

TEST(QVXSPARQLParserPaths, PathsInTriples) {
  // Triples and paths share one AlgebraBGP in the order of the text, and after ";" a path takes
  // over the subject ?s. A bare variable may be the predicate, but a bracketed one is read as a
  // path and rejected.
  const Case cases[] = {
      // a single IRI, in brackets or not, and the keyword a make ordinary triples
      {"{ ?s (<p>) ?o . ?s a ?o }", "TreeList(AlgebraBGP(TreeTriple[?s :p ?o .], TreeTriple[?s rdf:type ?o .]))"},
      {"{ ?s <p>/<q> ?o }", "TreeList(AlgebraBGP(TreePath(TreeNode[?s], seq(TreeNode[:p], TreeNode[:q]), TreeNode[?o])))"},
      {"{ ?s ?v ?o ; ^<p> ?x }",
       "TreeList(AlgebraBGP(TreeTriple[?s ?v ?o .], TreePath(TreeNode[?s], inv(TreeNode[:p]), TreeNode[?x])))"},
      {"{ ?s !(a|^<p>)* ?o }",
       "TreeList(AlgebraBGP(TreePath(TreeNode[?s], *(!(alt(TreeNode[rdf:type], inv(TreeNode[:p])))), TreeNode[?o])))"},
      {"{ ?s (?p) ?o }", "error: Expected IRI but found ?p"},
  };
  for (const auto& c : cases) {
    QVXSPARQLErrorList errors;
    QVXTreePtr tree = parseGroup(c.text, errors);
    // The error list is tested first, so the tree is dereferenced only when no error was reported.
    std::string got = errors.empty() ? shortened(tree->conciseDescription()) : "error: " + errors.front();
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(QVXSPARQLParserValues, BothForms) {
  // Each row yields one TreeResult even if it binds nothing: { UNDEF 3 } gives two results, the
  // first empty. Likewise () { () () } gives two empty results, while () { } gives none.
  const Case cases[] = {
      {"VALUES ?x { 1 2 }", "ResultSet(TreeResult[{?x: TreeNode[1]}], TreeResult[{?x: TreeNode[2]}])"},
      {"VALUES ?x { UNDEF 3 }", "ResultSet(TreeResult[{}], TreeResult[{?x: TreeNode[3]}])"},
      {"VALUES ?x { }", "ResultSet"},
      {"VALUES ?x { -1 <a> ex:b \"s\"@en true }",
       "ResultSet(TreeResult[{?x: TreeNode[\"-1\"^^xsd:integer]}], TreeResult[{?x: TreeNode[:a]}], "
       "TreeResult[{?x: TreeNode[:ns#b]}], TreeResult[{?x: TreeNode[\"s\"@en]}], TreeResult[{?x: TreeNode[true]}])"},
      {"VALUES (?x ?y) { (1 2) (UNDEF 3) }",
       "ResultSet(TreeResult[{?x: TreeNode[1], ?y: TreeNode[2]}], TreeResult[{?y: TreeNode[3]}])"},
      {"VALUES (?x ?y) { (UNDEF UNDEF) }", "ResultSet(TreeResult[{}])"},
      {"VALUES (?x) { }", "ResultSet"},
      {"VALUES () { () () }", "ResultSet(TreeResult[{}], TreeResult[{}])"},
      {"VALUES () { }", "ResultSet"},
      // through the term conversion: "()" is rdf:nil and a is rdf:type inside a row
      {"VALUES (?x ?y) { (() a) }", "ResultSet(TreeResult[{?x: TreeNode[rdf:nil], ?y: TreeNode[rdf:type]}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedValues(c.text), c.expected) << c.text;
}

// UNDEF is an absent binding in both forms: no row holds anything but term nodes.
TEST(QVXSPARQLParserValues, UndefIsAnAbsentBindingInBothForms) {
  // The first text leaves its row empty, so the loop over bindings has nothing to visit; the
  // second binds ?y beside the UNDEF and gives it one node to check.
  for (const char* text : {"VALUES ?x { UNDEF }", "VALUES (?x ?y) { (UNDEF 1) }"}) {
    ParserOver over(text);
    QVXSPARQLErrorList errors;
    QVXTreePtr block = over.parser.parseInlineDataWithErrors(errors);
    ASSERT_TRUE(block) << text;
    ASSERT_EQ(block->arguments().size(), 1u) << text;
    const QVXValuesRow* row = block->argument(0)->value().valuesRow();
    ASSERT_TRUE(row) << text;
    // Looks for the key itself, so an entry for ?x with a null node would fail too.
    EXPECT_FALSE(row->contains(BRVVariable::initWithValue("x"))) << text;
    for (const auto& [variable, node] : *row) {
      ASSERT_TRUE(node) << text;
      EXPECT_EQ(node->type(), kTreeNode) << text;
      EXPECT_TRUE(node->value().termObject()) << text;
    }
  }
}

TEST(QVXSPARQLParserValues, Errors) {
  // A row is read to its closing bracket before its width is compared, hence "3 values" and not a
  // complaint at the third one. A variable is no value: it ends the list, and the closing bracket
  // is then missed.
  const Case cases[] = {
      // every row has one value or UNDEF per variable
      {"VALUES (?x ?y) { (1 2 3) }", "VALUES row has 3 values for 2 variables"},
      {"VALUES (?x ?y) { (1) }", "VALUES row has 1 values for 2 variables"},
      {"VALUES (?x) { (1) () }", "VALUES row has 0 values for 1 variables"},
      {"VALUES () { (1) }", "VALUES row has 1 values for 0 variables"},
      // brackets and terms
      {"VALUES ?x { 1 ?y }", "Expecting RBRACE but found VAR\ty"},
      {"VALUES (?x) { (?y) }", "Expecting RPAREN but found VAR\ty"},
      {"VALUES ?x { 1", "Expecting RBRACE but found end of input"},
      {"VALUES (?x) { (1)", "Expecting RBRACE but found end of input"},
      {"VALUES (?x <a>) { }", "Expecting RPAREN but found IRI\ta"},
      {"VALUES ?x ( 1 )", "Expecting LBRACE but found LPAREN\t("},
      {"VALUES <a> { }", "Expecting LPAREN but found IRI\ta"},
      {"VALUES ?x { ex2:a }", "Use of undeclared prefix 'ex2' in PrefixName ex2:a"},
      {"VALUES ?x { - ?y }", "Expecting numeric value after MINUS but found: VAR\ty"},
      {"VALUES ?x { \"1\"^^_:t }", "Expecting IRI or PNAME after ^^ but found BNODE\tt"},
      {"WHERE ?x { }", "Expecting KEYWORD value 'VALUES' but found 'WHERE'"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedValues(c.text), std::string("error: ") + c.expected) << c.text;
}

TEST(QVXSPARQLParserValues, BlockInAGroupAndAfterAnOperation) {
  QVXSPARQLErrorList errors;
  QVXTreePtr group = parseGroup("{ VALUES ?x { 1 } ?x ?p ?o }", errors);
  ASSERT_TRUE(group) << errors.front();
  EXPECT_EQ(shortened(group->conciseDescription()),
            "TreeList(AlgebraJoin(ResultSet(TreeResult[{?x: TreeNode[1]}]), AlgebraBGP(TreeTriple[?x ?p ?o .])))");

  // An empty pattern serves as the left operand for the three blocks below.
  QVXTreePtr algebra = QVXTree::initWithType(kAlgebraBGP, {});
  {
    ParserOver over("VALUES ?s { <a> }");
    QVXTreePtr joined = over.parser.parseValuesClauseForAlgebra(algebra, errors);
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->type().isIdenticalTo(kAlgebraJoin));
    // The algebra stays on the left and the VALUES rows go on the right. In the group above the
    // rows come first because they are written first.
    EXPECT_EQ(shortened(joined->conciseDescription()),
              "AlgebraJoin(AlgebraBGP, ResultSet(TreeResult[{?s: TreeNode[:a]}]))");
  }
  {
    // Without VALUES the algebra comes back itself and the next token stays.
    ParserOver over("LIMIT 1");
    EXPECT_EQ(over.parser.parseValuesClauseForAlgebra(algebra, errors), algebra);
    EXPECT_TRUE(over.parser.nextTokenIsOfType(QVXSPARQLTokenType::KEYWORD, "LIMIT"));
  }
  {
    ParserOver over("VALUES (?s) { (1 2) }");
    // A bad clause returns null and not the unchanged algebra, so a caller can tell it from an
    // absent clause.
    EXPECT_FALSE(over.parser.parseValuesClauseForAlgebra(algebra, errors));
    // The list is shared by the whole test, so a size of one also proves that the earlier parses
    // reported nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "VALUES row has 2 values for 1 variables");
  }
}

}  // namespace
