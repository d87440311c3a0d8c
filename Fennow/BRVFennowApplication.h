#pragma once

#include <QStringList>

class BRVDocumentController;

// What the program does at launch: registers the three document types and opens the files
// it was given.
class BRVFennowApplication {
 public:
  static void registerDocumentTypes(BRVDocumentController* controller);
  // Opens every file as a document; with no file, or when none could be opened, one
  // untitled query document, since a program without a window can be neither reached nor
  // quit on a Linux desktop. Returns the number of windows opened.
  static int openDocumentsAtLaunch(BRVDocumentController* controller, const QStringList& paths);
};
