/*
 * Tests the prefix dictionary against an HTTP server on this machine and a cache folder that is
 * deleted afterwards. The fixture points one dictionary at both; a load without a usable cache
 * returns nothing and starts a download, the test waits for that to finish, and the next load
 * gives the list. The tests then look at both ends: the requests the server saw and the file left
 * in the cache. Two tests at the end need no server: one for the default cache folder and one for
 * word completion.
 */
#include "Fennow/BRVPrefixDictionary.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include "Platform/HTTPClient.h"
#include "Platform/Log.h"
#include "support/LoopbackServer.h"
#include "support/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

// "foaf" stands before "dc" on purpose: a map that sorted its keys would put "dc" first and fail
// the check of the registry's order.
const char* kList = R"({"foaf": "http://xmlns.com/foaf/0.1/", "dc": "http://purl.org/dc/elements/1.1/"})";

class PrefixDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HTTPClient::removeAllCachedResponses();
    // The handler reads status and body when a request comes in, so a test has to set them before
    // the load that starts the download.
    server.server.Get("/popular/all.file.json", [this](const httplib::Request&, httplib::Response& response) {
      if (slow) released.wait_for(20s);
      response.status = status;
      response.set_content(body, "application/json");
    });
    ASSERT_TRUE(server.start());
    dictionary.setCacheDirectory(cacheFolder());
    dictionary.setRegistryURL(server.url("/"));
  }
  void TearDown() override { release.set_value(); }

  std::string cacheFolder() const { return folder.file("cache/us.ombrel.Fennow"); }
  std::string cacheFile() const { return cacheFolder() + "/Prefixes.json"; }
  void writeCache(const std::string& text) {
    // Asking for the directory also creates it, which the stream below would not do. A failed
    // ASSERT here leaves this helper but not the test that called it.
    ASSERT_TRUE(dictionary.cacheDirectory());
    std::ofstream(cacheFile()) << text;
  }
  // A missing file reads as an empty string, since the stream yields no characters.
  std::string readCache() const {
    std::ifstream in(cacheFile());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The first request starts the download and finds nothing; the next ones find its list.
  std::optional<BRVPrefixMap> loadAfterDownload() {
    // These are EXPECTs because a fatal ASSERT can't be used in a function that returns a value;
    // after a failure the last load still runs.
    EXPECT_EQ(dictionary.loadPrefixDictionary(), std::nullopt);
    EXPECT_TRUE(dictionary.waitUntilDownloadFinished(30));
    return dictionary.loadPrefixDictionary();
  }

  // Members are destroyed in reverse order, so the dictionary goes before the server and the
  // folder it was pointed at.
  TemporaryFolder folder;
  // Keeps requests to the loopback address from being sent to a proxy that the environment may
  // name.
  ScopedEnvironment noProxy{"no_proxy", "127.0.0.1"};
  LoopbackServer server;
  BRVPrefixDictionary dictionary;
  std::string body = kList;
  int status = 200;
  bool slow = false;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

TEST_F(PrefixDictionaryTest, AValidCacheIsReadAndTheNetworkNeverAsked) {
  writeCache(R"({"ex": "http://example.org/"})");
  // With a readable cache the first call already has the answer, with no wait in between.
  auto prefixes = dictionary.loadPrefixDictionary();
  ASSERT_TRUE(prefixes);
  EXPECT_EQ(prefixes->at("ex"), "http://example.org/");
  EXPECT_FALSE(dictionary.downloadStarted());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PrefixDictionaryTest, WithoutACacheTheListIsDownloadedOnceAndCached) {
  auto prefixes = loadAfterDownload();
  ASSERT_TRUE(prefixes);
  EXPECT_EQ(prefixes->at("foaf"), "http://xmlns.com/foaf/0.1/");
  EXPECT_EQ(prefixes->begin()->first, "foaf");  // the registry's order

  ASSERT_EQ(server.requests().size(), 1u);
  const LoopbackServer::Request request = server.requests()[0];
  // The registry URL was set with a trailing slash here, while other tests set it without one;
  // both must lead to this one path.
  EXPECT_EQ(request.target, "/popular/all.file.json");
  EXPECT_EQ(request.headers.find("Accept")->second, "text/json");
  EXPECT_EQ(request.headers.find("User-Agent")->second.rfind("Fennow/v0.0.1-9-gb3d5e20 Quarvex/0.0.3 Darwin/", 0), 0u);

  // The cache: the list as one pretty-printed object, readable by its owner and group only.
  EXPECT_EQ(BRVPrefixDictionary::prefixesFromJSON(readCache(), "cache"), prefixes);
  EXPECT_NE(readCache().find("\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(cacheFile().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds. 0640 lets the owner read and write
  // and the group read.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(cacheFolder().c_str(), &info), 0);
  // The folder needs the execute bits as well, or nobody could reach the file inside it.
  EXPECT_EQ(info.st_mode & 0777, 0750u);

  // Gone from the disk, the list is still there for this run, and not downloaded again.
  ASSERT_EQ(::unlink(cacheFile().c_str()), 0);
  EXPECT_EQ(dictionary.loadPrefixDictionary(), prefixes);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PrefixDictionaryTest, ACacheThatIsNotAnObjectOfStringsCountsAsMissing) {
  // An array instead of an object, an object with a number as value, and text that is no JSON at
  // all.
  for (const char* text : {"[1, 2]", "{\"a\": 1}", "not json"}) {
    writeCache(text);
    // A new capture for each text, so the count below is one line per bad cache and not a running
    // total.
    LogCapture log;
    EXPECT_EQ(dictionary.loadCachedPrefixes(), std::nullopt) << text;
    EXPECT_EQ(log.lines().size(), 1u) << text;
  }
  auto prefixes = loadAfterDownload();
  ASSERT_TRUE(prefixes);
  EXPECT_EQ(dictionary.loadCachedPrefixes(), prefixes);  // rewritten
}

TEST_F(PrefixDictionaryTest, AnswersThatAreNotAListLeaveNothing) {
  struct Case {
    int status;
    const char* body;
    bool logged;
  };
  // The 404 carries a perfectly good list, so the status alone must reject it; it is also the one
  // case that logs nothing.
  for (const Case& c : {Case{200, "[\"foaf\"]", true}, Case{200, "{\"foaf\": [1]}", true},
                        Case{200, "<html>", true}, Case{404, kList, false}}) {
    // A dictionary downloads once at most, so a shared one would test the first answer and ignore
    // the others.
    BRVPrefixDictionary fresh;
    fresh.setCacheDirectory(cacheFolder());
    fresh.setRegistryURL(server.url(""));
    status = c.status;
    body = c.body;
    LogCapture log;
    EXPECT_EQ(fresh.loadPrefixDictionary(), std::nullopt) << c.body;
    ASSERT_TRUE(fresh.waitUntilDownloadFinished(30));
    EXPECT_EQ(fresh.loadPrefixDictionary(), std::nullopt) << c.body;
    EXPECT_EQ(!log.lines().empty(), c.logged) << c.body;
    EXPECT_EQ(::access(cacheFile().c_str(), F_OK), -1) << c.body;
  }
  // Each run downloads once at most.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(PrefixDictionaryTest, AServerThatIsDownOrSlowNeverHoldsUpTheCaller) {
  // Nothing listens on the port any more.
  const std::string url = server.url("");
  // The URL was taken before the stop, so it names a port that was just in use.
  server.stop();
  BRVPrefixDictionary down;
  down.setCacheDirectory(cacheFolder());
  down.setRegistryURL(url);
  EXPECT_EQ(down.loadPrefixDictionary(), std::nullopt);
  ASSERT_TRUE(down.waitUntilDownloadFinished(30));
  EXPECT_EQ(down.loadPrefixDictionary(), std::nullopt);

  LoopbackServer slowServer;
  std::promise<void> arrived;
  std::promise<void> go;
  std::shared_future<void> going = go.get_future().share();
  slowServer.server.Get("/popular/all.file.json", [&](const httplib::Request&, httplib::Response& response) {
    // A promise can be set once only, so this handler counts on a single request.
    arrived.set_value();
    going.wait_for(20s);
    response.set_content(kList, "application/json");
  });
  ASSERT_TRUE(slowServer.start());
  BRVPrefixDictionary slowDictionary;
  slowDictionary.setCacheDirectory(folder.file("slow"));
  slowDictionary.setRegistryURL(slowServer.url(""));
  EXPECT_EQ(slowDictionary.loadPrefixDictionary(), std::nullopt);
  // Waits until the request is inside the handler, so that the next load really falls in the
  // middle of a download.
  ASSERT_EQ(arrived.get_future().wait_for(20s), std::future_status::ready);
  // Asked again while the answer is still on its way: nothing yet, at once.
  EXPECT_EQ(slowDictionary.loadPrefixDictionary(), std::nullopt);
  // A wait of zero seconds just asks for the state; the handler is still held back by the promise.
  EXPECT_FALSE(slowDictionary.waitUntilDownloadFinished(0));
  go.set_value();
  ASSERT_TRUE(slowDictionary.waitUntilDownloadFinished(30));
  EXPECT_TRUE(slowDictionary.loadPrefixDictionary());
  EXPECT_EQ(slowServer.requests().size(), 1u);
}

TEST_F(PrefixDictionaryTest, AListDownloadedWhileTheCacheCannotBeWrittenIsKeptForTheRun) {
  // A plain file now stands where the cache folder's parent should be, so creating the folder must
  // fail whatever rights the test runs with.
  std::ofstream(folder.file("file")) << "";
  dictionary.setCacheDirectory(folder.file("file/us.ombrel.Fennow"));
  LogCapture log;
  auto prefixes = loadAfterDownload();
  ASSERT_TRUE(prefixes);
  EXPECT_EQ(prefixes->at("dc"), "http://purl.org/dc/elements/1.1/");
  bool told = false;
  for (const std::string& line : log.lines()) told |= line.rfind("Failed to create cache directory: ", 0) == 0;
  EXPECT_TRUE(told);
}

TEST(BRVPrefixDictionary, TheCacheFolderIsInTheXDGCacheFolder) {
  TemporaryFolder folder;
  // Neither "missing" nor "cache" exists yet, so the whole chain of folders has to be created.
  ScopedEnvironment cache("XDG_CACHE_HOME", folder.file("missing/cache"));
  BRVPrefixDictionary dictionary;
  EXPECT_EQ(dictionary.cacheDirectory(), folder.file("missing/cache/us.ombrel.Fennow"));
  struct stat info {};
  ASSERT_EQ(::stat(folder.file("missing/cache/us.ombrel.Fennow").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST(BRVPrefixDictionary, CompletionsForAPartialWord) {
  const std::optional<BRVPrefixMap> prefixes = BRVPrefixMap{{"foaf", "http://xmlns.com/foaf/0.1/"}};
  // Only a known prefix with its colon, and nothing before or after, is completed. The text to
  // insert starts with a space and ends with a newline, and does not repeat the word.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"foaf:", {" <http://xmlns.com/foaf/0.1/>\n"}},
      {"foaf:name", {}},
      {"foaf", {}},
      {"dc:", {}},
      {":", {}},
      {"a:foaf:", {}},
  };
  for (const auto& [word, expected] : cases)
    EXPECT_EQ(BRVPrefixDictionary::completionsForWord(word, prefixes), expected) << word;
  EXPECT_TRUE(BRVPrefixDictionary::completionsForWord("foaf:", std::nullopt).empty());
}

}  // namespace
