/*
 * Paints right-aligned line numbers in a slightly smaller font than the text beside them. The text
 * view supplies the first visible block and the block bounds, and painting walks on from there
 * until it leaves the exposed area.
 */
#include "Fennow/BRVLineNumberRuler.h"

#include <QPainter>
#include <QTextBlock>

#include "Fennow/BRVSPARQLTextView.h"

BRVLineNumberRuler::BRVLineNumberRuler(BRVSPARQLTextView* textView)
    : QWidget(textView), textView_(textView) {
  QFont font = textView->font();
  // Two points smaller than the text but at least 8: 13 becomes 11, 9 becomes 8.
  font.setPointSizeF(std::max(font.pointSizeF() - 2.0, 8.0));
  setFont(font);
}

int BRVLineNumberRuler::ruleThickness() const {
  int digits = 1;
  // 250 lines divide to 25 and then 2, giving three digits; the minimum of two keeps the width
  // steady from 9 to 10 lines.
  for (int lines = std::max(1, textView_->blockCount()); lines >= 10; lines /= 10) ++digits;
  digits = std::max(digits, 2);
  return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

QSize BRVLineNumberRuler::sizeHint() const { return QSize(ruleThickness(), 0); }

void BRVLineNumberRuler::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), QColor(0xf2, 0xf2, 0xf2));
  painter.setPen(QColor(0xd0, 0xd0, 0xd0));
  painter.drawLine(width() - 1, event->rect().top(), width() - 1, event->rect().bottom());
  painter.setPen(QColor(0x80, 0x80, 0x80));

  BRVSPARQLTextView* view = textView_;
  QTextBlock block = view->firstVisibleBlockForRuler();
  int number = block.blockNumber() + 1;
  QRectF bounds = view->blockBoundsForRuler(block);
  int lineHeight = fontMetrics().height();
  while (block.isValid() && bounds.top() <= event->rect().bottom()) {
    // Hidden blocks are not drawn but still counted.
    if (block.isVisible() && bounds.bottom() >= event->rect().top()) {
      // Align with the first line of the block in the text's own font.
      int textAscent = QFontMetrics(textView_->font()).ascent();
      int baseline = qRound(bounds.top()) + textAscent;
      // With a top of 40 and ascents of 15 and 12, the number's box starts at 43.
      painter.drawText(0, baseline - fontMetrics().ascent(), width() - 6, lineHeight,
                       Qt::AlignRight | Qt::AlignTop, QString::number(number));
    }
    block = block.next();
    bounds = view->blockBoundsForRuler(block);
    ++number;
  }
}
