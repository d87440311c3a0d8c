#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BRVDocument;

// One document type the controller knows: its identifier, the file extensions that select it
// (the first is used for new files) and the class that holds such documents.
struct BRVDocumentType {
  QString identifier;
  QString name;
  QStringList extensions;
  std::function<std::unique_ptr<BRVDocument>()> make;
};
