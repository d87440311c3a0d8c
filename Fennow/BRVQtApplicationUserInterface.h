#pragma once

#include <functional>
#include <string>

#include "Fennow/BRVApplicationUserInterface.h"

class BRVDocumentController;

// The widgets' side of the application delegate: alerts as modal dialogs, tasks queued on
// the Qt event loop of the main thread, answers opened by the document controller.
class BRVQtApplicationUserInterface : public BRVApplicationUserInterface {
 public:
  explicit BRVQtApplicationUserInterface(BRVDocumentController* controller);

  void showAlert(const std::string& messageText) override;
  void performOnMainThread(std::function<void()> task) override;
  void openUntitledResultsDocument(const BRVEndpointAnswer& answer) override;

 private:
  BRVDocumentController* controller_;
};
