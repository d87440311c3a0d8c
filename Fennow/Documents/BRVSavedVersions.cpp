/*
 * Keeps one copy of each file aside and tells, by comparing digests, whether the file still holds
 * what an autosave wrote over that copy. Keeping a version clears the older digest, noting an
 * autosave records a new one from the file as it then is, and the check needs both entries to
 * answer true. The object holds only the folder; the entries are on disk, so they outlast the
 * process. The order is keep, write the file, then note.
 */
#include "Fennow/Documents/BRVSavedVersions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Fennow/Documents/BRVDocument.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Platform/XDGDirectories.h"

namespace {

bool readWholeFile(const QString& path, QByteArray& data) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // readAll() also returns a partial result after a failure, so only the error state tells a
  // broken read from an empty file.
  data = file.readAll();
  return file.error() == QFileDevice::NoError;
}

QByteArray digestOfFile(const QString& path) {
  QByteArray data;
  // Empty means unreadable: the digest of an empty file still has 64 hex digits.
  if (!readWholeFile(path, data)) return {};
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The bytes and the extended attributes of `from` as the whole of `to`.
bool copyFile(const QString& from, const QString& to) {
  QByteArray data;
  if (!readWholeFile(from, data)) return false;
  if (!BRVDocument::writeSafely(data, to, nullptr)) return false;
  // The result speaks for the bytes alone; attributes that could not be copied do not turn it into
  // false.
  copyExtendedAttributes(from.toStdString(), to.toStdString());
  return true;
}

}  // namespace

BRVSavedVersions::BRVSavedVersions(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty())
    folder_ = QString::fromStdString(xdgStateHome()) + QLatin1Char('/') +
              QString::fromUtf8(UserDefaults::kStandardDomain.data(),
                                static_cast<qsizetype>(UserDefaults::kStandardDomain.size())) +
              QStringLiteral("/saved-versions");
}

QString BRVSavedVersions::entryPath(const QString& path, const char* suffix) const {
  // Hashing the absolute path gives a flat name of fixed length without slashes, and a relative
  // and an absolute spelling of one path share an entry. Symbolic links are not resolved.
  QByteArray name = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                             QCryptographicHash::Sha256)
                        .toHex();
  return folder_ + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1String(suffix);
}

bool BRVSavedVersions::keepVersionOfFile(const QString& path) {
  if (!QDir().mkpath(folder_)) {
    logMessage("Cannot create the folder of saved versions " + folder_.toStdString());
    return false;
  }
  QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
  if (!copyFile(path, entryPath(path, ".saved"))) {
    logMessage("Cannot keep the saved version of " + path.toStdString());
    return false;
  }
  // An older digest belongs to the version just replaced; left behind, it could make the file look
  // autosaved over the new one.
  QFile::remove(entryPath(path, ".autosaved"));
  return true;
}

bool BRVSavedVersions::hasVersionOfFile(const QString& path) const {
  return QFileInfo::exists(entryPath(path, ".saved"));
}

void BRVSavedVersions::noteAutosaveOfFile(const QString& path) {
  QByteArray digest = digestOfFile(path);
  if (digest.isEmpty() || !BRVDocument::writeSafely(digest, entryPath(path, ".autosaved"), nullptr))
    logMessage("Cannot note the autosave of " + path.toStdString());
}

bool BRVSavedVersions::isAutosavedOverVersion(const QString& path) const {
  if (!hasVersionOfFile(path)) return false;
  QByteArray noted;
  if (!readWholeFile(entryPath(path, ".autosaved"), noted) || noted.isEmpty()) return false;
  // Any change by another program makes the digests differ. An unreadable file gives an empty
  // digest, which cannot equal the noted one.
  return noted == digestOfFile(path);
}

bool BRVSavedVersions::restoreVersionOfFile(const QString& path) {
  if (!copyFile(entryPath(path, ".saved"), path)) return false;
  // Reached only once the copy succeeded, so a failed restore leaves both entries; the kept
  // version stays in either case.
  QFile::remove(entryPath(path, ".autosaved"));
  return true;
}

void BRVSavedVersions::forgetFile(const QString& path) {
  QFile::remove(entryPath(path, ".saved"));
  QFile::remove(entryPath(path, ".autosaved"));
}
