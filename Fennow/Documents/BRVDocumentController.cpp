/*
 * Runs the life of documents: creating, opening, saving, autosaving, closing and their menus.
 * makeDocument builds a document with its window, and addDocument enters it in the list and starts
 * watching its edits; from then on it leaves through removeDocument or with the controller. An
 * edit starts a timer whose autosave writes over the file, but only after the explicitly saved
 * version has been kept, so that reverting can bring it back. An explicit save drops that kept
 * version. Window frames are stored by file path.
 */
#include "Fennow/Documents/BRVDocumentController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "Fennow/Documents/BRVAlert.h"
#include "Fennow/Documents/BRVDocument.h"
#include "Platform/Format.h"
#include "Platform/UserDefaults.h"

namespace {

constexpr const char* kControllerErrorDomain = "us.ombrel.fennow.document-controller";

// The path is made absolute first, so different relative spellings share one entry: "/home/q.rq"
// becomes "frames/%2Fhome%2Fq.rq".
QString frameKey(const QString& path) {
  // Paths hold slashes, which the settings file would read as groups.
  return QStringLiteral("frames/") +
         QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath()));
}

// A type named "Query" with the extensions "rq" and "txt" gives "Query (*.rq *.txt)", the form the
// file dialogs expect.
QString fileFilter(const BRVDocumentType& type) {
  QStringList patterns;
  for (const QString& extension : type.extensions) patterns << QStringLiteral("*.") + extension;
  return QStringLiteral("%1 (%2)").arg(type.name, patterns.join(QLatin1Char(' ')));
}

}  // namespace

BRVDocumentController::BRVDocumentController() {
  // The three dialogs are replaceable function members; these are the defaults. An empty path from
  // this one means the user cancelled.
  savePanel = [](BRVDocument* document, const QString& suggested, const BRVDocumentType& type) {
    QString path = QFileDialog::getSaveFileName(document->window(), QStringLiteral("Save"),
                                                suggested, fileFilter(type));
    if (path.isEmpty() || type.extensions.isEmpty()) return path;
    QString suffix = QFileInfo(path).suffix();
    bool known = std::any_of(type.extensions.begin(), type.extensions.end(),
                             [&](const QString& e) { return e.compare(suffix, Qt::CaseInsensitive) == 0; });
    // For the extension "rq", "a.RQ" stays as it is, while "a.txt" becomes "a.txt.rq".
    return known ? path : path + QLatin1Char('.') + type.extensions.first();
  };
  // The types are read when the panel opens, so those registered after construction appear too.
  // The filter that joins all extensions is put first.
  openPanel = [this] {
    QStringList filters;
    QStringList all;
    for (const BRVDocumentType& type : types_) {
      filters << fileFilter(type);
      for (const QString& extension : type.extensions) all << QStringLiteral("*.") + extension;
    }
    filters.prepend(QStringLiteral("Documents (%1)").arg(all.join(QLatin1Char(' '))));
    filters << QStringLiteral("All files (*)");
    return QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Open"), QString(),
                                         filters.join(QStringLiteral(";;")));
  };
  askToSaveChanges = [](BRVDocument* document) {
    QMessageBox box(document->window());
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Do you want to save the changes made to the document “%1”?")
                    .arg(document->displayName()));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
      case QMessageBox::Save: return SaveChoice::Save;
      case QMessageBox::Discard: return SaveChoice::DontSave;
      // Dismissing the box without choosing a button counts as Cancel, so nothing is lost by it.
      default: return SaveChoice::Cancel;
    }
  };
}

BRVDocumentController::~BRVDocumentController() {
  // Deletes at once and asks nothing; unsaved changes have to be dealt with before this. The
  // autosave timers are children of the controller and go with it.
  for (BRVDocument* document : documents_) delete document;
}

BRVDocumentController* BRVDocumentController::sharedDocumentController() {
  // Only the pointer is static, so no destructor runs for the controller at program exit, when the
  // application object may be gone.
  static BRVDocumentController* controller = new BRVDocumentController();
  return controller;
}

void BRVDocumentController::registerType(BRVDocumentType type) {
  types_.push_back(std::move(type));
}

// The result points into types_, so it should not be held across a later registerType.
const BRVDocumentType* BRVDocumentController::typeForIdentifier(const QString& identifier) const {
  for (const BRVDocumentType& type : types_)
    if (type.identifier == identifier) return &type;
  return nullptr;
}

const BRVDocumentType* BRVDocumentController::typeForFileURL(const QString& path) const {
  // Only the part after the last dot counts: "a.b.rq" is looked up as "rq", ignoring case. The
  // first registered type with that extension wins, and a name without one has no type.
  QString suffix = QFileInfo(path).suffix();
  if (suffix.isEmpty()) return nullptr;
  for (const BRVDocumentType& type : types_)
    for (const QString& extension : type.extensions)
      if (extension.compare(suffix, Qt::CaseInsensitive) == 0) return &type;
  return nullptr;
}

BRVDocument* BRVDocumentController::documentForURL(const QString& path) const {
  // Both sides are made absolute, so a relative path finds its open document. Links are not
  // resolved: two links to one file count as two files.
  QString wanted = QFileInfo(path).absoluteFilePath();
  for (BRVDocument* document : documents_)
    if (!document->fileURL().isEmpty() &&
        QFileInfo(document->fileURL()).absoluteFilePath() == wanted)
      return document;
  return nullptr;
}

// The document returned is not in documents_ yet. The caller owns it and must either pass it to
// addDocument or delete it.
BRVDocument* BRVDocumentController::makeDocument(const QString& type, Error* error) {
  const BRVDocumentType* entry = typeForIdentifier(type);
  if (!entry || !entry->make) {
    Error::set(error, kControllerErrorDomain, 1,
               stringWithFormat("No document type %@", type.toStdString()));
    return nullptr;
  }
  std::unique_ptr<BRVDocument> document = entry->make();
  document->setFileType(type);
  // The window has to exist before the menus and the event filter can be attached to it.
  document->makeWindowControllers();
  installMenus(document.get());
  document->window()->installEventFilter(this);
  return document.release();
}

void BRVDocumentController::addDocument(BRVDocument* document, bool display) {
  // New windows step down and right from the last one, so none hides another entirely.
  if (document->fileURL().isEmpty() || !hasWindowFrame(document)) {
    // The step is 24 pixels for each open document and starts over after eight: none open gives
    // (80, 60), three give (152, 132), eight give (80, 60) again.
    int step = static_cast<int>(documents_.size() % 8) * 24;
    document->window()->move(80 + step, 60 + step);
  }
  documents_.push_back(document);
  // Connected only now, after the contents were read, so edits flagged during loading start no
  // autosave.
  connect(document, &BRVDocument::documentEditedChanged, this, [this, document](bool edited) {
    if (edited) scheduleAutosave(document);
  });
  if (display) {
    document->window()->show();
    document->window()->raise();
    document->window()->activateWindow();
  }
}

BRVDocument* BRVDocumentController::openUntitledDocumentOfType(const QString& type, bool display) {
  BRVDocument* document = makeDocument(type, nullptr);
  if (!document) return nullptr;
  // Counted only once the document exists, so a failure uses up no number. The names run
  // "Untitled", "Untitled 2", "Untitled 3", and closing a document does not free its number.
  ++untitledCount_;
  document->setUntitledName(untitledCount_ == 1 ? QStringLiteral("Untitled")
                                                : QStringLiteral("Untitled %1").arg(untitledCount_));
  document->setFileURL(QString());
  // The path was empty already, so setFileURL returned early and did not refresh the title; the
  // untitled name is shown by setting it here.
  document->window()->setWindowTitle(document->displayName() + QStringLiteral("[*]"));
  addDocument(document, display);
  return document;
}

BRVDocument* BRVDocumentController::openDocumentWithContentsOfURL(const QString& path,
                                                                 bool display, Error* error) {
  // A file that is already open is not read again, so its unsaved edits survive. Without display
  // its window is left as it is.
  if (BRVDocument* open = documentForURL(path)) {
    if (display) {
      open->window()->show();
      open->window()->raise();
      open->window()->activateWindow();
    }
    return open;
  }
  const BRVDocumentType* type = typeForFileURL(path);
  if (!type) {
    std::string message = stringWithFormat(
        "The file %@ is not a SPARQL query or results document.", path.toStdString());
    BRVAlert::runModal(QString::fromStdString(message));
    Error::set(error, kControllerErrorDomain, 2, message);
    return nullptr;
  }
  QString absolute = QFileInfo(path).absoluteFilePath();
  BRVDocument* document = makeDocument(type->identifier, error);
  if (!document) return nullptr;
  document->setFileURL(absolute);
  if (!document->readFromURL(absolute, type->identifier, error)) {
    // Not in the list yet and without a timer, so it can be deleted directly instead of going
    // through removeDocument.
    delete document;
    return nullptr;
  }
  // Filling the document may have marked it edited, though it now matches its file.
  document->setDocumentEdited(false);
  // A file that holds our autosave of edits never saved keeps the version saved before;
  // anything else kept for it is out of date. The file itself is kept at its first autosave.
  if (!savedVersions_.isAutosavedOverVersion(absolute)) savedVersions_.forgetFile(absolute);
  // Done before addDocument, which leaves a window with a stored frame where it is.
  restoreWindowFrame(document);
  addDocument(document, display);
  return document;
}

// Takes the contents from one path but leaves the document untitled, so the next Save asks for a
// file and contentsPath is not written over.
BRVDocument* BRVDocumentController::reopenDocumentForURL(const QString& contentsPath,
                                                        const QString& type, bool display,
                                                        Error* error) {
  BRVDocument* document = makeDocument(type, error);
  if (!document) return nullptr;
  if (!document->readFromURL(contentsPath, type, error)) {
    delete document;
    return nullptr;
  }
  ++untitledCount_;
  document->setUntitledName(untitledCount_ == 1 ? QStringLiteral("Untitled")
                                                : QStringLiteral("Untitled %1").arg(untitledCount_));
  document->window()->setWindowTitle(document->displayName() + QStringLiteral("[*]"));
  document->setDocumentEdited(false);
  addDocument(document, display);
  return document;
}

// Writes and reports a failure to the user, but leaves path, type and edited mark to the callers,
// which change them only after success.
bool BRVDocumentController::writeDocument(BRVDocument* document, const QString& path,
                                          const QString& type) {
  Error error;
  if (!document->writeToURL(path, type, &error)) {
    logFormat("Saving %@ failed: %@", path.toStdString(), error.description());
    BRVAlert::runModal(QStringLiteral("The document “%1” could not be saved. %2")
                           .arg(QFileInfo(path).fileName(),
                                QString::fromStdString(error.description())),
                       document->window());
    return false;
  }
  return true;
}

bool BRVDocumentController::saveDocument(BRVDocument* document) {
  // An untitled document has no file to write, and one whose save type differs from its own would
  // put another format into the existing file.
  if (document->fileURL().isEmpty() || document->saveType() != document->fileType())
    return saveDocumentAs(document);
  if (!writeDocument(document, document->fileURL(), document->fileType())) return false;
  document->setDocumentEdited(false);
  // Only after the write succeeded: had it failed, the kept version would still be needed for
  // reverting.
  forgetSavedVersion(document);
  saveWindowFrame(document);
  return true;
}

void BRVDocumentController::forgetSavedVersion(BRVDocument* document) {
  // The file is the saved version now; the next autosave keeps it before writing over it.
  savedVersions_.forgetFile(document->fileURL());
}

// A given path is used without asking; an empty one brings up the save panel. Returns false on
// cancel as well as on failure.
bool BRVDocumentController::saveDocumentAs(BRVDocument* document, const QString& path) {
  QString type = document->saveType();
  const BRVDocumentType* entry = typeForIdentifier(type);
  if (!entry) return false;
  QString target = path;
  if (target.isEmpty()) {
    QString suggested;
    if (!document->fileURL().isEmpty()) {
      QFileInfo info(document->fileURL());
      // Only the last extension is dropped before the new one is added: "/d/a.b.txt" is suggested
      // as "/d/a.b.rq" when "rq" is the first extension of the type.
      suggested = info.dir().filePath(info.completeBaseName());
    } else {
      suggested = QDir::home().filePath(document->displayName());
    }
    if (!entry->extensions.isEmpty()) suggested += QLatin1Char('.') + entry->extensions.first();
    if (!savePanel) return false;
    target = savePanel(document, suggested, *entry);
    if (target.isEmpty()) return false;
  }
  target = QFileInfo(target).absoluteFilePath();
  if (!writeDocument(document, target, type)) return false;
  // Type and path change only after the write, so a failed save leaves the document tied to its
  // old file. The path must be set before the two calls below, which go by it.
  document->setFileType(type);
  document->setFileURL(target);
  document->setDocumentEdited(false);
  forgetSavedVersion(document);
  saveWindowFrame(document);
  return true;
}

bool BRVDocumentController::revertDocumentToSaved(BRVDocument* document, Error* error) {
  const QString& path = document->fileURL();
  if (path.isEmpty()) return false;
  // If autosaves have written over the file, the kept version is put back first, because the read
  // below takes whatever is at the path. Otherwise the file itself is the saved version. When
  // restoring fails, the contents on screen stay as they were.
  if (savedVersions_.isAutosavedOverVersion(path) && !savedVersions_.restoreVersionOfFile(path)) {
    Error::set(error, kControllerErrorDomain, 3,
               stringWithFormat("The saved version of %@ could not be restored.",
                                path.toStdString()));
    return false;
  }
  if (!document->readFromURL(path, document->fileType(), error)) return false;
  document->setDocumentEdited(false);
  return true;
}

bool BRVDocumentController::closeDocument(BRVDocument* document) {
  if (document->isDocumentEdited()) {
    // Saved in place like an autosave: the explicitly saved version stays recoverable.
    bool savedInPlace = autosaveDocument(document);
    // The document is edited here, so false means that it is untitled, may not be saved in place,
    // or that the write failed. Only then is the user asked; with no dialog function set, the
    // changes are dropped.
    if (!savedInPlace) {
      SaveChoice choice = askToSaveChanges ? askToSaveChanges(document) : SaveChoice::DontSave;
      if (choice == SaveChoice::Cancel) return false;
      if (choice == SaveChoice::Save && !saveDocument(document)) return false;
    }
  }
  // The frame is stored while the window is still shown and the document still has its path.
  saveWindowFrame(document);
  // Nothing to go back to unless an autosave has written over the saved version.
  if (!document->fileURL().isEmpty() && !savedVersions_.isAutosavedOverVersion(document->fileURL()))
    savedVersions_.forgetFile(document->fileURL());
  removeDocument(document);
  return true;
}

void BRVDocumentController::removeDocument(BRVDocument* document) {
  // Out of the list first: the timer's callback looks there before it touches a document.
  documents_.erase(std::remove(documents_.begin(), documents_.end(), document), documents_.end());
  auto timer = autosaveTimers_.find(document);
  if (timer != autosaveTimers_.end()) {
    timer->second->stop();
    timer->second->deleteLater();
    // The map is keyed by address, so an entry left behind could be taken for that of a later
    // document at the same address.
    autosaveTimers_.erase(timer);
  }
  // From here on a close event must not lead back into closeDocument.
  document->window()->removeEventFilter(this);
  document->window()->hide();
  // The window may be inside its own close event.
  document->deleteLater();
}

bool BRVDocumentController::closeAllDocuments() {
  // A copy, because closeDocument removes from documents_ during the loop. The first refusal stops
  // it; documents closed before that stay closed.
  std::vector<BRVDocument*> open = documents_;
  for (BRVDocument* document : open)
    if (!closeDocument(document)) return false;
  return true;
}

void BRVDocumentController::autosaveDocuments() {
  // Runs over a copy, so the loop does not rely on documents_ staying the same during the saves. A
  // document that cannot be autosaved does not hold up the others.
  for (BRVDocument* document : std::vector<BRVDocument*>(documents_)) autosaveDocument(document);
}

// Returns true only when the file was written; a document without edits gives false too, which is
// why closeDocument checks for edits first.
bool BRVDocumentController::autosaveDocument(BRVDocument* document) {
  const QString& path = document->fileURL();
  if (!document->isDocumentEdited() || path.isEmpty() || !document->autosavesInPlace() ||
      document->saveType() != document->fileType())
    return false;
  // Quietly: the user did not ask for this save; the changes stay marked when it fails.
  if (!savedVersions_.hasVersionOfFile(path) && !savedVersions_.keepVersionOfFile(path)) {
    logFormat("Not autosaving %@: its saved version could not be kept", path.toStdString());
    return false;
  }
  Error error;
  if (!document->writeToURL(path, document->fileType(), &error)) {
    logFormat("Autosaving %@ failed: %@", path.toStdString(), error.description());
    return false;
  }
  // Noted only after the write succeeded, so a failed autosave does not make the file count as
  // written over.
  savedVersions_.noteAutosaveOfFile(path);
  // Clearing the mark also lets the next edit emit the signal again and so schedule another
  // autosave.
  document->setDocumentEdited(false);
  return true;
}

// The edited signal comes only when the mark changes, so the delay runs from the first edit after
// a save and further typing does not push it back.
void BRVDocumentController::scheduleAutosave(BRVDocument* document) {
  if (document->fileURL().isEmpty() || !document->autosavesInPlace()) return;
  // A reference into the map, so the timer made below is stored under its document and used again
  // next time.
  QTimer*& timer = autosaveTimers_[document];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, document] {
      // The captured pointer may be out of date when the timer fires, so it is looked up by
      // address before it is used.
      if (std::find(documents_.begin(), documents_.end(), document) != documents_.end())
        autosaveDocument(document);
    });
  }
  timer->start(autosaveDelay_);
}

QString BRVDocumentController::windowStatePath() const {
  // A path set on the controller takes precedence over the default place.
  if (!windowStatePath_.isEmpty()) return windowStatePath_;
  // Beside the settings, in the one folder of the program.
  QString settings = QString::fromStdString(
      UserDefaults::pathForDomain(UserDefaults::kStandardDomain));
  return QFileInfo(settings).dir().filePath(QStringLiteral("WindowFrames.ini"));
}

void BRVDocumentController::saveWindowFrame(BRVDocument* document) {
  // The path is the key, so an untitled document has nowhere to store its frame.
  if (document->fileURL().isEmpty() || !document->window()) return;
  QSettings settings(windowStatePath(), QSettings::IniFormat);
  settings.setValue(frameKey(document->fileURL()), document->window()->saveGeometry());
}

bool BRVDocumentController::hasWindowFrame(BRVDocument* document) const {
  if (document->fileURL().isEmpty()) return false;
  QSettings settings(windowStatePath(), QSettings::IniFormat);
  return settings.contains(frameKey(document->fileURL()));
}

void BRVDocumentController::restoreWindowFrame(BRVDocument* document) {
  if (document->fileURL().isEmpty() || !document->window()) return;
  QSettings settings(windowStatePath(), QSettings::IniFormat);
  QVariant frame = settings.value(frameKey(document->fileURL()));
  // Without a stored frame the value is invalid and the window is left alone; addDocument then
  // picks a place for it.
  if (frame.isValid()) document->window()->restoreGeometry(frame.toByteArray());
}

bool BRVDocumentController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    for (BRVDocument* document : documents_) {
      if (document->window() != watched) continue;
      // The window must not close by itself: closeDocument decides, hides it when the document
      // goes, and leaves it open when the user cancels. Returning true ends the handling of the
      // event.
      event->ignore();
      closeDocument(document);
      // The loop has to end here in any case, since closeDocument may have removed an entry from
      // documents_ and invalidated the iteration.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void BRVDocumentController::newDocument() {
  openUntitledDocumentOfType(defaultType_, true);
}

void BRVDocumentController::openDocument() {
  if (!openPanel) return;
  // A file that cannot be opened has been explained to the user already.
  for (const QString& path : openPanel()) openDocumentWithContentsOfURL(path, true, nullptr);
}

// Each window has its own menu bar. The actions capture the document, which is fine because they
// belong to its window and go with it.
void BRVDocumentController::installMenus(BRVDocument* document) {
  QMenuBar* bar = document->window()->menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&New Query"), QKeySequence::New, this,
                  &BRVDocumentController::newDocument);
  file->addAction(QStringLiteral("&Open…"), QKeySequence::Open, this,
                  &BRVDocumentController::openDocument);
  file->addSeparator();
  file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this,
                  [this, document] { closeDocument(document); });
  file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this,
                  [this, document] { saveDocument(document); });
  file->addAction(QStringLiteral("Save &As…"), QKeySequence::SaveAs, this,
                  [this, document] { saveDocumentAs(document); });
  file->addAction(QStringLiteral("&Revert to Saved"), this, [this, document] {
    if (document->fileURL().isEmpty()) return;
    QMessageBox box(document->window());
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Revert “%1” to its saved version?").arg(document->displayName()));
    box.setInformativeText(QStringLiteral("Your current changes will be lost."));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Anything but OK leaves the document untouched, including closing the box.
    if (box.exec() != QMessageBox::Ok) return;
    revertDocumentToSaved(document, nullptr);
  });
  file->addSeparator();
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, [this] {
    // One refused close cancels quitting.
    if (closeAllDocuments()) QCoreApplication::quit();
  });

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  // To the widget with the focus, when it has the command at all.
  auto forward = [](const char* slot) {
    return [slot] {
      QWidget* focus = QApplication::focusWidget();
      if (!focus) return;
      // The lookup needs the full signature, "undo()", while the call below takes the bare name. A
      // widget without such a method gives -1 and the command does nothing.
      const QByteArray signature = QByteArray(slot) + "()";
      if (focus->metaObject()->indexOfMethod(signature.constData()) < 0) return;
      QMetaObject::invokeMethod(focus, slot);
    };
  };
  edit->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, this, forward("undo"));
  edit->addAction(QStringLiteral("&Redo"), QKeySequence::Redo, this, forward("redo"));
  edit->addSeparator();
  edit->addAction(QStringLiteral("Cu&t"), QKeySequence::Cut, this, forward("cut"));
  edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, forward("copy"));
  edit->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, this, forward("paste"));
  edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, this,
                  forward("selectAll"));
  edit->addSeparator();
  // Reaches the query editor through its complete() slot; in a widget without one, both shortcuts
  // have no effect.
  QAction* complete = edit->addAction(QStringLiteral("Co&mplete"), this, forward("complete"));
  complete->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Space), QKeySequence(Qt::Key_Escape)});

  document->addMenus(bar);
}
