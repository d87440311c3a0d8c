#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "Platform/Error.h"

class QMainWindow;
class QMenuBar;
class BRVDocumentController;

// A document shown in one window: its type, its file (none while untitled) and whether it
// has unsaved changes. Subclasses turn data into their window's contents and back; the
// controller does the opening, saving and closing.
class BRVDocument : public QObject {
  Q_OBJECT

 public:
  explicit BRVDocument(QString fileType);
  ~BRVDocument() override;

  const QString& fileType() const { return fileType_; }
  void setFileType(QString type) { fileType_ = std::move(type); }
  // The file's path, or empty while the document is untitled.
  const QString& fileURL() const { return fileURL_; }
  void setFileURL(QString path);
  // The title of the window: the file name, or the untitled name the controller gave.
  QString displayName() const;
  void setUntitledName(QString name) { untitledName_ = std::move(name); }

  bool isDocumentEdited() const { return edited_; }
  void setDocumentEdited(bool edited);

  // The window; made once by makeWindow().
  QMainWindow* window() const { return window_.get(); }
  void makeWindowControllers();

  // Reads the file into the document. The default reads the bytes and hands them to
  // readFromData().
  virtual bool readFromURL(const QString& path, const QString& type, Error* error);
  virtual bool readFromData(const QByteArray& data, const QString& type, Error* error) = 0;
  virtual QByteArray dataOfType(const QString& type, Error* error) = 0;
  // Writes the document to the path. The default writes dataOfType() with writeSafely().
  virtual bool writeToURL(const QString& path, const QString& type, Error* error);

  // Whether edits are saved to the document's own file without asking.
  virtual bool autosavesInPlace() const { return true; }
  // The type a plain Save writes; another type than the document's own makes Save ask for
  // a new file, so that the file in place is not overwritten with another format.
  virtual QString saveType() const { return fileType_; }

  // Writes through a temporary file in the same folder that is renamed over the target, so
  // that a failed save leaves the old file as it was.
  static bool writeSafely(const QByteArray& data, const QString& path, Error* error);

  // Adds the document's own menus after the controller's File and Edit menus.
  virtual void addMenus(QMenuBar* /*menuBar*/) {}

 signals:
  void documentEditedChanged(bool edited);
  void fileURLChanged(const QString& path);

 protected:
  // Builds the window and its contents; called once, before the first read.
  virtual std::unique_ptr<QMainWindow> makeWindow() = 0;
  // Called after the window exists, like a window that has just loaded.
  virtual void windowControllerDidLoadNib() {}

 private:
  void updateWindowTitle();

  QString fileType_;
  QString fileURL_;
  QString untitledName_;
  bool edited_ = false;
  std::unique_ptr<QMainWindow> window_;
};
