#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "Fennow/BRVPrefixDictionary.h"
#include "Fennow/Documents/BRVAlert.h"

#include <string>
#include <vector>

// The one QApplication of a test program, made on first use and kept to the end. The
// program's saved versions and caches go to a scratch folder of its own, never the user's.
inline QApplication* qtTestApplication() {
  static QTemporaryDir scratch;
  static bool redirected = [] {
    setenv("XDG_STATE_HOME", (scratch.path() + "/state").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (scratch.path() + "/cache").toLocal8Bit().constData(), 1);
    // Never the public registry: a loopback port where nothing listens.
    BRVPrefixDictionary::shared().setRegistryURL("http://127.0.0.1:9");
    return true;
  }();
  (void)redirected;
  static int argc = 1;
  static char name[] = "fennow-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Runs what is queued, deferred deletions included.
inline void processQueuedEvents() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes `data` as the whole file.
inline void writeFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// The whole file, or "<missing>".
inline QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records alerts instead of showing them, while it lives.
class AlertRecorder {
 public:
  AlertRecorder() {
    previous_ = BRVAlert::setHandler(
        [this](const QString& message) { messages.push_back(message.toStdString()); });
  }
  ~AlertRecorder() { BRVAlert::setHandler(previous_); }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  std::vector<std::string> messages;

 private:
  BRVAlert::Handler previous_;
};
