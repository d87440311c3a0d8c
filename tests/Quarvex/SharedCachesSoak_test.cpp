// Many threads meeting the process-wide caches cold: the lexer's tables, the parsed-IRI
// cache of IRI terms, the IRI grammar patterns and the shared regular expressions. Run under
// ThreadSanitizer (preset "tsan") these show races; in any build they check that every
// thread sees what a single thread sees.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/IRI.h"
#include "Platform/Numbers.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"
#include "support/Soak.h"

namespace {

constexpr size_t kThreads = 8;
constexpr int kRounds = 20;

// Keywords of every letter, one-character tokens, numbers of each kind, prefixed names
// beginning with letters outside ASCII, strings, variables and a comment.
const char* const kQueries[] = {
    "PREFIX ex: <http://example.org/> SELECT DISTINCT ?s (COUNT(*) AS ?n) "
    "WHERE { ?s a ex:T ; ex:p \"v\"@en , 1.5 , 2 , 3e4 , .5 . } GROUP BY ?s HAVING (?n > 1) "
    "ORDER BY DESC(?n) LIMIT 10 OFFSET 2",
    "ASK { ?x ex:q [ ex:r ( 1 2 ) ] FILTER(REGEX(STR(?x), \"^a\", \"i\") && !BOUND(?y)) }",
    "CONSTRUCT { ?s \xC3\xA9t\xC3\xA9:p ?o } WHERE { OPTIONAL { ?s ?p ?o } MINUS { ?s ?p 1 } }",
    "DELETE WHERE { ?a ?b ?c } ; INSERT DATA { GRAPH <g> { <a> <b> \"c\"^^<d> } } # done",
    "SELECT * { VALUES ?v { UNDEF 1 } BIND(IF(ISIRI(?v), UCASE(?v), YEAR(NOW())) AS ?w) }",
    "\xE6\x97\xA5\xE6\x9C\xAC:x \xCE\xB1\xCE\xB2:y _:b1 $z 'single' \"\"\"long\nstring\"\"\"",
};

std::string tokensOf(std::string_view text) {
  QVXSPARQLLexer lexer(text);
  std::string out;
  for (;;) {
    Error error;
    QVXSPARQLTokenPtr token = lexer.getTokenWithError(&error);
    if (!token) return out + (error.domain().empty() ? "" : " ERROR " + error.description());
    out += QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(token->type()));
    for (const std::string& arg : token->args()) out += "|" + arg;
    out += "@" + formatUnsigned(token->range().location) + " ";
  }
}

TEST(SharedCachesSoak, LexersMeetingTheTablesColdAgreeWithOneLexer) {
  constexpr size_t kQueryCount = std::size(kQueries);
  std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(kQueryCount));
  runTogether(kThreads, [&](size_t t) {
    for (int round = 0; round < kRounds; ++round)
      for (size_t q = 0; q < kQueryCount; ++q) seen[t][(q + t) % kQueryCount] =
          tokensOf(kQueries[(q + t) % kQueryCount]);
  });
  for (size_t q = 0; q < kQueryCount; ++q) {
    std::string expected = tokensOf(kQueries[q]);
    EXPECT_EQ(expected.find("ERROR"), std::string::npos) << expected;
    for (size_t t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][q], expected) << "thread " << t;
  }
}

struct Resolution {
  const char* reference;
  const char* resolved;
};

// From the RFC's normal and abnormal examples.
const Resolution kResolutions[] = {
    {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},            {"//g", "http://g"},           {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},     {"#s", "http://a/b/c/d;p?q#s"}, {"../g", "http://a/b/g"},
    {"../../../g", "http://a/g"},    {"g;x=1/../y", "http://a/b/c/y"}, {"", "http://a/b/c/d;p?q"},
    {"\xC3\xA9t\xC3\xA9", "http://a/b/c/\xC3\xA9t\xC3\xA9"},
};

// Threads resolving against one base term share its parsed IRI, made on first use; terms
// made without a base parse on first use of `iri`, by whichever thread comes first.
TEST(SharedCachesSoak, IRITermsSharedBetweenThreadsParseOnceAndResolveAlike) {
  for (int round = 0; round < kRounds; ++round) {
    auto base = BRVIRI::initWithValue("http://a/b/c/d;p?q");
    std::vector<std::shared_ptr<const BRVIRI>> unparsed;
    for (const Resolution& r : kResolutions)
      unparsed.push_back(BRVIRI::initWithValue(std::string(r.resolved)));
    std::vector<std::vector<std::shared_ptr<const IRI>>> parsed(kThreads);
    std::vector<std::vector<std::string>> resolved(kThreads);
    runTogether(kThreads, [&](size_t t) {
      for (size_t i = 0; i < std::size(kResolutions); ++i) {
        size_t k = (i + t) % std::size(kResolutions);
        auto term = BRVIRI::initWithValue(kResolutions[k].reference, base);
        resolved[t].push_back(term ? term->value() + " " + term->description() : "null");
      }
      for (const auto& term : unparsed) parsed[t].push_back(term->iri());
      parsed[t].push_back(base->iri());
    });
    for (size_t t = 0; t < kThreads; ++t) {
      ASSERT_EQ(parsed[t].size(), unparsed.size() + 1);
      for (size_t i = 0; i < parsed[t].size(); ++i) {
        ASSERT_TRUE(parsed[t][i]) << "round " << round << " term " << i;
        EXPECT_EQ(parsed[t][i], parsed[0][i]) << "one parsed IRI per term";
      }
      for (size_t i = 0; i < std::size(kResolutions); ++i) {
        const Resolution& r = kResolutions[(i + t) % std::size(kResolutions)];
        EXPECT_EQ(resolved[t][i], std::string(r.resolved) + " <" + r.resolved + ">");
      }
    }
  }
}

// The grammar's own patterns come from the shared regular expressions: a thread asking for
// one while another compiles it gets the same object and the same answer.
TEST(SharedCachesSoak, IRIsParsedByTheGrammarPatternsOnManyThreadsAgree) {
  std::vector<std::vector<std::string>> seen(kThreads);
  runTogether(kThreads, [&](size_t t) {
    for (int round = 0; round < kRounds; ++round)
      for (size_t i = 0; i < std::size(kResolutions); ++i) {
        const Resolution& r = kResolutions[(i + t) % std::size(kResolutions)];
        IRIPtr base = IRI::initWithValue("http://a/b/c/d;p?q", nullptr, nullptr,
                                         IRI::Parsing::Patterns);
        IRIPtr iri = IRI::initWithValue(r.reference, base, nullptr, IRI::Parsing::Patterns);
        if (round == 0) seen[t].push_back(iri ? iri->absoluteString() : "null");
      }
  });
  for (size_t t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < std::size(kResolutions); ++i)
      EXPECT_EQ(seen[t][i], kResolutions[(i + t) % std::size(kResolutions)].resolved);
}

// Patterns first asked for on several threads at once, interleaved with patterns already
// held, from UTF-8 and UTF-16 sources.
TEST(SharedCachesSoak, SharedRegularExpressionsAreOneObjectPerPatternWhoeverAsksFirst) {
  constexpr int kPatterns = 64;
  std::vector<std::vector<const Regex*>> seen(kThreads, std::vector<const Regex*>(kPatterns));
  std::vector<int> wrong(kThreads, 0);
  runTogether(kThreads, [&](size_t t) {
    for (int round = 0; round < kRounds; ++round)
      for (int i = 0; i < kPatterns; ++i) {
        int p = (i * 7 + int(t) * 13) % kPatterns;
        std::string pattern = "x{" + formatInteger(p + 1) + "}";
        const Regex& regex = (t + size_t(i)) % 2 ? Regex::shared(pattern)
                                                 : Regex::shared(utf8ToUtf16(pattern));
        seen[t][size_t(p)] = &regex;
        std::u16string text(size_t(p) + 2, u'x');
        if (regex.matchAtStart(text) != size_t(p + 1)) ++wrong[t];
      }
  });
  for (size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  }
}

}  // namespace
