#include <QApplication>

#include "Fennow/BRVFennowApplication.h"
#include "Fennow/Documents/BRVDocumentController.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fennow"));
  QApplication::setOrganizationDomain(QStringLiteral("ombrel.us"));

  BRVDocumentController* controller = BRVDocumentController::sharedDocumentController();
  // Goes before the application: it waits for the requests still running.
  BRVFennowApplication fennow(controller);
  QObject::connect(&app, &QApplication::aboutToQuit, controller,
                   [controller] { controller->autosaveDocuments(); });

  // Desktops hand over the files to open as arguments.
  BRVFennowApplication::openDocumentsAtLaunch(controller, QApplication::arguments().mid(1));
  return app.exec();
}
