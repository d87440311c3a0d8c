/*
 * Runs a real modal message box and inspects it from a zero-delay timer, which fires inside the
 * nested event loop of the blocking call.
 */
#include "Fennow/Documents/BRVAlert.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include "Fennow/support/QtTestApplication.h"

namespace {

TEST(AlertTest, AlertsShowTheirTextAsPlainText) {
  qtTestApplication();
  // Starts as rich text, so the check below fails if the timer never ran.
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    format = box->textFormat();
    shown = box->text();
    box->accept();
  });
  BRVAlert::runModal(QStringLiteral("The endpoint URL is not a valid URL: http://<b>x</b>"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, "The endpoint URL is not a valid URL: http://<b>x</b>");
}

}  // namespace
