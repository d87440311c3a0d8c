/*
 * Checks the proxy stores that wrap a triple or quad store and hide literals in less preferred
 * languages. Reads are filtered whether they come as a list, by callback or from an enumerator,
 * while additions and failures pass between the caller and the wrapped store. The first tests put
 * a proxy around a store in hand; those of ConfiguredStoreTest build both from a JSON
 * configuration that names the wrapped store by its storetype. The plug-in registry is shared by
 * the whole process, so the order of the tests matters.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Error.h"
#include "Platform/Log.h"
#include "Quarvex/DataSources/BRVLanguagePreferenceQuadStore.h"
#include "Quarvex/DataSources/BRVLanguagePreferenceTripleStore.h"
#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/DataSources/BRVMutableTripleStore.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"
#include "Quarvex/Trees/QVXQueryPlanner.h"
#include "Quarvex/support/ListTripleStore.h"
#include "Quarvex/support/Terms.h"
#include "support/TemporaryFolder.h"

using namespace terms;

namespace {

const QVXLanguagePreference::Ranges kGerman{{"de", 1.0f}};

// No bundles of the machine's plug-in folders take part.
[[maybe_unused]] const bool kNoBundles = (QVXSPARQLPluginHandler::setPluginFolders(std::vector<std::string>{}), true);

// Three triples with the same subject and predicate: two tagged literals that compete, and a link
// to an IRI, which has no language and has to pass the filter.
struct Labels {
  BRVTermPtr s = iri("http://example.org/s");
  BRVTermPtr p = iri("http://example.org/p");
  BRVTriplePtr en = triple(s, p, lang("dog", "en"));
  BRVTriplePtr de = triple(s, p, lang("Hund", "de"));
  BRVTriplePtr link = triple(s, p, iri("http://example.org/o"));
};

std::vector<std::string> printed(const std::vector<BRVTriplePtr>& triples) {
  std::vector<std::string> out;
  for (const auto& t : triples) out.push_back(t->description());
  return out;
}

TEST(BRVLanguagePreferenceStoresTest, EverythingTheTripleStoreHandsOutIsFiltered) {
  Labels l;
  auto wrapped = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{l.en, l.de, l.link});
  // The wrapped store offers a count, so its absence from the proxy is the proxy's own doing.
  wrapped->setOffersCount(true);
  auto proxy = BRVLanguagePreferenceTripleStore::initWithStore(wrapped, kGerman);
  const std::vector<std::string> expected = printed({l.de, l.link});

  EXPECT_EQ(printed(proxy->getTriplesMatchingSubject(nullptr, nullptr, nullptr, nullptr)), expected);
  std::vector<BRVTriplePtr> enumerated;
  EXPECT_TRUE(proxy->enumerateTriplesMatchingSubject(
      l.s, nullptr, nullptr, [&](const BRVTriplePtr& t) { enumerated.push_back(t); }, nullptr));
  EXPECT_EQ(printed(enumerated), expected);
  ASSERT_TRUE(proxy->respondsToTripleEnumerator());
  std::vector<BRVTriplePtr> pulled;
  auto enumerator = proxy->tripleEnumeratorMatchingSubject(nullptr, l.p, nullptr, nullptr);
  while (auto t = enumerator->nextObject()) pulled.push_back(*t);
  EXPECT_EQ(printed(pulled), expected);
  // A count of the wrapped store would include what the filter hides.
  EXPECT_FALSE(proxy->respondsToCountTriples());
  // Planning for itself would bypass the filter.
  EXPECT_EQ(dynamic_cast<QVXQueryPlanner*>(proxy.get()), nullptr);
}

TEST(BRVLanguagePreferenceStoresTest, WithoutRangesEveryTagScoresAlikeAndEnglishWins) {
  Labels l;
  // German stands first in the list, so English cannot win by position alone.
  auto wrapped = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{l.de, l.en});
  auto proxy = BRVLanguagePreferenceTripleStore::initWithStore(wrapped, {});
  EXPECT_EQ(printed(proxy->getTriplesMatchingSubject(nullptr, nullptr, nullptr, nullptr)),
            printed({l.en}));
}

TEST(BRVLanguagePreferenceStoresTest, AFailureOfTheWrappedStoreReachesTheCaller) {
  auto wrapped = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{});
  wrapped->setFails(true);
  auto proxy = BRVLanguagePreferenceTripleStore::initWithStore(wrapped, kGerman);
  Error error;
  // An empty list could also mean that nothing matched; the error code is what tells a failure
  // from that. The enumeration below gets no error pointer and shows the failure by its false
  // result alone.
  EXPECT_TRUE(proxy->getTriplesMatchingSubject(nullptr, nullptr, nullptr, &error).empty());
  EXPECT_EQ(error.code(), 7);
  EXPECT_FALSE(proxy->enumerateTriplesMatchingSubject(
      nullptr, nullptr, nullptr, [](const BRVTriplePtr&) {}, nullptr));
}

TEST(BRVLanguagePreferenceStoresTest, IsMutableExactlyWhenTheWrappedStoreIs) {
  auto memory = QVXMemoryQuadStore::init();
  auto proxy = BRVLanguagePreferenceQuadStore::initWithStore(memory, kGerman);
  // Mutability shows in the type: the cast to the mutable interface gives null when the wrapped
  // store is read-only, so callers have to test it before they write.
  auto* mutableProxy = dynamic_cast<BRVMutableQuadStore*>(proxy.get());
  ASSERT_NE(mutableProxy, nullptr);
  auto q = quad(iri("http://example.org/s"), iri("http://example.org/p"), lang("Hund", "de"),
                iri("http://example.org/g"));
  EXPECT_TRUE(mutableProxy->addQuad(q, nullptr));
  // Asking the memory store, not the proxy, shows that the quad went through to it.
  EXPECT_EQ(memory->getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr).size(), 1u);

  auto readOnly = BRVLanguagePreferenceTripleStore::initWithStore(
      std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}), kGerman);
  EXPECT_EQ(dynamic_cast<BRVMutableTripleStore*>(readOnly.get()), nullptr);
}

class ConfiguredStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_.file("labels.ttl"))
        << "<http://example.org/s> <http://example.org/p> \"dog\"@en, \"Hund\"@de, "
           "<http://example.org/o> .\n";
  }
  // In nlohmann's brace lists, a list made up of pairs that start with a string becomes an object,
  // and others become arrays. So prefLanguages is {"de": 1.0}, and the extra braces around the
  // file entry make sources an array of one object. A different syntax value lets a test make the
  // wrapped store fail.
  nlohmann::ordered_json configuration(const std::string& syntax = "turtle") const {
    return {{"prefLanguages", {{"de", 1.0}}},
            {"store",
             {{"storetype", "QVXMemoryQuadStore"},
              {"sources",
               {{{"file", folder_.file("labels.ttl")},
                 {"syntax", syntax},
                 {"graph", "http://example.org/g"}}}}}}};
  }

  TemporaryFolder folder_;
};

// The registry holds nothing but the Turtle reader in this process until the last test.
TEST_F(ConfiguredStoreTest, AQuadStoreOverTheMemoryStoreNeedsNoRegistration) {
  auto proxy = BRVLanguagePreferenceQuadStore::initWithDictionary(configuration());
  ASSERT_NE(proxy, nullptr);
  auto quads = proxy->getQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> objects;
  for (const auto& q : quads) objects.push_back(q->object()->description());
  // Sorting frees the check from the order of the store; a quote sorts before an angle bracket,
  // which puts "Hund" first.
  std::stable_sort(objects.begin(), objects.end());
  EXPECT_EQ(objects, (std::vector<std::string>{"\"Hund\"@de", "<http://example.org/o>"}));
  EXPECT_EQ(proxy->getGraphsWithError(nullptr).size(), 1u);
}

// Two ways to fail: a syntax name in the wrong case, where the class is found but makes no store,
// and a storetype that names no class. The log is cleared in between, so the second message can
// only come from the second call.
TEST_F(ConfiguredStoreTest, AWrappedStoreThatCannotBeMadeMakesNoProxy) {
  LogCapture log;
  EXPECT_EQ(BRVLanguagePreferenceQuadStore::initWithDictionary(configuration("Turtle")), nullptr);
  EXPECT_TRUE(log.contains("Failed to create quad store from source 'QVXMemoryQuadStore'"));

  log.clear();
  nlohmann::ordered_json unnamed = {{"store", {{"storetype", "NoSuchStore"}}}};
  EXPECT_EQ(BRVLanguagePreferenceQuadStore::initWithDictionary(unnamed), nullptr);
  EXPECT_TRUE(
      log.contains("No data source class found with config: {\"storetype\":\"NoSuchStore\"}"));
}

// Before registration the lookup logs that it finds no class; afterwards the result is still null,
// but nothing is logged. The registration is not undone here, so a test that needs the memory
// store unregistered has to run earlier in the process.
TEST_F(ConfiguredStoreTest, ATripleStoreFindsTheMemoryStoreOnlyOnceRegisteredAndThenMakesNothing) {
  LogCapture log;
  EXPECT_EQ(BRVLanguagePreferenceTripleStore::initWithDictionary(configuration()), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("No data source class found with config: {", 0), 0u);

  ASSERT_TRUE(QVXSPARQLPluginHandler::registerClass(QVXMemoryQuadStore::plugin()));
  log.clear();
  EXPECT_EQ(BRVLanguagePreferenceTripleStore::initWithDictionary(configuration()), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(BRVLanguagePreferenceStoresTest, TheRegistryRefusesTheProxyClasses) {
  LogCapture log;
  EXPECT_FALSE(QVXSPARQLPluginHandler::registerClass(BRVLanguagePreferenceTripleStore::plugin()));
  EXPECT_FALSE(QVXSPARQLPluginHandler::registerClass(BRVLanguagePreferenceQuadStore::plugin()));
  // The whole log is compared: one line for each refusal, in the order of the calls.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "BRVLanguagePreferenceTripleStore is not a valid plugin class",
                             "BRVLanguagePreferenceQuadStore is not a valid plugin class"}));
}

}  // namespace
