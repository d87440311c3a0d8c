#pragma once

#include <QStringList>

#include <memory>

class BRVDocumentController;
class BRVSPARQLApplicationDelegate;

// The program's frame: the three document types, the application delegate that runs queries
// at endpoints, and the files opened at launch.
class BRVFennowApplication {
 public:
  // Registers the document types with the controller and connects the query documents to a
  // new application delegate; undone when this object goes.
  explicit BRVFennowApplication(BRVDocumentController* controller);
  ~BRVFennowApplication();
  BRVFennowApplication(const BRVFennowApplication&) = delete;
  BRVFennowApplication& operator=(const BRVFennowApplication&) = delete;

  BRVSPARQLApplicationDelegate& applicationDelegate() const { return *delegate_; }

  static void registerDocumentTypes(BRVDocumentController* controller);
  // Opens every file as a document; with no file, or when none could be opened, one
  // untitled query document, since a program without a window can be neither reached nor
  // quit on a Linux desktop. Returns the number of windows opened.
  static int openDocumentsAtLaunch(BRVDocumentController* controller, const QStringList& paths);
  // Opens the URL that sends the query to the endpoint in the web browser; an endpoint that
  // makes no http or https URL gets an alert instead.
  static void openQueryInBrowser(const std::string& query, const std::string& endpoint);

 private:
  std::unique_ptr<BRVSPARQLApplicationDelegate> delegate_;
};
