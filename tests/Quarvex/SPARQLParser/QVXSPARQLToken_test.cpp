/*
 * Checks SPARQL tokens built straight from a type and an argument list: their names, predicates
 * and descriptions, and the query text they render to. Small helpers build a token, render it with
 * no prefixes defined, or lex text back into a token. The table tests go one way, from arguments
 * to exact text, while the last test closes the loop by rendering, lexing and comparing type and
 * arguments. Rendering gives an optional, so a token without a written form is expected as nullopt
 * and not as an empty string.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Log.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

namespace {

using T = QVXSPARQLTokenType;

QVXSPARQLTokenPtr token(T type, std::vector<std::string> args) {
  // The range is a filler, since no test here looks at a token's position.
  return QVXSPARQLToken::initTokenOfType(type, std::move(args), TextRange{0, 0});
}

std::optional<std::string> render(T type, std::vector<std::string> args) {
  return token(type, std::move(args))->sparqlStringWithDefinedPrefixes({});
}

// Lexes text that must give exactly one token.
QVXSPARQLTokenPtr lexOne(const std::string& text) {
  QVXSPARQLLexer lexer(text);
  Error error;
  auto first = lexer.getTokenWithError(&error);
  EXPECT_TRUE(first) << text << ": " << error.description();
  // A null second token shows that the whole text went into the first one. A missing escape would
  // often show up here, as a token cut short and a remainder.
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr) << text;
  // May be null, because the expectations above record a failure without returning, so the caller
  // has to check.
  return first;
}

TEST(QVXSPARQLToken, KindNames) {
  EXPECT_EQ(QVXSPARQLToken::nameOfSPARQLTokenOfType(43), "IRI");
  EXPECT_EQ(QVXSPARQLToken::nameOfSPARQLTokenOfType(0), "WS");
  EXPECT_EQ(QVXSPARQLToken::nameOfSPARQLTokenOfType(40), "PREFIXNAME");
  // 43 still has a name, so 44 is the first number past the end and -1 lies just below the start.
  // Both must give the fallback name instead of reading outside the known names.
  EXPECT_EQ(QVXSPARQLToken::nameOfSPARQLTokenOfType(44), "unknown token type");
  EXPECT_EQ(QVXSPARQLToken::nameOfSPARQLTokenOfType(-1), "unknown token type");
  // This function gives a C string, so the contents are compared; EXPECT_EQ would compare
  // pointers.
  EXPECT_STREQ(sparql_token_type_name(23), "OROR");
  EXPECT_STREQ(sparql_token_type_name(1000), "unknown token type");
}

TEST(QVXSPARQLToken, ValueDescriptionAndArguments) {
  auto name = token(T::PREFIXNAME, {"ex", "thing"});
  EXPECT_EQ(name->value(), "ex");
  EXPECT_EQ(name->args().size(), 2u);
  // The description is the type name, a tab, and the arguments joined with a comma and a blank.
  EXPECT_EQ(name->description(), "PREFIXNAME\tex, thing");
  EXPECT_EQ(token(T::VAR, {"x"})->description(), "VAR\tx");
  // Searching backwards from position 0 can match at the start alone, so a result of 0 means
  // "begins with".
  EXPECT_EQ(token(T(99), {"x"})->description().rfind("unknown token type\t", 0), 0u);
  auto many = token(T::KEYWORD, {"a", "b", "c"});
  EXPECT_EQ(many->args().size(), 3u);
  EXPECT_EQ(many->args()[2], "c");
  // Without arguments the value is an empty string, not a read of a first element that is not
  // there.
  EXPECT_EQ(token(T::WS, {})->value(), "");
}

TEST(QVXSPARQLToken, KindPredicates) {
  EXPECT_FALSE(token(T::STRING1S, {"x"})->isTerm());
  EXPECT_FALSE(token(T::STRING3S, {"x"})->isTerm());
  EXPECT_TRUE(token(T::STRING1D, {"x"})->isTerm());
  // A is the keyword for the predicate shorthand of rdf:type and so stands for a term, unlike
  // SELECT.
  EXPECT_TRUE(token(T::KEYWORD, {"A"})->isTerm());
  EXPECT_FALSE(token(T::KEYWORD, {"SELECT"})->isTerm());
  EXPECT_FALSE(token(T::VAR, {"x"})->isTerm());
  EXPECT_TRUE(token(T::VAR, {"x"})->isTermOrVar());
  EXPECT_TRUE(token(T::ANON, {"[]"})->isTerm());
  EXPECT_FALSE(token(T::NIL, {"()"})->isTerm());
  EXPECT_TRUE(token(T::DOUBLE, {"1e1"})->isNumber());
  EXPECT_FALSE(token(T::PLUS, {"+"})->isNumber());
  EXPECT_TRUE(token(T::STRING3S, {"x"})->isString());
  // The binary connectives count as relational operators along with the comparisons, but the unary
  // ! does not.
  EXPECT_TRUE(token(T::ANDAND, {"&&"})->isRelationalOperator());
  EXPECT_TRUE(token(T::OROR, {"||"})->isRelationalOperator());
  EXPECT_FALSE(token(T::BANG, {"!"})->isRelationalOperator());
}

TEST(QVXSPARQLToken, RenderingByKind) {
  const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
  struct Case {
    T type;
    std::vector<std::string> args;
    std::string expected;
  };
  // Numbers and booleans whose text does not fit their type fall back to a quoted literal with a
  // datatype. For example, 1.5 has no exponent, so written bare it would read as a decimal; as a
  // DOUBLE it becomes "1.5"^^ with the xsd:double IRI. Keywords come out in upper case except A,
  // which becomes the lower case a that SPARQL requires.
  const std::vector<Case> cases = {
      {T::INTEGER, {"42"}, "42"},
      {T::DECIMAL, {".5"}, ".5"},
      {T::DECIMAL, {"x.5"}, "\"x.5\"^^<" + xsd + "decimal>"},
      {T::DOUBLE, {"1e5"}, "1e5"},
      {T::DOUBLE, {"1.5"}, "\"1.5\"^^<" + xsd + "double>"},
      {T::INTEGER, {"12abc"}, "12abc"},  // the first match need not cover the text
      {T::BOOLEAN, {"true"}, "true"},
      {T::BOOLEAN, {"1"}, "\"1\"^^<" + xsd + "boolean>"},
      {T::KEYWORD, {"SELECT"}, "SELECT"},
      {T::KEYWORD, {"select"}, "SELECT"},
      {T::KEYWORD, {"A"}, "a"},
      {T::PREFIXNAME, {"ex", ""}, "ex:"},
      {T::PREFIXNAME, {"", "x"}, ":x"},
      {T::VAR, {"x"}, "?x"},
      {T::BNODE, {"b1"}, "_:b1"},
      {T::LANG, {"en-US"}, "@en-US"},
      {T::COMMENT, {" note"}, "# note"},
      {T::WS, {}, " "},
      {T::IRI, {"http://x/"}, "<http://x/>"},
      {T::STRING1D, {"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {T::STRING1S, {"it's"}, "'it\\'s'"},
      {T::STRING3D, {"a\nb"}, "\"\"\"a\nb\"\"\""},
      {T::HATHAT, {"^^"}, "^^"},
      {T::OROR, {"||"}, "||"},
      {T::QUESTION, {"?"}, "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.type, c.args), c.expected) << sparql_token_type_name(uint64_t(c.type));
  }
}

// No escape lets an IRI reference hold these characters: such a token has no text.
TEST(QVXSPARQLToken, IRIsNoReferenceCanHoldRenderNothing) {
  for (const char* iri : {"a>b", "a b", "a\nb", "<c>", "{d}", "a|b", "a^b", "a`b", "a\"b",
                          "a\\b", "a\x01"}) {
    EXPECT_EQ(render(T::IRI, {iri}), std::nullopt) << iri;
  }
  // Bytes beyond ASCII and the remaining punctuation pass unchanged, and %20 is neither decoded
  // nor escaped a second time.
  EXPECT_EQ(render(T::IRI, {"http://x/\xC3\xA9~!$&'()*+,;=:@%20"}),
            "<http://x/\xC3\xA9~!$&'()*+,;=:@%20>");
}

TEST(QVXSPARQLToken, NilAnonAndUnknownKindsRenderNothingAndLog) {
  // Has to exist before the first render call, or the messages checked below would be missed.
  LogCapture log;
  EXPECT_EQ(render(T::NIL, {"()"}), std::nullopt);
  EXPECT_EQ(render(T::ANON, {"[]"}), std::nullopt);
  EXPECT_EQ(render(T(44), {"x"}), std::nullopt);
  EXPECT_TRUE(log.contains("Unexpected token type NIL seen in sparqlStringWithDefinedPrefixes:"));
  EXPECT_TRUE(log.contains("Unexpected token type ANON seen in sparqlStringWithDefinedPrefixes:"));
  EXPECT_TRUE(log.contains(
      "Unexpected token type unknown token type seen in sparqlStringWithDefinedPrefixes:"));
  EXPECT_EQ(token(T::IRI, {"x"})->sparqlLiteralString(), std::nullopt);
}

// Rendering must give text that lexes into the same kind and arguments, also where the
// content holds backslashes, quotes, line breaks or characters an IRI or local name cannot
// hold bare.
TEST(QVXSPARQLToken, RenderingLexesBackIntoTheSameToken) {
  struct Case {
    T type;
    std::vector<std::string> args;
  };
  // Quotes next to the delimiters are the hard cases for long strings: an unescaped final quote
  // plus the three closing ones makes four in a row, and the string would end one character early.
  // Among local names, a trailing dot, a leading hyphen and a percent sign without two hex digits
  // cannot stand bare.
  const std::vector<Case> cases = {
      {T::STRING1D, {"a\\b"}},
      {T::STRING1D, {"x\ny\r\tz"}},
      {T::STRING1D, {"\"\\\""}},
      {T::STRING1S, {"'\\'\n"}},
      {T::STRING3D, {"a\\b"}},
      {T::STRING3D, {"ends with a quote\""}},
      {T::STRING3D, {"\"\"\"three\"\"\"\"\""}},
      {T::STRING3D, {"\"starts"}},
      {T::STRING3S, {"'''x''"}},
      {T::STRING3S, {"line\nbreak \\n"}},
      {T::STRING1D, {""}},
      {T::STRING3D, {""}},
      {T::PREFIXNAME, {"ex", "a."}},
      {T::PREFIXNAME, {"ex", ".a"}},
      {T::PREFIXNAME, {"ex", "a..b.."}},
      {T::PREFIXNAME, {"ex", "-a"}},
      {T::PREFIXNAME, {"ex", "a-b"}},
      {T::PREFIXNAME, {"ex", "~!$&'()*+,;=/?#@"}},
      {T::PREFIXNAME, {"ex", "%41%"}},
      {T::PREFIXNAME, {"ex", "%4"}},
      {T::PREFIXNAME, {"ex", "a:b:"}},
      {T::PREFIXNAME, {"", "_x"}},
      {T::IRI, {"http://example.org/\xC3\xA9#x"}},
      {T::DECIMAL, {".5"}},
      {T::IRI, {""}},
      {T::KEYWORD, {"PREFIX"}},
      {T::BOOLEAN, {"false"}},
      {T::LANG, {"en-US"}},
  };
  for (const auto& c : cases) {
    auto original = token(c.type, c.args);
    auto text = original->sparqlStringWithDefinedPrefixes({});
    // Leaves the whole test on failure, since the text is dereferenced next.
    ASSERT_TRUE(text);
    auto again = lexOne(*text);
    // lexOne has already recorded the failure, so the remaining cases can still run.
    if (!again) continue;
    EXPECT_EQ(again->type(), c.type) << *text;
    EXPECT_EQ(std::vector<std::string>(again->args().begin(), again->args().end()), c.args)
        << *text;
  }
}

}  // namespace
