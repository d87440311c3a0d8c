#pragma once

#include <QWidget>

class BRVSPARQLTextView;

// The line-number ruler at the left of a text view: draws the numbers of the visible lines
// and follows scrolling and edits. Qt has no ruler views, so the text view reserves a margin
// for it.
class BRVLineNumberRuler : public QWidget {
  Q_OBJECT

 public:
  explicit BRVLineNumberRuler(BRVSPARQLTextView* textView);

  // The width the numbers of the current line count need.
  int ruleThickness() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BRVSPARQLTextView* textView_;
};
