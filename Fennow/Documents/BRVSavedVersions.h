#pragma once

#include <QString>

// The version of each open file that the user opened or saved explicitly, kept in the XDG
// state folder (at the first autosave after it) while autosaving writes later edits over the
// file itself. Revert to Saved
// goes back to it, also after the program was closed and the file opened again.
//
// Per file: "<hash>.saved" (the bytes and extended attributes of the kept version) and,
// once an autosave has written over the file, "<hash>.autosaved" (a digest of what that
// autosave wrote). The file still holding that digest's bytes is how we know that nobody
// else has changed it since.
class BRVSavedVersions {
 public:
  // "$XDG_STATE_HOME/fennow/saved-versions" unless another folder is given.
  explicit BRVSavedVersions(QString folder = {});

  const QString& folder() const { return folder_; }

  // Keeps the file as it is now as its saved version. False when it could not be kept.
  bool keepVersionOfFile(const QString& path);
  bool hasVersionOfFile(const QString& path) const;
  // Records that an autosave has just written the file.
  void noteAutosaveOfFile(const QString& path);
  // Whether the file holds what our last autosave wrote over its kept version.
  bool isAutosavedOverVersion(const QString& path) const;
  // Writes the kept version back over the file and forgets the autosave.
  bool restoreVersionOfFile(const QString& path);
  // Drops what is kept for the file.
  void forgetFile(const QString& path);

 private:
  QString entryPath(const QString& path, const char* suffix) const;

  QString folder_;
};
