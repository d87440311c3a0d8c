#include "Fennow/BRVSPARQLHighlighter.h"

#include <string_view>

#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"

std::optional<QColor> BRVSPARQLHighlighter::colorForSPARQLTokenType(int64_t type) {
  switch (type) {
    case 1:  // COMMENT
      return QColor(Qt::gray);
    case 7:   // HATHAT
    case 40:  // PREFIXNAME
    case 43:  // IRI
      return QColor(Qt::red);
    case 8:  // LANG
      return QColor(Qt::green);
    case 31:  // VAR: Qt has no purple of its own; this is the standard named colour.
      return QColor(128, 0, 128);
    case 32:  // STRING3D
    case 33:  // STRING3S
    case 34:  // STRING1D
    case 35:  // STRING1S
    case 41:  // BOOLEAN
      return QColor::fromRgbF(0.0f, 0.5f, 0.5f, 1.0f);
    case 42:  // KEYWORD
      return QColor(Qt::blue);
    default:
      return std::nullopt;
  }
}

void BRVSPARQLHighlighter::iterateTokensForQuery(const QString& query, const TokenBlock& block) {
  // QString holds UTF-16, the units of token ranges: no conversion, no position mapping.
  std::u16string_view text(reinterpret_cast<const char16_t*>(query.utf16()),
                           static_cast<size_t>(query.size()));
  QVXSPARQLLexer lexer(text);
  while (true) {
    Error error;
    QVXSPARQLTokenPtr token = lexer.getTokenWithError(&error);
    if (!token) return;
    if (!block(*token)) return;
  }
}

std::vector<BRVColourSpan> BRVSPARQLHighlighter::colourSpansForQuery(const QString& query) {
  std::vector<BRVColourSpan> spans;
  iterateTokensForQuery(query, [&spans, &query](const QVXSPARQLToken& token) {
    std::optional<QColor> colour = colorForSPARQLTokenType(static_cast<int64_t>(token.type()));
    TextRange range = token.range();
    if (colour && range.length > 0 && range.end() <= static_cast<size_t>(query.size()))
      spans.push_back({static_cast<qsizetype>(range.location),
                       static_cast<qsizetype>(range.length), *colour});
    return true;
  });
  return spans;
}
