/*
 * Lets the user edit a query as plain text, with line numbers, colours and typing aids kept in
 * step with it. Return, "}" and "]" go from keyPressEvent to insertText, which inserts and indents
 * in one edit block. Each change of the document's contents lexes and colours the whole text
 * again, while block count and update signals keep the ruler in place. A caret move made during a
 * key press starts the bracket check, which may flash the opening bracket until the timer ends it.
 * Completion, indenting and reformatting work on plain-text positions and write back through text
 * cursors.
 */
#include "Fennow/BRVSPARQLTextView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>

#include "Fennow/BRVLineNumberRuler.h"
#include "Fennow/BRVSPARQLHighlighter.h"
#include "Fennow/BRVSPARQLSyntaxHighlighter.h"
#include "Platform/Regex.h"
#include "Fennow/Documents/BRVAlert.h"

// updateFont runs before the ruler exists and so skips the margin; setupLineViewAndStuff then
// creates the ruler and sets the margin with the font already in place. The flash timer is made
// before the caret signal is connected, because that signal can lead to a flash.
BRVSPARQLTextView::BRVSPARQLTextView(QWidget* parent) : QPlainTextEdit(parent) {
  // Queries are plain text: no rich text, no substitutions of what is typed.
  setUndoRedoEnabled(true);
  setTabChangesFocus(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Uncoloured text is black, on white, whatever the desktop theme.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
  updateFont();
  setupLineViewAndStuff();
  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  flashTimer_->setInterval(kFlashMilliseconds);
  connect(flashTimer_, &QTimer::timeout, this, &BRVSPARQLTextView::endFlash);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this,
          &BRVSPARQLTextView::textViewDidChangeSelection);
}

BRVSPARQLTextView::~BRVSPARQLTextView() = default;

void BRVSPARQLTextView::updateFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(13.0);
  setFont(font);
  document()->setDefaultFont(font);
  // A tab is as wide as four spaces: with spaces 8 pixels wide, the stops lie 32 pixels apart.
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  if (ruler_) updateRulerWidth();
}

void BRVSPARQLTextView::setupLineViewAndStuff() {
  // A second call would add another ruler and highlighter and connect each signal twice.
  if (ruler_) return;
  ruler_ = new BRVLineNumberRuler(this);
  highlighter_ = new BRVSPARQLSyntaxHighlighter(document());
  connect(this, &QPlainTextEdit::blockCountChanged, this, &BRVSPARQLTextView::updateRulerWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &BRVSPARQLTextView::updateRuler);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int, int, int) { highlightSyntax(); });
  // The connections above report later changes only, so the first margin and the first colouring
  // are done by hand.
  updateRulerWidth();
  highlightSyntax();
}

void BRVSPARQLTextView::highlightSyntax() {
  // The flag stops re-entry: if colouring makes the document report a change, that report must not
  // start another full pass.
  if (!highlighter_ || highlighting_) return;
  highlighting_ = true;
  highlighter_->highlightWholeText();
  highlighting_ = false;
}

std::optional<QColor> BRVSPARQLTextView::colorForSPARQLTokenType(int64_t type) {
  return BRVSPARQLHighlighter::colorForSPARQLTokenType(type);
}

QTextBlock BRVSPARQLTextView::firstVisibleBlockForRuler() const { return firstVisibleBlock(); }

// Adding the content offset turns document coordinates into those of the viewport, so the result
// follows scrolling. An invalid block gives an empty rectangle.
QRectF BRVSPARQLTextView::blockBoundsForRuler(const QTextBlock& block) const {
  if (!block.isValid()) return {};
  return blockBoundingGeometry(block).translated(contentOffset());
}

void BRVSPARQLTextView::updateRulerWidth() {
  setViewportMargins(ruler_->ruleThickness(), 0, 0, 0);
}

void BRVSPARQLTextView::updateRuler(const QRect& rect, int dy) {
  // A non-zero dy means the text was scrolled, and the ruler's pixels move by the same amount.
  // Otherwise the strip level with the changed area is repainted across the ruler's full width.
  if (dy)
    ruler_->scroll(0, dy);
  else
    ruler_->update(0, rect.y(), ruler_->width(), rect.height());
  if (rect.contains(viewport()->rect())) updateRulerWidth();
}

void BRVSPARQLTextView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // The ruler lies in the margin that updateRulerWidth keeps free, so it is placed by the contents
  // rectangle and not by the viewport. A resize before it exists has nothing to place.
  if (!ruler_) return;
  QRect area = contentsRect();
  ruler_->setGeometry(QRect(area.left(), area.top(), ruler_->ruleThickness(), area.height()));
}

void BRVSPARQLTextView::insertFromMimeData(const QMimeData* source) {
  // Pasted rich text arrives as its plain text.
  if (source && source->hasText()) {
    // This goes past insertText, so pasted line breaks and brackets get no automatic indentation.
    insertPlainText(source->text());
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

namespace {

// The start is the lower end whichever way the selection was dragged; a bare caret gives length 0.
BRVTextSpan selectionOf(const QTextCursor& cursor) {
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// The colon counts as part of a word, so walking back from the caret in "foaf:" reaches the "f"
// and not just the colon.
bool isWordCharacter(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
         c == QLatin1Char('.') || c == QLatin1Char(':') || c.category() == QChar::Mark_NonSpacing;
}

}  // namespace

void BRVSPARQLTextView::keyPressEvent(QKeyEvent* event) {
  // The caret signal fires while the key is being handled, so the flag has to cover every branch
  // below, the base class included.
  inKeyPress_ = true;
  // Shift and the keypad flag are left out, so Shift+Return and the keypad's Enter count as plain
  // keys, while Ctrl, Alt or Meta sends the key to the base class.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !modifiers &&
      !isReadOnly()) {
    // Shift+Return too: a plain line feed, never a line separator.
    insertText(QStringLiteral("\n"));
    ensureCursorVisible();
    event->accept();
  } else if ((event->text() == QLatin1String("}") || event->text() == QLatin1String("]")) &&
             !modifiers && !isReadOnly()) {
    insertText(event->text());
    ensureCursorVisible();
    event->accept();
  } else {
    QPlainTextEdit::keyPressEvent(event);
  }
  inKeyPress_ = false;
}

void BRVSPARQLTextView::insertText(const QString& text) {
  QTextCursor cursor = textCursor();
  // The typed character and the tabs added or removed after it share one edit block, so a single
  // undo takes back both.
  cursor.beginEditBlock();
  cursor.insertText(text);
  setTextCursor(cursor);
  const bool lineBreak = text == QLatin1String("\n");
  const bool closer = text == QLatin1String("}") || text == QLatin1String("]");
  if (lineBreak || closer) {
    const qsizetype caret = cursor.position();
    const QString whole = toPlainText();
    // Only the text up to the caret is examined, the new character included; what follows cannot
    // change the indentation.
    BRVIndentationState state = indentationStateForText(whole.left(caret));
    if (lineBreak && state.depth > 0) {
      // One tab for each level: at depth 2 the new line starts with two.
      cursor.insertText(QString(state.depth, QLatin1Char('\t')));
    } else if (closer && (state.lastTokenType == QVXSPARQLTokenType::RBRACE ||
                          state.lastTokenType == QVXSPARQLTokenType::RBRACKET)) {
      const qsizetype n =
          state.lastTokenType == QVXSPARQLTokenType::RBRACE && state.continuationBeforeLast ? 2 : 1;
      // Exactly n tabs must stand right before the bracket. With the caret at 10 and n = 2, the
      // bracket is at 9, and 7 and 8 must be tabs; they go, and the caret moves to 8. The first
      // test keeps the start from falling below 0.
      if (caret >= n + 1 && whole.mid(caret - 1 - n, n) == QString(n, QLatin1Char('\t'))) {
        QTextCursor tabs(document());
        tabs.setPosition(static_cast<int>(caret - 1 - n));
        tabs.setPosition(static_cast<int>(caret - 1), QTextCursor::KeepAnchor);
        tabs.removeSelectedText();
        cursor.setPosition(static_cast<int>(caret - n));
      }
    }
    setTextCursor(cursor);
  }
  cursor.endEditBlock();
}

void BRVSPARQLTextView::TE_doUserIndentByNumberOfLevels(int levels) {
  if (isReadOnly()) return;
  const QString whole = toPlainText();
  BRVTextSpan selection = selectionOf(textCursor());
  BRVTextSpan lines = lineRangeForRange(whole, selection);
  // The selection is counted from the start of its first line, since only those lines are handed
  // over: a selection at 25 in lines that start at 20 becomes 5. The call adjusts it to the
  // shifted text, and the line start is added back below.
  BRVTextSpan relative{selection.location - lines.location, selection.length};
  QString shifted = TE_attributedStringByIndentingParagraphs(whole.mid(lines.location, lines.length),
                                                            levels, &relative, 4, 4, false);
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.setPosition(static_cast<int>(lines.location));
  cursor.setPosition(static_cast<int>(lines.end()), QTextCursor::KeepAnchor);
  cursor.insertText(shifted);
  cursor.endEditBlock();
  cursor.setPosition(static_cast<int>(lines.location + relative.location));
  cursor.setPosition(static_cast<int>(lines.location + relative.end()), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

std::optional<BRVPrefixMap> BRVSPARQLTextView::loadPrefixDictionary() {
  return BRVPrefixDictionary::shared().loadPrefixDictionary();
}

namespace {

// The partial word that ends at the caret, and its start.
qsizetype partialWordStart(const QString& text, qsizetype caret) {
  qsizetype start = caret;
  while (start > 0 && isWordCharacter(text.at(start - 1))) --start;
  return start;
}

}  // namespace

BRVTextSpan BRVSPARQLTextView::rangeForUserCompletion() const {
  const QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return {kBRVNotFound, 0};
  const QString text = toPlainText();
  const qsizetype caret = cursor.position();
  const qsizetype start = partialWordStart(text, caret);
  const QString word = text.mid(start, caret - start);
  // The walk back accepts more characters than the pattern, so "a-b:" is taken whole and then
  // refused, instead of being completed as "b:". "foaf:" passes, "foaf:name" does not.
  if (!Regex::shared("^(\\w+):$").matchesEntirely(word.toStdString())) return {kBRVNotFound, 0};
  return {caret, 0};
}

std::vector<std::string> BRVSPARQLTextView::completionsForPartialWordRange() const {
  const QTextCursor cursor = textCursor();
  // Repeats the conditions of rangeForUserCompletion, so it can be called alone and gives an empty
  // list where that gives no range.
  if (cursor.hasSelection()) return {};
  const QString text = toPlainText();
  const qsizetype caret = cursor.position();
  const qsizetype start = partialWordStart(text, caret);
  const std::string word = text.mid(start, caret - start).toStdString();
  if (!Regex::shared("^(\\w+):$").matchesEntirely(word)) return {};
  return BRVPrefixDictionary::completionsForWord(word, loadPrefixDictionary());
}

void BRVSPARQLTextView::complete() {
  BRVTextSpan range = rangeForUserCompletion();
  std::vector<std::string> completions =
      range.location == kBRVNotFound ? std::vector<std::string>() : completionsForPartialWordRange();
  if (completions.empty()) {
    BRVAlert::beep();
    return;
  }
  // The range is empty, so the first completion is inserted after the colon and the prefix word
  // stays.
  QTextCursor cursor = textCursor();
  cursor.setPosition(static_cast<int>(range.location));
  cursor.setPosition(static_cast<int>(range.end()), QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(completions.front()));
  setTextCursor(cursor);
}

void BRVSPARQLTextView::reformatQuery() {
  // Edits made through a cursor are not stopped by the view's read-only state, hence the check.
  if (isReadOnly()) return;
  const QString formatted = formatQuery(toPlainText());
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(formatted);
  cursor.endEditBlock();
  cursor.setPosition(0);
  cursor.setPosition(static_cast<int>(formatted.size()), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void BRVSPARQLTextView::textViewDidChangeSelection() {
  const BRVTextSpan previous = previousSelection_;
  const BRVTextSpan now = selectionOf(textCursor());
  // Stored before the early returns, so the next move is always compared with the latest position.
  previousSelection_ = now;
  if (!inKeyPress_ || now.length != 0 || now.location <= 0 ||
      now.location != previous.location + 1)
    return;
  // Going from 9 to 10 tests the character at 9. Any key press that moves the caret one place
  // forward gets here, an arrow key included.
  BRVDelimiterMatch match = findMatchingDelimiterForRange({now.location - 1, 1}, toPlainText());
  if (match.mismatch) BRVAlert::beep();
  if (!match.opening) return;
  // After the key press has been handled in full.
  QPointer<BRVSPARQLTextView> self(this);
  BRVTextSpan range = *match.opening;
  QTimer::singleShot(0, this, [self, range] {
    if (self) self->showFindIndicatorForRange(range);
  });
}

void BRVSPARQLTextView::showFindIndicatorForRange(BRVTextSpan range) {
  // The flash was put off, and insertText may have removed tabs since, so the range is checked
  // against the present text.
  if (range.end() > toPlainText().size()) return;
  QTextEdit::ExtraSelection highlight;
  highlight.cursor = QTextCursor(document());
  highlight.cursor.setPosition(static_cast<int>(range.location));
  highlight.cursor.setPosition(static_cast<int>(range.end()), QTextCursor::KeepAnchor);
  highlight.format.setBackground(QColor(255, 230, 0));
  // An extra selection is painted by the view only and leaves text and undo stack alone. It
  // replaces an earlier flash, and starting the timer again gives the new one its full time.
  setExtraSelections({highlight});
  flashed_ = range;
  flashTimer_->start();
}

void BRVSPARQLTextView::endFlash() {
  flashed_.reset();
  setExtraSelections({});
}
