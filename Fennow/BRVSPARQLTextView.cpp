#include "Fennow/BRVSPARQLTextView.h"

#include <QFontDatabase>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "Fennow/BRVLineNumberRuler.h"
#include "Fennow/BRVSPARQLHighlighter.h"
#include "Fennow/BRVSPARQLSyntaxHighlighter.h"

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
}

BRVSPARQLTextView::~BRVSPARQLTextView() = default;

void BRVSPARQLTextView::updateFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(13.0);
  setFont(font);
  document()->setDefaultFont(font);
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  if (ruler_) updateRulerWidth();
}

void BRVSPARQLTextView::setupLineViewAndStuff() {
  if (ruler_) return;
  ruler_ = new BRVLineNumberRuler(this);
  highlighter_ = new BRVSPARQLSyntaxHighlighter(document());
  connect(this, &QPlainTextEdit::blockCountChanged, this, &BRVSPARQLTextView::updateRulerWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &BRVSPARQLTextView::updateRuler);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int, int, int) { highlightSyntax(); });
  updateRulerWidth();
  highlightSyntax();
}

void BRVSPARQLTextView::highlightSyntax() {
  if (!highlighter_ || highlighting_) return;
  highlighting_ = true;
  highlighter_->highlightWholeText();
  highlighting_ = false;
}

std::optional<QColor> BRVSPARQLTextView::colorForSPARQLTokenType(int64_t type) {
  return BRVSPARQLHighlighter::colorForSPARQLTokenType(type);
}

QTextBlock BRVSPARQLTextView::firstVisibleBlockForRuler() const { return firstVisibleBlock(); }

QRectF BRVSPARQLTextView::blockBoundsForRuler(const QTextBlock& block) const {
  if (!block.isValid()) return {};
  return blockBoundingGeometry(block).translated(contentOffset());
}

void BRVSPARQLTextView::updateRulerWidth() {
  setViewportMargins(ruler_->ruleThickness(), 0, 0, 0);
}

void BRVSPARQLTextView::updateRuler(const QRect& rect, int dy) {
  if (dy)
    ruler_->scroll(0, dy);
  else
    ruler_->update(0, rect.y(), ruler_->width(), rect.height());
  if (rect.contains(viewport()->rect())) updateRulerWidth();
}

void BRVSPARQLTextView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  if (!ruler_) return;
  QRect area = contentsRect();
  ruler_->setGeometry(QRect(area.left(), area.top(), ruler_->ruleThickness(), area.height()));
}

void BRVSPARQLTextView::insertFromMimeData(const QMimeData* source) {
  // Pasted rich text arrives as its plain text.
  if (source && source->hasText()) {
    insertPlainText(source->text());
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}
