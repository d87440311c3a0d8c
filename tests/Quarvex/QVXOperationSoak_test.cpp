// Queries on many threads, each through its own facade and model, against one memory store
// while another thread registers indexes and the store's index worker catches up with the
// latest additions. The store changes only between rounds, on one thread, as it asks. Run
// under ThreadSanitizer (preset "tsan") this shows races; in any build each thread's
// answers must equal one thread's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevane/BRVQuad.h"
#include "Platform/Error.h"
#include "Platform/Numbers.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"
#include "Quarvex/support/Terms.h"
#include "support/Soak.h"

namespace {

constexpr size_t kQueryThreads = 6;
constexpr int kRounds = 6;
constexpr int kPeoplePerRound = 40;

// Joins at the id level and on the general road, OPTIONAL, MINUS, FILTER with a regular
// expression, EXISTS, UNION, VALUES with BIND, ordering with a limit, ASK and CONSTRUCT.
const char* const kQueries[] = {
    "PREFIX : <http://example.org/> SELECT ?a ?n WHERE { ?a :knows ?b . ?b :name ?n }",
    "PREFIX : <http://example.org/> SELECT ?a ?age WHERE { ?a :name ?n OPTIONAL { ?a :age ?age } "
    "FILTER(REGEX(?n, \"^p[0-9]*[37]$\")) }",
    "PREFIX : <http://example.org/> SELECT ?a WHERE { ?a :name ?n MINUS { ?a :age ?x } }",
    "PREFIX : <http://example.org/> SELECT ?a WHERE { ?a :age ?x "
    "FILTER EXISTS { ?b :knows ?a . ?b :age ?y FILTER(?y > ?x) } }",
    "PREFIX : <http://example.org/> SELECT ?x WHERE { { ?x :age 21 } UNION { ?x :knows :p3 } }",
    "PREFIX : <http://example.org/> SELECT ?n WHERE { ?a :name ?n } ORDER BY DESC(?n) LIMIT 5",
    "PREFIX : <http://example.org/> SELECT ?a ?older WHERE { VALUES ?age { 20 22 24 } "
    "?a :age ?age BIND(?age + 1 AS ?older) }",
    "PREFIX : <http://example.org/> ASK { ?a :knows ?a }",
    "PREFIX : <http://example.org/> CONSTRUCT { ?b :knownBy ?a } WHERE { ?a :knows ?b }",
};
constexpr size_t kQueryCount = std::size(kQueries);

std::vector<std::string> answer(const QVXMemoryQuadStorePtr& store, const char* query) {
  auto model = QVXQuadModel::initWithQuadStore(store);
  QVXQuery operation(query, engine_fixture::kBase);
  return engine_fixture::sorted(engine_fixture::rowsOf(operation.executeWithModel(*model, nullptr)));
}

void addPerson(QVXMemoryQuadStore& store, int i) {
  using namespace terms;
  auto person = [](int n) { return iri("http://example.org/p" + formatInteger(n)); };
  auto property = [](const char* name) { return iri(std::string("http://example.org/") + name); };
  auto graph = iri(engine_fixture::kBase);
  store.addQuad(quad(person(i), property("name"), lit("p" + formatInteger(i)), graph), nullptr);
  if (i % 3) store.addQuad(quad(person(i), property("age"),
                                BRVLiteral::integerLiteralWithValue(20 + i % 7), graph), nullptr);
  store.addQuad(quad(person(i), property("knows"), person(i / 2), graph), nullptr);
  if (i % 5 == 0) store.addQuad(quad(person(i), property("knows"), person(i + 1), graph), nullptr);
}

TEST(QVXOperationSoak, QueriesThroughTheirOwnFacadesShareOneStoreWhileIndexesRegister) {
  auto store = QVXMemoryQuadStore::init();
  static const char* const positionNames[] = {"subject", "predicate", "object", "graph"};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    for (int i = round * kPeoplePerRound; i < (round + 1) * kPeoplePerRound; ++i)
      addPerson(*store, i);

    std::vector<std::vector<std::vector<std::string>>> seen(
        kQueryThreads, std::vector<std::vector<std::string>>(kQueryCount));
    int refused = 0;
    runTogether(kQueryThreads + 1, [&](size_t t) {
      if (t == kQueryThreads) {  // the registering thread: lists no earlier round used
        for (int k = 0; k < 4; ++k) {
          std::vector<std::string> positions(size_t(round + 2), positionNames[k]);
          positions.emplace_back(positionNames[(k + 1) % 4]);
          if (!store->addIndexType("term", positions, k % 2 == 0, nullptr)) ++refused;
        }
        return;
      }
      for (size_t q = 0; q < kQueryCount; ++q) {
        size_t query = (q + t) % kQueryCount;
        seen[t][query] = answer(store, kQueries[query]);
      }
    });
    EXPECT_EQ(refused, 0);
    for (size_t q = 0; q < kQueryCount; ++q) {
      SCOPED_TRACE(kQueries[q]);
      std::vector<std::string> expected = answer(store, kQueries[q]);
      ASSERT_FALSE(expected.empty());
      EXPECT_NE(expected.front(), "(no result)");
      for (size_t t = 0; t < kQueryThreads; ++t) EXPECT_EQ(seen[t][q], expected) << "thread " << t;
    }
  }
  store->waitForIndexes();
  EXPECT_EQ(store->indexKeys().size(), 2u + 4u * kRounds);
}

}  // namespace
