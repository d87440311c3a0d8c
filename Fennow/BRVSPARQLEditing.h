#pragma once

#include <QString>

#include <optional>

#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"

class QVXSPARQLLexer;

// The editing aids of the query editor as plain functions over its text, without any
// widget: automatic indentation, shifting lines by levels, delimiter matching and the
// reformatter. Positions and lengths count UTF-16 units, those of QString.

// A stretch of text; location -1 stands for none.
struct BRVTextSpan {
  qsizetype location = 0;
  qsizetype length = 0;
  qsizetype end() const { return location + length; }
  bool operator==(const BRVTextSpan&) const = default;
};
inline constexpr qsizetype kBRVNotFound = -1;

// What automatic indentation learns from the tokens of the text before the caret.
struct BRVIndentationState {
  int depth = 0;
  bool continuation = false;
  // The kind of the last token, and whether a ";" continuation was open just before it.
  std::optional<QVXSPARQLTokenType> lastTokenType;
  bool continuationBeforeLast = false;
};
BRVIndentationState indentationStateForText(const QString& textBeforeCaret);

// Shifting by levels of `indentWidth` columns; a tab counts `tabWidth` columns.
// The width of the white space at the start of `range` (of the whole text when null); the
// range is shortened to that white space when another character ends it.
qsizetype TE_numberOfLeadingSpacesFromRangeInString(const QString& text, BRVTextSpan* range,
                                                    int tabWidth);
// An indentation `width` columns wide: tabs then spaces when tabs are used, else spaces.
QString TE_tabbifiedStringWithNumberOfSpaces(qsizetype width, int tabWidth, bool usesTabs);
// Re-indents the paragraph (line) `paragraph` of `text` by `levels` and moves the selection
// with the text.
void indentParagraphRangeInAttributedString(BRVTextSpan paragraph, QString& text, int levels,
                                            BRVTextSpan* selection, int tabWidth,
                                            int indentWidth, bool usesTabs);
// Every line of `text` re-indented, last to first; the selection follows.
QString TE_attributedStringByIndentingParagraphs(const QString& text, int levels,
                                                 BRVTextSpan* selection, int tabWidth,
                                                 int indentWidth, bool usesTabs);
// The whole lines that the span touches, line terminators included.
BRVTextSpan lineRangeForRange(const QString& text, BRVTextSpan span);

// The opening bracket that the closing bracket at `location` closes, from the tokens of the
// text up to there. A bracket of the wrong kind on the way is a mismatch, logged with both
// tokens.
struct BRVDelimiterMatch {
  std::optional<BRVTextSpan> opening;
  bool mismatch = false;
};
BRVDelimiterMatch findMatchingDelimiterForRange(BRVTextSpan range, const QString& text);

// The query in the standard layout: every token's own text (keywords in upper case, "()"
// and "[]" for the empty collections) with the white space between tokens made anew, group
// nesting shown by four-space indentation. After a lexing error the rest of the text
// follows unchanged.
QString formatTokenStreamFromLexer(QVXSPARQLLexer& lexer, const QString& source);
QString formatQuery(const QString& query);
