/*
 * Checks how a SPARQL query and an endpoint address become an HTTP request, and how the answer
 * becomes either an alert or a private temporary results file. The early tests call the static
 * helpers directly: encoding, URL building, headers, answer checks and file copies. The later ones
 * run whole queries against a loopback server. There the client's thread posts tasks to a fake
 * user interface, and nothing posted runs until the test thread pumps the queue, so a test can
 * also destroy the delegate while a task is still waiting. Temporary files go to a per-test
 * folder, which is searched for leftovers.
 */
#include "Fennow/BRVSPARQLApplicationDelegate.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "Platform/Error.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/FileHandle.h"
#include "Platform/Log.h"
#include "support/LoopbackServer.h"
#include "support/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

// The loopback server sends this text and the file tests copy it, so one constant serves as both
// input and expected bytes. Its line breaks and tab would expose a copy that altered whitespace.
const std::string kResults =
    "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n"
    "<head>\n\t<variable name=\"x\"/>\n</head>\n<results>\n</results>\n</sparql>\n";

// Finds out by trying: it writes a small file, sets an attribute on it and reports whether that
// worked. The probe has to be removed again, because later checks treat any unexpected file in the
// folder as a leftover.
bool supportsUserAttributes(const std::string& folder) {
  const std::string probe = folder + "/probe";
  std::ofstream(probe) << "x";
  const bool supported = setExtendedAttribute(probe, "probe", "1");
  std::filesystem::remove(probe);
  return supported;
}

// The test thread plays the main thread: tasks posted from the client's thread wait in a
// queue until the test runs them.
class FakeUserInterface final : public BRVApplicationUserInterface {
 public:
  // A snapshot taken while the document is being opened. The file at answer.path is gone by the
  // time a test looks at its results, so everything the tests want to know about it has to be read
  // during the call.
  struct Opened {
    BRVEndpointAnswer answer;
    bool existed = false;
    std::string contents;
    mode_t mode = 0;
    // The three attributes stay nullopt when the file does not carry them, which differs from an
    // attribute that is present but empty.
    std::optional<std::string> endpointAttribute;
    std::optional<std::string> queryAttribute;
    std::optional<std::string> headerAttribute;
  };

  void showAlert(const std::string& messageText) override {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    alerts.push_back(messageText);
  }

  // Queues the task even when called from the test thread, so nothing posted runs inline and a
  // test decides when, or whether, it happens.
  void performOnMainThread(std::function<void()> task) override { post(std::move(task)); }

  // Reads the file's mode, contents and attributes at once and keeps them in a record; afterwards
  // the tests compare that record and not the file.
  void openUntitledResultsDocument(const BRVEndpointAnswer& answer) override {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    Opened opened;
    opened.answer = answer;
    struct stat info;
    opened.existed = ::stat(answer.path.c_str(), &info) == 0;
    // The mask drops the file type bits and keeps the permission bits, so a regular file with mode
    // 0100600 is recorded as 0600.
    if (opened.existed) opened.mode = info.st_mode & 07777;
    readFileContents(answer.path, opened.contents);
    opened.endpointAttribute = extendedAttribute(answer.path, kEndpointURLExtendedAttr);
    opened.queryAttribute = extendedAttribute(answer.path, kSPARQLQueryExtendedAttr);
    opened.headerAttribute = extendedAttribute(answer.path, kEndpointHTTPResponseHeaderExtendedAttr);
    documents.push_back(std::move(opened));
  }

  // Runs posted tasks until the condition holds; bounded so that a lost answer fails the
  // test instead of hanging it.
  bool runUntil(const std::function<bool()>& condition) {
    // Computed once before the loop, so the 30 seconds cover all the tasks together and do not
    // start again with each one.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The condition is tested before any waiting, so one that already holds returns true and
    // leaves queued tasks where they are.
    while (!condition()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // With a predicate, wait_until ignores spurious wakeups and returns the predicate's last
        // value. It is therefore false only if the deadline passed with the queue still empty.
        if (!wake_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs after the lock's scope has ended. A task may post another one, and post() locks the
      // same non-recursive mutex, so calling it with the lock held would deadlock.
      task();
    }
    return true;
  }

  // Waits (bounded) until a task has been posted, without running it.
  bool waitForTask() {
    // Returning true guarantees that the client's thread has got as far as posting. That lets a
    // test destroy the delegate at exactly the point where a task is queued but has not run.
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, 30s, [this] { return !tasks_.empty(); });
  }
  // Destroys the queued closures without running them, together with whatever they captured. This
  // plays a program that ends before its main thread reaches them.
  void dropPostedTasks() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
  }
  void runPostedTasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Swapping empties the shared queue in one step, so the tasks run without the lock. Anything
      // they post lands in the new queue and waits for the next call.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  // Taken when the object is constructed, so the fake has to be created on the test thread or the
  // thread checks in the callbacks compare against the wrong one.
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> alerts;
  std::vector<Opened> documents;

 private:
  // The push happens under the lock and the notification after it, so a woken waiter does not
  // immediately block on a mutex that is still held.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }

  // Guards tasks_ alone. The alerts and documents lists need no lock as long as they are touched
  // on the main thread, which the callbacks check.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

// Letters, digits and "-._~" pass through; every other byte becomes a percent sign and two
// uppercase hex digits. The encoding works on UTF-8 bytes and not on characters: "é" is C3 A9 and
// gives "%C3%A9", and the four-byte emoji gives four escapes. A space becomes "%20", not "+".
TEST(BRVSPARQLApplicationDelegate, EncodeURIStringKeepsOnlyUnreservedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"SELECT * WHERE { ?s ?p ?o }", "SELECT%20%2A%20WHERE%20%7B%20%3Fs%20%3Fp%20%3Fo%20%7D"},
      {"#", "%23"},
      {"&", "%26"},
      {"+", "%2B"},
      {"=", "%3D"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"line\nbreak\r", "line%0Abreak%0D"},
      {"café", "caf%C3%A9"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(BRVSPARQLApplicationDelegate::encodeURIString(text), encoded) << text;
  }
}

// What joins the query to the endpoint depends on how the endpoint ends. Without a "?" one is
// added, after existing parameters an "&" is added, and after a trailing "?" or "&" nothing is. A
// fragment is cut off first, since a query appended behind "#" would not be sent to the server.
// Escapes already in the path are not encoded a second time.
TEST(BRVSPARQLApplicationDelegate, QueryURLsForUsableEndpoints) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.org/sparql", "http://example.org/sparql?query=a%20b"},
      {"https://example.org/sparql", "https://example.org/sparql?query=a%20b"},
      {"HTTP://EXAMPLE.ORG", "HTTP://EXAMPLE.ORG?query=a%20b"},
      {"http://example.org/sparql?default-graph-uri=g",
       "http://example.org/sparql?default-graph-uri=g&query=a%20b"},
      {"http://example.org/sparql?", "http://example.org/sparql?query=a%20b"},
      {"http://example.org/sparql?x=1&", "http://example.org/sparql?x=1&query=a%20b"},
      {"http://example.org/sparql#section", "http://example.org/sparql?query=a%20b"},
      {"http://user@127.0.0.1:8890/sparql", "http://user@127.0.0.1:8890/sparql?query=a%20b"},
      {"http://[::1]:8890/sparql", "http://[::1]:8890/sparql?query=a%20b"},
      {"http://example.org/a%20b", "http://example.org/a%20b?query=a%20b"},
      // Blanks around a pasted URL are not part of it.
      {" \thttp://example.org/sparql \r\n", "http://example.org/sparql?query=a%20b"},
  };
  for (const auto& [endpoint, url] : cases) {
    std::string alert;
    EXPECT_EQ(BRVSPARQLApplicationDelegate::queryURLWithEndpoint(endpoint, "a b", &alert), url)
        << endpoint << ": " << alert;
  }
}

// Pins which message each kind of input gets. Blanks alone are trimmed to nothing and count as no
// URL, and a well-formed address with another scheme gets the scheme message. Everything else that
// fails is reported as invalid. A line break inside the address is refused, although one at its
// end is trimmed, and non-ASCII host names are refused too.
TEST(BRVSPARQLApplicationDelegate, NoQueryURLForOtherSchemesOrBrokenEndpoints) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "No endpoint URL given."},
      {"ftp://example.org/sparql", "Only http and https endpoint URLs can be queried: ftp://example.org/sparql"},
      {"file:///etc/passwd", "Only http and https endpoint URLs can be queried: file:///etc/passwd"},
      {"javascript:alert(1)", "Only http and https endpoint URLs can be queried: javascript:alert(1)"},
      {"http://exa mple.org/sparql", "The endpoint URL is not a valid URL: http://exa mple.org/sparql"},
      {" \t\n ", "No endpoint URL given."},
      {"example.org/sparql", "The endpoint URL is not a valid URL: example.org/sparql"},
      {"http:example.org/sparql", "The endpoint URL is not a valid URL: http:example.org/sparql"},
      {"http://", "The endpoint URL is not a valid URL: http://"},
      {"http:///sparql", "The endpoint URL is not a valid URL: http:///sparql"},
      {"http://example.org:port/", "The endpoint URL is not a valid URL: http://example.org:port/"},
      {"http://example.org/%zz", "The endpoint URL is not a valid URL: http://example.org/%zz"},
      {"http://example.org/%2", "The endpoint URL is not a valid URL: http://example.org/%2"},
      {"http://exämple.org/", "The endpoint URL is not a valid URL: http://exämple.org/"},
      {"http://example.org/\nHost: other", "The endpoint URL is not a valid URL: http://example.org/\nHost: other"},
  };
  for (const auto& [endpoint, expected] : cases) {
    std::string alert;
    // A refusal has two halves: no URL is returned, and the alert text is written through the
    // pointer. Both are checked because the caller needs the text to show.
    EXPECT_EQ(BRVSPARQLApplicationDelegate::queryURLWithEndpoint(endpoint, "q", &alert),
              std::nullopt)
        << endpoint;
    EXPECT_EQ(alert, expected) << endpoint;
  }
}

TEST(BRVSPARQLApplicationDelegate, RequestHeadersAndClientConfiguration) {
  EXPECT_EQ(BRVSPARQLApplicationDelegate::userAgent(std::nullopt), "Quarvex/0.0.3");
  EXPECT_EQ(BRVSPARQLApplicationDelegate::userAgent("Other/1.0"), "Quarvex/0.0.3 Other/1.0");
  // The order of the fields matters here, because a check further down picks the user agent by its
  // position, index 1.
  const HTTPHeaderFieldList expected{{"Accept", "application/sparql-results+xml"},
                                     {"User-Agent", "Quarvex/0.0.3"},
                                     {"Accept-Language", "*"}};
  EXPECT_EQ(BRVSPARQLApplicationDelegate::requestHeaders(), expected);
  // The base headers spell the name in lower case, so this also checks that the lookup ignores
  // case. The base agent is appended after our own, separated by a space.
  EXPECT_EQ(BRVSPARQLApplicationDelegate::requestHeaders({{"user-agent", "Base/2"}})[1].second,
            "Quarvex/0.0.3 Base/2");

  const HTTPClientConfiguration configuration = BRVSPARQLApplicationDelegate::clientConfiguration();
  EXPECT_EQ(configuration.additionalHeaders, expected);
  EXPECT_EQ(configuration.requestTimeout, 60.0);
  EXPECT_EQ(configuration.resourceTimeout, 60.0);
  EXPECT_EQ(configuration.maximumConnectionsPerHost, 1);
}

// Only status 200 with exactly the expected media type is accepted. The type is compared without
// regard to case and without its parameters, but as a whole, so "…+xmlish" fails although it
// starts with the right text. The status is judged first: a 204 or 500 is refused even with the
// right type, and so is a 201.
TEST(BRVSPARQLApplicationDelegate, AnswerCheck) {
  struct Case {
    long status;
    std::optional<std::string> contentType;
    // Holds nullopt when the answer must be accepted, matching what refusalOfAnswer returns.
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {200, "application/sparql-results+xml", std::nullopt},
      {200, "application/sparql-results+xml; charset=utf-8", std::nullopt},
      {200, "application/sparql-results+xml;charset=UTF-8", std::nullopt},
      {200, "Application/SPARQL-Results+XML", std::nullopt},
      {200, "application/sparql-results+json",
       "SPARQL HTTP error: Unexpected content-type: application/sparql-results+json."},
      {200, "application/xml", "SPARQL HTTP error: Unexpected content-type: application/xml."},
      {200, "application/sparql-results+xmlish",
       "SPARQL HTTP error: Unexpected content-type: application/sparql-results+xmlish."},
      {200, std::nullopt, "SPARQL HTTP error: No content-type in response header."},
      {204, "application/sparql-results+xml", "SPARQL HTTP error: no content"},
      {500, "application/sparql-results+xml", "SPARQL HTTP error: internal server error"},
      {201, "application/sparql-results+xml", "SPARQL HTTP error: created"},
  };
  for (const auto& c : cases) {
    HTTPResponse::HeaderFields fields;
    // A missing type is modelled by leaving the field out, not by an empty value.
    if (c.contentType) fields.insert({"Content-Type", *c.contentType});
    HTTPResponse response(c.status, "http://example.org/", fields);
    // Created anew in each round, so lines() holds just what this one call logged and can be
    // compared as a whole list.
    LogCapture log;
    EXPECT_EQ(BRVSPARQLApplicationDelegate::refusalOfAnswer(&response, nullptr), c.refusal)
        << c.status << " " << c.contentType.value_or("(none)");
    // With another status the single status line is the whole log, which shows that the content
    // type is not examined any more.
    if (c.status != 200) {
      EXPECT_EQ(log.lines(), std::vector<std::string>{
                                 "Expecting a 200 response, but got " +
                                 std::string(c.status == 204 ? "204" : c.status == 500 ? "500" : "201") +
                                 "..."});
    } else {
      EXPECT_EQ(log.lines(), std::vector<std::string>{"got response with content type " +
                                                      c.contentType.value_or("(null)")});
    }
  }

  LogCapture log;
  // With no response at all, the reason comes from the error's description, and the log shows the
  // missing status as 000.
  Error error("us.ombrel.platform.http", 7, "Could not connect to server");
  EXPECT_EQ(BRVSPARQLApplicationDelegate::refusalOfAnswer(nullptr, &error),
            "SPARQL HTTP error: Could not connect to server");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Expecting a 200 response, but got 000..."});
}

// The result is indented by two spaces, and quotes inside a value are escaped, so it can be parsed
// back as JSON. A response without fields gives "{}" and not an empty string.
TEST(BRVSPARQLApplicationDelegate, ResponseHeadersArePrettyJSON) {
  HTTPResponse response(200, "http://example.org/",
                        {{"Content-Type", "application/sparql-results+xml"},
                         {"Server", "Test \"1\""}});
  EXPECT_EQ(BRVSPARQLApplicationDelegate::responseHeaderJSON(response),
            "{\n  \"Content-Type\": \"application/sparql-results+xml\",\n"
            "  \"Server\": \"Test \\\"1\\\"\"\n}");
  EXPECT_EQ(BRVSPARQLApplicationDelegate::responseHeaderJSON(HTTPResponse()), "{}");
}

// Fixture for tests that work on real files. Where the file system keeps no user attributes they
// are skipped and not failed, because a skip in SetUp also prevents the test body from running.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    if (!supportsUserAttributes(folder.path())) {
      GTEST_SKIP() << "the file system keeps no user extended attributes";
    }
  }
  TemporaryFolder folder;
  // Makes the folder the place for temporary files, so copies can be found and counted. It must be
  // declared after folder: members are initialised in declaration order, and this one calls
  // folder.path().
  ScopedEnvironment tmp{"TMPDIR", folder.path()};
};

TEST_F(FileTest, SetExtendedAttributeValueOnPathsAndFileURLs) {
  BRVSPARQLApplicationDelegate delegate(nullptr);
  const std::string path = folder.file("a query.rq");
  std::ofstream(path) << "SELECT * {}";
  EXPECT_TRUE(delegate.setExtendedAttributeValue("http://example.org/sparql",
                                                 kEndpointURLExtendedAttr, path));
  // The name is written out here and not taken from the constant, so a changed constant fails this
  // test. Files tagged earlier can be found only under the old name.
  EXPECT_EQ(extendedAttribute(path, "us.ombrel.fennow.endpoint-url"), "http://example.org/sparql");
  // The escape in the file URL must be decoded to reach "a query.rq". The empty value has to be
  // stored as an attribute: an absent one would read as nullopt, which is not equal to "".
  EXPECT_TRUE(delegate.setExtendedAttributeValue(
      "", kEndpointURLExtendedAttr, "file://" + folder.path() + "/a%20query.rq"));
  EXPECT_EQ(extendedAttribute(path, kEndpointURLExtendedAttr), "");
  EXPECT_FALSE(delegate.setExtendedAttributeValue("x", kEndpointURLExtendedAttr,
                                                  folder.file("missing.rq")));
}

TEST_F(FileTest, TheTemporaryCopyIsNewPrivateAndCarriesTheAttributes) {
  const std::string source = folder.file("download");
  std::ofstream(source) << kResults;
  ASSERT_TRUE(setExtendedAttribute(source, kSPARQLQueryExtendedAttr, "ASK {}"));
  // With the mask cleared, the system removes no permission bits from new files. A mode of 0600
  // can then come only from the code that makes the copy. The mask applies to the whole process,
  // so it is put back before the first assertion that could leave the test.
  const mode_t previous = ::umask(0);
  Error error;
  auto copy = BRVSPARQLApplicationDelegate::copyToTemporaryResultsFile(source, &error);
  ::umask(previous);
  ASSERT_TRUE(copy) << error.description();

  const std::string name = std::filesystem::path(*copy).filename();
  EXPECT_EQ(std::filesystem::path(*copy).parent_path(), folder.path());
  // The prefix has 14 characters, the varying part 36 and the suffix 4, so the name must be 54
  // characters long.
  ASSERT_EQ(name.size(), std::string("sparql-result-").size() + 36 + 4) << name;
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(name.rfind("sparql-result-", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".srx");
  struct stat info;
  ASSERT_EQ(::stat(copy->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string contents;
  ASSERT_TRUE(readFileContents(*copy, contents));
  EXPECT_EQ(contents, kResults);
  EXPECT_EQ(extendedAttribute(*copy, kSPARQLQueryExtendedAttr), "ASK {}");

  // Copying the same source again must yield another name, so two results never share a file. It
  // also shows that passing no error object is allowed.
  auto second = BRVSPARQLApplicationDelegate::copyToTemporaryResultsFile(source, nullptr);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *copy);
}

// Tries a source that does not exist and one that exists but is a directory. TMPDIR is this same
// folder, so a half-made copy would turn up in the listing beside "a folder".
TEST_F(FileTest, AFailedCopyLeavesNothingBehind) {
  Error error;
  EXPECT_EQ(BRVSPARQLApplicationDelegate::copyToTemporaryResultsFile(folder.file("missing"),
                                                                     &error),
            std::nullopt);
  EXPECT_FALSE(error.description().empty());
  std::filesystem::create_directory(folder.file("a folder"));
  EXPECT_EQ(
      BRVSPARQLApplicationDelegate::copyToTemporaryResultsFile(folder.file("a folder"), &error),
      std::nullopt);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename(), "a folder");
  }
}

// The whole road against an endpoint on the loopback interface.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    // Remembered instead of skipping the test, since most of what these tests check does not
    // depend on attributes.
    attributes = supportsUserAttributes(folder.path());
    // Builds a handler for a fixed status and type. The returned lambda captures both by value
    // because it is called long after this function's parameters are gone.
    auto answer = [](int status, std::string type) {
      return [status, type](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(kResults, type);
      };
    };
    server.server.Get("/sparql", answer(200, "application/sparql-results+xml"));
    server.server.Get("/charset", answer(200, "application/sparql-results+xml; charset=utf-8"));
    server.server.Get("/json", answer(200, "application/sparql-results+json"));
    server.server.Get("/xml", answer(200, "application/xml"));
    // The server names a type for every body it sends, so the untyped answer is empty.
    server.server.Get("/untyped", [](const httplib::Request&, httplib::Response& response) {
      response.status = 200;
    });
    server.server.Get("/204", answer(204, "application/sparql-results+xml"));
    server.server.Get("/500", answer(500, "application/sparql-results+xml"));
    server.server.Get("/moved", [this](const httplib::Request& request, httplib::Response& response) {
      // The redirect target replaces the whole address, so the handler has to pass the query on
      // itself. The parameter arrives decoded and must be encoded again before it goes into the
      // new address.
      response.set_redirect(server.url("/sparql?query=" +
                                       BRVSPARQLApplicationDelegate::encodeURIString(
                                           request.get_param_value("query"))));
    });
    server.server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("file:///etc/passwd");
    });
    server.server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("ftp://127.0.0.1/results.srx");
    });
    // The routes are registered before the server starts, so no request can arrive while they are
    // still being added.
    ASSERT_TRUE(server.start());
    ui = std::make_shared<FakeUserInterface>();
    delegate = std::make_unique<BRVSPARQLApplicationDelegate>(ui);
  }

  // Runs one query to its end: its alert, or its document and completion handler.
  void run(const std::string& endpoint, const std::string& query = "SELECT * {}") {
    // The counts before the query are kept so that results of earlier runs in the same test cannot
    // satisfy the wait below.
    const size_t alerts = ui->alerts.size();
    const size_t documents = ui->documents.size();
    ASSERT_TRUE(delegate->executeQuery(query, endpoint, [this] { ++completions; }));
    // A query ends either in a new alert or in a new document whose completion handler has run
    // too. On the third successful query, for instance, documents grows from 2 to 3 and the wait
    // goes on until completions is 3 as well. This relies on every opened document in the test
    // having counted one completion.
    ASSERT_TRUE(ui->runUntil([&] {
      return ui->alerts.size() > alerts || (ui->documents.size() > documents &&
                                            completions == static_cast<int>(ui->documents.size()));
    }));
  }

  // After the client's threads are gone, nothing of the downloads remains.
  void expectNoFilesLeft() {
    // Leaves delegate null, so a test calls this last. Calling it after an earlier reset does no
    // harm.
    delegate.reset();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  TemporaryFolder folder;
  ScopedEnvironment tmp{"TMPDIR", folder.path()};
  bool attributes = false;
  // A proxy from the environment must not stand between the client and the loopback server.
  ScopedEnvironment noProxy{"no_proxy", "127.0.0.1"};
  // Set in both spellings, because HTTP clients differ in which one they read.
  ScopedEnvironment noProxyUpper{"NO_PROXY", "127.0.0.1"};
  LoopbackServer server;
  std::shared_ptr<FakeUserInterface> ui;
  // Declared after the server, the user interface and the folder, so it is destroyed before them
  // if a test ends early.
  std::unique_ptr<BRVSPARQLApplicationDelegate> delegate;
  int completions = 0;
};

TEST_F(EndpointTest, AnAcceptedAnswerOpensAsAnUntitledResultsDocument) {
  // Contains characters that would break the request if sent raw: "#" would start a fragment, "&"
  // and "=" would split the parameter, and "+" could be read as a space. The "é" adds bytes
  // outside ASCII.
  const std::string query = "SELECT * WHERE { ?s ?p \"a #b & c+d=e\" } # café";
  const std::string endpoint = server.url("/sparql");
  LogCapture log;
  run(endpoint, query);

  // The streamed part is evaluated only when the assertion fails, so front() is never called on an
  // empty list.
  ASSERT_TRUE(ui->alerts.empty()) << ui->alerts.front();
  ASSERT_EQ(ui->documents.size(), 1u);
  EXPECT_EQ(completions, 1);

  // The request: the query arrives intact, with exactly our three fields.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Compares the raw target, which shows the encoding on the wire; the decoded parameter after it
  // shows that the server gets the original text back.
  EXPECT_EQ(requests[0].target,
            "/sparql?query=" + BRVSPARQLApplicationDelegate::encodeURIString(query));
  EXPECT_EQ(requests[0].param("query"), query);
  std::set<std::string> fields;
  for (const auto& [name, value] : requests[0].headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;  // the server's own notes, not sent fields
    }
    fields.insert(name);
  }
  // Host is supplied by the HTTP client itself. Any further field that a client adds by default
  // would make the sets differ.
  EXPECT_EQ(fields, (std::set<std::string>{"Accept", "Accept-Language", "Host", "User-Agent"}));
  auto header = [&](const char* name) { return requests[0].headers.find(name)->second; };
  EXPECT_EQ(header("Accept"), "application/sparql-results+xml");
  EXPECT_EQ(header("User-Agent"), "Quarvex/0.0.3");
  EXPECT_EQ(header("Accept-Language"), "*");

  // The document: the answer's bytes, in a private temporary copy named for the XML type.
  const auto& opened = ui->documents[0];
  EXPECT_TRUE(opened.existed);
  EXPECT_EQ(opened.contents, kResults);
  EXPECT_EQ(opened.mode, 0600u);
  EXPECT_EQ(std::filesystem::path(opened.answer.path).parent_path(), folder.path());
  EXPECT_EQ(std::filesystem::path(opened.answer.path).filename().string().rfind("sparql-result-", 0),
            0u);
  EXPECT_EQ(opened.answer.endpointURL, endpoint);
  EXPECT_EQ(opened.answer.query, query);
  auto headers = nlohmann::json::parse(opened.answer.responseHeaders);
  EXPECT_EQ(headers["Content-Type"], "application/sparql-results+xml");
  // The attributes are compared only where the file system can hold them; the same values in the
  // answer itself have been checked already.
  if (attributes) {
    EXPECT_EQ(opened.endpointAttribute, endpoint);
    EXPECT_EQ(opened.queryAttribute, query);
    EXPECT_EQ(opened.headerAttribute, opened.answer.responseHeaders);
  }
  // The copy has been removed by the time the query is finished, so whoever opens the document
  // must read it during the callback.
  EXPECT_FALSE(std::filesystem::exists(opened.answer.path));

  EXPECT_TRUE(log.contains("got response with content type application/sparql-results+xml"));
  bool loggedLocation = false;
  for (const auto& line : log.lines()) {
    // Matches only the beginning of the line, since the name of the downloaded file cannot be
    // predicted.
    loggedLocation |= line.rfind("got response data file://" + folder.path() + "/", 0) == 0;
  }
  EXPECT_TRUE(loggedLocation);
  expectNoFilesLeft();
}

TEST_F(EndpointTest, ACharsetAnEndpointQueryPartAndRedirectsToHTTPAreAccepted) {
  run(server.url("/charset"));
  run(server.url("/sparql?default-graph-uri=http%3A%2F%2Fexample.org%2Fg"), "ASK {}");
  run(server.url("/moved"), "ASK {}");
  EXPECT_TRUE(ui->alerts.empty()) << ui->alerts.front();
  ASSERT_EQ(ui->documents.size(), 3u);
  EXPECT_EQ(completions, 3);
  auto requests = server.requests();
  // Three queries make four requests, because the redirect costs one more: index 0 is /charset, 1
  // the endpoint with its own parameter, 2 is /moved and 3 the address it leads to.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].target, "/sparql?default-graph-uri=http%3A%2F%2Fexample.org%2Fg&query=ASK%20%7B%7D");
  EXPECT_EQ(requests[1].param("query"), "ASK {}");
  EXPECT_EQ(requests[3].target, "/sparql?query=ASK%20%7B%7D");
  expectNoFilesLeft();
}

// The last path has no route, so the server answers it with 404. Alerts pile up in one list over
// the loop, which is why the newest is compared each time. A refused answer must not run the
// completion handler.
TEST_F(EndpointTest, RefusedAnswersShowTheirAlertAndOpenNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"/204", "SPARQL HTTP error: no content"},
      {"/500", "SPARQL HTTP error: internal server error"},
      {"/json", "SPARQL HTTP error: Unexpected content-type: application/sparql-results+json."},
      {"/xml", "SPARQL HTTP error: Unexpected content-type: application/xml."},
      {"/untyped", "SPARQL HTTP error: No content-type in response header."},
      {"/missing", "SPARQL HTTP error: not found"},
  };
  for (const auto& [path, alert] : cases) {
    run(server.url(path));
    ASSERT_FALSE(ui->alerts.empty()) << path;
    EXPECT_EQ(ui->alerts.back(), alert) << path;
  }
  EXPECT_TRUE(ui->documents.empty());
  EXPECT_EQ(completions, 0);
  expectNoFilesLeft();
}

TEST_F(EndpointTest, RedirectsToOtherSchemesAreRefused) {
  for (const char* path : {"/to-file", "/to-ftp"}) {
    LogCapture log;
    run(server.url(path));
    ASSERT_FALSE(ui->alerts.empty()) << path;
    // Only the prefix is fixed, as the rest is the client's own wording. The 000 in the log shows
    // that the redirect ended as a failure without a response, not as an answer with a status.
    EXPECT_EQ(ui->alerts.back().rfind("SPARQL HTTP error: ", 0), 0u) << ui->alerts.back();
    EXPECT_TRUE(log.contains("Expecting a 200 response, but got 000..."));
  }
  EXPECT_TRUE(ui->documents.empty());
  expectNoFilesLeft();
}

TEST_F(EndpointTest, EndpointsWithoutAUsableURLStartNoRequest) {
  // All elements are made std::string, because the type of a braced list in a range-based for can
  // be deduced only if they agree.
  for (const std::string& endpoint : {std::string(""), std::string("ftp://127.0.0.1/sparql"),
                                     server.url("/spa rql"), std::string("sparql")}) {
    const size_t alerts = ui->alerts.size();
    // A false result means that nothing was started: the alert has been shown inside the call, and
    // the completion handler will not run.
    EXPECT_FALSE(delegate->executeQuery("ASK {}", endpoint, [this] { ++completions; }));
    // Shown at once, on the calling (main) thread.
    EXPECT_EQ(ui->alerts.size(), alerts + 1) << endpoint;
  }
  EXPECT_EQ(ui->alerts.front(), "No endpoint URL given.");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(delegate->isIdle());
  EXPECT_EQ(completions, 0);
}

TEST_F(EndpointTest, AnEndpointTypedWithBlanksIsQueriedWithout) {
  const std::string endpoint = server.url("/sparql");
  ASSERT_TRUE(delegate->executeQuery("ASK {}", "  " + endpoint + "\n", [this] { ++completions; }));
  ASSERT_TRUE(ui->runUntil([&] { return completions == 1; }));
  ASSERT_EQ(ui->documents.size(), 1u);
  // The endpoint reported with the answer is the trimmed one, so the blanks do not reach the
  // document either.
  EXPECT_EQ(ui->documents[0].answer.endpointURL, endpoint);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].param("query"), "ASK {}");
}

TEST_F(EndpointTest, QueriesStartedTogetherEachOpenADocument) {
  ASSERT_TRUE(delegate->executeQuery("ASK {}", server.url("/sparql"), [this] { ++completions; }));
  ASSERT_TRUE(delegate->executeQuery("SELECT * {}", server.url("/charset"), [this] { ++completions; }));
  ASSERT_TRUE(ui->runUntil([&] { return completions == 2; }));
  ASSERT_EQ(ui->documents.size(), 2u);
  // Either answer may arrive first, so the queries are compared as a set.
  std::set<std::string> queries{ui->documents[0].answer.query, ui->documents[1].answer.query};
  EXPECT_EQ(queries, (std::set<std::string>{"ASK {}", "SELECT * {}"}));
  EXPECT_NE(ui->documents[0].answer.path, ui->documents[1].answer.path);
  expectNoFilesLeft();
}

TEST_F(EndpointTest, AnUnreachableEndpointShowsTheClientsError) {
  // The address is taken while the server still runs; after the stop nothing listens on that port
  // and the connection fails.
  const std::string endpoint = server.url("/sparql");
  server.stop();
  run(endpoint);
  ASSERT_EQ(ui->alerts.size(), 1u);
  EXPECT_EQ(ui->alerts[0].rfind("SPARQL HTTP error: ", 0), 0u);
  // Longer than the bare prefix, so the client's description of the failure must not be empty.
  EXPECT_GT(ui->alerts[0].size(), std::string("SPARQL HTTP error: ").size());
  expectNoFilesLeft();
}

TEST_F(EndpointTest, ClosingWhileAnAlertWaitsLetsTheClientThreadGo) {
  ASSERT_TRUE(delegate->executeQuery("ASK {}", server.url("/500"), [this] { ++completions; }));
  ASSERT_TRUE(ui->waitForTask());
  delegate.reset();  // would never return if the client's thread still waited for the alert
  // The task outlives the delegate. Running it now must neither touch the destroyed object nor
  // show the alert.
  ui->runPostedTasks();
  EXPECT_TRUE(ui->alerts.empty());
  EXPECT_EQ(completions, 0);
  expectNoFilesLeft();
}

TEST_F(EndpointTest, AnAnswerThatIsNeverOpenedLeavesNoCopyBehind) {
  ASSERT_TRUE(delegate->executeQuery("ASK {}", server.url("/sparql"), [this] { ++completions; }));
  ASSERT_TRUE(ui->waitForTask());
  // The answer is waiting in the queue when the delegate goes away. Its temporary copy must
  // therefore disappear without the opening task ever having run.
  delegate.reset();
  ui->dropPostedTasks();  // the program quit before the main thread got to it
  EXPECT_TRUE(ui->documents.empty());
  expectNoFilesLeft();
}

}  // namespace
