/*
 * Connects the SPARQL document classes with the application delegate and tells the document
 * controller which types exist. The constructor registers the types and installs two static hooks
 * on the query document class: one passes queries on to the delegate, the other opens a query as a
 * URL in the browser. The destructor takes both hooks out again. Opening documents at launch
 * relies on the default type set during registration, so the application object has to be
 * constructed first.
 */
#include "Fennow/BRVFennowApplication.h"

#include <QDesktopServices>
#include <QUrl>

#include "Fennow/BRVQtApplicationUserInterface.h"
#include "Fennow/BRVResultDocument.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/BRVSPARQLDocument.h"
#include "Fennow/Documents/BRVAlert.h"
#include "Fennow/Documents/BRVDocumentController.h"

BRVFennowApplication::BRVFennowApplication(BRVDocumentController* controller)
    : delegate_(std::make_unique<BRVSPARQLApplicationDelegate>(
          std::make_shared<BRVQtApplicationUserInterface>(controller))) {
  registerDocumentTypes(controller);
  // The hook captures this bare pointer, so it may be called only while delegate_ lives.
  BRVSPARQLApplicationDelegate* delegate = delegate_.get();
  BRVSPARQLDocument::setQueryRunner(
      [delegate](const std::string& query, const std::string& endpoint,
                 std::function<void()> completion) {
        delegate->executeQuery(query, endpoint, std::move(completion));
      });
  BRVSPARQLDocument::setBrowserOpener(&BRVFennowApplication::openQueryInBrowser);
}

BRVFennowApplication::~BRVFennowApplication() {
  // This body runs before delegate_ is destroyed, so the hook never outlasts its pointer.
  BRVSPARQLDocument::setQueryRunner(nullptr);
  BRVSPARQLDocument::setBrowserOpener(nullptr);
}

void BRVFennowApplication::openQueryInBrowser(const std::string& query,
                                              const std::string& endpoint) {
  std::string alertText;
  std::optional<std::string> url =
      BRVSPARQLApplicationDelegate::queryURLWithEndpoint(endpoint, query, &alertText);
  if (!url) {
    BRVAlert::runModal(QString::fromStdString(alertText));
    return;
  }
  // Already percent-encoded: taken as it is.
  QDesktopServices::openUrl(
      QUrl::fromEncoded(QByteArray::fromStdString(*url), QUrl::StrictMode));
}

void BRVFennowApplication::registerDocumentTypes(BRVDocumentController* controller) {
  controller->registerType({QString::fromLatin1(BRVSPARQLDocument::kTypeIdentifier),
                            QStringLiteral("SPARQL query"),
                            {QStringLiteral("rq")},
                            [] { return std::make_unique<BRVSPARQLDocument>(); }});
  // Both result types share one class; the identifier given to its constructor tells XML from
  // JSON.
  controller->registerType(
      {QString::fromLatin1(BRVResultDocument::kXMLTypeIdentifier),
       QStringLiteral("SPARQL results XML"),
       {QStringLiteral("srx"), QStringLiteral("xml")},
       [] {
         return std::make_unique<BRVResultDocument>(
             QString::fromLatin1(BRVResultDocument::kXMLTypeIdentifier));
       }});
  controller->registerType(
      {QString::fromLatin1(BRVResultDocument::kJSONTypeIdentifier),
       QStringLiteral("SPARQL results JSON"),
       {QStringLiteral("srj"), QStringLiteral("json")},
       [] {
         return std::make_unique<BRVResultDocument>(
             QString::fromLatin1(BRVResultDocument::kJSONTypeIdentifier));
       }});
  controller->setDefaultType(QString::fromLatin1(BRVSPARQLDocument::kTypeIdentifier));
}

int BRVFennowApplication::openDocumentsAtLaunch(BRVDocumentController* controller,
                                                const QStringList& paths) {
  int opened = 0;
  for (const QString& path : paths) {
    if (controller->openDocumentWithContentsOfURL(path, true, nullptr)) ++opened;
  }
  // Reached with 0 when the list is empty or every path failed; the untitled query document then
  // makes it 1, or leaves 0 if it fails too. Three paths with one failure return 2.
  if (opened == 0 &&
      controller->openUntitledDocumentOfType(controller->defaultType(), true))
    ++opened;
  return opened;
}
