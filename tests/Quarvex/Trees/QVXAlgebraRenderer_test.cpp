/*
 * Checks the SPARQL text that sparqlForAlgebra gives for algebra trees, down to the spaces at the
 * start of a line. Trees come from the fixture helpers; the result is compared with a literal
 * string or, where the layout is beside the point, read back through the SPARQL lexer by tokens()
 * and compared as a token list. A tree that cannot be written gives an empty optional, and the
 * tests read LogCapture to see that such a failure logs one line naming the node at fault. The
 * checks for names, labels and language tags call the renderer's static predicates directly.
 */
#include "Quarvex/Trees/QVXAlgebraRenderer.h"

#include <gtest/gtest.h>

#include "Platform/Log.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/Trees/QVXTree.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;

// A bare triple, not a pattern: callers wrap it in bgp() where a pattern is needed.
QVXTreePtr spo() { return triple(var("s"), var("p"), var("o")); }

// Turns a missing text into "(none)", so that a failed rendering shows up as a string mismatch and
// the empty optional is not dereferenced.
std::string rendered(const QVXTreePtr& algebra) {
  auto text = QVXTree::sparqlForAlgebra(*algebra);
  return text ? *text : "(none)";
}

// The expected spaces fit one sum: at level n a pattern writes 2n spaces, then its triples with
// 2(n+1) spaces in front of each. At level 1 the first triple therefore stands after 2 + 4 = 6
// spaces and the second after 4; inside an OPTIONAL, at level 2, the first stands after 4 + 6 =
// 10, and inside SERVICE within GRAPH after 6 + 8 = 14. A bare triple has the level's 2 spaces
// alone, and an empty pattern leaves just those 2.
TEST(QVXAlgebraRenderer, RenderingTable) {
  auto t1 = triple(var("s"), iri("p"), var("o"));
  auto t2 = triple(var("o"), iri("q"), var("v"));
  struct Case {
    const char* name;
    QVXTreePtr algebra;
    std::string text;
  } cases[] = {
      {"empty basic graph pattern", bgp({}), "SELECT * WHERE {\n  \n}"},
      {"one triple", bgp({spo()}), "SELECT * WHERE {\n      ?s ?p ?o .\n}"},
      {"two triples", bgp({spo(), t2}), "SELECT * WHERE {\n      ?s ?p ?o .\n    ?o <q> ?v .\n}"},
      {"a triple list", list({t1}), "SELECT * WHERE {\n      ?s <p> ?o .\n}"},
      {"a bare triple", t1, "SELECT * WHERE {\n  ?s <p> ?o .\n}"},
      // The required part keeps the level of the OPTIONAL, so that chains do not pile up.
      {"OPTIONAL", optional(bgp({t1}), bgp({t2})),
       "SELECT * WHERE {\n      ?s <p> ?o .\n  OPTIONAL {\n  \n          ?o <q> ?v .}\n\n}"},
      {"OPTIONAL with its condition as a FILTER inside",
       optional(bgp({t1}), bgp({t2}), expr(kExprBound, {node(var("v"))})),
       "SELECT * WHERE {\n      ?s <p> ?o .\n  OPTIONAL {\n  \n          ?o <q> ?v .\n"
       "    FILTER (BOUND(?v))}\n\n}"},
      {"two OPTIONALs in a row", optional(optional(bgp({t1}), bgp({t2})), bgp({spo()})),
       "SELECT * WHERE {\n      ?s <p> ?o .\n  OPTIONAL {\n  \n          ?o <q> ?v .}\n\n"
       "  OPTIONAL {\n  \n          ?s ?p ?o .}\n\n}"},
      {"SERVICE SILENT", service(iri("http://e/sparql"), true, bgp({spo()})),
       "SELECT * WHERE {\n  SERVICE SILENT <http://e/sparql> {\n  \n          ?s ?p ?o .}\n\n}"},
      {"SERVICE with a variable endpoint", service(var("ep"), false, bgp({spo()})),
       "SELECT * WHERE {\n  SERVICE ?ep {\n  \n          ?s ?p ?o .}\n\n}"},
      {"GRAPH", graph(var("g"), bgp({spo()})), "SELECT * WHERE {\n  GRAPH ?g {\n  \n          ?s ?p ?o .}\n\n}"},
      {"nested blocks add their indents", graph(iri("g"), service(iri("e"), false, bgp({spo()}))),
       "SELECT * WHERE {\n  GRAPH <g> {\n  \n    SERVICE <e> {\n    \n              ?s ?p ?o .}\n}\n\n}"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that a line logged by one case is not counted against the next.
    LogCapture log;
    EXPECT_EQ(rendered(c.algebra), c.text) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
  }
}

// The form with a level gives the body alone, without the SELECT wrapper. Level 0 adds nothing in
// front of the pattern, so the triple keeps its own 2 spaces.
TEST(QVXAlgebraRenderer, IndentLevelFormAndProjectionFlag) {
  for (bool flag : {false, true}) {
    // Kept apart from flag, so that a change made by the call would show in the last check.
    bool isProjected = flag;
    auto text = QVXTree::sparqlForAlgebra(*bgp({spo()}), isProjected, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "  ?s ?p ?o .");
    EXPECT_EQ(isProjected, flag);  // handed down unchanged
  }
}

// The line must name the node that cannot be written, not the tree around it. The union sits
// inside an OPTIONAL inside a GRAPH, yet the nodes above it add no lines of their own; with two
// bad nodes in a list, the first one ends the work.
TEST(QVXAlgebraRenderer, FailureLogsTheNodeOnce) {
  // The parts of this filter and of the union below can be written by themselves, so it is the
  // kind of the node that makes the rendering fail.
  auto badFilter = filter(bgp({spo()}), expr(kExprBound, {node(var("s"))}));
  auto badUnion = tree(kAlgebraUnion, {bgp({spo()}), bgp({spo()})});
  struct Case {
    const char* name;
    QVXTreePtr algebra;
    // Null stands for the case's whole algebra, for a tree that is built within its row and has no
    // name to refer to.
    QVXTreePtr culprit;
  } cases[] = {
      {"a filter at the top", badFilter, badFilter},
      {"a union deep inside", graph(iri("g"), optional(bgp({spo()}), badUnion)), badUnion},
      {"the first of two", list({badUnion, badFilter}), badUnion},
      {"OPTIONAL without its optional part", tree(kAlgebraLeftJoin, {bgp({})}), nullptr},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(QVXTree::sparqlForAlgebra(*c.algebra)) << c.name;
    auto lines = log.lines();
    // Has to stop the test when it fails, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    const QVXTree& culprit = c.culprit ? *c.culprit : *c.algebra;
    EXPECT_EQ(lines[0], "Do not know how to serialize algebra as SPARQL: " + culprit.description()) << c.name;
  }
}

// A planner variable has a leading dot, which no SPARQL variable may have, so it is written as a
// blank node: ?.b1 becomes _:b1, or _:b1_1 when the label b1 is taken. A GRAPH name cannot be a
// blank node, so there .b3 becomes a variable at both of its places, and ?b3_1 because ?b3 is in
// use. Labels lose the characters that do not fit ("a b" gives ab, "x." gives x), while IRIs keep
// theirs percent-encoded (a space gives %20, a backslash %5C).
TEST(QVXAlgebraRenderer, WritesTermsAnEndpointAccepts) {
  struct Case {
    const char* name;
    QVXTreePtr algebra;
    std::string text;
  } cases[] = {
      {"planner variables for blank nodes become blank nodes",
       bgp({triple(var(".b1"), iri("p"), var(".b2")), triple(var(".b2"), iri("q"), var("o"))}),
       "SELECT * WHERE {\n      _:b1 <p> _:b2 .\n    _:b2 <q> ?o .\n}"},
      {"fresh labels do not meet existing ones",
       bgp({triple(var(".b1"), iri("p"), blank("b1"))}), "SELECT * WHERE {\n      _:b1_1 <p> _:b1 .\n}"},
      {"a variable where no blank node may stand stays a variable",
       graph(var(".b3"), bgp({triple(var(".b3"), iri("p"), var("b3"))})),
       "SELECT * WHERE {\n  GRAPH ?b3_1 {\n  \n          ?b3_1 <p> ?b3 .}\n\n}"},
      {"blank labels SPARQL does not accept", bgp({triple(blank("a b"), iri("p"), blank("x."))}),
       "SELECT * WHERE {\n      _:ab <p> _:x .\n}"},
      {"IRIs with excluded characters", bgp({triple(iri("http://x/a b<c>"), iri("p\\q"), iri("{|}^`\""))}),
       "SELECT * WHERE {\n      <http://x/a%20b%3Cc%3E> <p%5Cq> <%7B%7C%7D%5E%60%22> .\n}"},
      {"literals", bgp({triple(var("s"), iri("p"), lit("a\"b\nc\\")),
                        triple(var("s"), iri("p"), BRVLiteral::initWithValueDatatype("1", "x:a b")),
                        triple(var("s"), iri("p"), BRVLiteral::initWithValueLanguage("chat", "fr"))}),
       "SELECT * WHERE {\n      ?s <p> \"a\\\"b\\nc\\\\\" .\n    ?s <p> \"1\"^^<x:a%20b> .\n    ?s <p> \"chat\"@fr .\n}"},
      {"names in other scripts are valid", bgp({triple(var("n\xC3\xA4me"), iri("p"), var("_1"))}),
       "SELECT * WHERE {\n      ?n\xC3\xA4me <p> ?_1 .\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(c.algebra), c.text) << c.name;
}

TEST(QVXAlgebraRenderer, NameChecks) {
  // The last literal is split because b is a hex digit: written in one piece, the escape \xB7
  // would take it in.
  for (const char* name : {"x", "_", "1a", "a_b", "\xC3\xA9t\xC3\xA9", "a\xC2\xB7" "b"})
    EXPECT_TRUE(QVXAlgebraRenderer::isValidVariableName(name)) << name;
  // ".b1" has the form of the planner's variables, which is why the renderer has to rename them.
  // The last two are a character that is no letter (the division sign) and a byte that cannot
  // occur in UTF-8.
  for (const char* name : {"", ".b1", "a-b", "a b", "a.b", "?x", "\xC3\xB7", "\xFF"})
    EXPECT_FALSE(QVXAlgebraRenderer::isValidVariableName(name)) << name;
  // Labels are looser than variable names: a hyphen or a dot may stand inside, though neither may
  // come first and a dot may not come last.
  for (const char* label : {"b1", "a-b", "a.b", "1", "b1.2"})
    EXPECT_TRUE(QVXAlgebraRenderer::isValidBlankLabel(label)) << label;
  for (const char* label : {"", "a.", ".a", "-a", "a b"})
    EXPECT_FALSE(QVXAlgebraRenderer::isValidBlankLabel(label)) << label;
  // A part has at most eight characters, so "abcdefgh" just fits. Digits may appear after the
  // first part, as in "de-1996".
  for (const char* tag : {"en", "en-US", "zh-Hant-TW", "de-1996", "x-private", "i-klingon", "abcdefgh"})
    EXPECT_TRUE(QVXAlgebraRenderer::isWellFormedLanguageTag(tag)) << tag;
  // "abcdefghi" and "en-abcdefghi" each have a part of nine characters, one over the limit; "en-",
  // "-en" and "en--us" each have an empty part.
  for (const char* tag : {"", "en_US", "en-", "-en", "1en", "en--us", "abcdefghi", "en-abcdefghi", "en US", "\xC3\xA9"})
    EXPECT_FALSE(QVXAlgebraRenderer::isWellFormedLanguageTag(tag)) << tag;
}

// The kinds and values of every token of the text; "error" ends the list at a lexical error.
std::vector<std::string> tokens(const std::string& text) {
  QVXSPARQLLexer lexer(text);
  std::vector<std::string> out;
  for (;;) {
    // A new error for each token, so the check below sees what this call reported.
    Error error;
    Error* place = &error;
    QVXSPARQLTokenPtr token = lexer.getTokenWithError(place);
    // No token means either the end of the text or a lexical error. An error with a domain tells
    // the two apart, so a text read to its end adds no entry.
    if (!token) {
      if (!error.domain().empty()) out.push_back("error: " + error.description());
      return out;
    }
    std::string entry = QVXSPARQLToken::nameOfSPARQLTokenOfType(static_cast<int64_t>(token->type()));
    if (!token->args().empty()) entry += " " + token->value();
    out.push_back(entry);
  }
}

// Reads the rendering back to show that the escapes undo themselves: the string token holds a real
// quote and a real line break again, whereas the IRIs keep their percent-encoding. The planner
// variable .b1 stays within one pattern and comes back as a blank node; .b2 also names a GRAPH and
// comes back as a variable in both places. The four closing braces belong to GRAPH, SERVICE,
// OPTIONAL and the query.
TEST(QVXAlgebraRenderer, TheRenderingLexesAgain) {
  auto pattern = optional(
      bgp({triple(var(".b1"), iri("http://x/a b"), var("o")), triple(var(".b1"), iri("p"), lit("x\"y\n"))}),
      service(iri("http://e/q?a=<1>"), true, graph(var(".b2"), bgp({triple(var("o"), iri("q"), var(".b2"))}))));
  auto text = QVXTree::sparqlForAlgebra(*pattern);
  ASSERT_TRUE(text);
  EXPECT_EQ(tokens(*text),
            (std::vector<std::string>{"KEYWORD SELECT", "STAR *", "KEYWORD WHERE", "LBRACE {",
                                      "BNODE b1", "IRI http://x/a%20b", "VAR o", "DOT .",
                                      "BNODE b1", "IRI p", "STRING1D x\"y\n", "DOT .",
                                      "KEYWORD OPTIONAL", "LBRACE {",
                                      "KEYWORD SERVICE", "KEYWORD SILENT", "IRI http://e/q?a=%3C1%3E", "LBRACE {",
                                      "KEYWORD GRAPH", "VAR b2", "LBRACE {", "VAR o", "IRI q", "VAR b2", "DOT .",
                                      "RBRACE }", "RBRACE }", "RBRACE }", "RBRACE }"}));
  // Written as printed, the same pattern would not lex.
  auto raw = tokens("SELECT * WHERE { ?.b1 <http://x/a b> ?o . }");
  // back() on an empty vector is undefined, so this has to end the test first.
  ASSERT_FALSE(raw.empty());
  // rfind with position 0 tests for a prefix: it gives 0 just when the entry starts with "error".
  EXPECT_EQ(raw.back().rfind("error", 0), 0u) << raw.back();
}


QVXTreePtr num(int64_t value) { return node(integer(value)); }
// var() gives the bare term that triples take; an operand of an expression has to be wrapped in a
// tree node.
QVXTreePtr v(const std::string& name) { return node(var(name)); }

// The FILTER that the condition of an OPTIONAL becomes in `text`, or "(none)".
std::string filterLine(const std::optional<std::string>& text) {
  // "(none)" means that there was no text at all, "(no filter)" that the text was written but the
  // condition was dropped, so a mismatch tells which of the two happened.
  if (!text) return "(none)";
  size_t start = text->find("FILTER");
  // Cuts off the ending that closes the OPTIONAL and the query, so "FILTER (BOUND(?v))}\n\n}"
  // leaves "FILTER (BOUND(?v))".
  return start == std::string::npos ? "(no filter)" : text->substr(start, text->rfind("}\n\n}") - start);
}

// An operation gets brackets when it is an operand of another one, but a call or a term does not:
// !BOUND(?p) is bracketed under &&, BOUND(?p) under ! is not. The outermost brackets are those of
// FILTER. The pattern in EXISTS is at level 3, hence its 6 + 8 = 14 spaces. One part that cannot
// be written makes the whole query fail; leaving the condition out would change the meaning of the
// OPTIONAL.
TEST(QVXAlgebraRenderer, OptionalConditionsBecomeFilters) {
  // The whole literal 2 with its datatype, as num(2) is written; the renderer does not use the
  // short form 2.
  const std::string xsdInteger = "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>";
  struct Case {
    const char* name;
    QVXTreePtr condition;
    std::string text;
  } cases[] = {
      {"operators bracket their operands",
       expr(kExprAnd, {expr(kExprEq, {v("o"), num(2)}), expr(kExprBang, {expr(kExprBound, {v("p")})})}),
       "FILTER ((?o = " + xsdInteger + ") && (!BOUND(?p)))"},
      {"unary minus of an operation", expr(kExprUMinus, {expr(kExprMinus, {v("o"), expr(kExprUMinus, {v("s")})})}),
       "FILTER (-(?o - (-?s)))"},
      {"IN and NOT IN", expr(kExprOr, {expr(kExprIn, {v("o"), list({node(iri("a")), node(lit("x"))})}),
                                       expr(kExprNotIn, {v("o"), list({})})}),
       "FILTER ((?o IN (<a>, \"x\")) || (?o NOT IN ()))"},
      {"function calls and built-ins",
       expr(kExprLt, {QVXTree::initWithTypeValue(kExprFunction, iri("http://f/g"), {v("o"), num(2)}),
                      expr(kExprStrLen, {expr(kExprConcat, {})})}),
       "FILTER (<http://f/g>(?o, " + xsdInteger + ") < STRLEN(CONCAT()))"},
      {"calls without arguments", expr(kExprNeq, {expr(kExprNow, {}), expr(kExprRand, {})}),
       "FILTER (NOW() != RAND())"},
      {"a language-tagged literal",
       expr(kExprLangMatches, {expr(kExprLang, {v("o")}), node(BRVLiteral::initWithValueLanguage("x", "en-GB"))}),
       "FILTER (LANGMATCHES(LANG(?o), \"x\"@en-gb))"},
      {"EXISTS", expr(kExprNotExists, {bgp({triple(var("o"), iri("q"), var("z"))})}),
       "FILTER (NOT EXISTS {\n              ?o <q> ?z .\n    })"},
      // Nothing of these can be written as it stands.
      {"an aggregate", expr(kExprCount, {v("o")}), "(none)"},
      {"IRI() resolves against a base the endpoint lacks", expr(kExprIRI, {v("o"), node(iri("http://base/"))}), "(none)"},
      {"a built-in with the wrong number of arguments", expr(kExprStr, {v("o"), v("s")}), "(none)"},
      {"BOUND of an expression", expr(kExprBound, {expr(kExprStr, {v("o")})}), "(none)"},
      {"BOUND of a term", expr(kExprBound, {node(iri("a"))}), "(none)"},
      {"a cast", expr(kExprCast, {v("o")}), "(none)"},
      {"a blank node", expr(kExprSameTerm, {v("o"), node(blank("b"))}), "(none)"},
      {"a pattern where an expression belongs", bgp({spo()}), "(none)"},
      {"an IN without its list", expr(kExprIn, {v("o"), v("s")}), "(none)"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto text = QVXTree::sparqlForAlgebra(*optional(bgp({spo()}), bgp({spo()}), c.condition));
    EXPECT_EQ(filterLine(text), c.text) << c.name;
    // A condition that fails deep inside still logs one line, as a failing pattern does.
    EXPECT_EQ(log.lines().size(), text ? 0u : 1u) << c.name;
    if (text) {
      // Comparing the filter alone would miss a fault elsewhere in the text, so the whole query
      // has to lex as well.
      EXPECT_FALSE(tokens(*text).back().starts_with("error")) << c.name << "\n" << *text;
    }
  }
}

// In SPARQL a blank node label belongs to a single basic graph pattern, so a planner variable used
// in two of them has to be written as a variable, or the join between them would be lost. A GRAPH
// between two triples of a list splits them into two patterns, and a use in a condition counts as
// a use outside the pattern. Several uses within one pattern still give a blank node, as .b1 in
// the last case shows.
TEST(QVXAlgebraRenderer, BlankNodeVariablesInSeveralPatternsBecomeVariables) {
  auto required = triple(var(".b1"), iri("p"), var("o"));
  struct Case {
    const char* name;
    QVXTreePtr algebra;
    std::vector<std::string> tokens;  // the subjects and objects written, in order
  } cases[] = {
      {"across OPTIONAL", optional(bgp({required}), bgp({triple(var("o"), iri("q"), var(".b1"))})),
       {"VAR b1", "VAR o", "VAR o", "VAR b1"}},
      {"across GRAPH", list({bgp({required}), graph(iri("g"), bgp({triple(var(".b1"), iri("q"), var("b1"))}))}),
       {"VAR b1_1", "VAR o", "VAR b1_1", "VAR b1"}},
      {"in two runs of triples", list({required, graph(iri("g"), bgp({})), triple(var("o"), iri("q"), var(".b1"))}),
       {"VAR b1", "VAR o", "VAR o", "VAR b1"}},
      {"in a condition", optional(bgp({required}), bgp({triple(var("o"), iri("q"), var("z"))}),
                                  expr(kExprIsBlank, {v(".b1")})),
       {"VAR b1", "VAR o", "VAR o", "VAR z", "VAR b1"}},
      {"twice in one pattern", optional(bgp({required, triple(var(".b1"), iri("q"), var(".b2"))}),
                                        bgp({triple(var("o"), iri("q"), var(".b3"))})),
       {"BNODE b1", "VAR o", "BNODE b1", "BNODE b2", "VAR o", "BNODE b3"}},
  };
  for (const auto& c : cases) {
    auto text = QVXTree::sparqlForAlgebra(*c.algebra);
    ASSERT_TRUE(text) << c.name;
    // Keywords and IRIs are dropped, but a variable in a FILTER is kept: it is the fifth entry of
    // the condition case.
    std::vector<std::string> terms;
    for (const auto& token : tokens(*text))
      if (token.starts_with("VAR") || token.starts_with("BNODE")) terms.push_back(token);
    EXPECT_EQ(terms, c.tokens) << c.name << "\n" << *text;
  }
}

// The node named in the log is the smallest one at fault: the triple for a bad predicate or
// language tag, and the GRAPH or SERVICE node for a bad name or endpoint.
TEST(QVXAlgebraRenderer, PartsSPARQLCannotHoldGiveNoText) {
  // Can be written by itself, so the GRAPH and SERVICE cases fail because of their name or
  // endpoint.
  auto inner = bgp({spo()});
  auto blankPredicate = triple(var("s"), blank("b"), var("o"));
  // Unlike a GRAPH name, a planner variable in the predicate is not turned into a plain variable;
  // the triple is refused.
  auto variablePredicate = triple(var("s"), var(".b1"), var("o"));
  auto literalPredicate = triple(var("s"), lit("p"), var("o"));
  auto underscoreTag = triple(var("s"), iri("p"), BRVLiteral::initWithValueLanguage("x", "en_US"));
  auto blankGraph = graph(blank("g"), inner);
  auto literalGraph = graph(lit("g"), inner);
  auto blankService = service(blank("e"), false, inner);
  // A real blank node, unlike a planner variable, is not turned into a variable when it appears in
  // two patterns. The triple in the first pattern is the one named.
  auto labelTwice = triple(blank("b"), iri("p"), var("o"));
  struct Case {
    const char* name;
    QVXTreePtr algebra;
    QVXTreePtr culprit;
  } cases[] = {
      {"a blank node as a predicate", bgp({blankPredicate}), blankPredicate},
      {"a blank-node variable as a predicate", bgp({variablePredicate}), variablePredicate},
      {"a literal as a predicate", bgp({literalPredicate}), literalPredicate},
      {"a language tag that is no BCP 47 tag", bgp({underscoreTag}), underscoreTag},
      {"a blank GRAPH name", blankGraph, blankGraph},
      {"a literal GRAPH name", literalGraph, literalGraph},
      {"a blank SERVICE endpoint", blankService, blankService},
      {"one blank node label in two patterns",
       optional(bgp({labelTwice}), bgp({triple(blank("b"), iri("q"), var("o"))})), labelTwice},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(QVXTree::sparqlForAlgebra(*c.algebra)) << c.name;
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0], "Do not know how to serialize algebra as SPARQL: " + c.culprit->description()) << c.name;
  }
}

TEST(QVXAlgebraRenderer, ChainsOfOptionalsGrowLinearly) {
  auto chain = [](size_t links) {
    QVXTreePtr algebra = bgp({spo()});
    // The chain so far becomes the required part, so the tree gets one level deeper with each link
    // while the text must not be indented further.
    for (size_t i = 0; i < links; ++i) algebra = optional(algebra, bgp({triple(var("s"), iri("p"), var("o"))}));
    auto text = QVXTree::sparqlForAlgebra(*algebra);
    // A failed rendering counts as length 0, which the ASSERT_GT below catches.
    return text ? text->size() : 0;
  };
  size_t thousand = chain(1000);
  // From 1000 to 4000 there are 3000 more links, from 1000 to 2000 there are 1000, so linear
  // growth makes the first difference exactly three times the second. Growing indents would break
  // the equality.
  size_t fourThousand = chain(4000);
  ASSERT_GT(thousand, 0u);
  // Every link adds the same text: an OPTIONAL block at the first level.
  EXPECT_EQ(fourThousand - thousand, 3 * (chain(2000) - thousand));
  // One link adds 40 characters, so 1000 links take a little over 40,000, well below the limit. An
  // indent growing by 2 spaces per link would by itself add about a million.
  EXPECT_LT(thousand, 100u * 1000u);
}

}  // namespace
