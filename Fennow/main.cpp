#include <QApplication>

#include "Fennow/Documents/BRVDocumentController.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fennow"));
  BRVDocumentController::sharedDocumentController();
  return 0;
}
