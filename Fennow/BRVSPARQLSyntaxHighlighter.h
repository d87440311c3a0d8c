#pragma once

#include <QSyntaxHighlighter>

#include <vector>

#include "Fennow/BRVSPARQLHighlighter.h"

// Lays the colours of the whole text over the blocks of a text document. The spans come
// from lexing the whole text; the layout formats it sets are not part of the text, so
// colouring neither marks the document edited nor enters the undo stack.
class BRVSPARQLSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit BRVSPARQLSyntaxHighlighter(QTextDocument* document);

  // Lexes the whole text again and re-colours every block.
  void highlightWholeText();
  const std::vector<BRVColourSpan>& spans() const { return spans_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void recomputeSpansIfStale();

  std::vector<BRVColourSpan> spans_;
  int revision_ = -1;
};
