/*
 * Carries out the application delegate's requests with widgets. Work from other threads is posted
 * to the main event loop, and an endpoint's answer is opened from its file as a results document,
 * which is then told its origin.
 */
#include "Fennow/BRVQtApplicationUserInterface.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include "Fennow/BRVResultDocument.h"
#include "Fennow/Documents/BRVAlert.h"
#include "Fennow/Documents/BRVDocumentController.h"
#include "Platform/Format.h"

BRVQtApplicationUserInterface::BRVQtApplicationUserInterface(BRVDocumentController* controller)
    : controller_(controller) {}

void BRVQtApplicationUserInterface::showAlert(const std::string& messageText) {
  BRVAlert::runModal(QString::fromStdString(messageText));
}

void BRVQtApplicationUserInterface::performOnMainThread(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // quitting: the task is dropped
  // Queued even when called on the main thread, so the task runs after the caller has returned to
  // the event loop.
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void BRVQtApplicationUserInterface::openUntitledResultsDocument(const BRVEndpointAnswer& answer) {
  Error error;
  // The type given is the XML results type, on which the cast below to BRVResultDocument relies.
  BRVDocument* document = controller_->reopenDocumentForURL(
      QString::fromStdString(answer.path), QString::fromLatin1(BRVResultDocument::kXMLTypeIdentifier),
      true, &error);
  // An unreadable answer has shown the results document's own alert.
  if (!document) {
    logFormat("Opening the answer of %@ failed: %@", answer.endpointURL, error.description());
    return;
  }
  // Also where the file system keeps no extended attributes.
  static_cast<BRVResultDocument*>(document)->setOrigin(
      BRVResultDocument::Origin{answer.endpointURL, answer.query, answer.responseHeaders});
}
