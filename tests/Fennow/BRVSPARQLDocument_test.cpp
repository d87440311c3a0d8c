/*
 * Exercises the query document through the real document controller: opening, editing, saving,
 * autosaving, reverting and launching. The query text lives in the file itself, while its endpoint
 * travels in an extended attribute; a list of stored endpoints in the user defaults supplies a
 * fallback. The tests type into the actual widgets and then look at the file, its attribute and
 * the recorded alerts. The stored list is shared by the whole suite, so it is emptied before each
 * test, and the document types must be registered before anything is opened.
 */
#include "Fennow/BRVSPARQLDocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "Fennow/BRVEndpointComboBox.h"
#include "Fennow/BRVFennowApplication.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/BRVSPARQLTextView.h"
#include "Fennow/Documents/BRVDocumentController.h"
#include "Fennow/support/QtTestApplication.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Log.h"

namespace {

using Endpoints = std::vector<std::string>;

class SPARQLDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The stored endpoint list lives in the user defaults; keep them out of the user's home.
    static QTemporaryDir config;
    // Has to be set before the application object is created, so that nothing looks up the user's
    // own settings first. The directory is static because it must outlast all tests of the suite.
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    qtTestApplication();
  }

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The defaults survive from one test to the next, so an endpoint stored by an earlier test
    // would otherwise show up in this one.
    BRVSPARQLDocument::setDefaultEndpointURLs({});
    controller = std::make_unique<BRVDocumentController>();
    controller->setWindowStatePath(folder.filePath("frames.ini"));
    BRVFennowApplication::registerDocumentTypes(controller.get());
  }
  void TearDown() override {
    // The controller goes first, then the events that closing left in the queue are handled while
    // the fixture still exists.
    controller.reset();
    processQueuedEvents();
  }

  QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  // Returns null when the controller could not open the file, since the cast keeps a null pointer
  // null. The cast does not check the type, so this is meant for query files.
  BRVSPARQLDocument* open(const QString& file) {
    return static_cast<BRVSPARQLDocument*>(
        controller->openDocumentWithContentsOfURL(file, false, nullptr));
  }
  // Handles the queued events before returning, so the document must not be used afterwards; tests
  // that go on open the file again.
  bool closeAndFlush(BRVDocument* document) {
    bool closed = controller->closeDocument(document);
    processQueuedEvents();
    return closed;
  }

  // Declared before the controller, so the directory is removed after the controller is gone.
  QTemporaryDir folder;
  std::unique_ptr<BRVDocumentController> controller;
  AlertRecorder alerts;
};

TEST_F(SPARQLDocumentTest, OpenEditSaveAndReopenKeepsTheQueryAndItsEndpoint) {
  QString file = path("query.rq");
  writeFile(file, "SELECT * WHERE { ?s ?p ?o }");
  ASSERT_TRUE(setExtendedAttribute(file.toStdString(), kEndpointURLExtendedAttr,
                                   "http://one.example/sparql"));
  // Stores a different endpoint on purpose: the one attached to the file has to win over it.
  BRVSPARQLDocument::setDefaultEndpointURLs({"http://stored.example/sparql"});

  BRVSPARQLDocument* document = open(file);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->textView()->toPlainText(), "SELECT * WHERE { ?s ?p ?o }");
  EXPECT_EQ(document->endpointURL(), "http://one.example/sparql");
  EXPECT_FALSE(document->isDocumentEdited());

  document->textView()->moveCursor(QTextCursor::End);
  QTest::keyClicks(document->textView(), " LIMIT 5");
  EXPECT_TRUE(document->isDocumentEdited());
  QLineEdit* field = document->endpointComboBox()->lineEdit();
  // Selecting everything makes the typed address replace the old one; otherwise it would be
  // inserted into it.
  field->selectAll();
  QTest::keyClicks(field, "http://two.example/sparql");
  EXPECT_EQ(document->endpointURL(), "http://two.example/sparql");

  ASSERT_TRUE(controller->saveDocument(document));
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(contents(file), "SELECT * WHERE { ?s ?p ?o } LIMIT 5");
  EXPECT_EQ(extendedAttribute(file.toStdString(), kEndpointURLExtendedAttr),
            "http://two.example/sparql");
  ASSERT_TRUE(closeAndFlush(document));

  document = open(file);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->textView()->toPlainText(), "SELECT * WHERE { ?s ?p ?o } LIMIT 5");
  // Kept with the file even though it is not in the stored list.
  EXPECT_EQ(document->endpointURL(), "http://two.example/sparql");
  EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(SPARQLDocumentTest, AFileThatIsNotUtf8DoesNotOpen) {
  QString file = path("latin1.rq");
  // In Latin-1 the byte E9 is "é". In UTF-8 it would announce two continuation bytes, but a
  // quotation mark follows, so the data is invalid.
  const QByteArray bytes("SELECT * { ?s ?p \"caf\xe9\" }");
  writeFile(file, bytes);
  LogCapture log;
  EXPECT_EQ(open(file), nullptr);
  EXPECT_TRUE(controller->documents().empty());
  ASSERT_EQ(alerts.messages.size(), 1u);
  EXPECT_EQ(alerts.messages[0], "Failed to read data: Error loading SPARQL query from data");
  EXPECT_TRUE(log.contains("Error loading SPARQL query from data"));
  // The refused file must keep its bytes exactly.
  EXPECT_EQ(contents(file), bytes);
}

TEST_F(SPARQLDocumentTest, AnUnreadableFileShowsTheFileAlert) {
  LogCapture log;
  EXPECT_EQ(open(path("missing.rq")), nullptr);
  ASSERT_EQ(alerts.messages.size(), 1u);
  // Compares the beginning only, because the reason after the colon depends on the system.
  EXPECT_EQ(alerts.messages[0].rfind("Failed to read data: Error loading SPARQL query from file: ", 0),
            0u);
}

TEST_F(SPARQLDocumentTest, RevertToAFileThatIsNoLongerUtf8KeepsTheText) {
  QString file = path("q.rq");
  writeFile(file, "ASK {}");
  BRVSPARQLDocument* document = open(file);
  ASSERT_NE(document, nullptr);
  // The file changes behind the open document, and FF never occurs in UTF-8. The failed revert
  // must leave the text in the editor alone and raise one alert.
  writeFile(file, "ASK { \xff }");
  EXPECT_FALSE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->textView()->toPlainText(), "ASK {}");
  EXPECT_EQ(alerts.messages.size(), 1u);
}

TEST_F(SPARQLDocumentTest, RevertAfterAnAutosaveBringsBackTheSavedQueryAndEndpoint) {
  QString file = path("q.rq");
  writeFile(file, "ASK {}");
  ASSERT_TRUE(setExtendedAttribute(file.toStdString(), kEndpointURLExtendedAttr, "http://saved/"));
  BRVSPARQLDocument* document = open(file);
  ASSERT_NE(document, nullptr);
  document->textView()->moveCursor(QTextCursor::End);
  QTest::keyClicks(document->textView(), " LIMIT 1");
  document->endpointComboBox()->setStringValue("http://edited/");
  // Autosaving overwrites the file itself, so it now holds "ASK {} LIMIT 1". Reverting can no
  // longer rely on that content and must bring back the last explicitly saved state, in the
  // editor, in the file and in the attribute.
  controller->autosaveDocuments();
  EXPECT_EQ(contents(file), "ASK {} LIMIT 1");

  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->textView()->toPlainText(), "ASK {}");
  EXPECT_EQ(document->endpointURL(), "http://saved/");
  EXPECT_EQ(contents(file), "ASK {}");
  EXPECT_EQ(extendedAttribute(file.toStdString(), kEndpointURLExtendedAttr), "http://saved/");
  // The edits that Revert dropped are one undo away.
  document->textView()->undo();
  EXPECT_EQ(document->textView()->toPlainText(), "ASK {} LIMIT 1");
}

TEST_F(SPARQLDocumentTest, ExecuteSendsTheEndpointWithoutSurroundingBlanks) {
  std::vector<std::string> endpoints;
  // Takes the place of the real sending: it records the endpoint and reports completion at once,
  // so no network is needed.
  BRVSPARQLDocument::setQueryRunner(
      [&endpoints](const std::string&, const std::string& endpoint, std::function<void()> done) {
        endpoints.push_back(endpoint);
        done();
      });
  auto* document = static_cast<BRVSPARQLDocument*>(
      controller->openUntitledDocumentOfType(BRVSPARQLDocument::kTypeIdentifier, false));
  document->endpointComboBox()->setStringValue(" http://e.example/sparql\t");
  document->executeQuery(false);
  // The runner is static and holds a reference to the local vector, so it must be removed before
  // this test returns.
  BRVSPARQLDocument::setQueryRunner(nullptr);
  EXPECT_EQ(endpoints, std::vector<std::string>{"http://e.example/sparql"});
  // The stored list also receives the address without its blanks, so one endpoint typed in two
  // ways does not become two entries.
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(),
            std::vector<std::string>{"http://e.example/sparql"});
}

struct EndpointCase {
  const char* name;
  Endpoints stored;
  const char* attribute;  // null: none
  // The text expected in the endpoint field once the file is open.
  const char* shown;
};

// A usable attribute wins; a missing, empty or undecodable one falls back to the first stored
// endpoint, and with no list the field stays empty.
TEST_F(SPARQLDocumentTest, TheFieldShowsTheFileEndpointOrTheFirstStoredOne) {
  const EndpointCase cases[] = {
      {"no attribute, no list", {}, nullptr, ""},
      {"no attribute", {"http://a/", "http://b/"}, nullptr, "http://a/"},
      {"empty attribute", {"http://a/"}, "", "http://a/"},
      {"attribute wins", {"http://a/"}, "http://file/", "http://file/"},
      {"attribute that is not UTF-8", {"http://a/"}, "http://\xff/", "http://a/"},
  };
  int n = 0;
  for (const EndpointCase& c : cases) {
    BRVSPARQLDocument::setDefaultEndpointURLs(c.stored);
    // The counter gives each case its own file, case0.rq, case1.rq and so on, so no attribute
    // carries over from the case before.
    QString file = path("case") + QString::number(n++) + ".rq";
    writeFile(file, "ASK {}");
    // A null pointer leaves the attribute unset, while an empty string is written as an empty
    // attribute; the table covers both.
    if (c.attribute) {
      ASSERT_TRUE(setExtendedAttribute(file.toStdString(), kEndpointURLExtendedAttr, c.attribute));
    }
    BRVSPARQLDocument* document = open(file);
    ASSERT_NE(document, nullptr) << c.name;
    EXPECT_EQ(document->endpointURL().toStdString(), c.shown) << c.name;
    // The count equals the size of the stored list, so a file's own endpoint is shown without
    // being added to the choices.
    EXPECT_EQ(document->endpointComboBox()->count(), static_cast<int>(c.stored.size())) << c.name;
    closeAndFlush(document);
  }
}

TEST_F(SPARQLDocumentTest, SavingAnEmptyEndpointWritesAnEmptyAttribute) {
  BRVSPARQLDocument::setDefaultEndpointURLs({"http://a/"});
  QString file = path("q.rq");
  writeFile(file, "ASK {}");
  BRVSPARQLDocument* document = open(file);
  document->endpointComboBox()->setStringValue(QString());
  ASSERT_TRUE(controller->saveDocumentAs(document, file));
  // The attribute is written empty and not removed. On reopening, an empty value counts as no
  // endpoint, so the first stored one appears again.
  EXPECT_EQ(extendedAttribute(file.toStdString(), kEndpointURLExtendedAttr), "");
  closeAndFlush(document);
  document = open(file);
  EXPECT_EQ(document->endpointURL(), "http://a/");
}

TEST_F(SPARQLDocumentTest, ChoosingOrTypingAnEndpointMarksTheDocumentEdited) {
  BRVSPARQLDocument::setDefaultEndpointURLs({"http://a/", "http://b/"});
  QString file = path("q.rq");
  writeFile(file, "ASK {}");

  BRVSPARQLDocument* document = open(file);
  QTest::keyClicks(document->endpointComboBox()->lineEdit(), "x");
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_TRUE(controller->saveDocument(document));
  EXPECT_FALSE(document->isDocumentEdited());

  // Choosing an entry of the list.
  document->endpointComboBox()->setCurrentIndex(1);
  emit document->endpointComboBox()->activated(1);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(document->endpointURL(), "http://b/");

  // Closing saves the change in place, so it is not lost.
  ASSERT_TRUE(closeAndFlush(document));
  EXPECT_EQ(extendedAttribute(file.toStdString(), kEndpointURLExtendedAttr), "http://b/");
}

TEST_F(SPARQLDocumentTest, UntitledDocumentsOfferTheStoredEndpoints) {
  BRVSPARQLDocument::setDefaultEndpointURLs({"http://a/", "http://b/"});
  auto* document = static_cast<BRVSPARQLDocument*>(controller->openUntitledDocumentOfType(
      QString::fromLatin1(BRVSPARQLDocument::kTypeIdentifier), false));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->endpointURL(), "http://a/");
  EXPECT_EQ(document->endpointComboBox()->count(), 2);
  // Filling the field from the stored list is not an edit, so an untouched new document stays
  // unmodified.
  EXPECT_FALSE(document->isDocumentEdited());

  // The list is read again when it opens, so later additions show up.
  BRVSPARQLDocument::addDefaultEndpointURL("http://c/");
  document->endpointComboBox()->reloadItems();
  EXPECT_EQ(document->endpointComboBox()->count(), 3);
  // Reloading grows the list from two entries to three but must not change the endpoint being
  // shown.
  EXPECT_EQ(document->endpointURL(), "http://a/");
}

TEST_F(SPARQLDocumentTest, AddingAnEndpointStoresTheSortedListWithoutDuplicates) {
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(), Endpoints{});
  BRVSPARQLDocument::setDefaultEndpointURLs({"Z", "X"});
  BRVSPARQLDocument::addDefaultEndpointURL("Y");
  // Adding sorts the whole list, not just the new entry: "Z", "X" plus "Y" gives "X", "Y", "Z".
  // Adding "X" a second time changes nothing.
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(), (Endpoints{"X", "Y", "Z"}));
  BRVSPARQLDocument::addDefaultEndpointURL("X");
  EXPECT_EQ(BRVSPARQLDocument::defaultEndpointURLs(), (Endpoints{"X", "Y", "Z"}));
}

TEST_F(SPARQLDocumentTest, LaunchingWithoutFilesOpensOneUntitledQuery) {
  // The result counts the documents opened, and the untitled one that stands in for missing files
  // counts as well.
  EXPECT_EQ(BRVFennowApplication::openDocumentsAtLaunch(controller.get(), {}), 1);
  ASSERT_EQ(controller->documents().size(), 1u);
  EXPECT_EQ(controller->documents()[0]->fileType(), BRVSPARQLDocument::kTypeIdentifier);
  EXPECT_TRUE(controller->documents()[0]->fileURL().isEmpty());
  controller->documents()[0]->window()->hide();
}

TEST_F(SPARQLDocumentTest, LaunchingWithFilesOpensThem) {
  writeFile(path("a.rq"), "ASK {}");
  writeFile(path("b.rq"), "ASK {}");
  EXPECT_EQ(BRVFennowApplication::openDocumentsAtLaunch(controller.get(),
                                                        {path("a.rq"), path("b.rq")}),
            2);
  EXPECT_EQ(controller->documents().size(), 2u);
  // Nothing that can be opened: an untitled query instead, so there is a window.
  controller->closeAllDocuments();
  processQueuedEvents();
  // The missing file raises one alert and is not counted; the 1 is the untitled query opened in
  // its place.
  EXPECT_EQ(BRVFennowApplication::openDocumentsAtLaunch(controller.get(), {path("none.rq")}), 1);
  EXPECT_TRUE(controller->documents()[0]->fileURL().isEmpty());
  EXPECT_EQ(alerts.messages.size(), 1u);
  for (BRVDocument* document : controller->documents()) document->window()->hide();
}

}  // namespace
