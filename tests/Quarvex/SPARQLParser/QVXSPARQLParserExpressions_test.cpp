/*
 * Runs small SPARQL texts through single expression rules, group patterns and whole operations,
 * and compares what comes back with printed trees or error texts. In most tests a row of text and
 * expectation goes through a helper that reduces the outcome to one string, so trees, failures and
 * null results are compared alike. Where a printed tree is not enough, a test builds its own
 * parser and looks at node values, token positions or recorded aggregates. Aggregates need a
 * placement on the parser before the rule runs; without permission they are refused with a
 * message. The helpers look only at the first error and do not check that the input was read to
 * its end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/SPARQLParser/support/ParserFixtures.h"

namespace {

using namespace parserfixtures;
using T = QVXSPARQLTokenType;
using Rule = QVXTreePtr (QVXSPARQLParser::*)(QVXSPARQLErrorList&);

// The printed tree of one rule over the text, or "error: " and the first message. Aggregates
// are allowed, as in a SELECT projection; the prefix ex: is declared.
std::string parsed(std::string_view text, Rule rule = &QVXSPARQLParser::parseExpressionWithErrors,
                   bool aggregatesAllowed = true) {
  // Each call gets a new parser, so namespaces, aggregate permission and recorded aggregates
  // cannot carry over from one table row to the next.
  ParserOver over(text);
  // Only ex: is declared here, and the error cases rely on it: xsd:integer(?x) and ex2:f(?x) must
  // both fail with the undeclared prefix message. Adding either prefix would break those rows.
  over.parser.setNamespaces({{"ex", "http://x/ns#"}});
  // Must come before the rule is called, as it decides whether COUNT(*) gives ExprCount[0] or the
  // "not allowed outside SELECT, HAVING and ORDER BY" error.
  QVXSPARQLParser::AggregatePlacement placement(over.parser, aggregatesAllowed);
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = (over.parser.*rule)(errors);
  if (!errors.empty()) return "error: " + errors.front();
  // A null tree with no error gets a text of its own, since for some rules it is a proper answer:
  // parseConstraintWithErrors over "LIMIT 1" gives "(null)", meaning that no constraint begins
  // there.
  return tree ? shortened(tree->conciseDescription()) : "(null)";
}

// The counterpart of parsed() for a braced group pattern. It sets no prefix and no aggregate
// placement itself, so its texts use neither ex: names nor aggregates that are meant to succeed.
std::string parsedGroup(std::string_view text) {
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = parseGroup(text, errors);
  if (!errors.empty()) return "error: " + errors.front();
  return tree ? shortened(tree->conciseDescription()) : "(null)";
}

// One table row. For a failure, expected holds the "error: " prefix too, except in
// FirstErrorMessages, where the loop adds it.
struct Case {
  const char* text;
  const char* expected;
};

// Nesting in the expected trees shows the binding: the inner node was bound first. So ?a - ?b - ?c
// has the left subtraction inside, and in 1 + 2 * 3 the product is the right child of the sum.
// Brackets and unary plus leave no node. Directly after another unary operator a signed number is
// read as one literal, so "- -1" is a minus over "-1", while in ?a * -2 the minus stays a node
// over 2.
TEST(QVXSPARQLParserExpressions, OperatorsPrecedenceAndSigns) {
  const Case cases[] = {
      {"1 + 2 * 3", "ExprPlus(TreeNode[1], ExprMul(TreeNode[2], TreeNode[3]))"},
      {"(1 + 2) * 3", "ExprMul(ExprPlus(TreeNode[1], TreeNode[2]), TreeNode[3])"},
      {"?a - ?b - ?c", "ExprMinus(ExprMinus(TreeNode[?a], TreeNode[?b]), TreeNode[?c])"},
      {"?a / ?b / ?c", "ExprDiv(ExprDiv(TreeNode[?a], TreeNode[?b]), TreeNode[?c])"},
      {"?a || ?b || ?c", "ExprOr(ExprOr(TreeNode[?a], TreeNode[?b]), TreeNode[?c])"},
      {"?a || ?b && ?c", "ExprOr(TreeNode[?a], ExprAnd(TreeNode[?b], TreeNode[?c]))"},
      {"?a && ?b = 1 + ?c", "ExprAnd(TreeNode[?a], ExprEq(TreeNode[?b], ExprPlus(TreeNode[1], TreeNode[?c])))"},
      {"?a != ?b", "ExprNeq(TreeNode[?a], TreeNode[?b])"},
      {"?a < ?b", "ExprLt(TreeNode[?a], TreeNode[?b])"},
      {"?a > ?b", "ExprGt(TreeNode[?a], TreeNode[?b])"},
      {"?a <= ?b", "ExprLe(TreeNode[?a], TreeNode[?b])"},
      {"?a >= ?b", "ExprGe(TreeNode[?a], TreeNode[?b])"},
      // one relational operator: the second is left for the caller
      {"?a = ?b = ?c", "ExprEq(TreeNode[?a], TreeNode[?b])"},
      // the sign is a token of its own, so both are subtractions
      {"?a -1", "ExprMinus(TreeNode[?a], TreeNode[1])"},
      {"?a - 1", "ExprMinus(TreeNode[?a], TreeNode[1])"},
      {"+?x", "TreeNode[?x]"},
      {"-?x", "ExprUMinus(TreeNode[?x])"},
      {"!?x", "ExprBang(TreeNode[?x])"},
      {"- -1", "ExprUMinus(TreeNode[\"-1\"^^xsd:integer])"},
      {"!+2", "ExprBang(TreeNode[\"+2\"^^xsd:integer])"},
      {"?a * -2", "ExprMul(TreeNode[?a], ExprUMinus(TreeNode[2]))"},
      {"-(?a + 1)", "ExprUMinus(ExprPlus(TreeNode[?a], TreeNode[1]))"},
      // terms
      {"1.5", "TreeNode[\"1.5\"^^xsd:decimal]"},
      {"2e3", "TreeNode[\"2e3\"^^xsd:double]"},
      {"true", "TreeNode[true]"},
      {"\"s\"@en", "TreeNode[\"s\"@en]"},
      {"'s'^^ex:t", "TreeNode[\"s\"^^:ns#t]"},
      {"a", "TreeNode[rdf:type]"},
      {"ex:v", "TreeNode[:ns#v]"},
      // comments between tokens are skipped
      {"?a # first\n + # second\n ?b", "ExprPlus(TreeNode[?a], TreeNode[?b])"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed text
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

// The list is always the second child, even when empty, so IN () gives a TreeList without
// children. IN stands at the level of the comparison operators: ?x + 1 IN (2) takes the whole sum
// as its left side, and && joins two finished IN tests.
TEST(QVXSPARQLParserExpressions, InAndNotIn) {
  const Case cases[] = {
      {"?x IN ()", "ExprIn(TreeNode[?x], TreeList)"},
      {"?x IN (1)", "ExprIn(TreeNode[?x], TreeList(TreeNode[1]))"},
      {"?x NOT IN (1, ?y + 2)", "ExprNotIn(TreeNode[?x], TreeList(TreeNode[1], ExprPlus(TreeNode[?y], TreeNode[2])))"},
      {"?x + 1 IN (2)", "ExprIn(ExprPlus(TreeNode[?x], TreeNode[1]), TreeList(TreeNode[2]))"},
      {"?x IN (1) && ?y NOT IN ()",
       "ExprAnd(ExprIn(TreeNode[?x], TreeList(TreeNode[1])), ExprNotIn(TreeNode[?y], TreeList))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

// The function's IRI is the node's value, printed in square brackets, and the arguments are its
// children. No arguments means no children, so <f>() prints as ExprFunction[:f] with nothing after
// it.
TEST(QVXSPARQLParserExpressions, FunctionCallsByIRI) {
  const Case cases[] = {
      {"<f>()", "ExprFunction[:f]"},
      {"<f>( )", "ExprFunction[:f]"},
      {"<f>(?x)", "ExprFunction[:f](TreeNode[?x])"},
      // DISTINCT leaves no trace
      {"<f>(DISTINCT ?x, 2)", "ExprFunction[:f](TreeNode[?x], TreeNode[2])"},
      {"ex:f(?x, <g>(1))", "ExprFunction[:ns#f](TreeNode[?x], ExprFunction[:g](TreeNode[1]))"},
      {"xsd:integer(?x)", "error: Use of undeclared prefix 'xsd' in PrefixName xsd:integer"},
      // without an argument list an IRI is a value
      {"<f>", "TreeNode[:f]"},
      {"<f> + 1", "ExprPlus(TreeNode[:f], TreeNode[1])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;

  // The value is the IRI term itself.
  ParserOver over("<f>(?x)");
  QVXSPARQLErrorList errors;
  QVXTreePtr call = over.parser.parseExpressionWithErrors(errors);
  ASSERT_TRUE(call);
  // Checked through the term object because the printed form alone does not tell whether the value
  // is a term or a piece of text.
  const BRVTerm* iri = call->value().termObject();
  ASSERT_TRUE(iri);
  EXPECT_TRUE(iri->isIRI());
  EXPECT_EQ(iri->value(), "http://x/f");
}

TEST(QVXSPARQLParserExpressions, EveryBuiltInKeyword) {
  // IRI and URI are left out because the parser appends the base to their arguments, which the
  // common two-argument expectation below would not match; they have rows of their own further
  // down. ISIRI and ISURI share one node type.
  const std::pair<const char*, const char*> builtIns[] = {
      {"STR", "ExprStr"}, {"LANG", "ExprLang"}, {"LANGMATCHES", "ExprLangMatches"},
      {"DATATYPE", "ExprDatatype"}, {"BOUND", "ExprBound"}, {"BNODE", "ExprBNode"},
      {"RAND", "ExprRand"}, {"ABS", "ExprAbs"}, {"CEIL", "ExprCeil"}, {"FLOOR", "ExprFloor"},
      {"ROUND", "ExprRound"}, {"CONCAT", "ExprConcat"}, {"STRLEN", "ExprStrLen"},
      {"UCASE", "ExprUCase"}, {"LCASE", "ExprLCase"}, {"ENCODE_FOR_URI", "ExprEncodeForURI"},
      {"CONTAINS", "ExprContains"}, {"STRSTARTS", "ExprStrStarts"}, {"STRENDS", "ExprStrEnds"},
      {"STRBEFORE", "ExprStrBefore"}, {"STRAFTER", "ExprStrAfter"}, {"YEAR", "ExprYear"},
      {"MONTH", "ExprMonth"}, {"DAY", "ExprDay"}, {"HOURS", "ExprHours"}, {"MINUTES", "ExprMinutes"},
      {"SECONDS", "ExprSeconds"}, {"TIMEZONE", "ExprTimeZone"}, {"TZ", "ExprTZ"}, {"NOW", "ExprNow"},
      {"UUID", "ExprUUID"}, {"STRUUID", "ExprStrUUID"}, {"MD5", "ExprMD5"}, {"SHA1", "ExprSHA1"},
      {"SHA256", "ExprSHA256"}, {"SHA384", "ExprSHA384"}, {"SHA512", "ExprSHA512"},
      {"COALESCE", "ExprCoalesce"}, {"IF", "ExprIf"}, {"STRLANG", "ExprStrLang"},
      {"STRDT", "ExprStrDT"}, {"SAMETERM", "ExprSameTerm"}, {"SUBSTR", "ExprSubStr"},
      {"REPLACE", "ExprReplace"}, {"ISIRI", "ExprIsURI"}, {"ISURI", "ExprIsURI"},
      {"ISBLANK", "ExprIsBlank"}, {"ISLITERAL", "ExprIsLiteral"}, {"ISNUMERIC", "ExprIsNumeric"},
      {"REGEX", "ExprRegex"},
  };
  // Each keyword is given the same two arguments whatever its real arity. This works because the
  // parser does not count arguments, so STR(?a, 1) is as good a probe as CONTAINS(?a, 1).
  for (const auto& [keyword, type] : builtIns) {
    std::string text = std::string(keyword) + "(?a, 1)";
    EXPECT_EQ(parsed(text), std::string(type) + "(TreeNode[?a], TreeNode[1])") << text;
    // Keyword values are upper case, so any case is accepted.
    std::string lower = text;
    // The variable ?a is already lower case, so lowering the whole text changes only the keyword
    // and the expected tree stays the same. The cast is needed because tolower is undefined for
    // negative char values.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(parsed(lower), std::string(type) + "(TreeNode[?a], TreeNode[1])") << lower;
  }

  const Case cases[] = {
      // no check of the number of arguments
      {"now()", "ExprNow"},
      {"NOW ( )", "ExprNow"},
      {"STR()", "ExprStr"},
      // IRI and URI get the base as one more, last argument
      {"IRI(\"x\")", "ExprIRI(TreeNode[\"x\"], TreeNode[:])"},
      {"URI(\"x\")", "ExprIRI(TreeNode[\"x\"], TreeNode[:])"},
      {"IRI()", "ExprIRI(TreeNode[:])"},
      {"REGEX(?s, \"a\", \"i\")", "ExprRegex(TreeNode[?s], TreeNode[\"a\"], TreeNode[\"i\"])"},
      {"COALESCE(?a + 1, STR(?b))", "ExprCoalesce(ExprPlus(TreeNode[?a], TreeNode[1]), ExprStr(TreeNode[?b]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

// Looks up the constant by each node's own type text and requires the node's type to be identical
// to it. The expression mixes IN, a call by IRI, a built-in, an aggregate and unary and binary
// operators, so that many of the places that build nodes are covered.
TEST(QVXSPARQLParserExpressions, EveryNodeCarriesTheExportedConstant) {
  ParserOver over("IF(?a IN (1), <f>(-?b), COUNT(DISTINCT ?c) * ?d || !BOUND(?e))");
  QVXSPARQLParser::AggregatePlacement placement(over.parser, true);
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = over.parser.parseExpressionWithErrors(errors);
  ASSERT_TRUE(tree) << errors.front();
  size_t nodes = 0;
  // The type check sits in the callback, so it runs once for each visited node; the counter exists
  // to prove that the walk really went over the whole tree.
  tree->applyPrefixBlock<bool>(
      [&](const QVXTree& node, const QVXTree*, uint64_t, bool&) {
        ++nodes;
        EXPECT_TRUE(node.type().isIdenticalTo(QVXTreeTypeName::constantNamed(node.type().text())))
            << node.type().text();
        return true;
      },
      nullptr);
  // IF, IN, ?a, the list and 1 make 5; the call <f>, the minus and ?b make 8; ||, *, COUNT, ?c and
  // ?d make 13; !, BOUND and ?e make 16. DISTINCT is part of the COUNT node's value and adds no
  // node. Changing the expression means counting again.
  EXPECT_EQ(nodes, 16u);
}

// A null result without an error tells the caller to try another rule, which works only if the
// token is still there to be read.
TEST(QVXSPARQLParserExpressions, TokensThatBeginNoCallStayUnread) {
  // MINUS is tested as a whole word: no aggregate begins here.
  for (const char* text : {"SELECT", "*", "MINUS { }", ")", "ex:f"}) {
    ParserOver over(text);
    QVXSPARQLErrorList errors;
    EXPECT_FALSE(over.parser.parseBuiltInCallWithErrors(errors)) << text;
    // The message after << is evaluated only when the check fails, that is when errors is not
    // empty, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << text << ": " << errors.front();
    QVXSPARQLTokenPtr next = over.parser.peekNextNonCommentToken();
    ASSERT_TRUE(next) << text;
    // Each text begins with its token at offset 0, so a next token at 0 shows that nothing was
    // consumed.
    EXPECT_EQ(next->range().location, 0u) << text;
  }
}

// The keyword after NOT depends on the position. At the start of an expression it must be EXISTS,
// so "NOT IN (1)" fails; after an operand it must be IN, so "?x NOT EXISTS { }" fails in the error
// table.
TEST(QVXSPARQLParserExpressions, ExistsAndNotExistsCarryThePattern) {
  const Case cases[] = {
      {"EXISTS { ?s ?p ?o }", "ExprExists(TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"NOT EXISTS { ?s ?p ?o }", "ExprNotExists(TreeList(AlgebraBGP(TreeTriple[?s ?p ?o .])))"},
      {"!EXISTS { }", "ExprBang(ExprExists(TreeList(AlgebraBGP)))"},
      {"NOT IN (1)", "error: Expecting KEYWORD value 'EXISTS' but found 'IN'"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
  // The filter expression is the value of AlgebraFilter, printed in the indented form, while the
  // pattern it filters is the child. A single condition is still wrapped in ExprAnd.
  EXPECT_EQ(parsedGroup("{ ?s ?p ?o FILTER NOT EXISTS { ?s ?q ?r } }"),
            "TreeList(AlgebraFilter[ExprAnd\n  ExprNotExists\n    TreeList\n      AlgebraBGP\n"
            "        TreeTriple ?s ?q ?r .\n](AlgebraBGP(TreeTriple[?s ?p ?o .])))");
}

// The number in brackets is the DISTINCT flag, 1 when the word was given. COUNT(*) has no child,
// which sets it apart from COUNT(?x). GROUP_CONCAT prints a pair of flag and separator: "(0,  )"
// ends in the default separator, one space, and "(1, , )" holds the given separator ", ".
TEST(QVXSPARQLParserExpressions, Aggregates) {
  const Case cases[] = {
      {"COUNT(*)", "ExprCount[0]"},
      {"COUNT(DISTINCT *)", "ExprCount[1]"},
      {"COUNT(?x)", "ExprCount[0](TreeNode[?x])"},
      {"COUNT(DISTINCT ?x)", "ExprCount[1](TreeNode[?x])"},
      {"SUM(?x + 1)", "ExprSum[0](ExprPlus(TreeNode[?x], TreeNode[1]))"},
      {"MIN(DISTINCT ?x)", "ExprMin[1](TreeNode[?x])"},
      {"MAX(?x)", "ExprMax[0](TreeNode[?x])"},
      {"avg(?x)", "ExprAvg[0](TreeNode[?x])"},
      {"SAMPLE(DISTINCT ?x)", "ExprSample[1](TreeNode[?x])"},
      {"GROUP_CONCAT(?x)", "ExprGroupConcat[(0,  )](TreeNode[?x])"},
      {"GROUP_CONCAT(DISTINCT ?x ; SEPARATOR = \", \")", "ExprGroupConcat[(1, , )](TreeNode[?x])"},
      {"GROUP_CONCAT(?x ; SEPARATOR = '''|''')", "ExprGroupConcat[(0, |)](TreeNode[?x])"},
      {"COUNT(?x) + SUM(?y)", "ExprPlus(ExprCount[0](TreeNode[?x]), ExprSum[0](TreeNode[?y]))"},
      {"MINUTES(?t)", "ExprMinutes(TreeNode[?t])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;

  // The flag and the separator are a number and a string.
  ParserOver over("GROUP_CONCAT(DISTINCT ?x ; SEPARATOR = \"-\")");
  QVXSPARQLParser::AggregatePlacement placement(over.parser, true);
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = over.parser.parseExpressionWithErrors(errors);
  ASSERT_TRUE(tree);
  // The printed pair would look alike if the flag were kept as text, so the parts are taken out by
  // type. The size is asserted before indexing and each part before it is dereferenced.
  const QVXValueList* value = tree->value().list();
  ASSERT_TRUE(value);
  ASSERT_EQ(value->size(), 2u);
  ASSERT_TRUE((*value)[0].integer());
  EXPECT_EQ(*(*value)[0].integer(), 1);
  ASSERT_TRUE((*value)[1].string());
  EXPECT_EQ(*(*value)[1].string(), "-");
}

TEST(QVXSPARQLParserExpressions, AggregatesAreRecordedInTheInnermostScope) {
  // Returns the printed aggregates that the parser holds after reading the text. The parse result
  // is ignored on purpose, because one case fails halfway and must still show what was recorded
  // before the failure. No scope is opened here, so the parser has one from the start.
  auto recorded = [](std::string_view text) {
    ParserOver over(text);
    QVXSPARQLParser::AggregatePlacement placement(over.parser, true);
    QVXSPARQLErrorList errors;
    over.parser.parseExpressionWithErrors(errors);
    std::vector<std::string> printed;
    // Kept in a named local so that the set lives through the loop; a range-for written directly
    // over the dereferenced return value could walk a destroyed temporary.
    std::optional<QVXTreeSet> aggregates = over.parser.aggregatesForCurrentQuery();
    for (const auto& aggregate : *aggregates) {
      printed.push_back(shortened(aggregate->conciseDescription()));
    }
    return printed;
  };
  using Printed = std::vector<std::string>;
  // The record is a set that compares the aggregates' content: the same SUM(?x) written twice
  // gives one entry, while SUM(DISTINCT ?x) differs in its flag and gives a second.
  EXPECT_EQ(recorded("SUM(?x) + SUM(?x)"), (Printed{"ExprSum[0](TreeNode[?x])"}));
  EXPECT_EQ(recorded("SUM(?x) + SUM(DISTINCT ?x)"),
            (Printed{"ExprSum[0](TreeNode[?x])", "ExprSum[1](TreeNode[?x])"}));
  // A failed aggregate is not recorded.
  EXPECT_EQ(recorded("COUNT(?x) + SUM(?y"), (Printed{"ExprCount[0](TreeNode[?x])"}));
  EXPECT_EQ(recorded("?x + 1"), Printed{});

  ParserOver over("COUNT(*)");
  QVXSPARQLParser::AggregatePlacement placement(over.parser, true);
  // Opens an inner scope over the parser's first one, as a sub-select needs. The aggregate must be
  // seen while this scope is open and be gone after endQueryScope(), or an outer query would take
  // over the aggregates of its sub-select.
  over.parser.beginQueryScope();
  QVXSPARQLErrorList errors;
  ASSERT_TRUE(over.parser.parseExpressionWithErrors(errors));
  EXPECT_TRUE(over.parser.currentQuerySeenAggregates());
  over.parser.endQueryScope();
  EXPECT_FALSE(over.parser.currentQuerySeenAggregates());
  EXPECT_TRUE(over.parser.aggregatesForCurrentQuery()->empty());
}

// The refusal reaches through nested patterns, as the FILTER inside EXISTS shows. The message
// names the keyword in upper case even when it was written group_concat.
TEST(QVXSPARQLParserExpressions, AggregatesAreRefusedInsidePatterns) {
  const Case cases[] = {
      {"{ ?s ?p ?o FILTER(COUNT(?o) > 1) }", "error: Aggregate COUNT not allowed outside SELECT, HAVING and ORDER BY"},
      {"{ BIND(SUM(?x) AS ?y) }", "error: Aggregate SUM not allowed outside SELECT, HAVING and ORDER BY"},
      {"{ FILTER EXISTS { FILTER(group_concat(?x)) } }",
       "error: Aggregate GROUP_CONCAT not allowed outside SELECT, HAVING and ORDER BY"},
      // MINUTES is no aggregate
      {"{ FILTER(MINUTES(?t) > 1) }",
       "TreeList(AlgebraFilter[ExprAnd\n  ExprGt\n    ExprMinutes\n      TreeNode ?t\n    TreeNode 1\n](AlgebraBGP))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedGroup(c.text), c.expected) << c.text;
  // Also where no query form has allowed them.
  EXPECT_EQ(parsed("COUNT(*)", &QVXSPARQLParser::parseExpressionWithErrors, false),
            "error: Aggregate COUNT not allowed outside SELECT, HAVING and ORDER BY");
}

// Whole operations: where aggregates may stand, the base that IRI() takes, and MINUS after a
// GROUP BY list, which no aggregate test may swallow.
TEST(QVXSPARQLParserExpressions, InsideOperations) {
  using testing::HasSubstr;
  EXPECT_THAT(parsedOperation("BASE <http://b/> SELECT (IRI(\"x\") AS ?i) {}"),
              HasSubstr("ExprIRI(TreeNode[\"x\"], TreeNode[<http://b/>])"));
  // Aggregates from all three permitted places end up in one list and are numbered in the order
  // they are read: SUM in the projection becomes ?.agg0, COUNT in HAVING ?.agg1 and MAX in ORDER
  // BY ?.agg2.
  EXPECT_THAT(parsedOperation("SELECT (SUM(?o) AS ?n) { ?s ?p ?o } GROUP BY ?s HAVING (COUNT(?o) > 1) "
                              "ORDER BY DESC(MAX(?o))"),
              HasSubstr("TreeList(TreeList[?.agg0](ExprSum[0](TreeNode[?o])), "
                        "TreeList[?.agg1](ExprCount[0](TreeNode[?o])), TreeList[?.agg2](ExprMax[0](TreeNode[?o])))"));
  // An aggregate in a sub-select inside a FILTER belongs to the sub-select.
  EXPECT_THAT(parsedOperation("ASK { FILTER EXISTS { SELECT (COUNT(*) AS ?n) {} } }"),
              HasSubstr("ExprExists AlgebraProject"));
  // Permission given to the projection does not extend to the pattern: in the last row COUNT(*) is
  // accepted and SAMPLE in the FILTER is refused. In the first row MINUS must not be taken for the
  // aggregate MIN, so the GROUP BY list ends before it and the word is reported as extra content.
  const Case refused[] = {
      {"SELECT ?s { ?s ?p ?o } GROUP BY ?s MINUS { ?s ?p 1 }",
       "error: Found extra content after parsed query: KEYWORD\tMINUS"},
      {"SELECT ?s { ?s ?p ?o FILTER(?o > AVG(?o)) }",
       "error: Aggregate AVG not allowed outside SELECT, HAVING and ORDER BY"},
      {"DELETE { ?s ?p ?o } WHERE { ?s ?p ?o BIND(COUNT(*) AS ?n) }",
       "error: Aggregate COUNT not allowed outside SELECT, HAVING and ORDER BY"},
      {"SELECT (COUNT(*) AS ?n) { ?s ?p ?o FILTER(SAMPLE(?o)) }",
       "error: Aggregate SAMPLE not allowed outside SELECT, HAVING and ORDER BY"},
  };
  for (const auto& c : refused) EXPECT_EQ(parsedOperation(c.text), c.expected) << c.text;
}

// A constraint is a bracketed expression, a built-in call or a call by IRI, and the brackets leave
// no node. The function call rule is narrower and needs an IRI first, so a variable or a literal
// is refused even when an argument list follows.
TEST(QVXSPARQLParserExpressions, ConstraintsAndFunctionCalls) {
  Rule constraint = &QVXSPARQLParser::parseConstraintWithErrors;
  Rule functionCall = &QVXSPARQLParser::parseFunctionCallWithErrors;
  EXPECT_EQ(parsed("(?x > 1)", constraint), "ExprGt(TreeNode[?x], TreeNode[1])");
  EXPECT_EQ(parsed("<f>(?x)", constraint), "ExprFunction[:f](TreeNode[?x])");
  EXPECT_EQ(parsed("BOUND(?x)", constraint), "ExprBound(TreeNode[?x])");
  // A bracketed IRI is an expression; a bare one is no call.
  EXPECT_EQ(parsed("(<f>)", constraint), "TreeNode[:f]");
  EXPECT_EQ(parsed("<f> ?x", constraint), "error: Expected FunctionCall but found TreeNode[<http://x/f>]");
  EXPECT_EQ(parsed("ex:f()", functionCall), "ExprFunction[:ns#f]");
  EXPECT_EQ(parsed("?f(1)", functionCall), "error: Expected IRI but found ?f");
  EXPECT_EQ(parsed("\"f\"(1)", functionCall), "error: Expected IRI but found \"f\"");
  // No constraint begins here: null without a message.
  EXPECT_EQ(parsed("LIMIT 1", constraint), "(null)");
}

// A message names the offending token as its type, a tab and its text. Empty brackets are one NIL
// token, with or without a space inside, so COUNT() fails for want of an LPAREN, whereas IN () and
// <f>() accept that token as an empty list. In "(?a = ?b = ?c)" the second = that parsed() would
// leave unread becomes an error, because the closing bracket is expected there.
TEST(QVXSPARQLParserExpressions, FirstErrorMessages) {
  const Case cases[] = {
      // a missing operand
      {"(?a + )", "Expected expression but found RPAREN\t)"},
      {"?a *", "Expected expression but found end of input"},
      {"(|| ?a)", "Expected expression but found OROR\t||"},
      {"(?a && )", "Expected expression but found RPAREN\t)"},
      {"(! )", "Expected expression but found RPAREN\t)"},
      {"(- *)", "Expected expression but found STAR\t*"},
      {"( )", "Expected PrimaryExpression term (IRI, Literal, or Var) but found NIL\t()"},
      {"(IN (1))", "Expected expression but found KEYWORD\tIN"},
      {"?x IN (1, )", "Expected expression but found RPAREN\t)"},
      {"STR(?a, )", "Expected expression but found RPAREN\t)"},
      {"<f>(?a, *)", "Expected expression but found STAR\t*"},
      {"COUNT()", "Expecting LPAREN but found NIL\t()"},
      {"SUM(*)", "Expected expression but found STAR\t*"},
      {"(?a = )", "Failed to parse relational expression"},
      // brackets, keywords and terms
      {"(?a = ?b = ?c)", "Expecting RPAREN but found EQUALS\t="},
      {"(?a", "Expecting RPAREN but found end of input"},
      {"?x NOT EXISTS { }", "Expecting KEYWORD value 'IN' but found 'EXISTS'"},
      {"?x IN (1 2)", "Expecting RPAREN but found INTEGER\t2"},
      {"?x IN ?y", "Expecting LPAREN but found VAR\ty"},
      {"_:b", "Expected PrimaryExpression term (IRI, Literal, or Var) but found BNODE\tb"},
      {"[]", "Expected PrimaryExpression term (IRI, Literal, or Var) but found ANON\t[]"},
      {"1 + ()", "Expected PrimaryExpression term (IRI, Literal, or Var) but found NIL\t()"},
      {"STR ?x", "Expecting LPAREN but found VAR\tx"},
      {"STR(?x ?y)", "Expecting RPAREN but found VAR\ty"},
      {"ex2:f(?x)", "Use of undeclared prefix 'ex2' in PrefixName ex2:f"},
      // only an IRI or a prefixed name is a datatype
      {"\"1\"^^?x", "Expecting IRI or PNAME after ^^ but found VAR\tx"},
      {"\"1\"^^\"x\"", "Expecting IRI or PNAME after ^^ but found STRING1D\tx"},
      {"'1'^^a", "Expecting IRI or PNAME after ^^ but found KEYWORD\tA"},
      // aggregates
      {"COUNT ?x", "Expecting LPAREN but found VAR\tx"},
      {"SUM(?x, ?y)", "Expecting RPAREN but found COMMA\t,"},
      {"GROUP_CONCAT(?x ; ?y)", "Expecting KEYWORD['SEPARATOR'] but found VAR\ty"},
      {"GROUP_CONCAT(?x ; SEPARATOR ',')", "Expecting EQUALS but found STRING1S\t,"},
      {"GROUP_CONCAT(?x ; SEPARATOR = 1)", "Expecting string after SEPARATOR but found INTEGER\t1"},
      {"GROUP_CONCAT(?x ; SEPARATOR = ?s)", "Expecting string after SEPARATOR but found VAR\ts"},
      {"GROUP_CONCAT(?x ; SEPARATOR = \",\"@en)", "Expecting RPAREN but found LANG\ten"},
      {"GROUP_CONCAT(?x ; SEPARATOR = ", "Expecting string after SEPARATOR but found end of input"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.text), std::string("error: ") + c.expected) << c.text;
  }
}

TEST(QVXSPARQLParserExpressions, DeepNestingFailsAndLongChainsParse) {
  // Brackets, calls and unary operators over brackets: every level goes through the
  // expression rule, which bounds the depth.
  for (const char* step : {"(", "STR(", "<f>(", "-(", "?x IN (", "COUNT("}) {
    // The brackets are never closed, so a parser that got through all 5000 levels would complain
    // about the end of input instead. The expected message therefore proves that the depth limit
    // stopped it first.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += step;
    EXPECT_EQ(parsed(text), "error: Query nesting too deep") << step;
  }
  // The other side of the limit: 40 levels must still parse, and as brackets leave no node the
  // result is the bare variable.
  std::string nested;
  for (int i = 0; i < 40; ++i) nested += "(";
  nested += "?x";
  for (int i = 0; i < 40; ++i) nested += ")";
  EXPECT_EQ(parsed(nested), "TreeNode[?x]");

  // A long chain of operators is a loop: a left-deep tree, no recursion.
  std::string chain = "?x";
  // Even i adds " || ?y" and odd i adds " + 1", so the text runs ?x || ?y + 1 || ?y + 1 and so on,
  // with 50,000 of each operator. As + binds tighter, each sum is a right operand of ||, and the
  // last || is the root, which is the type checked below.
  for (int i = 0; i < 100000; ++i) chain += i % 2 ? " + 1" : " || ?y";
  ParserOver over(chain);
  QVXSPARQLErrorList errors;
  QVXTreePtr tree = over.parser.parseExpressionWithErrors(errors);
  ASSERT_TRUE(tree) << errors.front();
  EXPECT_EQ(tree->type(), kExprOr);
}

}  // namespace
