/*
 * Keeps a document's file path, edited mark and window title in agreement, and moves its bytes to
 * and from disk. Reading hands the bytes to the subclass; writing takes them from it and puts them
 * in place as one replacement. The setters work before the window exists, and
 * makeWindowControllers then applies what they stored.
 */
#include "Fennow/Documents/BRVDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSaveFile>

namespace {
constexpr const char* kDocumentErrorDomain = "us.ombrel.fennow.document";
}

BRVDocument::BRVDocument(QString fileType) : fileType_(std::move(fileType)) {}

BRVDocument::~BRVDocument() = default;

void BRVDocument::setFileURL(QString path) {
  // Setting the same path again neither refreshes the title nor emits the signal.
  if (path == fileURL_) return;
  fileURL_ = std::move(path);
  updateWindowTitle();
  emit fileURLChanged(fileURL_);
}

QString BRVDocument::displayName() const {
  if (!fileURL_.isEmpty()) return QFileInfo(fileURL_).fileName();
  return untitledName_.isEmpty() ? QStringLiteral("Untitled") : untitledName_;
}

void BRVDocument::setDocumentEdited(bool edited) {
  if (edited == edited_) return;
  edited_ = edited;
  if (window_) window_->setWindowModified(edited);
  emit documentEditedChanged(edited);
}

void BRVDocument::makeWindowControllers() {
  if (window_) return;
  window_ = makeWindow();
  updateWindowTitle();
  // The document may have been marked edited before it had a window.
  window_->setWindowModified(edited_);
  windowControllerDidLoadNib();
}

void BRVDocument::updateWindowTitle() {
  // Qt shows the "[*]" as its modified mark, or as nothing, depending on setWindowModified.
  if (window_) window_->setWindowTitle(displayName() + QStringLiteral("[*]"));
}

bool BRVDocument::readFromURL(const QString& path, const QString& type, Error* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Error::set(error, kDocumentErrorDomain, 1, file.errorString().toStdString());
    return false;
  }
  QByteArray data = file.readAll();
  // readAll returns what it got even when reading breaks off, so only the error state tells a
  // partial read.
  if (file.error() != QFileDevice::NoError) {
    Error::set(error, kDocumentErrorDomain, 1, file.errorString().toStdString());
    return false;
  }
  return readFromData(data, type, error);
}

bool BRVDocument::writeToURL(const QString& path, const QString& type, Error* error) {
  QByteArray data = dataOfType(type, error);
  return writeSafely(data, path, error);
}

bool BRVDocument::writeSafely(const QByteArray& data, const QString& path, Error* error) {
  QSaveFile file(path);
  // Without a writable folder there is no safe way: never fall back to writing in place.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    Error::set(error, kDocumentErrorDomain, 2, file.errorString().toStdString());
    return false;
  }
  if (file.write(data) != data.size()) {
    Error::set(error, kDocumentErrorDomain, 2, file.errorString().toStdString());
    file.cancelWriting();
    return false;
  }
  // Until the commit succeeds, the target still holds its old contents.
  if (!file.commit()) {
    Error::set(error, kDocumentErrorDomain, 2, file.errorString().toStdString());
    return false;
  }
  return true;
}
