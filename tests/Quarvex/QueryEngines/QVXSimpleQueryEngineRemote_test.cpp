// SERVICE and LOAD against loopback servers of the test.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/HTTPClient.h"
#include "Platform/Log.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/QueryEngines/QVXRemoteRequests.h"
#include "tests/Quarvex/QueryEngines/support/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

using engine_fixture::kBase;
using engine_fixture::modelWithTurtle;
using engine_fixture::rowsOf;

// One IRI and one literal, so the tests see both kinds of term come back in the order of the
// document.
const char* kTwoRows = R"(<?xml version="1.0"?>
<sparql xmlns="http://www.w3.org/2005/sparql-results#">
  <head><variable name="x"/></head>
  <results>
    <result><binding name="x"><uri>http://example.org/a</uri></binding></result>
    <result><binding name="x"><literal>b</literal></binding></result>
  </results>
</sparql>)";

// The second statement has a blank node as subject, which lets the load tests check that separate
// loads do not share blank nodes.
const char* kTurtle = "@prefix : <http://example.org/> . :s :p :o . _:n :p \"blank\" .";

// Rows keep the order in which they arrive. The tests below expect "(no result)" from an operation
// that failed and "YES" from an update that succeeded.
std::vector<std::string> run(BRVModel& model, const std::string& text) {
  QVXOperation operation("PREFIX : <http://example.org/>\n" + text, kBase);
  return rowsOf(operation.executeWithModel(model, nullptr));
}

bool logHas(const LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Restores the process-wide settings a test changed.
struct SettingsGuard {
  // The settings are copied when the guard is created, so it must be declared before the test
  // changes them. The destructor puts them back even when a failed assertion leaves the test
  // early.
  QVXRemoteRequestSettings saved = QVXRemoteRequests::settings();
  ~SettingsGuard() { QVXRemoteRequests::setSettings(saved); }
};

// Gives each test its own loopback server and log capture. A route stands for one way an endpoint
// can answer; the tests pick routes by path, then look at the rows, the requests the server
// recorded and the log lines.
class Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache outlives a single test. An answer taken from it would never reach the server, and
    // the tests that count requests would fail.
    HTTPClient::removeAllCachedResponses();
    auto& s = server.server;
    s.Get("/sparql", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kTwoRows, "application/sparql-results+xml");
    });
    // A readable text body is expected to appear in the logged error under "body".
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such endpoint", "text/plain");
    });
    // These bytes are not readable text, so the logged error carries them under "data" instead.
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(std::string("\x01\x02", 2), "application/octet-stream");
    });
    // The status is a success and the XML breaks off, so the failure has to come from reading the
    // results, not from the request.
    s.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<sparql", "application/sparql-results+xml");
    });
    // The redirect leaves http for the file scheme, so following it must end in an error.
    s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    // Waits 2.5 seconds, longer than the timeout of 1 that the SERVICE failure test sets.
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content(kTwoRows, "application/sparql-results+xml");
    });
    // The padding of 64 KiB puts the body over the 16 KiB limit set by the failure tests.
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 * 1024, ' ') + kTwoRows, "application/sparql-results+xml");
    });
    // The media type says nothing about the format, so only the ending .ttl can identify it as
    // Turtle.
    s.Get("/data.ttl", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kTurtle, "application/octet-stream");
    });
    // The reverse case: the path has no ending, and the media type has unusual capitals and a
    // parameter that must not hinder the match.
    s.Get("/by-type", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kTurtle, "Text/Turtle; charset=utf-8");
    });
    // Neither the ending nor the media type names a format, so no reader can be chosen.
    s.Get("/data.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kTurtle, "application/octet-stream");
    });
    // One complete statement comes before the broken one, so a load that kept what it had read so
    // far would leave a visible quad.
    s.Get("/bad.ttl", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("@prefix : <http://example.org/> . :s :p :o . :s :p", "text/turtle");
    });
    // A fatal failure here keeps the test body from running without a server.
    ASSERT_TRUE(server.start());
  }

  std::string url(const std::string& path) const { return server.url(path); }

  LoopbackServer server;
  LogCapture log;
};

TEST_F(Remote, ServiceAnswersTheEndpointsRows) {
  auto model = modelWithTurtle("");
  EXPECT_EQ(run(*model, "SELECT * WHERE { SERVICE <" + url("/sparql") + "> { ?x :p \"a&b=c+d#e;f\" } }"),
            (std::vector<std::string>{"{x: <http://example.org/a>}", "{x: \"b\"}"}));
  std::vector<LoopbackServer::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const LoopbackServer::Request& request = requests[0];
  EXPECT_EQ(request.headers.find("Accept")->second, "application/sparql-results+xml");
  EXPECT_NE(request.headers.find("User-Agent")->second.find("Quarvex/"), std::string::npos);
  // The text arrives whole: nothing in it is taken for a separator.
  EXPECT_NE(request.param("query").find("\"a&b=c+d#e;f\""), std::string::npos);
  // The parameter above was decoded; this looks at the raw request target. The 6 skips "query=",
  // and the rest must hold none of the listed characters unescaped, or the server could split the
  // text at the wrong place.
  std::string query = request.target.substr(request.target.find("query=") + 6);
  EXPECT_EQ(query.find_first_of("&=+#; "), std::string::npos) << query;
}

TEST_F(Remote, ServiceRequestShape) {
  auto model = modelWithTurtle("");
  // An endpoint with a query part of its own gets the parameter joined with "&"; blank
  // nodes of the pattern are sent as blank nodes.
  run(*model, "SELECT * WHERE { SERVICE <" + url("/sparql?default-graph-uri=x") + "> { _:b :p ?x } }");
  std::vector<LoopbackServer::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("default-graph-uri"), "x");
  std::string query = requests[0].param("query");
  EXPECT_NE(query.find("_:"), std::string::npos) << query;
  EXPECT_EQ(query.find(".b"), std::string::npos) << query;
  // An address that already has a "?" is extended with "&", another one with "?". A space becomes
  // %20, not a plus sign.
  EXPECT_EQ(QVXRemoteRequests::queryURL("http://h/e?a=1", "A B"), "http://h/e?a=1&query=A%20B");
  // Escaping works on UTF-8 bytes: é is the two bytes C3 A9, while ~ is an unreserved character
  // and stays as it is.
  EXPECT_EQ(QVXRemoteRequests::queryURL("http://h/e", "é~"), "http://h/e?query=%C3%A9~");
}

TEST_F(Remote, ServiceFailuresFailTheQueryUnlessSilent) {
  SettingsGuard guard;
  // Starting from the saved copy changes only the two limits and keeps the other settings.
  QVXRemoteRequestSettings settings = guard.saved;
  settings.requestTimeout = 1;
  settings.maximumBodySize = 16 * 1024;
  QVXRemoteRequests::setSettings(settings);
  auto model = modelWithTurtle("");
  struct Case {
    std::string endpoint;
    std::string logged;
  };
  // The cases cover error statuses, an unreadable body, a redirect, a timeout, an oversized body,
  // a refused connection and a scheme that is not fetched. The 404 case spells out how status,
  // description and body are logged together.
  const Case cases[] = {
      {url("/missing"), "Code=404 UserInfo={\"description\":\"not found\",\"body\":\"no such endpoint\"}"},
      {url("/broken"), "\"data\":"},
      {url("/garbage"), "SPARQL Protocol: cannot read the results of"},
      {url("/elsewhere"), "SPARQL Protocol HTTP error:"},
      {url("/slow"), "SPARQL Protocol HTTP error:"},
      {url("/huge"), "SPARQL Protocol HTTP error:"},
      {"http://127.0.0.1:1/sparql", "SPARQL Protocol HTTP error:"},
      {"file:///etc/hostname", "only http and https URLs are fetched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // The capture lasts for the whole test, so lines of the previous case must go first.
    log.clear();
    // The whole query fails, also where the SERVICE is one operand of a join.
    EXPECT_EQ(run(*model, "SELECT * WHERE { SERVICE <" + c.endpoint + "> { ?x ?p ?o } BIND(1 AS ?one) }"),
              (std::vector<std::string>{"(no result)"}));
    EXPECT_TRUE(logHas(log, c.logged)) << c.logged;
    // SILENT answers the join identity, so the rest of the query keeps its rows.
    log.clear();
    EXPECT_EQ(run(*model, "SELECT * WHERE { SERVICE SILENT <" + c.endpoint + "> { ?x ?p ?o } BIND(1 AS ?one) }"),
              (std::vector<std::string>{"{one: \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>}"}));
  }
}

// Lists the whole model in a form that can be compared. Blank node labels differ from load to
// load, so such a quad is reduced to "_", its object and its graph.
std::vector<std::string> quads(BRVModel& model) {
  std::vector<std::string> out;
  model.enumerateQuadsMatchingSubject(
      nullptr, nullptr, nullptr, nullptr,
      [&](const BRVQuadPtr& quad) {
        out.push_back(quad->subject()->isBlank() ? "_ " + quad->object()->value() + " " + quad->graph()->value()
                                                 : quad->description());
      },
      nullptr);
  // Enumeration order is not relied on. In character order "<" comes before "_", so quads with IRI
  // subjects are listed first.
  std::stable_sort(out.begin(), out.end());
  return out;
}

TEST_F(Remote, LoadReadsTurtleIntoAGraph) {
  auto model = modelWithTurtle("");
  EXPECT_EQ(run(*model, "LOAD <" + url("/data.ttl") + ">"), (std::vector<std::string>{"YES"}));
  EXPECT_EQ(run(*model, "LOAD <" + url("/by-type") + "> INTO GRAPH :g"), (std::vector<std::string>{"YES"}));
  EXPECT_EQ(quads(*model), (std::vector<std::string>{
                               "<http://example.org/s> <http://example.org/p> <http://example.org/o> <http://example.org/> .",
                               "<http://example.org/s> <http://example.org/p> <http://example.org/o> <http://example.org/g> .",
                               "_ blank http://example.org/",
                               "_ blank http://example.org/g",
                           }));
  // The same document loaded again brings a blank node of its own.
  EXPECT_EQ(run(*model, "LOAD <" + url("/data.ttl") + ">"), (std::vector<std::string>{"YES"}));
  std::set<std::string> blanks;
  model->enumerateQuadsMatchingSubject(
      nullptr, nullptr, nullptr, nullptr,
      [&](const BRVQuadPtr& quad) {
        if (quad->subject()->isBlank()) blanks.insert(quad->subject()->value());
      },
      nullptr);
  // Three loads with one blank node each: had two of them shared a label, the set would be
  // smaller.
  EXPECT_EQ(blanks.size(), 3u);
}

TEST_F(Remote, LoadFailuresFailUnlessSilent) {
  SettingsGuard guard;
  QVXRemoteRequestSettings settings = guard.saved;
  settings.maximumBodySize = 16 * 1024;
  QVXRemoteRequests::setSettings(settings);
  struct Case {
    std::string source;
    std::string logged;
  };
  const Case cases[] = {
      {url("/missing"), "not found"},
      {url("/data.bin"), "Error loading graph: no reader for"},
      {url("/bad.ttl"), "Error loading graph:"},
      {url("/elsewhere"), "Error loading URL:"},
      {url("/huge"), "Error loading URL:"},
      {"file:///etc/hostname", "only http and https URLs are fetched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new model for each case, so a leftover quad belongs to the source being tried.
    auto model = modelWithTurtle("");
    log.clear();
    EXPECT_EQ(run(*model, "LOAD <" + c.source + ">"), (std::vector<std::string>{"(no result)"}));
    EXPECT_TRUE(logHas(log, c.logged)) << c.logged;
    // Silent loading reports success although nothing was read. Both loads run before the model is
    // checked, so the check covers the plain target as well as the named graph.
    EXPECT_EQ(run(*model, "LOAD SILENT <" + c.source + "> INTO GRAPH :g"), (std::vector<std::string>{"YES"}));
    // Nothing of a document that could not be read to its end stays.
    EXPECT_EQ(quads(*model), std::vector<std::string>{});
  }
}

}  // namespace
