/*
 * Checks the in-memory quad store by making changes and comparing its answers with plain reference
 * containers or fixed expected texts. Quads are compared through their descriptions, sorted where
 * order does not matter. Pattern reads must be right straight after a change, while index key
 * counts may lag because a worker applies changes to the indexes later. Tests that look at key
 * counts after changes therefore wait for the worker, poll, or register an index synchronously
 * first. Random tests use fixed seeds, so a failure can be repeated with the same build.
 */
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "Platform/Error.h"
#include "Quarvex/support/Terms.h"

using namespace terms;

namespace {

// Asks the same pattern through the block form and the list form and expects the same quads from
// both, so each use of this helper checks two entry points. The result is a sorted list and not a
// set, so a quad reported twice shows up as a difference.
std::vector<std::string> matches(const QVXMemoryQuadStore& store, const BRVTermPtr& s,
                                 const BRVTermPtr& p, const BRVTermPtr& o, const BRVTermPtr& g) {
  std::vector<BRVQuadPtr> quads;
  EXPECT_TRUE(store.enumerateQuadsMatchingSubject(
      s, p, o, g, [&](const BRVQuadPtr& quad) { quads.push_back(quad); }, nullptr));
  EXPECT_EQ(sortedDescriptions(store.getQuadsMatchingSubject(s, p, o, g, nullptr)),
            sortedDescriptions(quads));
  return sortedDescriptions(quads);
}

// Builds the key that the store's index should use for a quad: the descriptions at the given
// positions, joined by one space. Positions {0, 1} give "<x:s> <x:p>", a repeated position is
// written again, and an empty list gives the empty key.
std::string keyOf(const BRVQuad& quad, const std::vector<size_t>& positions) {
  std::string key;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (i) key += ' ';
    key += quad.position(positions[i])->description();
  }
  return key;
}

// The order must follow the quad's position numbers, 0 for subject up to 3 for graph, because the
// same number picks a name here and a term in keyOf.
const char* const kNames[] = {"subject", "predicate", "object", "graph"};

// Whether `holds` comes true; the bound is generous, it only catches what never happens.
bool eventually(const std::function<bool()>& holds) {
  // A steady clock keeps the bound right if the system time is changed. The condition is tested
  // before the deadline, so one that already holds returns without sleeping.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(QVXMemoryQuadStore, RandomChangesMatchAReferenceSetForEveryPatternShape) {
  // Terms that differ only in kind, tag or datatype must stay apart.
  std::vector<BRVTermPtr> pool = {iri("x:a"),      iri("x:b"),          blank("a"),
                                  lit("a"),        lang("a", "en"),     typed("a", xsd::string_),
                                  typed("1", xsd::integer), typed("01", xsd::integer),
                                  lang("a", "fr"),  typed("a", "x:a"),    typed("a", "en"),
                                  lit(""),          iri("a"),
                                  lit(std::string(100, 'a')), lang(std::string(100, 'a'), "en"),
                                  lit(std::string(99, 'a') + "b")};
  std::vector<BRVTermPtr> graphs = {iri("x:g1"), iri("x:g2"), blank("g")};
  // The draws repeat from run to run, but which draw lands in which position depends on the order
  // in which the compiler evaluates the arguments of quad().
  std::mt19937 random(7);
  // Fresh objects each time, so the store must go by equality, not identity.
  auto pick = [&](const std::vector<BRVTermPtr>& from) { return from[random() % from.size()]->copy(); };

  QVXMemoryQuadStore store;
  // Keyed by description, so equal quads made from different objects share one entry, just as the
  // store must keep only one of them.
  std::map<std::string, BRVQuadPtr> reference;
  for (int step = 0; step < 4000; ++step) {
    auto q = quad(pick(pool), pick(pool), pick(pool), pick(graphs));
    if (random() % 3 == 0) {
      // The random quad is often not in the store. Removal must still return true, and the erase
      // below then does nothing.
      ASSERT_TRUE(store.removeQuad(q, nullptr));
      reference.erase(q->description());
    } else {
      ASSERT_TRUE(store.addQuad(q, nullptr));
      reference.emplace(q->description(), q);
    }
    // The comparison below runs after steps 249, 499 and so on up to 3999, which makes 16 times.
    if (step % 250 != 249) continue;

    for (int from = 0; from < 2; ++from) {
      auto all = store.getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
      ASSERT_EQ(all.size(), reference.size());
      // A member, or a random pattern that may name terms absent from that position.
      BRVQuadPtr sample = from == 0 && !all.empty()
                              ? all[random() % all.size()]
                              : quad(pick(pool), pick(pool), pick(pool), pick(graphs));
      // Each bit of shape fixes one position. Shape 5, binary 0101, fixes subject and object and
      // leaves predicate and graph as null or a variable. Shape 0 matches everything, and shape 15
      // matches one quad at most.
      for (int shape = 0; shape < 16; ++shape) {
        BRVTermPtr pattern[4];
        for (size_t i = 0; i < 4; ++i) {
          if (shape & (1 << i)) pattern[i] = sample->position(i)->copy();
          else if (random() % 2) pattern[i] = var("v");  // a variable is a wildcard too
        }
        std::vector<std::string> expected;
        // The map runs in text order, so expected comes out sorted and can be compared directly
        // with what matches returns.
        for (const auto& [text, member] : reference) {
          bool fits = true;
          for (size_t i = 0; i < 4; ++i)
            if (shape & (1 << i)) fits = fits && member->position(i)->isEqualTerm(*pattern[i]);
          if (fits) expected.push_back(text);
        }
        ASSERT_EQ(matches(store, pattern[0], pattern[1], pattern[2], pattern[3]), expected)
            << "shape " << shape << " step " << step;
      }
    }
    // Graphs: each graph that has quads, once.
    std::set<std::string> expectedGraphs;
    // The set keeps each graph once, so a graph that the store listed twice would make the two
    // lists differ in length.
    for (const auto& [text, member] : reference) expectedGraphs.insert(member->graph()->description());
    auto graphsNow = store.getGraphsWithError(nullptr);
    ASSERT_EQ(sortedDescriptions(graphsNow),
              std::vector<std::string>(expectedGraphs.begin(), expectedGraphs.end()));
  }
}

TEST(QVXMemoryQuadStore, AdditionsAndRemovals) {
  QVXMemoryQuadStore store;
  auto q = quad(blank("s"), iri("x:p"), blank("o"), blank("g"));
  EXPECT_TRUE(store.addQuad(q, nullptr));
  // An equal copy is accepted but not stored again, which the count of one below confirms.
  EXPECT_TRUE(store.addQuad(q->copy(), nullptr));
  EXPECT_EQ(matches(store, nullptr, nullptr, nullptr, nullptr).size(), 1u);
  // Removing a quad whose subject the store has never seen is a success that changes nothing, and
  // so is the second removal of q further down.
  EXPECT_TRUE(store.removeQuad(quad(iri("x:other"), iri("x:p"), blank("o"), blank("g")), nullptr));
  EXPECT_TRUE(store.removeQuad(q->copy(), nullptr));
  EXPECT_TRUE(store.removeQuad(q, nullptr));
  EXPECT_TRUE(matches(store, nullptr, nullptr, nullptr, nullptr).empty());

  // A variable in any position is refused, and nothing changes.
  store.addQuad(q, nullptr);
  // Puts the variable into one position after another, so that each of the four is checked by
  // itself. The same Error object serves both calls, so the failed removal has to replace code 4
  // with code 5.
  for (size_t position = 0; position < 4; ++position) {
    BRVTermPtr parts[4] = {iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g")};
    parts[position] = var("v");
    auto open = quad(parts[0], parts[1], parts[2], parts[3]);
    Error error;
    EXPECT_FALSE(store.addQuad(open, &error));
    EXPECT_EQ(error.domain(), "us.ombrel.sparql.store.memory");
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.description(), "Attempt to add a non-ground quad: " + open->description());
    EXPECT_FALSE(store.removeQuad(open, &error));
    EXPECT_EQ(error.code(), 5);
    EXPECT_EQ(error.description(), "Attempt to remove a non-ground quad: " + open->description());
    EXPECT_FALSE(store.addQuad(open, nullptr));
  }
  // Only q is left, which was added before the loop, so none of the refused calls stored or
  // removed anything.
  EXPECT_EQ(matches(store, nullptr, nullptr, nullptr, nullptr), std::vector<std::string>{q->description()});
}

TEST(QVXMemoryQuadStore, UnseenTermsAndGraphs) {
  QVXMemoryQuadStore store;
  int calls = 0;
  // An empty store has no graphs to report, but the enumeration still counts as successful.
  EXPECT_TRUE(store.enumerateGraphsUsingBlock([&](const BRVTermPtr&) { ++calls; }, nullptr));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(store.getGraphsWithError(nullptr).empty());

  store.addQuad(quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g1")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g2")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:p"), iri("x:o2"), iri("x:g1")), nullptr);
  EXPECT_TRUE(matches(store, iri("x:nowhere"), nullptr, nullptr, nullptr).empty());
  // Known terms in a position they never held.
  EXPECT_TRUE(matches(store, nullptr, nullptr, nullptr, iri("x:s")).empty());
  // An ID of 0 means the term is unknown. In an ID pattern 0 matches anything, so a caller must
  // test for it before using the result in a pattern.
  EXPECT_EQ(store.termIDForTerm(*iri("x:nowhere")), 0u);

  // A graph leaves with its last quad and comes back at the end.
  EXPECT_EQ(store.getGraphsWithError(nullptr)[0]->description(), "<x:g1>");
  // The graph x:g1 holds two quads here, so it stays after this removal and goes only with the
  // next one.
  store.removeQuad(quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g1")), nullptr);
  store.removeQuad(quad(iri("x:s"), iri("x:p"), iri("x:o2"), iri("x:g1")), nullptr);
  auto graphs = store.getGraphsWithError(nullptr);
  ASSERT_EQ(graphs.size(), 1u);
  EXPECT_EQ(graphs[0]->description(), "<x:g2>");
  store.addQuad(quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g1")), nullptr);
  EXPECT_EQ(sortedDescriptions(store.getGraphsWithError(nullptr)),
            (std::vector<std::string>{"<x:g1>", "<x:g2>"}));
  // x:g1 was first before it emptied and is second now, so coming back does not restore its old
  // place.
  EXPECT_EQ(store.getGraphsWithError(nullptr)[1]->description(), "<x:g1>");
}

TEST(QVXMemoryQuadStore, CallbacksMayChangeAndReadTheStore) {
  QVXMemoryQuadStore store;
  for (int i = 0; i < 50; ++i)
    store.addQuad(quad(iri("x:s" + std::to_string(i)), iri("x:p"), lit("v"), iri("x:g")), nullptr);

  // Removing every match and adding new ones while the enumeration runs: each quad that
  // matched at the start is reported once, the new ones are not.
  int reported = 0;
  // The enumeration has to work from the matches found at the start. The quad with object "new"
  // also fits the pattern x:p, so reading live data could report it and push the count past 50.
  store.enumerateQuadsMatchingSubject(
      nullptr, iri("x:p"), nullptr, nullptr,
      [&](const BRVQuadPtr& q) {
        ++reported;
        // The quad being reported is still stored at this point, so a nested read for its subject
        // must find something.
        EXPECT_FALSE(store.getQuadsMatchingSubject(q->subject(), nullptr, nullptr, nullptr, nullptr).empty());
        // The callback goes on using q after removing it, so the pointer handed to the block must
        // stay valid without the store's own entry.
        store.removeQuad(q, nullptr);
        store.addQuad(quad(q->subject(), iri("x:p"), lit("new"), iri("x:g")), nullptr);
        store.addQuad(quad(q->subject(), iri("x:q"), lit("new"), iri("x:g")), nullptr);
      },
      nullptr);
  EXPECT_EQ(reported, 50);
  EXPECT_EQ(matches(store, nullptr, iri("x:p"), lit("v"), nullptr).size(), 0u);
  EXPECT_EQ(matches(store, nullptr, iri("x:p"), lit("new"), nullptr).size(), 50u);
  // Each of the 50 calls removes one quad and adds two, so 50 - 50 + 100 leaves 100.
  EXPECT_EQ(matches(store, nullptr, nullptr, nullptr, nullptr).size(), 100u);

  int graphs = 0;
  store.enumerateGraphsUsingBlock(
      [&](const BRVTermPtr& g) {
        ++graphs;
        // Empties the graph that is being reported, from an enumeration nested inside the graph
        // enumeration.
        store.enumerateQuadsMatchingSubject(nullptr, nullptr, nullptr, g,
                                            [&](const BRVQuadPtr& q) { store.removeQuad(q, nullptr); },
                                            nullptr);
      },
      nullptr);
  EXPECT_EQ(graphs, 1);
  EXPECT_TRUE(matches(store, nullptr, nullptr, nullptr, nullptr).empty());
}

TEST(QVXMemoryQuadStore, IdLevelMatching) {
  QVXMemoryQuadStore store;
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:t"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  QVXTermID p = store.termIDForTerm(*iri("x:p"));
  ASSERT_NE(p, 0u);
  std::vector<std::string> subjects;
  // The zeros leave subject and graph open, so both quads match. The IDs come in position order,
  // which makes ids[0] the subject.
  store.enumerateQuadIDsMatching({0, p, store.termIDForTerm(*lit("1")), 0}, [&](const QVXQuadIDs& ids) {
    subjects.push_back(store.termForID(ids[0])->description());
  });
  std::stable_sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"<x:s>", "<x:t>"}));
}

TEST(QVXMemoryQuadStore, DescriptionAndKeysThatOutliveTheirQuads) {
  QVXMemoryQuadStore store;
  EXPECT_EQ(store.description(),
            "Quadstore with 0 statements\n2 Indexes:\n    - predicate, object (0 items)\n"
            "    - subject, predicate (0 items)\n");
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("2"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:t"), iri("x:p"), lit("2"), iri("x:g")), nullptr);
  // The description does not wait for the worker, so without this call the key counts could still
  // be behind. The three quads give the keys (p, 1) and (p, 2) in one index and (s, p) and (t, p)
  // in the other.
  store.waitForIndexes();
  const std::string full =
      "Quadstore with 3 statements\n2 Indexes:\n    - predicate, object (2 items)\n"
      "    - subject, predicate (2 items)\n";
  EXPECT_EQ(store.description(), full);

  // Emptied keys stay.
  store.removeQuad(quad(iri("x:t"), iri("x:p"), lit("2"), iri("x:g")), nullptr);
  store.removeQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.waitForIndexes();
  EXPECT_EQ(store.description(),
            "Quadstore with 1 statements\n2 Indexes:\n    - predicate, object (2 items)\n"
            "    - subject, predicate (2 items)\n");
  auto contents = store.indexContents("subject, predicate");
  // Checked before the lookups below, because operator[] would itself insert a missing key with an
  // empty list.
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(sortedDescriptions(contents["<x:s> <x:p>"]),
            std::vector<std::string>{quad(iri("x:s"), iri("x:p"), lit("2"), iri("x:g"))->description()});
  EXPECT_TRUE(contents["<x:t> <x:p>"].empty());
}

// Changes reach the index worker in blocks. Whatever reads the key counts hands over the
// block being filled, so the counts catch up without anybody waiting, however many changes
// there were.
TEST(QVXMemoryQuadStore, KeyCountsCatchUpWithoutWaiting) {
  // Each quad has its own literal but only seven subjects occur, and one quad is removed at the
  // end. A total of 9000 gives 8999 statements, 9000 keys for predicate and object, and 7 for
  // subject and predicate. With a total of 1 there are 0 statements, yet both indexes still show 1
  // key.
  for (int total : {1, 3, 4096, 5000, 9000}) {
    SCOPED_TRACE(total);
    QVXMemoryQuadStore store;
    for (int i = 0; i < total; ++i)
      store.addQuad(quad(iri("x:s" + std::to_string(i % 7)), iri("x:p"), lit(std::to_string(i)),
                         iri("x:g")),
                    nullptr);
    store.removeQuad(quad(iri("x:s0"), iri("x:p"), lit("0"), iri("x:g")), nullptr);
    const std::string expected =
        "Quadstore with " + std::to_string(total - 1) +
        " statements\n2 Indexes:\n    - predicate, object (" + std::to_string(total) +
        " items)\n    - subject, predicate (" + std::to_string(std::min(total, 7)) + " items)\n";
    std::string seen;
    // Each poll calls description(), and that call is what hands over the partly filled block. The
    // last text is kept in seen so that a failure can show it.
    EXPECT_TRUE(eventually([&] { return (seen = store.description()) == expected; })) << seen;
  }

  // The index choice reads the counts too: "object" wins once it has more keys.
  QVXMemoryQuadStore store;
  auto t = iri("x:t");
  store.addIndexType("term", {"subject"}, false, nullptr);
  store.addIndexType("term", {"object"}, false, nullptr);
  // After these two quads the "subject" index has one key and the "object" index two. The term x:t
  // is in neither, so the choice depends on which positions are given and not on the term itself.
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("2"), iri("x:g")), nullptr);
  EXPECT_TRUE(eventually([&] { return store.bestIndexForMatchingSubject(t, nullptr, t, nullptr) == "object"; }));
}

TEST(QVXMemoryQuadStore, IndexRegistration) {
  QVXMemoryQuadStore store;
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:q"), lit("1"), iri("x:g")), nullptr);
  // The order of the cases matters, because each one runs against the indexes left by those before
  // it. The empty list is first registered and then refused as a duplicate.
  struct Case {
    std::string type;
    std::vector<std::string> positions;
    long code;  // 0: registered
    std::string message;
  } cases[] = {
      {"Term", {"subject"}, 3, "Attempt to add unknown index type Term"},
      {"term", {"subject", "predicat"}, 1, "Cannot add index for unknown term position 'predicat'"},
      {"term", {"predicate", "object"}, 2, "Index on terms <predicate, object> already exists"},
      {"term", {"object", "predicate"}, 0, ""},
      {"term", {"graph", "graph"}, 0, ""},
      {"term", {}, 0, ""},
      {"term", {}, 2, "Index on terms <> already exists"},
  };
  for (const Case& c : cases) {
    for (bool synchronous : {true, false}) {
      // A case that succeeds runs once only, since a second run would meet its own index and fail
      // with code 2. The failing cases run both ways and must give the same error each time.
      if (c.code == 0 && !synchronous) continue;
      Error error;
      bool registered = store.addIndexType(c.type, c.positions, synchronous, &error);
      EXPECT_EQ(registered, c.code == 0) << c.message;
      if (c.code) {
        EXPECT_EQ(error.domain(), "us.ombrel.sparql.store.memory");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description(), c.message);
      }
    }
  }
  // A synchronous registration is filled when it returns.
  EXPECT_EQ(store.description(),
            "Quadstore with 2 statements\n5 Indexes:\n    - predicate, object (2 items)\n"
            "    - subject, predicate (2 items)\n    - object, predicate (2 items)\n"
            "    - graph, graph (1 items)\n    -  (1 items)\n");
  // The list follows the order of registration after the two built-in indexes, so entry 3 is the
  // second one added here. Each entry pairs the joined name with its positions.
  auto keys = store.indexKeys();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[3].first, "graph, graph");
  EXPECT_EQ(keys[3].second, (std::vector<std::string>{"graph", "graph"}));
  EXPECT_EQ(store.indexContents("graph, graph").begin()->first, "<x:g> <x:g>");
  EXPECT_EQ(store.indexContents("").begin()->first, "");
}

TEST(QVXMemoryQuadStore, BestIndex) {
  QVXMemoryQuadStore store;
  auto t = iri("x:t");
  // A variable counts as a given position when an index is chosen, although it is a wildcard in
  // matching. With predicate t, a null subject leads to "predicate, object" but var("s") leads to
  // "subject, predicate". No index covers the graph, so a graph alone gives no choice.
  struct Case {
    BRVTermPtr s, p, o, g;
    std::optional<std::string> best;
  } initial[] = {
      {nullptr, t, nullptr, nullptr, "predicate, object"},
      {t, t, nullptr, nullptr, "subject, predicate"},
      {var("s"), t, nullptr, nullptr, "subject, predicate"},
      {nullptr, t, t, nullptr, "predicate, object"},
      {t, nullptr, nullptr, nullptr, "subject, predicate"},
      {nullptr, nullptr, nullptr, t, std::nullopt},
      {nullptr, nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : initial)
    EXPECT_EQ(store.bestIndexForMatchingSubject(c.s, c.p, c.o, c.g), c.best);

  // Equal coverage: more keys win, and on a full tie the first stays. An index without
  // positions is never chosen.
  store.addIndexType("term", {}, true, nullptr);
  EXPECT_EQ(store.bestIndexForMatchingSubject(t, t, t, t), "predicate, object");
  store.addIndexType("term", {"subject"}, true, nullptr);
  store.addIndexType("term", {"object"}, true, nullptr);
  // The two older indexes also contain a given position, but each includes the predicate, which is
  // not given. The single-position indexes win over them, and "subject" comes first while both
  // have no keys.
  EXPECT_EQ(store.bestIndexForMatchingSubject(t, nullptr, t, nullptr), "subject");
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("1"), iri("x:g")), nullptr);
  store.addQuad(quad(iri("x:s"), iri("x:p"), lit("2"), iri("x:g")), nullptr);
  // The choice reads the key counts, so without waiting they might still be zero and "subject"
  // would win again. Once applied, "object" has two keys against one.
  store.waitForIndexes();
  EXPECT_EQ(store.bestIndexForMatchingSubject(t, nullptr, t, nullptr), "object");
}

// Additions and removals while asynchronous registrations fill from their snapshots: once
// the queued work has run, every index holds exactly the store's quads, and its keys are
// those of every quad it ever held.
TEST(QVXMemoryQuadStore, IndexesCatchUpWithRacingChanges) {
  std::mt19937 random(11);
  QVXMemoryQuadStore store;
  std::vector<BRVTermPtr> pool;
  for (int i = 0; i < 12; ++i) pool.push_back(iri("x:t" + std::to_string(i)));
  auto pick = [&] { return pool[random() % pool.size()]; };

  // What one index should hold in the end. The keys only grow, because removing a quad leaves its
  // key behind in the index.
  struct Expected {
    std::vector<size_t> positions;
    std::set<std::string> keys;
  };
  std::map<std::string, Expected> expected;
  std::map<std::string, BRVQuadPtr> reference;
  // Registers an index in the store and in the expectations. With initial set it only records the
  // expectation, because the store creates those two indexes itself.
  auto registerIndex = [&](std::vector<size_t> positions, bool initial = false) {
    std::vector<std::string> names;
    std::string name;
    for (size_t p : positions) {
      names.emplace_back(kNames[p]);
      name += (name.empty() && names.size() == 1 ? "" : ", ") + names.back();
    }
    // A list drawn before is skipped, since the store would refuse it as a duplicate and fail the
    // assertion below.
    if (expected.count(name)) return;
    Error error;
    if (!initial) {
      ASSERT_TRUE(store.addIndexType("term", names, random() % 4 == 0, &error))
          << error.description();
    }
    Expected& index = expected[name];
    index.positions = positions;
    // A new index starts from the quads present now, so keys of quads removed earlier must not
    // appear in it.
    for (const auto& [text, q] : reference) index.keys.insert(keyOf(*q, positions));
  };
  registerIndex({1, 2}, true);
  registerIndex({0, 1}, true);

  for (int step = 0; step < 20000; ++step) {
    auto q = quad(pick(), pick(), pick(), pick());
    if (random() % 2) {
      store.addQuad(q, nullptr);
      // Only a quad that was absent can bring new keys. One that is already present had its keys
      // recorded when it was added or when the index was registered.
      if (reference.emplace(q->description(), q).second)
        for (auto& [name, index] : expected) index.keys.insert(keyOf(*q, index.positions));
    } else {
      store.removeQuad(q, nullptr);
      reference.erase(q->description());
    }
    // Tries a new index at steps 0, 1500 and so on up to 19500, each with one to four positions
    // that may repeat.
    if (step % 1500 == 0) {
      std::vector<size_t> positions;
      for (size_t n = random() % 4 + 1; positions.size() < n;) positions.push_back(random() % 4);
      registerIndex(positions);
    }
  }

  std::vector<std::string> stored;
  for (const auto& [text, q] : reference) stored.push_back(text);
  for (const auto& [name, index] : expected) {
    // There is no separate wait here, so indexContents itself has to return the contents with all
    // earlier changes applied.
    auto contents = store.indexContents(name);
    std::set<std::string> keys;
    std::vector<std::string> held;
    for (const auto& [key, quads] : contents) {
      keys.insert(key);
      for (const auto& q : quads) {
        EXPECT_EQ(keyOf(*q, index.positions), key);
        held.push_back(q->description());
      }
    }
    std::stable_sort(held.begin(), held.end());
    // Both lists are sorted and keep repeats, so a quad that is missing, left over or held twice
    // makes them differ.
    EXPECT_EQ(held, stored) << name;
    EXPECT_EQ(keys, index.keys) << name;
  }
}

TEST(QVXMemoryQuadStore, ClassMetadata) {
  EXPECT_EQ(QVXMemoryQuadStore::interfaceVersion(), 0u);
  EXPECT_EQ(QVXMemoryQuadStore::usage(),
            "{ \"sources\": [ { \"file\": <path/file>, \"syntax\": \"turtle\", \"base_uri\": "
            "<base-uri>, \"graph\": <graph-uri> } ] }");
  const auto& protocols = QVXMemoryQuadStore::implementedProtocols();
  EXPECT_EQ(std::vector<std::string>(protocols.begin(), protocols.end()),
            (std::vector<std::string>{"BRVQuadStore", "BRVMutableQuadStore"}));
  const auto& classes = QVXMemoryQuadStore::classesImplementingProtocols();
  ASSERT_EQ(classes.size(), 1u);
  // The class is identified by the address of its plugin object, so plugin() has to return the
  // same object on each call.
  EXPECT_EQ(classes.begin()->first, &QVXMemoryQuadStore::plugin());
  EXPECT_EQ(QVXMemoryQuadStore::plugin().name, "QVXMemoryQuadStore");
}
