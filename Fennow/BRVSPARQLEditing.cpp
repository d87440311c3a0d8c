/*
 * Works out indentation, bracket pairs and layout for query text, without touching a widget.
 * Indentation state, bracket matching and the reformatter rely on lexer tokens, so a bracket
 * inside a string or comment does not count as one. Line shifting looks only at white space and
 * line breaks: a text is split into paragraphs, each gets new leading white space, and the
 * caller's selection is adjusted along the way. The reformatter first collects the tokens and then
 * writes them with separators chosen from their neighbours.
 */
#include "Fennow/BRVSPARQLEditing.h"

#include <string_view>
#include <vector>

#include "Fennow/BRVSPARQLHighlighter.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Regex.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

using T = QVXSPARQLTokenType;

// Runs through the tokens and keeps a nesting depth, in which an open ";" continuation counts as
// one extra level. For "{ ?s ?p ?o ;" the depth goes to 1 and then 2; a following "." takes it
// back to 1, while a "}" instead takes off both levels and gives 0.
BRVIndentationState indentationStateForText(const QString& textBeforeCaret) {
  BRVIndentationState state;
  BRVSPARQLHighlighter::iterateTokensForQuery(textBeforeCaret, [&state](const QVXSPARQLToken& token) {
    // Taken before the switch changes the flag, so after the loop it tells whether the last token
    // itself ended or began a continuation.
    state.continuationBeforeLast = state.continuation;
    state.lastTokenType = token.type();
    switch (token.type()) {
      case T::LBRACE:
      case T::LBRACKET:
        ++state.depth;
        break;
      case T::RBRACE:
      case T::RBRACKET:
        if (state.continuation) {
          state.continuation = false;
          // The depth stops at zero, so surplus closing brackets cannot make it negative.
          if (state.depth > 0) --state.depth;
        }
        if (state.depth > 0) --state.depth;
        break;
      case T::SEMICOLON:
        // Only the first ";" of a run adds a level; further ones stay at the same indentation.
        if (!state.continuation) ++state.depth;
        state.continuation = true;
        break;
      case T::DOT:
        if (state.continuation) {
          state.continuation = false;
          if (state.depth > 0) --state.depth;
        }
        break;
      default:
        break;
    }
    return true;
  });
  return state;
}

// Counts columns, not characters: with a tabWidth of 4, a tab and a space give 5 columns but a
// range length of 2. A range that is white space to its end keeps its length.
qsizetype TE_numberOfLeadingSpacesFromRangeInString(const QString& text, BRVTextSpan* range,
                                                    int tabWidth) {
  const qsizetype start = range ? range->location : 0;
  const qsizetype end = range ? range->end() : text.size();
  qsizetype width = 0;
  qsizetype i = start;
  for (; i < end; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char(' '))
      width += 1;
    else if (c == QLatin1Char('\t'))
      width += tabWidth;
    else
      break;
  }
  if (range && i < end) range->length = i - start;
  return width;
}

// With tabs 4 columns wide, a width of 10 becomes two tabs and two spaces. A width of zero or less
// gives an empty string.
QString TE_tabbifiedStringWithNumberOfSpaces(qsizetype width, int tabWidth, bool usesTabs) {
  if (width <= 0) return {};
  if (usesTabs && tabWidth > 0)
    return QString(width / tabWidth, QLatin1Char('\t')) +
           QString(width % tabWidth, QLatin1Char(' '));
  return QString(width, QLatin1Char(' '));
}

void indentParagraphRangeInAttributedString(BRVTextSpan paragraph, QString& text, int levels,
                                            BRVTextSpan* selection, int tabWidth,
                                            int indentWidth, bool usesTabs) {
  BRVTextSpan white = paragraph;
  const qsizetype width = TE_numberOfLeadingSpacesFromRangeInString(text, &white, tabWidth);
  const qsizetype m = white.location;
  const qsizetype o = white.length;
  // Moves the line to a multiple of indentWidth. With 6 columns and an indentWidth of 4, one level
  // right gives 1 + 1 = 2 levels, or 8 columns; one level left rounds up to 2 first and gives 1
  // level, or 4 columns.
  qsizetype q = indentWidth > 0 ? width / indentWidth : 0;
  if (levels < 0 && indentWidth > 0 && width % indentWidth != 0) ++q;
  q += levels;
  if (q < 0) q = 0;
  const QString indentation = TE_tabbifiedStringWithNumberOfSpaces(q * indentWidth, tabWidth, usesTabs);
  const qsizetype l = indentation.size();

  // The old white space runs from m for o characters and becomes l characters long. A selection
  // starting at or behind its end moves by the difference; one that ends before this line stays as
  // it is.
  if (selection) {
    qsizetype& u = selection->location;
    qsizetype& a = selection->length;
    if (m + o <= u) {
      u = u + l - o;
    } else if (u + a > m) {
      // Four overlaps: the selection covers all the white space and changes length; lies strictly
      // inside and becomes a caret behind it; starts inside and keeps only the part after it; or
      // ends inside and is stretched to the new end. With m = 10, o = 4 and l = 8, a selection at
      // 12 of length 5 moves to 18 with length 3.
      if (u <= m && u + a >= m + o) {
        a = a + l - o;
      } else if (u > m && u + a < m + o) {
        *selection = {m + l, 0};
      } else if (u > m && u + a >= m + o) {
        *selection = {m + l, u + a - (m + o)};
      } else {
        a = m + l - u;
      }
    } else if (a == 0 && u == m) {
      u = m + l;
    }
  }
  text.replace(m, o, indentation);
}

namespace {

BRVTextSpan paragraphAt(const QString& text, qsizetype index) {
  // Index 0 is handled apart because lastIndexOf takes a start of -1 to mean the end of the text.
  // A line break belongs to the line it ends.
  qsizetype start = index > 0 ? text.lastIndexOf(QLatin1Char('\n'), index - 1) + 1 : 0;
  qsizetype newline = text.indexOf(QLatin1Char('\n'), index);
  qsizetype end = newline < 0 ? text.size() : newline + 1;
  return {start, end - start};
}

}  // namespace

QString TE_attributedStringByIndentingParagraphs(const QString& text, int levels,
                                                 BRVTextSpan* selection, int tabWidth,
                                                 int indentWidth, bool usesTabs) {
  QString result = text;
  if (result.isEmpty()) {
    indentParagraphRangeInAttributedString({0, 0}, result, levels, selection, tabWidth,
                                           indentWidth, usesTabs);
    return result;
  }
  // Works from the last line to the first, so a changed length does not move the lines still to be
  // done. Starting at the last character means that no indentation is added after a final line
  // break.
  BRVTextSpan paragraph = paragraphAt(result, result.size() - 1);
  while (true) {
    indentParagraphRangeInAttributedString(paragraph, result, levels, selection, tabWidth,
                                           indentWidth, usesTabs);
    if (paragraph.location == 0) break;
    paragraph = paragraphAt(result, paragraph.location - 1);
  }
  return result;
}

BRVTextSpan lineRangeForRange(const QString& text, BRVTextSpan span) {
  // Uses the last selected character, not the position behind it: in "ab\ncd" a span of 0 to 3
  // ends with the line break and covers only the first line.
  const qsizetype last = span.length > 0 ? span.end() - 1 : span.location;
  BRVTextSpan first = paragraphAt(text, span.location);
  BRVTextSpan end = paragraphAt(text, last);
  return {first.location, end.end() - first.location};
}

// Keeps a stack of open brackets up to the given location. For "{ ?x }" and location 5, the "{" at
// 0 is pushed, then popped by the "}" at 5, and the result is the span at 0 of length 1.
BRVDelimiterMatch findMatchingDelimiterForRange(BRVTextSpan range, const QString& text) {
  struct Open {
    QVXSPARQLTokenPtr token;
    T type;
  };
  std::vector<Open> stack;
  BRVDelimiterMatch match;
  const qsizetype c = range.location;
  // The tokens are copied onto the stack: the iteration hands each one out by reference.
  BRVSPARQLHighlighter::iterateTokensForQuery(text, [&](const QVXSPARQLToken& token) {
    const qsizetype l = static_cast<qsizetype>(token.range().location);
    if (l > c) return false;
    const T type = token.type();
    if (type == T::LPAREN || type == T::LBRACE || type == T::LBRACKET) {
      stack.push_back({std::make_shared<const QVXSPARQLToken>(token), type});
      return true;
    }
    if (type != T::RPAREN && type != T::RBRACE && type != T::RBRACKET) return true;
    // A closer with nothing open before it: the search ends without a result.
    if (stack.empty()) return false;
    // Copied before pop_back, which destroys the stack's own element.
    Open open = stack.back();
    stack.pop_back();
    const T partner = type == T::RPAREN ? T::LPAREN : type == T::RBRACE ? T::LBRACE : T::LBRACKET;
    if (open.type != partner) {
      match.mismatch = true;
      match.opening.reset();
      logMessage(stringWithFormat(
          "*** Closing delimiter %@ didn't match type of opening delimiter %@",
          token.description(), open.token->description()));
      return false;
    }
    if (l == c)
      match.opening = BRVTextSpan{static_cast<qsizetype>(open.token->range().location),
                                  static_cast<qsizetype>(open.token->range().length)};
    return true;
  });
  return match;
}

namespace {

// The token's own text in the source; a comment without the line break that ends it.
QString sourceTextOfToken(const QVXSPARQLToken& token, const QString& source) {
  switch (token.type()) {
    case T::NIL:
      // White space may stand between the two brackets in the source, so the token is written in
      // its compact form instead of being copied.
      return QStringLiteral("()");
    case T::ANON:
      return QStringLiteral("[]");
    case T::KEYWORD:
      // Upper case, except the "a" of rdf:type, which only exists in lower case.
      if (auto printed = token.sparqlStringWithDefinedPrefixes())
        return QString::fromStdString(*printed);
      break;
    default:
      break;
  }
  QString text = source.mid(static_cast<qsizetype>(token.range().location),
                            static_cast<qsizetype>(token.range().length));
  if (token.type() == T::COMMENT)
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

bool isLanguageTagCharacter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
         (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

}  // namespace

QString formatTokenStreamFromLexer(QVXSPARQLLexer& lexer, const QString& source) {
  std::vector<QVXSPARQLTokenPtr> tokens;
  bool failed = false;
  while (true) {
    Error error;
    QVXSPARQLTokenPtr token = lexer.getTokenWithError(&error);
    // A null token means the end of the text if there is no error, and a lexing failure if there
    // is one.
    const bool hasError = !error.description().empty();
    if (token && hasError) {
      logMessage(stringWithFormat("*** error: %@", error));
      failed = true;
      break;
    }
    if (!token) {
      failed = hasError;
      break;
    }
    tokens.push_back(std::move(token));
  }

  static const Regex& spacedKeyword = Regex::shared("^(?i:OPTIONAL|MINUS|UNION)$");
  QString out;
  int depth = 0;
  bool newline = false, indent = false, space = false, continuation = false;
  const QString unit = QStringLiteral("    ");
  std::optional<T> previous;
  const QVXSPARQLToken* previousToken = nullptr;
  // The flags are requests: one token sets them, the next may overrule them, and they are written
  // only here. Indentation takes the place of a space, and nothing is written before the first
  // output.
  auto writeSeparator = [&] {
    if (out.isEmpty()) newline = indent = space = false;
    if (newline) {
      out += QLatin1Char('\n');
      newline = false;
    }
    if (indent) {
      for (int i = 0; i < depth + (continuation ? 1 : 0); ++i) out += unit;
      indent = false;
    } else if (space) {
      out += QLatin1Char(' ');
      space = false;
    }
  };

  for (const QVXSPARQLTokenPtr& t : tokens) {
    const T type = t->type();
    const QString text = sourceTextOfToken(*t, source);
    // Keeps a comment on the line of the token before it, even after a "." or "{" that asked for a
    // new line.
    if (type == T::COMMENT) {
      newline = false;
      indent = false;
      space = true;
    }
    switch (type) {
      case T::COMMA:
      case T::HATHAT:
      case T::LANG:
        newline = indent = space = false;
        break;
      case T::RBRACE:
        continuation = false;
        newline = indent = true;
        space = false;
        // Lowered before the separator is written, so the brace lines up with the line that opened
        // the group.
        --depth;
        break;
      case T::KEYWORD:
        if (spacedKeyword.matchesEntirely(t->value())) {
          newline = indent = false;
          space = true;
        }
        break;
      default:
        break;
    }
    // What would change the tokens: anything after a comment on the comment's line, a letter
    // or digit right after a language tag, and a sign taken apart from its number.
    if (previous == T::COMMENT && !newline) {
      newline = indent = true;
      space = false;
    }
    if (previous == T::LANG && !newline && !indent && !space && !text.isEmpty() &&
        isLanguageTagCharacter(text.front()))
      space = true;
    // Compares source positions: "-5" stays joined, while "- 5" keeps its space.
    if ((previous == T::PLUS || previous == T::MINUS) && t->isNumber() && previousToken &&
        previousToken->range().end() == t->range().location)
      newline = indent = space = false;
    writeSeparator();
    out += text;

    switch (type) {
      case T::LBRACE:
        newline = indent = true;
        space = false;
        ++depth;
        break;
      case T::RBRACE:
      case T::COMMENT:
      case T::DOT:
        newline = indent = true;
        space = false;
        break;
      case T::SEMICOLON:
        newline = indent = true;
        space = false;
        continuation = true;
        break;
      case T::HATHAT:
      case T::LANG:
        newline = indent = space = false;
        break;
      default:
        newline = indent = false;
        space = true;
        break;
    }
    // Cleared only after the token is written, so a keyword right after ";" still gets the deeper
    // indentation.
    if (continuation && (type == T::DOT || type == T::LBRACE || type == T::KEYWORD))
      continuation = false;
    previous = type;
    previousToken = t.get();
  }
  if (failed) {
    QString rest = QString::fromStdString(lexer.remainingContent());
    if (!rest.isEmpty()) {
      if (previous == T::COMMENT) newline = indent = true;
      writeSeparator();
      out += rest;
    }
  }
  return out;
}

QString formatQuery(const QString& query) {
  // The view borrows the buffer of query, which outlives the lexer here. Token ranges are
  // therefore valid positions in the source passed on.
  std::u16string_view text(reinterpret_cast<const char16_t*>(query.utf16()),
                           static_cast<size_t>(query.size()));
  QVXSPARQLLexer lexer(text);
  return formatTokenStreamFromLexer(lexer, query);
}
