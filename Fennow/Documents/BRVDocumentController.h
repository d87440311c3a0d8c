#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Fennow/Documents/BRVDocumentType.h"
#include "Fennow/Documents/BRVSavedVersions.h"
#include "Platform/Error.h"

class BRVDocument;
class QMenuBar;
class QTimer;

// Our document architecture: knows the document types by identifier and file extension,
// makes, opens, saves, reverts and closes documents, autosaves edited documents that have a
// file, and remembers each file's window position.
class BRVDocumentController : public QObject {
  Q_OBJECT

 public:
  enum class SaveChoice { Save, DontSave, Cancel };

  BRVDocumentController();
  ~BRVDocumentController() override;

  // The one controller of the program; made on first use.
  static BRVDocumentController* sharedDocumentController();

  void registerType(BRVDocumentType type);
  const BRVDocumentType* typeForIdentifier(const QString& identifier) const;
  // The type whose extensions include the file's (any case), or null.
  const BRVDocumentType* typeForFileURL(const QString& path) const;
  // The type of New documents.
  void setDefaultType(QString identifier) { defaultType_ = std::move(identifier); }
  const QString& defaultType() const { return defaultType_; }

  const std::vector<BRVDocument*>& documents() const { return documents_; }
  BRVDocument* documentForURL(const QString& path) const;

  // New: an untitled, empty document of the type, its window shown when `display`.
  BRVDocument* openUntitledDocumentOfType(const QString& type, bool display);
  // Opens the file as a document of the type its extension names; an open document of the
  // file comes to the front instead. Null when the file cannot be opened; the user has
  // been told why.
  BRVDocument* openDocumentWithContentsOfURL(const QString& path, bool display, Error* error);
  // An untitled document filled from the contents of a file that it does not keep.
  BRVDocument* reopenDocumentForURL(const QString& contentsPath, const QString& type,
                                    bool display, Error* error);

  // Save: to the document's file; an untitled document, or one whose file holds another
  // format than the one written, asks for a new file.
  bool saveDocument(BRVDocument* document);
  // Save As: to `path`, or to a file chosen in the save panel when `path` is empty.
  bool saveDocumentAs(BRVDocument* document, const QString& path = {});
  // Goes back to the version the user opened or last saved explicitly, also when autosaving
  // has written later edits over the file since; the file gets that version back.
  bool revertDocumentToSaved(BRVDocument* document, Error* error);
  // Closes the window; unsaved changes are saved in place or asked about. False when the
  // user cancelled.
  bool closeDocument(BRVDocument* document);
  bool closeAllDocuments();
  // Saves every edited document that has a file and saves in place. The version the user
  // saved explicitly is kept aside first; without it the file is not written over.
  void autosaveDocuments();

  // Where the explicitly saved versions are kept; by default under the XDG state folder.
  void setSavedVersionsFolder(QString folder) { savedVersions_ = BRVSavedVersions(std::move(folder)); }
  const BRVSavedVersions& savedVersions() const { return savedVersions_; }

  // Where window positions are kept (an INI file); by default in the settings folder.
  void setWindowStatePath(QString path) { windowStatePath_ = std::move(path); }
  QString windowStatePath() const;
  void setAutosaveDelay(int milliseconds) { autosaveDelay_ = milliseconds; }

  // The dialogs, replaceable so that tests and scripts need no clicks.
  std::function<QString(BRVDocument*, const QString& suggestedPath, const BRVDocumentType&)>
      savePanel;
  std::function<QStringList()> openPanel;
  std::function<SaveChoice(BRVDocument*)> askToSaveChanges;

  // Menu commands.
  void newDocument();
  void openDocument();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BRVDocument* makeDocument(const QString& type, Error* error);
  void addDocument(BRVDocument* document, bool display);
  void installMenus(BRVDocument* document);
  bool writeDocument(BRVDocument* document, const QString& path, const QString& type);
  void scheduleAutosave(BRVDocument* document);
  bool autosaveDocument(BRVDocument* document);
  void forgetSavedVersion(BRVDocument* document);
  void saveWindowFrame(BRVDocument* document);
  void restoreWindowFrame(BRVDocument* document);
  bool hasWindowFrame(BRVDocument* document) const;
  void removeDocument(BRVDocument* document);

  std::vector<BRVDocumentType> types_;
  QString defaultType_;
  std::vector<BRVDocument*> documents_;
  std::map<BRVDocument*, QTimer*> autosaveTimers_;
  QString windowStatePath_;
  BRVSavedVersions savedVersions_;
  int autosaveDelay_ = 5000;
  int untitledCount_ = 0;
};
