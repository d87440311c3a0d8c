/*
 * Colours the document block by block from spans computed over the whole text, because a token
 * such as a long string can cross blocks. The spans are kept with the document revision they
 * belong to, so blocks of one revision share a single lexer run.
 */
#include "Fennow/BRVSPARQLSyntaxHighlighter.h"

#include <QTextDocument>

#include <algorithm>

BRVSPARQLSyntaxHighlighter::BRVSPARQLSyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document) {}

void BRVSPARQLSyntaxHighlighter::recomputeSpansIfStale() {
  QTextDocument* doc = document();
  if (!doc) return;
  if (doc->revision() == revision_) return;
  revision_ = doc->revision();
  spans_ = BRVSPARQLHighlighter::colourSpansForQuery(doc->toPlainText());
}

void BRVSPARQLSyntaxHighlighter::highlightWholeText() {
  // Drops the cached revision to force a new computation.
  revision_ = -1;
  recomputeSpansIfStale();
  rehighlight();
}

void BRVSPARQLSyntaxHighlighter::highlightBlock(const QString& text) {
  recomputeSpansIfStale();
  const qsizetype blockStart = currentBlock().position();
  const qsizetype blockEnd = blockStart + text.size();
  // The first span that ends after the block's start.
  auto it = std::lower_bound(spans_.begin(), spans_.end(), blockStart,
                             [](const BRVColourSpan& span, qsizetype position) {
                               return span.start + span.length <= position;
                             });
  for (; it != spans_.end() && it->start < blockEnd; ++it) {
    qsizetype start = std::max(it->start, blockStart);
    qsizetype end = std::min(it->start + it->length, blockEnd);
    if (end <= start) continue;
    setFormat(static_cast<int>(start - blockStart), static_cast<int>(end - start), it->colour);
  }
}
