#include "Quarvex/Trees/QVXAlgebraRenderer.h"

#include <gtest/gtest.h>

#include "Platform/Log.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/Trees/QVXTree.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;

QVXTreePtr spo() { return triple(var("s"), var("p"), var("o")); }

std::string rendered(const QVXTreePtr& algebra) {
  auto text = QVXTree::sparqlForAlgebra(*algebra);
  return text ? *text : "(none)";
}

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
      {"OPTIONAL without its filter",
       optional(bgp({t1}), bgp({t2}), expr(kExprBound, {node(var("v"))})),
       "SELECT * WHERE {\n            ?s <p> ?o .\n  OPTIONAL {\n  \n          ?o <q> ?v .}\n\n}"},
      {"SERVICE SILENT", service(iri("http://e/sparql"), true, bgp({spo()})),
       "SELECT * WHERE {\n  SERVICE SILENT <http://e/sparql> {\n  \n          ?s ?p ?o .}\n\n}"},
      {"SERVICE with a variable endpoint", service(var("ep"), false, bgp({spo()})),
       "SELECT * WHERE {\n  SERVICE ?ep {\n  \n          ?s ?p ?o .}\n\n}"},
      {"GRAPH", graph(var("g"), bgp({spo()})), "SELECT * WHERE {\n  GRAPH ?g {\n  \n          ?s ?p ?o .}\n\n}"},
      {"nested blocks add their indents", graph(iri("g"), service(iri("e"), false, bgp({spo()}))),
       "SELECT * WHERE {\n  GRAPH <g> {\n  \n    SERVICE <e> {\n    \n              ?s ?p ?o .}\n}\n\n}"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(rendered(c.algebra), c.text) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
  }
}

TEST(QVXAlgebraRenderer, IndentLevelFormAndProjectionFlag) {
  for (bool flag : {false, true}) {
    bool isProjected = flag;
    auto text = QVXTree::sparqlForAlgebra(*bgp({spo()}), isProjected, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "  ?s ?p ?o .");
    EXPECT_EQ(isProjected, flag);  // handed down unchanged
  }
}

TEST(QVXAlgebraRenderer, FailureLogsTheNodeOnce) {
  auto badFilter = filter(bgp({spo()}), expr(kExprBound, {node(var("s"))}));
  auto badUnion = tree(kAlgebraUnion, {bgp({spo()}), bgp({spo()})});
  struct Case {
    const char* name;
    QVXTreePtr algebra;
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
    ASSERT_EQ(lines.size(), 1u) << c.name;
    const QVXTree& culprit = c.culprit ? *c.culprit : *c.algebra;
    EXPECT_EQ(lines[0], "Do not know how to serialize algebra as SPARQL: " + culprit.description()) << c.name;
  }
}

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
  for (const char* name : {"x", "_", "1a", "a_b", "\xC3\xA9t\xC3\xA9", "a\xC2\xB7" "b"})
    EXPECT_TRUE(QVXAlgebraRenderer::isValidVariableName(name)) << name;
  for (const char* name : {"", ".b1", "a-b", "a b", "a.b", "?x", "\xC3\xB7", "\xFF"})
    EXPECT_FALSE(QVXAlgebraRenderer::isValidVariableName(name)) << name;
  for (const char* label : {"b1", "a-b", "a.b", "1", "b1.2"})
    EXPECT_TRUE(QVXAlgebraRenderer::isValidBlankLabel(label)) << label;
  for (const char* label : {"", "a.", ".a", "-a", "a b"})
    EXPECT_FALSE(QVXAlgebraRenderer::isValidBlankLabel(label)) << label;
}

// The kinds and values of every token of the text; "error" ends the list at a lexical error.
std::vector<std::string> tokens(const std::string& text) {
  QVXSPARQLLexer lexer(text);
  std::vector<std::string> out;
  for (;;) {
    Error error;
    Error* place = &error;
    QVXSPARQLTokenPtr token = lexer.getTokenWithError(place);
    if (!token) {
      if (!error.domain().empty()) out.push_back("error: " + error.description());
      return out;
    }
    std::string entry = QVXSPARQLToken::nameOfSPARQLTokenOfType(static_cast<int64_t>(token->type()));
    if (!token->args().empty()) entry += " " + token->value();
    out.push_back(entry);
  }
}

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
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw.back().rfind("error", 0), 0u) << raw.back();
}

}  // namespace
