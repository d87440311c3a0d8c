/*
 * Drives the real editor widget with simulated keys, clicks and clipboard data, and checks its
 * text, colours, caret and undo steps. Each test gets a fresh, shown view from the fixture. Typed
 * line breaks and closers are indented with tabs, while shifting and reformatting write spaces, so
 * the expected texts differ in that. The flash of an opening bracket starts only once the event
 * loop has run after the key press, so those tests process events before they look.
 */
#include "Fennow/BRVSPARQLTextView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QTimer>
#include <QFontInfo>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "Fennow/BRVLineNumberRuler.h"
#include "Fennow/support/QtTestApplication.h"
#include "Platform/Log.h"

namespace {

// The colour the view shows at a position of its text: the layout formats the colouring
// laid over the block, or none.
std::optional<QColor> colourAt(BRVSPARQLTextView& view, int position) {
  QTextBlock block = view.document()->findBlock(position);
  // Format ranges are relative to their block and exclude their end, so the document position is
  // converted first.
  int offset = position - block.position();
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (offset >= range.start && offset < range.start + range.length &&
        range.format.hasProperty(QTextFormat::ForegroundBrush))
      return range.format.foreground().color();
  return std::nullopt;
}

class TextViewTest : public ::testing::Test {
 protected:
  // The view is shown and given a size because the tests ask whether the ruler is visible and
  // click at positions in the viewport.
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
  // 17 is the end of the first line, right after its "{". The quote typed there leaves a string
  // open, and the lexing error takes the colour from everything after it.
  cursor.setPosition(17);
  owner->setTextCursor(cursor);
  QTest::keyClicks(owner.get(), " \"");
  int iri = owner->toPlainText().indexOf("<http://e/>");
  EXPECT_EQ(colourAt(*owner, iri), std::nullopt);
  // Closing it again brings them back.
  QTest::keyClicks(owner.get(), "\"");
  // The typed characters have moved the text, so the offset is looked up again.
  iri = owner->toPlainText().indexOf("<http://e/>");
  EXPECT_EQ(colourAt(*owner, iri), QColor(Qt::red));
  EXPECT_EQ(colourAt(*owner, 18), QColor::fromRgbF(0.0f, 0.5f, 0.5f, 1.0f));
}

TEST_F(TextViewTest, ColouringLeavesTheUndoStackToTheEdits) {
  owner->setPlainText("ASK {}");
  // Leaves the typing as the only thing to undo. Had the colouring changed the document, a further
  // step would still be available after the undo below.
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
  // charFormat() describes the character before the caret, here the first "E" of the word that is
  // bold in the HTML.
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
  // 1200 lines need four digits where the empty text needs one, so the ruler has to grow.
  owner->setPlainText(QString("x\n").repeated(1200));
  EXPECT_GT(owner->lineNumberRuler()->ruleThickness(), narrow);
  // Typed quotes and dashes stay as typed.
  owner->clear();
  QTest::keyClicks(owner.get(), "\"a\" -- 'b'");
  EXPECT_EQ(owner->toPlainText(), "\"a\" -- 'b'");
}

TEST_F(TextViewTest, TypedLineBreaksAndClosersIndentFromTheTokensBeforeTheCaret) {
  owner->setFocus();
  QTest::keyClicks(owner.get(), "SELECT * WHERE {");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "?s ?p ?o ;");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "?q ?r .");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  // The "}" and "]" are typed inside a string, so they must not take back the line's tab; the "}"
  // on the next line does.
  QTest::keyClicks(owner.get(), "FILTER(\"}]\")");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "}");
  EXPECT_EQ(owner->toPlainText(),
            "SELECT * WHERE {\n\t?s ?p ?o ;\n\t\t?q ?r .\n\tFILTER(\"}]\")\n}");

  // "}" right after a ";" line takes back both tabs; one undo takes back the whole key press.
  owner->clear();
  QTest::keyClicks(owner.get(), "{ ?s ?p ?o ;");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  // One tab stands for the open group and one for the statement that ";" continues.
  EXPECT_EQ(owner->toPlainText(), "{ ?s ?p ?o ;\n\t\t");
  QTest::keyClicks(owner.get(), "}");
  EXPECT_EQ(owner->toPlainText(), "{ ?s ?p ?o ;\n}");
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "{ ?s ?p ?o ;\n\t\t");

  // "]" closes a blank-node list the same way; inside a comment it is no closer; at depth 0
  // a line break adds nothing.
  owner->clear();
  QTest::keyClicks(owner.get(), "?s ?p [ ?q ?r");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "]");
  EXPECT_EQ(owner->toPlainText(), "?s ?p [ ?q ?r\n]");
  // "[", white space and "]" are one token, the empty blank node: no closer.
  owner->clear();
  QTest::keyClicks(owner.get(), "?s ?p [");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "]");
  EXPECT_EQ(owner->toPlainText(), "?s ?p [\n\t]");
  owner->clear();
  QTest::keyClicks(owner.get(), "[");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "# ]");
  EXPECT_EQ(owner->toPlainText(), "[\n\t# ]");
  owner->clear();
  QTest::keyClicks(owner.get(), "ASK {}");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  EXPECT_EQ(owner->toPlainText(), "ASK {}\n");
}

TEST_F(TextViewTest, ShiftReturnInsertsAPlainLineBreak) {
  owner->setFocus();
  QTest::keyClicks(owner.get(), "{ ?s");
  QTest::keyClick(owner.get(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(owner.get(), "?p");
  EXPECT_EQ(owner->document()->blockCount(), 2);
  // toPlainText() turns a line separator into "\n" as well, so only the raw text and the block
  // count show that a real new block was made.
  EXPECT_FALSE(owner->document()->toRawText().contains(QChar::LineSeparator));
  EXPECT_EQ(owner->toPlainText(), "{ ?s\n\t?p");
}

TEST_F(TextViewTest, ShiftingIsOneUndoStepAndKeepsTheSelectionOnItsText) {
  owner->setPlainText("a\n\tb\nc");
  QTextCursor cursor(owner->document());
  cursor.setPosition(1);
  cursor.setPosition(5, QTextCursor::KeepAnchor);  // "\n\tb\n"
  owner->setTextCursor(cursor);
  owner->shiftRight();
  // The lines it touches: not the third, which the selection ends before.
  EXPECT_EQ(owner->toPlainText(), "    a\n        b\nc");
  // selectedText() gives block breaks as U+2029, hence the replacement. The selection still starts
  // at the line break after "a" and ends before "c".
  EXPECT_EQ(owner->textCursor().selectedText(), QString("\n        b\n").replace('\n', QChar::ParagraphSeparator));
  owner->shiftLeft();
  owner->shiftLeft();
  // "a" goes from 4 to 0 and has nothing left to lose the second time, while "b" goes from 8 to 4
  // to 0. Each call is its own undo step, as the three undos below show.
  EXPECT_EQ(owner->toPlainText(), "a\nb\nc");
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "a\n    b\nc");
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "    a\n        b\nc");
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "a\n\tb\nc");

  // A caret at the start of a line ends up after the new indentation.
  cursor.setPosition(0);
  // setPosition() without KeepAnchor also drops the selection, so this is a plain caret.
  owner->setTextCursor(cursor);
  owner->shiftRight();
  EXPECT_EQ(owner->textCursor().position(), 4);
}

TEST_F(TextViewTest, ReformattingIsOneUndoStepAndSelectsTheNewText) {
  owner->setPlainText("select * where{?s ?p ?o}");
  owner->reformatQuery();
  const QString formatted = "SELECT * WHERE {\n    ?s ?p ?o\n}";
  EXPECT_EQ(owner->toPlainText(), formatted);
  EXPECT_EQ(owner->textCursor().selectionStart(), 0);
  // The selection covers the new text, whose length differs from the old one's.
  EXPECT_EQ(owner->textCursor().selectionEnd(), formatted.size());
  EXPECT_EQ(colourAt(*owner, 0), QColor(Qt::blue));
  owner->undo();
  EXPECT_EQ(owner->toPlainText(), "select * where{?s ?p ?o}");
}

TEST_F(TextViewTest, ATypedCloserFlashesItsOpeningBracketForAWhile) {
  owner->setFocus();
  // Something has to stand between the brackets: "(" and ")" with only white space between them
  // would be one token and have no opening bracket to flash.
  QTest::keyClicks(owner.get(), "(");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  QTest::keyClicks(owner.get(), "?x");
  QTest::keyClick(owner.get(), Qt::Key_Return);
  EXPECT_FALSE(owner->flashedRange());
  QTest::keyClicks(owner.get(), ")");
  EXPECT_FALSE(owner->flashedRange());  // after the key press has been handled
  // Runs the work the key press left for the event loop; the flash starts there.
  QCoreApplication::processEvents();
  EXPECT_EQ(owner->flashedRange(), (BRVTextSpan{0, 1}));
  EXPECT_EQ(owner->extraSelections().size(), 1);
  ASSERT_TRUE(owner->flashTimer()->isActive());
  EXPECT_EQ(owner->flashTimer()->interval(), BRVSPARQLTextView::kFlashMilliseconds);
  // Waits for the timer itself to end the flash; the ten seconds are only an upper limit for slow
  // machines.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !owner->flashedRange(); }, 10000));
  EXPECT_TRUE(owner->extraSelections().isEmpty());

  // The arrow key across a closer flashes too; a letter, a click or a jump of two does not.
  QTextCursor cursor = owner->textCursor();
  // Places the caret right before the ")", so that the arrow key crosses exactly that character.
  cursor.setPosition(owner->toPlainText().size() - 1);
  owner->setTextCursor(cursor);
  QTest::keyClick(owner.get(), Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_EQ(owner->flashedRange(), (BRVTextSpan{0, 1}));
  // The flash has to be over before the checks that follow, or they would see this one.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !owner->flashedRange(); }, 10000));

  QTest::keyClicks(owner.get(), "a");
  cursor.setPosition(owner->toPlainText().size());
  owner->setTextCursor(cursor);
  QCoreApplication::processEvents();
  EXPECT_FALSE(owner->flashedRange());
  owner->setPlainText("(x)y");
  QTextCursor beforeCloser(owner->document());
  beforeCloser.setPosition(2);
  owner->setTextCursor(beforeCloser);
  // The click lands one character width to the right of the caret at 2. In the fixed-width font
  // that is position 3, just behind the ")", so the caret crosses the closer as the arrow key did,
  // but by mouse.
  QTest::mouseClick(owner->viewport(), Qt::LeftButton, Qt::NoModifier,
                    owner->cursorRect(beforeCloser).center() + QPoint(owner->fontMetrics().horizontalAdvance('x'), 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(owner->textCursor().position(), 3);
  EXPECT_FALSE(owner->flashedRange());
}

TEST_F(TextViewTest, AMismatchedCloserBeepsAndLogsAndFlashesNothing) {
  owner->setFocus();
  QTest::keyClicks(owner.get(), "{ (");
  // Made after the opening brackets are typed, so it records only what the closer causes.
  LogCapture log;
  QTest::keyClicks(owner.get(), "}");
  QCoreApplication::processEvents();
  EXPECT_FALSE(owner->flashedRange());
  EXPECT_TRUE(log.contains("*** Closing delimiter RBRACE\t} didn't match type of opening delimiter LPAREN\t("));
  // Every qualifying key press after it, as long as the mismatch stays before the caret.
  log.clear();
  QTest::keyClicks(owner.get(), "x");
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(TextViewTest, CompletingAPrefixAppendsItsNamespace) {
  const QString folder = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) + "/us.ombrel.Fennow";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The prefix list has to be in the cache folder before complete() is called, since the namespace
  // that gets appended comes from it.
  writeFile(folder + "/Prefixes.json", R"({"foaf": "http://xmlns.com/foaf/0.1/"})");
  owner->setFocus();
  QTest::keyClicks(owner.get(), "PREFIX foaf:");
  owner->complete();
  EXPECT_EQ(owner->toPlainText(), "PREFIX foaf: <http://xmlns.com/foaf/0.1/>\n");
  // Nothing to offer: a local part, an unknown prefix.
  for (const char* text : {"foaf:name", "PREFIX dc:"}) {
    owner->setPlainText(text);
    owner->moveCursor(QTextCursor::End);
    // After "PREFIX dc:" there is a place to complete, the empty range at the end of the text, but
    // no namespace for it. "foaf:name" has no such place. Either way complete() must leave the
    // text alone.
    EXPECT_EQ(owner->rangeForUserCompletion().location,
              std::string(text) == "PREFIX dc:" ? owner->toPlainText().size() : kBRVNotFound);
    owner->complete();
    EXPECT_EQ(owner->toPlainText(), text);
  }
  // Removed again so that the list does not reach other tests that use the same cache folder.
  QFile::remove(folder + "/Prefixes.json");
}

}  // namespace
