/*
 * Drives a document controller against real files in a temporary folder, using a small plain-text
 * document type. The fixture replaces the save panel and the save question with callbacks that
 * record each call and return an answer the test has set beforehand. Tests open, edit, save,
 * autosave, revert and close documents, then compare the files on disk, the edited flag and the
 * recorded calls. Where a test goes on after a close, it usually runs the queued events first,
 * deferred deletions included, so that a later open starts afresh.
 */
#include "Fennow/Documents/BRVDocumentController.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "Fennow/Documents/BRVDocument.h"
#include "Fennow/support/QtTestApplication.h"
#include "Platform/UserDefaults.h"

namespace {

// A document of plain text, enough to drive the controller.
class TextDocument : public BRVDocument {
 public:
  explicit TextDocument(QString type) : BRVDocument(std::move(type)) {}

  QString text() const { return editor_->toPlainText(); }
  // Stands for a user's edit. Nothing in this class links the editor to the document, so the
  // edited flag has to be set by hand; readFromData() changes the same text without setting it.
  void type(const QString& text) {
    editor_->setPlainText(text);
    setDocumentEdited(true);
  }

  // Contents that begin with "BAD" are refused before the editor is touched, which gives tests a
  // file that exists and has a known type but cannot be read. The editor is null until
  // makeWindow() has run, so a window must exist before the first read.
  bool readFromData(const QByteArray& data, const QString&, Error* error) override {
    if (data.startsWith("BAD")) {
      Error::set(error, "test", 1, "bad data");
      return false;
    }
    editor_->setPlainText(QString::fromUtf8(data));
    return true;
  }
  // The requested type decides the format, not the document's own type: "keep me" is written as
  // "KEEP ME" for "test.upper". The contents of a saved file therefore show which type the save
  // asked for.
  QByteArray dataOfType(const QString& type, Error*) override {
    return type == "test.upper" ? editor_->toPlainText().toUpper().toUtf8()
                                : editor_->toPlainText().toUtf8();
  }
  // Equals the file's type until setSaveType() is called. Setting another type creates the case in
  // which the document can no longer be written back in the format it was read from.
  QString saveType() const override { return saveType_.isEmpty() ? fileType() : saveType_; }
  void setSaveType(QString type) { saveType_ = std::move(type); }

 protected:
  std::unique_ptr<QMainWindow> makeWindow() override {
    auto window = std::make_unique<QMainWindow>();
    // The window owns the editor as its Qt parent, so editor_ is a borrowed pointer that must not
    // be used after the window is gone.
    editor_ = new QPlainTextEdit(window.get());
    window->setCentralWidget(editor_);
    return window;
  }

 private:
  QPlainTextEdit* editor_ = nullptr;
  QString saveType_;
};

class DocumentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtTestApplication();
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // folder that was never made.
    ASSERT_TRUE(folder.isValid());
    controller = std::make_unique<BRVDocumentController>();
    // Frames and kept versions go below the scratch folder, so one test's state cannot reach
    // another, and a test can list the versions that remain.
    controller->setWindowStatePath(folder.filePath("state/frames.ini"));
    controller->setSavedVersionsFolder(folder.filePath("versions"));
    controller->registerType({"test.text", "Text", {"txt", "text"},
                              [] { return std::make_unique<TextDocument>("test.text"); }});
    controller->registerType({"test.upper", "Upper", {"up"},
                              [] { return std::make_unique<TextDocument>("test.upper"); }});
    controller->setDefaultType("test.text");
    // An empty panelAnswer, the initial value, plays the part of a cancelled panel. The calls are
    // recorded even then, so the vectors count panels shown, not files saved.
    controller->savePanel = [this](BRVDocument*, const QString& suggested,
                                   const BRVDocumentType& type) {
      suggestedPaths.push_back(suggested);
      panelTypes.push_back(type.identifier);
      return panelAnswer;
    };
    controller->askToSaveChanges = [this](BRVDocument*) {
      ++questions;
      return choice;
    };
  }
  void TearDown() override {
    // The callbacks refer to fields declared after the controller, which would be destroyed before
    // it. Resetting it here ends its life while they, and the folder, still exist.
    controller.reset();
    processQueuedEvents();
  }

  // The downcast holds because both registered types create a TextDocument, and a null result
  // stays null through it.
  TextDocument* open(const QString& name, Error* error = nullptr) {
    return static_cast<TextDocument*>(
        controller->openDocumentWithContentsOfURL(folder.filePath(name), false, error));
  }

  QTemporaryDir folder;
  std::unique_ptr<BRVDocumentController> controller;
  // Keeps a failing save from opening a modal box, which would block the test run.
  AlertRecorder alerts;
  std::vector<QString> suggestedPaths;
  std::vector<QString> panelTypes;
  QString panelAnswer;
  int questions = 0;
  // With Cancel as the starting answer, a question that a test did not expect makes the close fail
  // instead of dropping the text.
  BRVDocumentController::SaveChoice choice = BRVDocumentController::SaveChoice::Cancel;
};

TEST_F(DocumentControllerTest, TypesAreFoundByIdentifierAndExtension) {
  EXPECT_EQ(controller->typeForFileURL("/x/a.txt")->identifier, "test.text");
  EXPECT_EQ(controller->typeForFileURL("/x/a.TEXT")->identifier, "test.text");
  EXPECT_EQ(controller->typeForFileURL("/x/a.up")->identifier, "test.upper");
  EXPECT_EQ(controller->typeForFileURL("/x/a.doc"), nullptr);
  // Here "txt" is the whole file name and not an extension, so no type matches. The lookup ignores
  // case, as "a.TEXT" shows, but does not fall back to the default type.
  EXPECT_EQ(controller->typeForFileURL("/x/txt"), nullptr);
  EXPECT_EQ(controller->typeForIdentifier("test.upper")->name, "Upper");
  EXPECT_EQ(controller->typeForIdentifier("nope"), nullptr);
}

TEST_F(DocumentControllerTest, OpeningReadsTheFileOnceAndReusesTheOpenDocument) {
  writeFile(folder.filePath("a.txt"), "hello");
  TextDocument* document = open("a.txt");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->text(), "hello");
  EXPECT_EQ(document->fileURL(), folder.filePath("a.txt"));
  EXPECT_EQ(document->displayName(), "a.txt");
  EXPECT_FALSE(document->isDocumentEdited());
  // The same pointer, together with a count of one, shows that the second open returned the
  // existing document.
  EXPECT_EQ(open("a.txt"), document);
  EXPECT_EQ(controller->documents().size(), 1u);
}

TEST_F(DocumentControllerTest, FilesThatCannotBeOpenedMakeNoDocument) {
  writeFile(folder.filePath("bad.txt"), "BAD");
  writeFile(folder.filePath("a.doc"), "x");
  Error error;
  // The three failures differ: contents the document refuses, a file that does not exist, and an
  // extension without a registered type. Each must return null and leave no half-opened document
  // in the controller's list.
  EXPECT_EQ(open("bad.txt", &error), nullptr);
  EXPECT_EQ(error.description(), "bad data");
  EXPECT_EQ(open("missing.txt"), nullptr);
  EXPECT_EQ(open("a.doc", &error), nullptr);
  EXPECT_NE(error.description().find("a.doc"), std::string::npos);
  EXPECT_TRUE(controller->documents().empty());
}

TEST_F(DocumentControllerTest, SaveWritesInPlaceAndClearsTheEditedState) {
  writeFile(folder.filePath("a.txt"), "old");
  TextDocument* document = open("a.txt");
  document->type("new");
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->window()->isWindowModified());
  EXPECT_TRUE(controller->saveDocument(document));
  EXPECT_EQ(contents(folder.filePath("a.txt")), "new");
  EXPECT_FALSE(document->isDocumentEdited());
  // The document has a file and its save type equals its file type, so the panel must not appear.
  EXPECT_TRUE(suggestedPaths.empty());
}

TEST_F(DocumentControllerTest, UntitledDocumentsAskWhereToSave) {
  BRVDocument* first = controller->openUntitledDocumentOfType("test.text", false);
  BRVDocument* second = controller->openUntitledDocumentOfType("test.text", false);
  EXPECT_EQ(first->displayName(), "Untitled");
  EXPECT_EQ(second->displayName(), "Untitled 2");
  static_cast<TextDocument*>(first)->type("text");

  panelAnswer.clear();  // cancelled
  // A cancelled panel counts as a failed save, and the document stays without a file.
  EXPECT_FALSE(controller->saveDocument(first));
  EXPECT_TRUE(first->fileURL().isEmpty());

  panelAnswer = folder.filePath("saved.txt");
  EXPECT_TRUE(controller->saveDocument(first));
  EXPECT_EQ(first->fileURL(), panelAnswer);
  EXPECT_EQ(first->displayName(), "saved.txt");
  // "[*]" is Qt's placeholder for the modified mark; Qt shows an asterisk there only while the
  // window is marked as modified.
  EXPECT_EQ(first->window()->windowTitle(), "saved.txt[*]");
  EXPECT_EQ(contents(panelAnswer), "text");
  // The cancelled attempt counts as well, hence two panels for one file.
  ASSERT_EQ(suggestedPaths.size(), 2u);
  // The suggestion joins the display name with "txt", the first of the two extensions registered
  // for the type.
  EXPECT_TRUE(suggestedPaths[0].endsWith("Untitled.txt"));
}

TEST_F(DocumentControllerTest, ASaveInAnotherFormatNeverOverwritesTheFileInPlace) {
  writeFile(folder.filePath("a.txt"), "keep me");
  TextDocument* document = open("a.txt");
  document->setSaveType("test.upper");
  panelAnswer = folder.filePath("a.up");
  EXPECT_TRUE(controller->saveDocument(document));
  EXPECT_EQ(contents(folder.filePath("a.txt")), "keep me");
  EXPECT_EQ(contents(folder.filePath("a.up")), "KEEP ME");
  ASSERT_EQ(suggestedPaths.size(), 1u);
  // The suggestion keeps the folder and base name but takes the new type's extension, so a.txt
  // becomes a.up. After the save the document belongs to the new file and type.
  EXPECT_EQ(suggestedPaths[0], folder.filePath("a.up"));
  EXPECT_EQ(panelTypes[0], "test.upper");
  EXPECT_EQ(document->fileType(), "test.upper");
  EXPECT_EQ(document->fileURL(), folder.filePath("a.up"));
}

TEST_F(DocumentControllerTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  writeFile(folder.filePath("a.txt"), "old contents");
  TextDocument* document = open("a.txt");
  // 100000 bytes of text against the limit of 1000 set below, so the write cannot complete.
  document->type(QString(100000, QLatin1Char('x')));

  // A file-size limit makes the write fail part-way, whoever runs the test.
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write returns an error that the
  // save code can handle.
  auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; the untouched hard limit lets an ordinary user raise it again
  // afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = controller->saveDocument(document);
  // The limit covers the whole process, so it is lifted before any expectation can write output of
  // its own.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(contents(folder.filePath("a.txt")), "old contents");
  // Lists regular files of the top folder only, so subfolders such as "versions" do not matter,
  // while a leftover temporary file beside a.txt would show.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"a.txt"});
  ASSERT_EQ(alerts.messages.size(), 1u);
  EXPECT_NE(alerts.messages[0].find("a.txt"), std::string::npos);
}

TEST_F(DocumentControllerTest, RevertReadsTheFileAgain) {
  writeFile(folder.filePath("a.txt"), "saved");
  TextDocument* document = open("a.txt");
  document->type("changed");
  EXPECT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->text(), "saved");
  EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentControllerTest, AutosaveNeverTakesTheVersionTheUserSaved) {
  const QString file = folder.filePath("a.txt");
  writeFile(file, "saved");
  TextDocument* document = open("a.txt");
  document->type("edited");
  // Autosave overwrites a.txt itself, so the revert below works only if "saved" was kept elsewhere
  // first.
  controller->autosaveDocuments();
  EXPECT_EQ(contents(file), "edited");
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->text(), "saved");
  // Reverting restores the file too, not just the text in the editor.
  EXPECT_EQ(contents(file), "saved");

  // Across a close and an open: the file shows the autosaved edits, Revert the saved text.
  document->type("edited again");
  // Closing writes the edits in place like an autosave: it must not turn them into the version
  // that Revert goes back to.
  ASSERT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  EXPECT_EQ(contents(file), "edited again");
  document = open("a.txt");
  EXPECT_EQ(document->text(), "edited again");
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->text(), "saved");

  // An explicit save is the new version to go back to.
  document->type("v2");
  ASSERT_TRUE(controller->saveDocument(document));
  document->type("v3");
  controller->autosaveDocuments();
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  // The explicit save moved the kept version forward, so the result is "v2" and neither "v3" nor
  // the older "saved".
  EXPECT_EQ(document->text(), "v2");
  EXPECT_EQ(contents(file), "v2");

  // A change made by someone else is what the file holds now: it is not undone.
  ASSERT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  // Written while no document is open, so the file no longer holds what the controller last wrote,
  // and "v2" must not come back.
  writeFile(file, "from outside");
  document = open("a.txt");
  document->type("mine");
  controller->autosaveDocuments();
  ASSERT_TRUE(controller->revertDocumentToSaved(document, nullptr));
  EXPECT_EQ(document->text(), "from outside");
  ASSERT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  // Nothing is left to recover, so nothing is kept.
  EXPECT_TRUE(QDir(folder.filePath("versions")).entryList(QDir::Files).isEmpty());
}

TEST_F(DocumentControllerTest, WithoutAKeptVersionTheFileIsNotAutosavedOver) {
  writeFile(folder.filePath("a.txt"), "saved");
  writeFile(folder.filePath("not-a-folder"), "");
  // The parent of this path is a regular file, so the folder cannot be created and no version can
  // be kept. Autosave must then leave the file alone and the document edited, or the saved text
  // would be lost.
  controller->setSavedVersionsFolder(folder.filePath("not-a-folder/versions"));
  TextDocument* document = open("a.txt");
  document->type("edited");
  controller->autosaveDocuments();
  EXPECT_EQ(contents(folder.filePath("a.txt")), "saved");
  EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentControllerTest, WindowFramesLiveInTheSettingsFolder) {
  QTemporaryDir config;
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  // The fixture's controller has had its path replaced; a new one is needed to see the default.
  // Both paths are read while the variable points to the scratch folder.
  BRVDocumentController fresh;
  const QString frames = fresh.windowStatePath();
  const QString settings = QString::fromStdString(UserDefaults::pathForDomain(UserDefaults::kStandardDomain));
  qputenv("XDG_CONFIG_HOME", old);
  EXPECT_EQ(QFileInfo(frames).absolutePath(), QFileInfo(settings).absolutePath());
  EXPECT_TRUE(frames.startsWith(config.path()));
}

TEST_F(DocumentControllerTest, ClosingSavesEditedFilesInPlaceWithoutAsking) {
  writeFile(folder.filePath("a.txt"), "old");
  TextDocument* document = open("a.txt");
  document->type("edited");
  EXPECT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(contents(folder.filePath("a.txt")), "edited");
  EXPECT_TRUE(controller->documents().empty());
}

TEST_F(DocumentControllerTest, ClosingAnEditedUntitledDocumentAsks) {
  auto* document =
      static_cast<TextDocument*>(controller->openUntitledDocumentOfType("test.text", false));
  document->type("draft");

  choice = BRVDocumentController::SaveChoice::Cancel;
  EXPECT_FALSE(controller->closeDocument(document));
  EXPECT_EQ(controller->documents().size(), 1u);

  choice = BRVDocumentController::SaveChoice::Save;
  // Save on a document without a file goes on to the panel, so the panel needs an answer as well.
  panelAnswer = folder.filePath("draft.txt");
  EXPECT_TRUE(controller->closeDocument(document));
  processQueuedEvents();
  EXPECT_EQ(contents(folder.filePath("draft.txt")), "draft");

  auto* other =
      static_cast<TextDocument*>(controller->openUntitledDocumentOfType("test.text", false));
  other->type("lost");
  choice = BRVDocumentController::SaveChoice::DontSave;
  EXPECT_TRUE(controller->closeDocument(other));
  // One question for each of the three closes: Cancel, Save and DontSave.
  EXPECT_EQ(questions, 3);
  EXPECT_TRUE(controller->documents().empty());
}

TEST_F(DocumentControllerTest, ClosingTheWindowClosesTheDocument) {
  writeFile(folder.filePath("a.txt"), "x");
  TextDocument* document = open("a.txt");
  document->window()->show();
  // Closes the window directly instead of through the controller, which must still drop the
  // document.
  document->window()->close();
  processQueuedEvents();
  EXPECT_TRUE(controller->documents().empty());
}

TEST_F(DocumentControllerTest, AutosaveWritesEditedDocumentsThatHaveAFile) {
  writeFile(folder.filePath("a.txt"), "a");
  TextDocument* withFile = open("a.txt");
  auto* untitled =
      static_cast<TextDocument*>(controller->openUntitledDocumentOfType("test.text", false));
  writeFile(folder.filePath("b.txt"), "b");
  TextDocument* otherFormat = open("b.txt");
  otherFormat->setSaveType("test.upper");

  withFile->type("a2");
  untitled->type("u");
  otherFormat->type("b2");
  // Only a.txt can be written without asking. The untitled document has no file, and b.txt would
  // change format, so both stay edited and no question appears.
  controller->autosaveDocuments();
  EXPECT_EQ(contents(folder.filePath("a.txt")), "a2");
  EXPECT_FALSE(withFile->isDocumentEdited());
  EXPECT_TRUE(untitled->isDocumentEdited());
  EXPECT_EQ(contents(folder.filePath("b.txt")), "b");
  EXPECT_TRUE(otherFormat->isDocumentEdited());
  EXPECT_EQ(questions, 0);
}

TEST_F(DocumentControllerTest, AnEditStartsTheAutosaveOfAFileDocument) {
  controller->setAutosaveDelay(0);
  writeFile(folder.filePath("a.txt"), "a");
  TextDocument* document = open("a.txt");
  document->type("typed");
  // At most 100 passes of the event loop, so an autosave that never starts fails the check instead
  // of hanging.
  for (int i = 0; i < 100 && document->isDocumentEdited(); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(contents(folder.filePath("a.txt")), "typed");
  // Once more after the save.
  document->type("again");
  for (int i = 0; i < 100 && document->isDocumentEdited(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(contents(folder.filePath("a.txt")), "again");
}

TEST_F(DocumentControllerTest, EachFileRemembersItsWindowFrame) {
  writeFile(folder.filePath("a.txt"), "a");
  writeFile(folder.filePath("b.txt"), "b");
  TextDocument* a = open("a.txt");
  a->window()->setGeometry(120, 140, 500, 300);
  TextDocument* b = open("b.txt");
  b->window()->setGeometry(10, 20, 410, 310);
  ASSERT_TRUE(controller->closeDocument(a));
  ASSERT_TRUE(controller->closeDocument(b));
  processQueuedEvents();

  a = open("a.txt");
  EXPECT_EQ(a->window()->geometry(), QRect(120, 140, 500, 300));
  b = open("b.txt");
  // For the second file only the size has to come back; its position is not checked.
  EXPECT_EQ(b->window()->geometry().size(), QSize(410, 310));
}

TEST_F(DocumentControllerTest, ReopeningMakesAnUntitledDocumentFromAFile) {
  writeFile(folder.filePath("contents.txt"), "from file");
  auto* document = static_cast<TextDocument*>(
      controller->reopenDocumentForURL(folder.filePath("contents.txt"), "test.text", false, nullptr));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->text(), "from file");
  EXPECT_TRUE(document->fileURL().isEmpty());
  EXPECT_FALSE(document->isDocumentEdited());
  // The file served only as a source of text: the document is not registered under its URL.
  EXPECT_EQ(controller->documentForURL(folder.filePath("contents.txt")), nullptr);
}

}  // namespace
