#include "Fennow/Documents/BRVAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

BRVAlert::Handler& currentHandler() {
  static BRVAlert::Handler handler;
  return handler;
}

void showOnMainThread(const QString& message, QWidget* parent) {
  BRVAlert::Handler handler;
  {
    std::lock_guard lock(handlerMutex());
    handler = currentHandler();
  }
  if (handler) {
    handler(message);
    return;
  }
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Warning);
  // Messages quote what the user typed and what servers answered: never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

}  // namespace

void BRVAlert::runModal(const QString& message, QWidget* parent) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    showOnMainThread(message, parent);
    return;
  }
  // The parent widget belongs to the main thread; it is only handed on, never touched here.
  QMetaObject::invokeMethod(
      app, [message, parent] { showOnMainThread(message, parent); },
      Qt::BlockingQueuedConnection);
}

BRVAlert::Handler BRVAlert::setHandler(Handler handler) {
  std::lock_guard lock(handlerMutex());
  Handler previous = std::move(currentHandler());
  currentHandler() = std::move(handler);
  return previous;
}

void BRVAlert::beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
