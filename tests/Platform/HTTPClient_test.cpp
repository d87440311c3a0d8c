/*
 * Runs the HTTP client over real sockets against a loopback server whose routes answer with plain
 * text, redirects or a deliberately delayed reply. The fixture's download() turns the callback
 * interface into a blocking call: the completion copies what it was given into an Outcome and
 * hands it over through a promise. Tests then compare that outcome with the requests the server
 * recorded and with what is left in the temporary folder. The delayed route is steered by two
 * promises, so cancellation can be tested at a known moment.
 */
#include "Platform/HTTPClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

#include "Platform/Numbers.h"
#include "support/LoopbackServer.h"
#include "support/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

// What a download completion saw; the body is read while the file still exists.
struct Outcome {
  // Kept beside the path because the completion may receive no location at all, which an empty
  // string would not show clearly.
  bool hadLocation = false;
  std::string location;
  std::string body;
  std::optional<HTTPResponse> response;
  std::optional<Error> error;
  std::thread::id thread;
};

class HTTPClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      // Sent twice on purpose: the client must join repeated fields into one value, "one, two".
      response.set_header("X-Repeated", "one");
      response.set_header("X-Repeated", "two");
      response.set_content("hello, world", "text/plain; charset=utf-8");
    });
    server.server.Get("/status/204", [](const httplib::Request&, httplib::Response& response) {
      response.status = 204;
    });
    // The address is built when a request arrives, so server.url() is not called before start().
    server.server.Get("/redirect", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(server.url("/hello"));
    });
    // This route and the next try to lead the client away from HTTP, which it must refuse.
    server.server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("file:///etc/hostname");
    });
    server.server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("ftp://127.0.0.1/results.srx");
    });
    slowReleased = slowRelease.get_future().share();
    server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      // Tells the test that the request has arrived. A promise can be set only once, so a test may
      // ask for this route a single time.
      slowArrived.set_value();
      // The limit of 20 seconds keeps the server thread from waiting forever when a test fails
      // before releasing it.
      slowReleased.wait_for(20s);
      response.set_content("late", "text/plain");
    });
    ASSERT_TRUE(server.start());
  }

  // Blocks until the completion has run. Everything is copied inside the completion, since the
  // downloaded file is removed after it returns.
  Outcome download(HTTPClient& client, HTTPRequest request) {
    std::promise<Outcome> done;
    auto future = done.get_future();
    client.downloadTaskWithRequest(std::move(request), [&done](const std::string* location,
                                                               const HTTPResponse* response,
                                                               const Error* error) {
      Outcome outcome;
      outcome.thread = std::this_thread::get_id();
      if (location) {
        outcome.hadLocation = true;
        outcome.location = *location;
        std::ifstream in(*location, std::ios::binary);
        outcome.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      if (response) outcome.response = *response;
      if (error) outcome.error = *error;
      done.set_value(std::move(outcome));
    });
    // Bounded so that a lost completion fails instead of hanging the suite.
    if (future.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "no completion";
      return {};
    }
    return future.get();
  }

  TemporaryFolder folder;
  // Must follow the folder, whose path it uses. Members are destroyed in reverse, so the variable
  // is released before the folder goes.
  ScopedEnvironment tmp{"TMPDIR", folder.path()};
  // A proxy from the environment must not stand between the client and the loopback server.
  ScopedEnvironment noProxy{"no_proxy", "127.0.0.1"};
  ScopedEnvironment noProxyUpper{"NO_PROXY", "127.0.0.1"};
  // The slow answer waits until the test lets it go.
  std::promise<void> slowArrived;
  std::promise<void> slowRelease;
  std::shared_future<void> slowReleased;
  // Declared last and so destroyed first, before the promises that its handlers use.
  LoopbackServer server;
};

TEST_F(HTTPClientTest, DownloadsTheBodyToAPrivateFileOnTheWorkerThread) {
  HTTPClientConfiguration configuration;
  configuration.additionalHeaders = {{"Accept", "application/sparql-results+xml"},
                                     {"User-Agent", "Quarvex/0.0.3"}};
  auto client = std::make_unique<HTTPClient>(configuration);
  // Accept-Language belongs to this request alone, while the other two fields come from the
  // configuration; the server must receive all three.
  Outcome outcome = download(*client, {server.url("/hello?x=1"), {{"Accept-Language", "*"}}});
  client.reset();  // waits for the worker, which removes the file after the completion

  ASSERT_TRUE(outcome.response) << (outcome.error ? outcome.error->description() : "");
  EXPECT_FALSE(outcome.error);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  EXPECT_EQ(outcome.response->statusCode(), 200);
  EXPECT_EQ(outcome.response->URL(), server.url("/hello?x=1"));
  // Field names are looked up without regard to case, here and with "X-REPEATED".
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("content-type"),
            "text/plain; charset=utf-8");
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("X-REPEATED"), "one, two");
  EXPECT_EQ(outcome.body, "hello, world");
  // In the temporary folder while the completion ran, gone afterwards.
  EXPECT_EQ(std::filesystem::path(outcome.location).parent_path(), folder.path());
  EXPECT_FALSE(std::filesystem::exists(outcome.location));
  // TMPDIR points to this folder, so being empty shows that nothing else was left behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/hello?x=1");
  auto header = [&](const char* name) {
    auto it = requests[0].headers.find(name);
    return it == requests[0].headers.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(header("Accept"), "application/sparql-results+xml");
  EXPECT_EQ(header("User-Agent"), "Quarvex/0.0.3");
  EXPECT_EQ(header("Accept-Language"), "*");
}

TEST_F(HTTPClientTest, ReportsTheStatusOfAnAnswerThatIsNotOK) {
  HTTPClient client;
  Outcome outcome = download(client, {server.url("/status/204"), {}});
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode(), 204);
  // An answer without a body still produces a file, an empty one.
  EXPECT_TRUE(outcome.hadLocation);
  EXPECT_EQ(outcome.body, "");

  outcome = download(client, {server.url("/missing"), {}});
  ASSERT_TRUE(outcome.response);
  // A 404 is a completed exchange, so it arrives as a response with its status.
  EXPECT_EQ(outcome.response->statusCode(), 404);
}

TEST_F(HTTPClientTest, FollowsRedirectsOnlyToHTTP) {
  HTTPClient client;
  Outcome outcome = download(client, {server.url("/redirect"), {}});
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode(), 200);
  // The URL is that of the final answer, not the one first asked for.
  EXPECT_EQ(outcome.response->URL(), server.url("/hello"));
  EXPECT_EQ(outcome.body, "hello, world");
  // The fields are those of the last response only.
  EXPECT_EQ(outcome.response->valueForHTTPHeaderField("Location"), std::nullopt);

  // A refused redirect yields an error alone: the redirect answer itself is not passed on as a
  // response.
  for (const char* path : {"/to-file", "/to-ftp"}) {
    outcome = download(client, {server.url(path), {}});
    EXPECT_FALSE(outcome.response) << path;
    EXPECT_FALSE(outcome.hadLocation) << path;
    ASSERT_TRUE(outcome.error) << path;
    EXPECT_EQ(outcome.error->domain(), kHTTPErrorDomain);
    EXPECT_FALSE(outcome.error->description().empty());
  }
}

TEST_F(HTTPClientTest, RefusesOtherSchemesAndReportsUnreachableHosts) {
  HTTPClient client;
  // A readable file with known contents, so a client that did follow the file URL would be caught
  // by its body.
  std::ofstream(folder.file("local.srx")) << "secret";
  for (std::string url : {"file://" + folder.file("local.srx"), std::string("ftp://127.0.0.1/"),
                          std::string("not a url")}) {
    Outcome outcome = download(client, {url, {}});
    EXPECT_FALSE(outcome.response) << url;
    EXPECT_NE(outcome.body, "secret");
    ASSERT_TRUE(outcome.error) << url;
  }

  // A port that nobody listens on any more.
  const std::string gone = server.url("/hello");
  server.stop();
  Outcome outcome = download(client, {gone, {}});
  EXPECT_FALSE(outcome.response);
  ASSERT_TRUE(outcome.error);
  // The failure has to be told apart from a cancellation.
  EXPECT_NE(outcome.error->code(), kHTTPErrorCancelled);
}

TEST_F(HTTPClientTest, SynchronousRequestsKeepTheBodyInMemory) {
  HTTPClient client;
  std::string body;
  Error error;
  auto response = client.sendSynchronousRequest({server.url("/redirect"), {}}, &body, &error);
  ASSERT_TRUE(response) << error.description();
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_EQ(body, "hello, world");

  // The refusal of other schemes after a redirect holds for this path as well: the result is empty
  // and the error is filled.
  EXPECT_FALSE(client.sendSynchronousRequest({server.url("/to-file"), {}}, &body, &error));
  EXPECT_EQ(error.domain(), kHTTPErrorDomain);
}

TEST_F(HTTPClientTest, RequestsThatAllowItAreAnsweredFromTheURLCache) {
  // The cache is cleared through a static function and does not belong to one client, so earlier
  // answers could otherwise be returned here.
  HTTPClient::removeAllCachedResponses();
  // Counts the requests that reach either of the two routes below, so an answer from the cache
  // leaves it unchanged.
  int served = 0;
  server.server.Get("/counted", [&served](const httplib::Request&, httplib::Response& response) {
    ++served;
    response.set_content("answer " + formatInteger(served), "text/plain");
  });
  server.server.Get("/private", [&served](const httplib::Request&, httplib::Response& response) {
    ++served;
    response.set_header("Cache-Control", "private, no-store");
    response.set_content("private", "text/plain");
  });
  HTTPClient client;
  auto fetch = [&](const std::string& path, HTTPCachePolicy policy,
                   HTTPHeaderFieldList fields = {}) {
    std::string body;
    Error error;
    EXPECT_TRUE(client.sendSynchronousRequest({server.url(path), std::move(fields), policy},
                                              &body, &error))
        << error.description();
    return body;
  };
  const auto cached = HTTPCachePolicy::ReturnCacheDataElseLoad;
  EXPECT_EQ(fetch("/counted", cached), "answer 1");
  EXPECT_EQ(fetch("/counted", cached), "answer 1");
  EXPECT_EQ(served, 1);
  // Other request fields make another request; a plain request always loads.
  EXPECT_EQ(fetch("/counted", cached, {{"Accept", "text/json"}}), "answer 2");
  EXPECT_EQ(fetch("/counted", HTTPCachePolicy::ReloadIgnoringCacheData), "answer 3");
  // The reload fetched "answer 3" but did not replace the stored entry, so the first answer comes
  // back.
  EXPECT_EQ(fetch("/counted", cached), "answer 1");
  // Neither "no-store" answers nor failures are kept.
  fetch("/private", cached);
  fetch("/private", cached);
  fetch("/status/204", cached);
  // Three loads of /counted and two of /private; /status/204 has its own handler, which does not
  // count.
  EXPECT_EQ(served, 5);
  HTTPClient::removeAllCachedResponses();
  // With the cache emptied, the same request goes to the server again and becomes the sixth.
  EXPECT_EQ(fetch("/counted", cached), "answer 6");
}

TEST_F(HTTPClientTest, FieldsWithLineBreaksAreNotSent) {
  HTTPClient client;
  std::string body;
  ASSERT_TRUE(client.sendSynchronousRequest(
      {server.url("/hello"), {{"X-Good", "yes"}, {"X-Bad", "a\r\nX-Injected: 1"}}}, &body,
      nullptr));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.count("X-Good"), 1u);
  // The field is dropped as a whole, not cut at the line break, and the request still goes out.
  // X-Injected would appear if the break had been sent.
  EXPECT_EQ(requests[0].headers.count("X-Bad"), 0u);
  EXPECT_EQ(requests[0].headers.count("X-Injected"), 0u);
}

TEST_F(HTTPClientTest, CancellingFailsTheRunningAndTheQueuedTasks) {
  HTTPClient client;
  std::promise<Error> first, second;
  client.downloadTaskWithRequest({server.url("/slow"), {}},
                                 [&](const std::string*, const HTTPResponse*, const Error* error) {
                                   first.set_value(error ? *error : Error());
                                 });
  // Queued behind /slow, which does not answer until it is released, so this task is still waiting
  // when the client is cancelled.
  client.downloadTaskWithRequest({server.url("/hello"), {}},
                                 [&](const std::string*, const HTTPResponse*, const Error* error) {
                                   second.set_value(error ? *error : Error());
                                 });
  // Cancelling before the server has the request would test two queued tasks and no running one.
  ASSERT_EQ(slowArrived.get_future().wait_for(30s), std::future_status::ready);
  client.invalidateAndCancel();
  auto firstError = first.get_future();
  // The first task must end while the handler is still held, which shows that cancelling
  // interrupts the transfer instead of waiting for the answer.
  ASSERT_EQ(firstError.wait_for(30s), std::future_status::ready);
  // Lets the handler finish at once, so stopping the server does not have to wait for its time
  // limit.
  slowRelease.set_value();
  EXPECT_EQ(firstError.get().code(), kHTTPErrorCancelled);
  auto secondError = second.get_future();
  ASSERT_EQ(secondError.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(secondError.get().code(), kHTTPErrorCancelled);

  // An invalidated client starts nothing more.
  Outcome outcome = download(client, {server.url("/hello"), {}});
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kHTTPErrorCancelled);
}

}  // namespace
