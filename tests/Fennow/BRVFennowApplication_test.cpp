/*
 * Drives the query editor through real Qt widgets against a loopback HTTP server. A test fills in
 * a query document, runs it by button or method call, and lets the event loop turn until an answer
 * or an alert arrives. It then checks the open result documents, the stored endpoints, the
 * recorded alerts and the requests the server saw. The environment has to be set before the
 * objects that use it are made, and the application object has to go before the controller it
 * points to.
 */
#include "Fennow/BRVFennowApplication.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Fennow/BRVEndpointComboBox.h"
#include "Fennow/BRVResultDocument.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/BRVSPARQLDocument.h"
#include "Fennow/BRVSPARQLTextView.h"
#include "Fennow/Documents/BRVDocumentController.h"
#include "Fennow/support/QtTestApplication.h"
#include "support/LoopbackServer.h"

namespace {

const char* kAnswer = R"(<?xml version="1.0"?>
<sparql xmlns="http://www.w3.org/2005/sparql-results#">
  <head><variable name="s"/></head>
  <results>
    <result><binding name="s"><uri>http://example.org/one</uri></binding></result>
    <result><binding name="s"><uri>http://example.org/two</uri></binding></result>
  </results>
</sparql>
)";

// The query documents and the application delegate, run against an endpoint on this
// machine.
class EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the directory lasts as long as the application shared by the tests. The variable
    // is set before that application is made, so that configuration looked up through it stays out
    // of the user's own.
    static QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    qtTestApplication();
  }

  void SetUp() override {
    ASSERT_TRUE(temporary.isValid());
    // Temporary files made through TMPDIR land in this test's own directory, where a test can list
    // what was left behind.
    setenv("TMPDIR", temporary.path().toLocal8Bit().constData(), 1);
    server.server.Get("/sparql", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kAnswer, "application/sparql-results+xml; charset=utf-8");
    });
    // Sends a well-formed results body with status 500, so only the status can be the reason for
    // refusing it.
    server.server.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content(kAnswer, "application/sparql-results+xml");
    });
    ASSERT_TRUE(server.start());
    // The stored endpoints are static and outlast a test; without this, one test would see those
    // of the test before.
    BRVSPARQLDocument::setDefaultEndpointURLs({});
    controller = std::make_unique<BRVDocumentController>();
    controller->setWindowStatePath(temporary.filePath("frames.ini"));
    fennow = std::make_unique<BRVFennowApplication>(controller.get());
  }

  void TearDown() override {
    // The order matters: `fennow` holds a plain pointer to the controller, so it goes first, and
    // the events it leaves queued run while the controller still exists.
    fennow.reset();  // waits for the requests still running
    processQueuedEvents();
    controller.reset();
    processQueuedEvents();
    unsetenv("TMPDIR");
  }

  BRVSPARQLDocument* newQuery(const QString& text, const std::string& endpoint) {
    auto* document = static_cast<BRVSPARQLDocument*>(controller->openUntitledDocumentOfType(
        QString::fromLatin1(BRVSPARQLDocument::kTypeIdentifier), true));
    document->textView()->setPlainText(text);
    // setPlainText leaves the cursor at the start; moving it makes later key presses append, so
    // "ASK {}" becomes "ASK {} ".
    document->textView()->moveCursor(QTextCursor::End);
    document->endpointComboBox()->setStringValue(QString::fromStdString(endpoint));
    return document;
  }

  // Lets the main thread work until the condition holds or the requests are over and
  // nothing is left to do; bounded, so that a broken request fails instead of hanging.
  bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before the clock, so one that already holds returns at once without
    // running events. After 60 seconds the result is false, which the callers turn into a failure.
    while (!condition()) {
      if (clock.elapsed() > 60000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  std::vector<BRVResultDocument*> resultDocuments() const {
    std::vector<BRVResultDocument*> found;
    for (BRVDocument* document : controller->documents())
      if (auto* results = qobject_cast<BRVResultDocument*>(document)) found.push_back(results);
    return found;
  }

  // Declared first and so destroyed last: the directory outlives the server and the objects that
  // keep files in it.
  QTemporaryDir temporary;
  LoopbackServer server;
  std::unique_ptr<BRVDocumentController> controller;
  std::unique_ptr<BRVFennowApplication> fennow;
  AlertRecorder alerts;
};

TEST_F(EditorTest, ExecuteOpensTheAnswerAsAnUntitledResultsWindow) {
  // The text holds characters that would damage a URL if left unescaped: # starts a fragment, &
  // splits parameters and + can decode to a space.
  const QString query = QStringLiteral("SELECT ?s WHERE { ?s ?p \"a #b & c+d=é\" }");
  const std::string endpoint = server.url("/sparql");
  BRVSPARQLDocument* document = newQuery(query, endpoint);

  QTest::mouseClick(document->executeButton(), Qt::LeftButton);
  // The window stays usable while the answer is on its way.
  QTest::keyClicks(document->textView(), " ");
  ASSERT_TRUE(runUntil([&] { return !resultDocuments().empty(); }));
  // Waited for separately, so the test does not depend on whether the window opens before or after
  // the endpoint is stored.
  ASSERT_TRUE(runUntil([&] { return !BRVSPARQLDocument::defaultEndpointURLs()->empty(); }));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The space typed after the click is missing here, so the request carries the text as it was
  // when the button was pressed.
  EXPECT_EQ(requests[0].param("query"), query.toStdString());

  BRVResultDocument* results = resultDocuments().front();
  EXPECT_TRUE(results->fileURL().isEmpty());
  EXPECT_TRUE(results->window()->isVisible());
  ASSERT_EQ(results->table().rowCount(), 2u);
  EXPECT_EQ(results->table().cellValue(1, "s"), "http://example.org/two");
  ASSERT_TRUE(results->origin().has_value());
  EXPECT_EQ(results->origin()->endpoint, endpoint);
  EXPECT_EQ(results->origin()->query, query.toStdString());
  EXPECT_NE(results->origin()->responseHeaders.find("Content-Type"), std::string::npos);

  // The endpoint is stored for later queries, and the answer's copy is gone.
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(), std::vector<std::string>{endpoint});
  // Destroyed early because that waits for running requests; only then is it fair to look for
  // leftover files. The reset in TearDown then finds an empty pointer and does nothing.
  fennow.reset();
  processQueuedEvents();
  for (const QString& name : QDir(temporary.path()).entryList(QDir::Files))
    EXPECT_FALSE(name.startsWith("sparql-result-")) << name.toStdString();
  EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(EditorTest, ARefusedAnswerShowsItsAlertAndOpensNothing) {
  BRVSPARQLDocument* document = newQuery(QStringLiteral("ASK {}"), server.url("/broken"));
  document->executeQuery(false);
  ASSERT_TRUE(runUntil([&] { return !alerts.messages.empty(); }));
  // rfind with position 0 tests for a prefix, so the rest of the message is free to change.
  EXPECT_EQ(alerts.messages[0].rfind("SPARQL HTTP error: ", 0), 0u) << alerts.messages[0];
  EXPECT_TRUE(resultDocuments().empty());
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(), std::vector<std::string>{});
  // The editor goes on working.
  QTest::keyClicks(document->textView(), " ");
  EXPECT_EQ(document->textView()->toPlainText(), "ASK {} ");
}

TEST_F(EditorTest, AnEndpointThatMakesNoURLStartsNothing) {
  const char* endpoints[] = {"", "ftp://example.org/sparql", "not a url"};
  for (const char* endpoint : endpoints) {
    BRVSPARQLDocument* document = newQuery(QStringLiteral("ASK {}"), endpoint);
    alerts.messages.clear();
    document->executeQuery(false);
    // Counted without running the event loop, so the alert has to come before the call returns.
    // The list is not cleared between the two calls, hence 2 after the second.
    EXPECT_EQ(alerts.messages.size(), 1u) << endpoint;
    document->executeQueryInBrowser();
    EXPECT_EQ(alerts.messages.size(), 2u) << endpoint;
  }
  // Runs whatever the calls may have queued, so that a request or window started by mistake has a
  // chance to show up in the checks.
  processQueuedEvents();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(resultDocuments().empty());
}

TEST_F(EditorTest, TheButtonWithAltOpensTheBrowserAndTheMenuAlwaysRunsTheQuery) {
  std::vector<std::pair<std::string, std::string>> opened;
  // Both ways out are replaced by recorders, so the clicks need neither a browser nor a reachable
  // host.
  BRVSPARQLDocument::setBrowserOpener(
      [&opened](const std::string& query, const std::string& endpoint) {
        opened.emplace_back(query, endpoint);
      });
  int runs = 0;
  // The function passed in is never called, so the later count of 2 also shows that a second run
  // does not wait for it.
  BRVSPARQLDocument::setQueryRunner(
      [&runs](const std::string&, const std::string&, std::function<void()>) { ++runs; });
  BRVSPARQLDocument* document = newQuery(QStringLiteral("ASK {}"), "http://e.example/sparql");

  QTest::mouseClick(document->executeButton(), Qt::LeftButton, Qt::AltModifier);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(std::string("ASK {}"), std::string("http://e.example/sparql")));
  EXPECT_EQ(runs, 0);

  QTest::mouseClick(document->executeButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  document->executeQuery(false);  // the menu's way, whatever keys are held
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
