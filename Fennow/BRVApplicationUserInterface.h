#pragma once

#include <functional>
#include <string>

// What an accepted endpoint answer brings to the results document.
struct BRVEndpointAnswer {
  std::string endpointURL;      // as the user gave it
  std::string query;            // not encoded
  std::string responseHeaders;  // the response header fields as pretty-printed JSON
  // The temporary "sparql-result-<UUID>.srx" copy of the answer (carrying the three
  // extended attributes); it exists only while openUntitledResultsDocument runs.
  std::string path;
};

// The user-interface side of the application delegate: alerts, the main thread and the
// document controller. The widgets supply it; tests supply a stand-in.
class BRVApplicationUserInterface {
 public:
  virtual ~BRVApplicationUserInterface() = default;

  // A modal alert with the message text. Called on the main thread only.
  virtual void showAlert(const std::string& messageText) = 0;

  // Queues the task for the main thread and returns at once. A task that never runs (the
  // program quits first) is simply dropped. Alerts from the HTTP client's thread come this
  // way too; that thread then waits until the alert has been dismissed.
  virtual void performOnMainThread(std::function<void()> task) = 0;

  // Opens the contents of `answer.path` as a new untitled results document of the XML
  // results type ("us.ombrel.fennow.srx") and returns when the file has been read; the file
  // is deleted afterwards. Called on the main thread.
  virtual void openUntitledResultsDocument(const BRVEndpointAnswer& answer) = 0;
};
