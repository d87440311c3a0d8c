// One memory store read by many threads while other threads register indexes and the
// store's index worker is still applying the latest additions and removals. Changes happen
// between rounds, on one thread, as the store asks. Run under ThreadSanitizer (preset "tsan")
// this shows races; in any build it checks every answer against a reference count.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Error.h"
#include "Platform/Numbers.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "support/Soak.h"
#include "Quarvex/support/Terms.h"

namespace {

using namespace terms;

constexpr size_t kReaders = 6;
constexpr int kRounds = 12;
constexpr int kAdditionsPerRound = 400;
constexpr int kSubjects = 17, kPredicates = 5, kGraphs = 3;

BRVTermPtr subject(int i) { return iri("x:s" + formatInteger(i % kSubjects)); }
BRVTermPtr predicate(int i) { return iri("x:p" + formatInteger(i % kPredicates)); }
BRVTermPtr graph(int i) { return iri("x:g" + formatInteger(i % kGraphs)); }
BRVQuadPtr quadNumber(int i) {
  return quad(subject(i), predicate(i), lit(formatInteger(i)), graph(i));
}

// Registrations of a round: position lists that no earlier round used (repeats allowed).
std::vector<std::vector<std::string>> registrationsOfRound(int round) {
  static const char* const names[] = {"subject", "predicate", "object", "graph"};
  std::vector<std::vector<std::string>> lists;
  for (int k = 0; k < 2; ++k) {
    std::vector<std::string> positions;
    for (int n = 0; n < round + 2; ++n) positions.emplace_back(names[(n * (k + 1) + round) % 4]);
    positions.emplace_back(names[k]);
    lists.push_back(positions);
  }
  return lists;
}

TEST(QVXMemoryQuadStoreSoak, ReadersShareTheStoreWhileIndexesRegisterAndCatchUp) {
  QVXMemoryQuadStore store;
  int added = 0;
  std::map<int, int> bySubject, byPredicate, byGraph;
  auto count = [&](int i, int delta) {
    bySubject[i % kSubjects] += delta;
    byPredicate[i % kPredicates] += delta;
    byGraph[i % kGraphs] += delta;
  };
  size_t total = 0;
  std::vector<std::string> registered;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // The changes of the round; the worker applies them while the readers below run.
    for (int n = 0; n < kAdditionsPerRound; ++n, ++added) {
      ASSERT_TRUE(store.addQuad(quadNumber(added), nullptr));
      count(added, 1);
      ++total;
    }
    for (int removed = round; removed < added; removed += 97) {
      store.removeQuad(quadNumber(removed), nullptr);
      count(removed, -1);
      --total;
      // Put back at once, so each round's removals are new to the worker but the counts
      // stay simple.
      store.addQuad(quadNumber(removed), nullptr);
      count(removed, 1);
      ++total;
    }

    const auto registrations = registrationsOfRound(round);
    std::vector<int> wrong(kReaders + 1, 0);
    runTogether(kReaders + 1, [&](size_t t) {
      if (t == kReaders) {  // the registering thread
        for (size_t k = 0; k < registrations.size(); ++k) {
          Error error;
          if (!store.addIndexType("term", registrations[k], k % 2 == 0, &error)) ++wrong[t];
        }
        return;
      }
      for (int i = int(t); i < kSubjects; i += int(kReaders))
        if (store.getQuadsMatchingSubject(subject(i), nullptr, nullptr, nullptr, nullptr).size() !=
            size_t(bySubject[i]))
          ++wrong[t];
      for (int p = 0; p < kPredicates; ++p) {
        size_t seen = 0;
        store.enumerateQuadsMatchingSubject(nullptr, predicate(p), nullptr, nullptr,
                                            [&](const BRVQuadPtr&) { ++seen; }, nullptr);
        if (seen != size_t(byPredicate[p])) ++wrong[t];
      }
      for (int g = 0; g < kGraphs; ++g) {
        QVXQuadIDs pattern{0, 0, 0, store.termIDForTerm(*graph(g))};
        size_t seen = 0;
        store.enumerateQuadIDsMatching(pattern, [&](const QVXQuadIDs&) { ++seen; });
        if (seen != size_t(byGraph[g])) ++wrong[t];
      }
      auto all = store.quadEnumeratorMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
      if (all->allObjects().size() != total) ++wrong[t];
      if (store.getGraphsWithError(nullptr).size() != size_t(kGraphs)) ++wrong[t];
      if (store.description().find("Quadstore with " + formatUnsigned(total) + " statements") !=
          0)
        ++wrong[t];
      if (!store.bestIndexForMatchingSubject(subject(0), predicate(0), nullptr, nullptr))
        ++wrong[t];
      if (store.indexKeys().size() < 2 + registered.size()) ++wrong[t];
      if (t == 0) {  // waits for the worker while registrations come in
        size_t held = 0;
        for (const auto& [key, quads] : store.indexContents("predicate, object"))
          held += quads.size();
        if (held != total) ++wrong[t];
      }
    });
    for (size_t t = 0; t <= kReaders; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    for (const auto& positions : registrations) {
      std::string name;
      for (const std::string& position : positions) name += (name.empty() ? "" : ", ") + position;
      registered.push_back(name);
    }
  }

  // Every index, whichever thread registered it and however, holds every quad.
  store.waitForIndexes();
  ASSERT_EQ(store.indexKeys().size(), 2 + registered.size());
  for (const std::string& name : registered) {
    size_t held = 0;
    for (const auto& [key, quads] : store.indexContents(name)) held += quads.size();
    EXPECT_EQ(held, total) << name;
  }
}

}  // namespace
