#include "Fennow/BRVSPARQLTextView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontInfo>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "Fennow/BRVLineNumberRuler.h"
#include "Fennow/support/QtTestApplication.h"

namespace {

// The colour the view shows at a position of its text: the layout formats the colouring
// laid over the block, or none.
std::optional<QColor> colourAt(BRVSPARQLTextView& view, int position) {
  QTextBlock block = view.document()->findBlock(position);
  int offset = position - block.position();
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (offset >= range.start && offset < range.start + range.length &&
        range.format.hasProperty(QTextFormat::ForegroundBrush))
      return range.format.foreground().color();
  return std::nullopt;
}

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtTestApplication();
    owner = std::make_unique<BRVSPARQLTextView>();
    owner->resize(400, 300);
    owner->show();
  }
  // Made in SetUp: the QApplication has to exist first.
  std::unique_ptr<BRVSPARQLTextView> owner;
};

TEST_F(TextViewTest, ColoursTheTextAndFollowsEveryEdit) {
  owner->setPlainText("SELECT ?x WHERE {\n  ?x a <http://e/> . # note\n}");
  EXPECT_EQ(colourAt(*owner, 0), QColor(Qt::blue));
  EXPECT_EQ(colourAt(*owner, 7), QColor(128, 0, 128));
  EXPECT_EQ(colourAt(*owner, 6), std::nullopt);
  int comment = owner->toPlainText().indexOf("# note");
  EXPECT_EQ(colourAt(*owner, comment + 3), QColor(Qt::gray));

  // Opening a string on the first line changes the colours of the lines below it.
  QTextCursor cursor(owner->document());
  cursor.setPosition(17);
  owner->setTextCursor(cursor);
  QTest::keyClicks(owner.get(), " \"");
  int iri = owner->toPlainText().indexOf("<http://e/>");
  EXPECT_EQ(colourAt(*owner, iri), std::nullopt);
  // Closing it again brings them back.
  QTest::keyClicks(owner.get(), "\"");
  iri = owner->toPlainText().indexOf("<http://e/>");
  EXPECT_EQ(colourAt(*owner, iri), QColor(Qt::red));
  EXPECT_EQ(colourAt(*owner, 18), QColor::fromRgbF(0.0f, 0.5f, 0.5f, 1.0f));
}

TEST_F(TextViewTest, ColouringLeavesTheUndoStackToTheEdits) {
  owner->setPlainText("ASK {}");
  owner->document()->clearUndoRedoStacks();
  owner->moveCursor(QTextCursor::End);
  QTest::keyClicks(owner.get(), " #c");
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "ASK {}");
  EXPECT_FALSE(owner->document()->isUndoAvailable());
  EXPECT_EQ(colourAt(*owner, 0), QColor(Qt::blue));
}

TEST_F(TextViewTest, PastedRichTextArrivesAsPlainText) {
  auto* data = new QMimeData();  // the clipboard takes it
  data->setHtml("<b>SELECT</b> <i>?x</i>");
  data->setText("SELECT ?x");
  QApplication::clipboard()->setMimeData(data);
  owner->clear();
  owner->paste();
  QApplication::clipboard()->clear();
  EXPECT_EQ(owner->toPlainText(), "SELECT ?x");
  QTextCursor cursor(owner->document());
  cursor.setPosition(2);
  EXPECT_FALSE(cursor.charFormat().font().bold());
}

TEST_F(TextViewTest, FixedWidthFontAtThirteenPointsAndALineNumberRuler) {
  EXPECT_TRUE(QFontInfo(owner->font()).fixedPitch());
  EXPECT_EQ(owner->font().pointSizeF(), 13.0);
  ASSERT_NE(owner->lineNumberRuler(), nullptr);
  EXPECT_TRUE(owner->lineNumberRuler()->isVisible());
  EXPECT_GT(owner->lineNumberRuler()->width(), 0);
  int narrow = owner->lineNumberRuler()->ruleThickness();
  owner->setPlainText(QString("x\n").repeated(1200));
  EXPECT_GT(owner->lineNumberRuler()->ruleThickness(), narrow);
  // Typed quotes and dashes stay as typed.
  owner->clear();
  QTest::keyClicks(owner.get(), "\"a\" -- 'b'");
  EXPECT_EQ(owner->toPlainText(), "\"a\" -- 'b'");
}

}  // namespace
