/*
 * Checks how a memory store is built from a configuration that lists Turtle files with their
 * syntax, graph and base. An incomplete source entry or an unknown syntax makes no store, whereas
 * a missing file or an error inside one is logged and loading goes on. The input is written to a
 * temporary folder, and the results are compared as sorted text or by counts worked out from that
 * input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Platform/Log.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/support/Terms.h"
#include "support/TemporaryFolder.h"

using namespace terms;
using json = nlohmann::ordered_json;

namespace {

// The temporary stream closes at the end of its statement, so the text is written out before the
// path is handed back. A second call with the same name replaces the content.
std::string write(const TemporaryFolder& folder, const std::string& name, const std::string& text) {
  std::ofstream(folder.file(name)) << text;
  return folder.file(name);
}

// Sorted, so that expectations do not depend on the order in which the store returns its quads.
std::vector<std::string> all(const QVXMemoryQuadStore& store) {
  return sortedDescriptions(store.getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

TEST(QVXMemoryQuadStoreConfiguration, WithoutSourcesAStoreWithItsIndexes) {
  auto store = QVXMemoryQuadStore::initWithDictionary(json::object());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->description(),
            "Quadstore with 0 statements\n2 Indexes:\n    - predicate, object (0 items)\n"
            "    - subject, predicate (0 items)\n");
}

TEST(QVXMemoryQuadStoreConfiguration, GraphsAndBases) {
  TemporaryFolder folder;
  std::string file = write(folder, "a.ttl", "<s> <p> <o> .\n");
  auto store = QVXMemoryQuadStore::initWithDictionary(json{
      {"base_uri", "http://default/"},
      {"sources",
       json::array({json{{"file", file}, {"syntax", "turtle"}, {"graph", "http://g/"}},
                    json{{"file", file}, {"syntax", "turtle"}, {"base_uri", "http://own/"}},
                    json{{"file", file}, {"syntax", "turtle"}}})}});
  ASSERT_TRUE(store);
  EXPECT_EQ(all(*store), (std::vector<std::string>{
                             "<http://default/s> <http://default/p> <http://default/o> <http://default/> .",
                             "<http://default/s> <http://default/p> <http://default/o> <http://g/> .",
                             "<http://own/s> <http://own/p> <http://own/o> <http://own/> ."}));
  // With no base given anywhere, the built-in one also names the graph.
  auto fallback = QVXMemoryQuadStore::initWithDictionary(
      json{{"sources", json::array({json{{"file", file}, {"syntax", "turtle"}}})}});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->getGraphsWithError(nullptr)[0]->value(), QVXMemoryQuadStore::kFallbackBaseURI);
}

TEST(QVXMemoryQuadStoreConfiguration, SourcesThatCannotBeRead) {
  TemporaryFolder folder;
  struct Case {
    json source;
    std::string logged;
  } cases[] = {
      {json{{"syntax", "turtle"}}, "Data sources for QVXMemoryQuadStore must specify both 'file' and 'syntax'"},
      {json{{"file", "x.ttl"}}, "Data sources for QVXMemoryQuadStore must specify both 'file' and 'syntax'"},
      {json{{"file", "x.ttl"}, {"syntax", "Turtle"}}, "Don't know how to parse file of type Turtle"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    EXPECT_FALSE(QVXMemoryQuadStore::initWithDictionary(json{{"sources", json::array({c.source})}}));
    EXPECT_TRUE(capture.contains(c.logged)) << c.logged;
  }

  // A missing file and a syntax error are logged with where they happened; loading goes on
  // and keeps the triples read before the error.
  std::string missing = folder.file("missing.ttl");
  std::string broken = write(folder, "broken.ttl", "<x:a> <x:p> <x:b> .\n<x:c> <x:p> <x:q> <x:r> .\n<x:s> <x:p> <x:t> .\n");
  std::string good = write(folder, "good.ttl", "<x:d> <x:p> <x:e> .\n");
  LogCapture capture;
  auto store = QVXMemoryQuadStore::initWithDictionary(json{
      {"sources", json::array({json{{"file", missing}, {"syntax", "turtle"}, {"graph", "x:g"}},
                               json{{"file", broken}, {"syntax", "turtle"}, {"graph", "x:g"}},
                               json{{"file", good}, {"syntax", "turtle"}, {"graph", "x:g"}}})}});
  ASSERT_TRUE(store);
  // The reader hands out <x:c> <x:p> <x:q> before it meets the stray term; the line after
  // the error is not read.
  EXPECT_EQ(all(*store), (std::vector<std::string>{"<x:a> <x:p> <x:b> <x:g> .", "<x:c> <x:p> <x:q> <x:g> .",
                                                   "<x:d> <x:p> <x:e> <x:g> ."}));
  auto lines = capture.lines();
  // The good file logs nothing, so the two lines belong to the missing and the broken file, in the
  // order of the sources.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Could not open " + missing + ": No such file or directory");
  EXPECT_EQ(lines[1].rfind(broken + ":2:", 0), 0u) << lines[1];
}

TEST(QVXMemoryQuadStoreConfiguration, EachSourceHasItsOwnBlankNodes) {
  TemporaryFolder folder;
  // Three triples and three blank nodes: _:a, the empty brackets, and the brackets that hold x:r.
  // Loaded twice, that makes 6 and 6; if _:a were one node across both sources, there would be
  // only 5 nodes.
  std::string file = write(folder, "b.ttl", "_:a <x:p> [] .\n_:a <x:q> [ <x:r> _:a ] .\n");
  auto store = QVXMemoryQuadStore::initWithDictionary(
      json{{"sources", json::array({json{{"file", file}, {"syntax", "turtle"}, {"graph", "x:g"}},
                                    json{{"file", file}, {"syntax", "turtle"}, {"graph", "x:g"}}})}});
  ASSERT_TRUE(store);
  auto quads = store->getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(quads.size(), 6u);
  std::set<std::string> nodes;
  for (const auto& q : quads)
    for (const auto& term : {q->subject(), q->object()}) nodes.insert(term->description());
  // Per source: _:a and two fresh nodes.
  EXPECT_EQ(nodes.size(), 6u);
  // Within a source, one label is one node.
  EXPECT_EQ(store->getQuadsMatchingSubject(nullptr, iri("x:r"), nullptr, nullptr, nullptr).size(), 2u);
  // The object of x:r is its own source's _:a, the subject of one x:p and one x:q triple; a node
  // shared by both sources would give 4.
  for (const auto& q : store->getQuadsMatchingSubject(nullptr, iri("x:r"), nullptr, nullptr, nullptr))
    EXPECT_EQ(store->getQuadsMatchingSubject(q->object(), nullptr, nullptr, nullptr, nullptr).size(), 2u);
}

// A file of many triples is read on one thread and added on another, block after block:
// every triple arrives once, in a store whose index counts agree, and an error at the end
// still keeps everything before it and reports its line.
TEST(QVXMemoryQuadStoreConfiguration, LongFilesArriveWhole) {
  TemporaryFolder folder;
  const int subjects = 10000;
  std::string text;
  for (int i = 0; i < subjects; ++i) {
    std::string s = "<x:s" + std::to_string(i) + ">";
    // Two lines and three triples per subject. For i = 107, x:s107 has x:p "7" and x:q a fresh
    // node, and that node has x:r x:s107.
    text += s + " <x:p> \"" + std::to_string(i % 100) + "\" ;\n  <x:q> [ <x:r> " + s + " ] .\n";
  }
  // Already there: adds nothing.
  text += "<x:s0> <x:p> \"0\" .\n";
  // The second pass ends with a statement that lacks its object and so yields no triple; both
  // passes expect the same counts.
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    std::string file = write(folder, "long.ttl", text + (broken ? "<x:a> <x:p> .\n" : ""));
    LogCapture capture;
    auto store = QVXMemoryQuadStore::initWithDictionary(
        json{{"sources", json::array({json{{"file", file}, {"syntax", "turtle"}, {"graph", "x:g"}}})}});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr).size(),
              size_t(3 * subjects));
    EXPECT_EQ(store->getQuadsMatchingSubject(nullptr, iri("x:r"), nullptr, nullptr, nullptr).size(),
              size_t(subjects));
    // The literals repeat after 100 subjects, so "7" occurs 10000 / 100 = 100 times.
    EXPECT_EQ(store->getQuadsMatchingSubject(nullptr, iri("x:p"), lit("7"), nullptr, nullptr).size(),
              size_t(subjects / 100));
    // Has to come before the description is read, since that prints the size of each index.
    store->waitForIndexes();
    // Predicate and object form 100 pairs for x:p, whose literals repeat, and 10000 each for x:q
    // and x:r: 20100 items. No two triples share both subject and predicate, which gives 30000.
    EXPECT_EQ(store->description(),
              "Quadstore with " + std::to_string(3 * subjects) +
                  " statements\n2 Indexes:\n    - predicate, object (" +
                  std::to_string(100 + 2 * subjects) + " items)\n    - subject, predicate (" +
                  std::to_string(3 * subjects) + " items)\n");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), broken ? 1u : 0u);
    if (broken) {
      EXPECT_EQ(lines[0].rfind(file + ":" + std::to_string(2 * subjects + 2) + ":", 0), 0u) << lines[0];
    }
  }
}
