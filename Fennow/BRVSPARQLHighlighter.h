#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVXSPARQLToken;

// A stretch of query text in one colour; start and length count UTF-16 units, the positions
// of QString.
struct BRVColourSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  QColor colour;
};

// The colouring of SPARQL text by token kind, without any widget.
class BRVSPARQLHighlighter {
 public:
  using TokenBlock = std::function<bool(const QVXSPARQLToken& token)>;

  // The colour of a token kind, or none for the kinds that keep the base colour.
  static std::optional<QColor> colorForSPARQLTokenType(int64_t type);
  // Runs a fresh lexer over the text and hands each token to the block until the text ends,
  // the block answers false or the lexer meets an error (silently: the tokens before it have
  // been delivered).
  static void iterateTokensForQuery(const QString& query, const TokenBlock& block);
  // The coloured spans of the text, in text order; everything else is black.
  static std::vector<BRVColourSpan> colourSpansForQuery(const QString& query);
};
