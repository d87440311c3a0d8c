/*
 * Tests result documents through the real controller, window and table view, from opening a file
 * to saving it again. The fixture gives each test a folder and a controller whose save panel is
 * replaced by a stored answer. Tests write a file, open it, drive the table with mouse or keyboard
 * events, and compare what the view's model shows or what the saved file holds. Since windows work
 * through the event queue, queued events have to be processed after opening, closing or resizing
 * before the outcome is checked.
 */
#include "Fennow/BRVResultDocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMouseEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "Fennow/BRVFennowApplication.h"
#include "Fennow/BRVResultsTableView.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/BRVSPARQLDocument.h"
#include "Fennow/Documents/BRVDocumentController.h"
#include "Fennow/support/QtTestApplication.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Log.h"

namespace {

// The rows are out of order in both columns, Alice has no age, and the ages 9 and 10 tell sorting
// by number from sorting by text.
const char* kResults = R"(<?xml version="1.0"?>
<sparql xmlns="http://www.w3.org/2005/sparql-results#">
  <head><variable name="name"/><variable name="age"/></head>
  <results>
    <result><binding name="name"><literal>Carol</literal></binding>
            <binding name="age"><literal datatype="http://www.w3.org/2001/XMLSchema#integer">9</literal></binding></result>
    <result><binding name="name"><literal>Alice</literal></binding></result>
    <result><binding name="name"><literal>Bob</literal></binding>
            <binding name="age"><literal datatype="http://www.w3.org/2001/XMLSchema#integer">10</literal></binding></result>
  </results>
</sparql>
)";

const char* kJSONResults = R"({"head": {"vars": ["s"]},
 "results": {"bindings": [{"s": {"type": "uri", "value": "http://example.org/b"}},
                          {"s": {"type": "uri", "value": "http://example.org/a"}}]}})";

class ResultDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder outlives the tests of this suite. The variable is set before the
    // application is created, so that settings are looked up there and not in the user's own
    // folder.
    static QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    qtTestApplication();
  }
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    controller = std::make_unique<BRVDocumentController>();
    // Window frames are stored in the test's folder, so one test's window sizes don't reach the
    // next.
    controller->setWindowStatePath(folder.filePath("frames.ini"));
    BRVFennowApplication::registerDocumentTypes(controller.get());
    // Stands in for the dialog: it notes what was proposed and returns panelAnswer as it is at
    // that moment. An empty answer counts as cancelling.
    controller->savePanel = [this](BRVDocument*, const QString& suggested,
                                   const BRVDocumentType& type) {
      suggestedPaths.push_back(suggested);
      panelTypes.push_back(type.identifier);
      return panelAnswer;
    };
  }
  void TearDown() override {
    // The controller goes first, then the events its closing has queued are delivered, while the
    // folder and the recorder still exist.
    controller.reset();
    processQueuedEvents();
  }

  QString path(const QString& name) const { return folder.filePath(name); }
  // Returns null when the file can't be opened. The cast is unchecked, so call this for result
  // files only. The window is shown because clicks on the header and column widths need a real
  // layout.
  BRVResultDocument* open(const QString& file) {
    auto* document = static_cast<BRVResultDocument*>(
        controller->openDocumentWithContentsOfURL(file, false, nullptr));
    if (document) {
      document->window()->show();
      processQueuedEvents();
    }
    return document;
  }
  // What the table shows, row by row, cells joined with "|".
  static std::vector<std::string> shown(BRVResultDocument* document) {
    // Read through the view's own model, so the rows come in their sorted order. An unbound cell
    // adds an empty string: Alice without an age gives "Alice|".
    QAbstractItemModel* model = document->tableView()->model();
    std::vector<std::string> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < model->columnCount(); ++c)
        cells << model->data(model->index(r, c)).toString();
      rows.push_back(cells.join(QLatin1Char('|')).toStdString());
    }
    return rows;
  }
  static std::vector<std::string> headers(BRVResultDocument* document) {
    QAbstractItemModel* model = document->tableView()->model();
    std::vector<std::string> names;
    for (int c = 0; c < model->columnCount(); ++c)
      names.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    return names;
  }
  static void clickHeader(BRVResultDocument* document, int section) {
    QHeaderView* header = document->tableView()->horizontalHeader();
    // The middle of the section, well away from its edges, where a press would start a resize
    // instead of a sort.
    QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                  header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  }
  static std::pair<int, Qt::SortOrder> indicator(BRVResultDocument* document) {
    QHeaderView* header = document->tableView()->horizontalHeader();
    // The section is -1 while no indicator is shown; the order given with it then means nothing.
    if (!header->isSortIndicatorShown()) return {-1, Qt::AscendingOrder};
    return {header->sortIndicatorSection(), header->sortIndicatorOrder()};
  }

  QTemporaryDir folder;
  std::unique_ptr<BRVDocumentController> controller;
  AlertRecorder alerts;
  std::vector<QString> suggestedPaths;
  std::vector<QString> panelTypes;
  QString panelAnswer;
};

TEST_F(ResultDocumentTest, OpensAFileWithOneColumnPerVariable) {
  BRVResultDocument* document = open(path("r.srx"));
  EXPECT_EQ(document, nullptr);  // no such file
  writeFile(path("r.srx"), kResults);
  // Drops what the failed open reported, so that the check at the end covers the second open
  // alone.
  alerts.messages.clear();
  document = open(path("r.srx"));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(headers(document), (std::vector<std::string>{"name", "age"}));
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Carol|9", "Alice|", "Bob|10"}));
  // Nothing is sorted until the first click: the rows stand as in the file.
  EXPECT_EQ(indicator(document).first, -1);
  EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(ResultDocumentTest, SortedByClicksSavedAndReopenedInTheSortedOrder) {
  writeFile(path("r.srx"), kResults);
  BRVResultDocument* document = open(path("r.srx"));
  ASSERT_NE(document, nullptr);

  clickHeader(document, 1);  // age: unbound first, then by value
  // 9 comes before 10, so the values are compared as numbers; as text "10" would come first.
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Alice|", "Carol|9", "Bob|10"}));
  EXPECT_EQ(indicator(document), std::make_pair(1, Qt::AscendingOrder));

  clickHeader(document, 1);  // the same column again: reversed
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Bob|10", "Carol|9", "Alice|"}));
  EXPECT_EQ(indicator(document), std::make_pair(1, Qt::DescendingOrder));

  clickHeader(document, 0);  // another column: ascending by it
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Alice|", "Bob|10", "Carol|9"}));
  EXPECT_EQ(indicator(document), std::make_pair(0, Qt::AscendingOrder));
  clickHeader(document, 0);
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Carol|9", "Bob|10", "Alice|"}));

  // The last click left the names in descending order, and that order is what must reach the file.
  ASSERT_TRUE(controller->saveDocumentAs(document, path("sorted.srx")));
  // Closed first, so that the next open starts from what was written to disk.
  ASSERT_TRUE(controller->closeDocument(document));
  processQueuedEvents();

  document = open(path("sorted.srx"));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(headers(document), (std::vector<std::string>{"name", "age"}));
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Carol|9", "Bob|10", "Alice|"}));
  // A file that never came from an endpoint carries no attributes.
  EXPECT_TRUE(extendedAttributeNames(path("sorted.srx").toStdString()).empty());
  EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(ResultDocumentTest, JSONResultsAreSavedAsANewXMLFile) {
  writeFile(path("r.srj"), kJSONResults);
  BRVResultDocument* document = open(path("r.srj"));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(shown(document), (std::vector<std::string>{"http://example.org/b", "http://example.org/a"}));
  clickHeader(document, 0);

  panelAnswer = path("r.srx");
  ASSERT_TRUE(controller->saveDocument(document));
  // Saving asked once for a place, although the document has a file: results read from JSON are
  // not written back as JSON. The proposal is the old name with the extension changed to srx.
  ASSERT_EQ(suggestedPaths.size(), 1u);
  EXPECT_EQ(suggestedPaths[0], path("r.srx"));
  EXPECT_EQ(panelTypes[0], BRVResultDocument::kXMLTypeIdentifier);
  EXPECT_EQ(contents(path("r.srj")), kJSONResults);
  // After the save the document belongs to the new file and has its type, so later saves go there.
  EXPECT_EQ(document->fileURL(), path("r.srx"));
  EXPECT_EQ(document->fileType(), BRVResultDocument::kXMLTypeIdentifier);
  EXPECT_TRUE(contents(path("r.srx")).startsWith("<?xml version=\"1.0\"?><sparql"));

  // Cancelling the panel writes nothing at all.
  writeFile(path("s.json"), kJSONResults);
  BRVResultDocument* other = open(path("s.json"));
  ASSERT_NE(other, nullptr);
  panelAnswer.clear();
  EXPECT_FALSE(controller->saveDocument(other));
  EXPECT_EQ(contents(path("s.json")), kJSONResults);
  // Autosaving must leave the JSON file alone too, even after the user has refused to name another
  // one.
  controller->autosaveDocuments();
  EXPECT_EQ(contents(path("s.json")), kJSONResults);
}

TEST_F(ResultDocumentTest, AnAnswerWithoutRowsKeepsItsHead) {
  writeFile(path("empty.srx"),
            "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">"
            "<head><variable name=\"a\"/><variable name=\"b\"/></head><results></results></sparql>");
  BRVResultDocument* document = open(path("empty.srx"));
  ASSERT_NE(document, nullptr);
  // The headers say that the query ran and found nothing.
  EXPECT_EQ(headers(document), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(shown(document).empty());
  ASSERT_TRUE(controller->saveDocumentAs(document, path("saved.srx")));
  // Compared byte for byte, so a change in the writer's line breaks or tabs has to be made here as
  // well. The results element is written even when it is empty.
  EXPECT_EQ(contents(path("saved.srx")),
            "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n"
            "<head>\n\t<variable name=\"a\"/>\n\t<variable name=\"b\"/>\n</head>\n"
            "<results>\n</results>\n</sparql>\n");
}

TEST_F(ResultDocumentTest, ABooleanAnswerIsSavedInTheBooleanForm) {
  writeFile(path("ask.srj"), R"({"head": {}, "boolean": true})");
  BRVResultDocument* document = open(path("ask.srj"));
  ASSERT_NE(document, nullptr);
  // Shown as a one-cell table.
  EXPECT_EQ(headers(document), std::vector<std::string>{"boolean"});
  EXPECT_EQ(shown(document), std::vector<std::string>{"true"});
  ASSERT_TRUE(controller->saveDocumentAs(document, path("ask.srx")));
  QByteArray saved = contents(path("ask.srx"));
  // The boolean element takes the place of the results element; a file must not have both.
  EXPECT_TRUE(saved.contains("<boolean>true</boolean>")) << saved.toStdString();
  EXPECT_FALSE(saved.contains("<results>")) << saved.toStdString();

  // And it reads back as the same answer.
  ASSERT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  document = open(path("ask.srx"));
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->table().rowCount(), 1u);
  // In the table's data the answer sits under the key ".bool", while the column header reads
  // "boolean".
  EXPECT_EQ(document->table().results()[0].objectForKey(".bool")->value(), "true");
}

TEST_F(ResultDocumentTest, AnASKAnswerFromAnEndpointShowsItsValue) {
  writeFile(path("ask.srx"),
            "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">"
            "<head></head><boolean>false</boolean></sparql>");
  // An answer from an endpoint comes in this way, with its type given by the caller, and not
  // through open().
  auto* document = static_cast<BRVResultDocument*>(controller->reopenDocumentForURL(
      path("ask.srx"), BRVResultDocument::kXMLTypeIdentifier, true, nullptr));
  ASSERT_NE(document, nullptr);
  processQueuedEvents();
  EXPECT_EQ(headers(document), std::vector<std::string>{"boolean"});
  EXPECT_EQ(shown(document), std::vector<std::string>{"false"});
}

TEST_F(ResultDocumentTest, EditCopyPutsTheSelectedRowsOnTheClipboard) {
  writeFile(path("r.srx"), kResults);
  BRVResultDocument* document = open(path("r.srx"));
  ASSERT_NE(document, nullptr);
  QTableView* table = document->tableView();
  table->setFocus();
  table->selectRow(0);
  // Select without Clear adds row 2 to row 0. The gap between them shows that just the selected
  // rows are copied, not the range from first to last.
  table->selectionModel()->select(table->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::clipboard()->clear();
  QAction* copy = nullptr;
  // The command is found by its label, ampersand included, so renaming the menu item breaks this
  // search.
  for (QAction* action : document->window()->findChildren<QAction*>())
    if (action->text() == "&Copy") copy = action;
  ASSERT_NE(copy, nullptr);
  LogCapture log;
  // Through the menu command, as the user chooses it; the focus is on the table.
  QApplication::setActiveWindow(document->window());
  // A widget can have the focus only in the active window, so the window is activated first and
  // the focus set again after it.
  table->setFocus();
  processQueuedEvents();
  ASSERT_EQ(QApplication::focusWidget(), table);
  copy->trigger();
  // A tab between cells and a newline after each row, the last one too.
  EXPECT_EQ(QApplication::clipboard()->text(), "Carol\t9\nBob\t10\n");
  EXPECT_FALSE(log.contains("No such method"));

  // Emptied so that the text from the menu command can't pass for the result of the key press.
  QApplication::clipboard()->clear();
  table->clearSelection();
  table->selectionModel()->select(table->model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keySequence(table, QKeySequence::Copy);
  // The unbound age leaves an empty cell, but its tab stays, so the columns still line up when
  // pasted.
  EXPECT_EQ(QApplication::clipboard()->text(), "Alice\t\n");
}

TEST_F(ResultDocumentTest, ColumnsShareTheWidthAtFirstAndTheUserCanResizeThem) {
  writeFile(path("r.srx"), kResults);
  BRVResultDocument* document = open(path("r.srx"));
  ASSERT_NE(document, nullptr);
  QHeaderView* header = document->tableView()->horizontalHeader();
  const int viewport = document->tableView()->viewport()->width();
  // Interactive lets the user drag the edges; in the Stretch mode Qt would keep sharing out the
  // width and refuse the drag.
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_EQ(header->sectionSize(0), header->sectionSize(1));
  // Two equal columns can't fill an odd width: 601 pixels give 300 each and leave one over.
  EXPECT_NEAR(header->sectionSize(0) * 2, viewport, 2);

  // A dragged edge stays where the user put it, also when the window grows.
  QPoint edge(header->sectionViewportPosition(1) - 1, header->height() / 2);
  // The press lands one pixel left of where the second column starts, on the edge that resizes the
  // first.
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  // Built by hand so that it carries the left button as held down; without it the header would not
  // take the move as part of a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(-60, 0)),
                   header->viewport()->mapToGlobal(QPointF(edge + QPoint(-60, 0))), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &move);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(-60, 0));
  const int dragged = header->sectionSize(0);
  // The edge was moved by 60 pixels and 30 are asked for, which leaves room for rounding. With a
  // viewport of 600 the column goes from 300 to about 240 and must be below 270.
  EXPECT_LT(dragged, viewport / 2 - 30);
  document->window()->resize(900, 500);
  processQueuedEvents();
  EXPECT_EQ(header->sectionSize(0), dragged);

  // A revert to the same columns keeps them and their widths, also with other rows.
  QByteArray fewer(kResults);
  // Takes out Alice, leaving two rows. The text must match kResults exactly, or nothing is
  // replaced and the row count below fails.
  fewer.replace("<result><binding name=\"name\"><literal>Alice</literal></binding></result>", "");
  writeFile(path("r.srx"), fewer);
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  processQueuedEvents();
  EXPECT_EQ(document->tableView()->model()->rowCount(), 2);
  EXPECT_EQ(header->sectionSize(0), dragged);
}

TEST_F(ResultDocumentTest, UnreadableXMLOpensNoWindow) {
  // Well-formed XML, but with an element that has no place inside results, so it is the results
  // parser and not the XML syntax that fails.
  writeFile(path("bad.srx"),
            "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">"
            "<head></head><results><oops/></results></sparql>");
  LogCapture log;
  EXPECT_EQ(open(path("bad.srx")), nullptr);
  EXPECT_TRUE(controller->documents().empty());
  // One failure gives one alert. The checks below fix its beginning and the mention of a tag, and
  // leave the rest of the wording free.
  ASSERT_EQ(alerts.messages.size(), 1u);
  EXPECT_EQ(alerts.messages[0].rfind("Failed to read data: Error parsing SPARQL results: ", 0), 0u);
  EXPECT_NE(alerts.messages[0].find("Unexpected XML tag <"), std::string::npos) << alerts.messages[0];
  // The same error goes to the log, but there the line starts with the parser's message, without
  // the "Failed to read data: " of the alert.
  bool logged = false;
  for (const std::string& line : log.lines())
    logged = logged || line.rfind("Error parsing SPARQL results: ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(ResultDocumentTest, AnAnswerFromAnEndpointKeepsWhereItCameFrom) {
  QString download = path("sparql-result-download.srx");
  writeFile(download, kResults);
  std::string file = download.toStdString();
  // The attributes have to be on the file before the document is made from it, as its origin is
  // taken from there. If the file system can't store them, the test stops here.
  ASSERT_TRUE(setExtendedAttribute(file, kEndpointURLExtendedAttr, "http://e.example/sparql"));
  ASSERT_TRUE(setExtendedAttribute(file, kSPARQLQueryExtendedAttr, "SELECT * {}"));
  ASSERT_TRUE(setExtendedAttribute(file, kEndpointHTTPResponseHeaderExtendedAttr,
                                   "{\n  \"Content-Type\": \"application/sparql-results+xml\"\n}"));
  auto* document = static_cast<BRVResultDocument*>(controller->reopenDocumentForURL(
      download, BRVResultDocument::kXMLTypeIdentifier, false, nullptr));
  ASSERT_NE(document, nullptr);
  // Without a file of its own the document must ask for a place when saved, so the download is not
  // taken for the user's file.
  EXPECT_TRUE(document->fileURL().isEmpty());
  ASSERT_TRUE(document->origin().has_value());

  panelAnswer = path("answer.srx");
  ASSERT_TRUE(controller->saveDocument(document));
  std::string saved = path("answer.srx").toStdString();
  // Read from the new file: the document has carried the values over from the download, and the
  // header text keeps its line breaks.
  EXPECT_EQ(extendedAttribute(saved, kEndpointURLExtendedAttr), "http://e.example/sparql");
  EXPECT_EQ(extendedAttribute(saved, kSPARQLQueryExtendedAttr), "SELECT * {}");
  EXPECT_EQ(extendedAttribute(saved, kEndpointHTTPResponseHeaderExtendedAttr),
            "{\n  \"Content-Type\": \"application/sparql-results+xml\"\n}");
  for (const std::string& name : extendedAttributeNames(saved))
    EXPECT_EQ(std::string(name).find("TODO"), std::string::npos);
}

TEST_F(ResultDocumentTest, RevertKeepsTheSortState) {
  writeFile(path("r.srx"), kResults);
  BRVResultDocument* document = open(path("r.srx"));
  ASSERT_NE(document, nullptr);
  clickHeader(document, 0);
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  // The revert brings back the order of the file, while the table still remembers "name" as the
  // column last clicked.
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Carol|9", "Alice|", "Bob|10"}));
  EXPECT_EQ(document->table().lastColumn(), "name");
  // The next click on that column reverses what is shown.
  clickHeader(document, 0);
  // The rows are turned round and not sorted again: Carol, Alice, Bob becomes Bob, Alice, Carol,
  // where a descending sort would give Carol, Bob, Alice.
  EXPECT_EQ(shown(document), (std::vector<std::string>{"Bob|10", "Alice|", "Carol|9"}));
}

}  // namespace
