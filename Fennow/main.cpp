#include <QApplication>
#include <QTimer>

#include "Fennow/BRVFennowApplication.h"
#include "Fennow/BRVSPARQLTextView.h"
#include "Fennow/Documents/BRVDocumentController.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Fills the prefix cache before the first completion; the download, when one is needed,
  // runs off the main thread.
  QTimer::singleShot(0, [] { BRVSPARQLTextView::loadPrefixDictionary(); });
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
