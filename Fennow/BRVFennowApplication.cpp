#include "Fennow/BRVFennowApplication.h"

#include "Fennow/BRVResultDocument.h"
#include "Fennow/BRVSPARQLDocument.h"
#include "Fennow/Documents/BRVDocumentController.h"

void BRVFennowApplication::registerDocumentTypes(BRVDocumentController* controller) {
  controller->registerType({QString::fromLatin1(BRVSPARQLDocument::kTypeIdentifier),
                            QStringLiteral("SPARQL query"),
                            {QStringLiteral("rq")},
                            [] { return std::make_unique<BRVSPARQLDocument>(); }});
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
  if (opened == 0 &&
      controller->openUntitledDocumentOfType(controller->defaultType(), true))
    ++opened;
  return opened;
}
