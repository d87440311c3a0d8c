/*
 * Checks the text functions behind the query editor: indentation state, shifting of lines, line
 * ranges, bracket matching and layout of a whole query. Most tests walk a table of small inputs
 * and pass text and spans straight in, with no widget involved. Indentation and bracket matching
 * are expected to follow the lexer's tokens, so brackets inside strings and comments must not
 * count. The last test lays out the W3C queries and compares their tokens before and after.
 */
#include "Fennow/BRVSPARQLEditing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <string>
#include <vector>

#include "Fennow/BRVSPARQLHighlighter.h"
#include "Platform/Log.h"

namespace {

using T = QVXSPARQLTokenType;

// The depth and the statement state that a typed line break, "}" or "]" would act on.
TEST(BRVSPARQLEditing, IndentationFollowsGroupsStatementsAndClosers) {
  // depth already includes the extra level of an unfinished statement: after "{ ... ;" it is 1 for
  // the group plus 1 for the continuation, so 2. A "." ends the statement and brings it back to 1.
  struct Case {
    const char* text;
    int depth;
    bool continuation;
  };
  const Case cases[] = {
      {"SELECT * WHERE {\n", 1, false},
      {"SELECT * WHERE {\n\t?s ?p ?o ;\n", 2, true},
      {"SELECT * WHERE {\n\t?s ?p ?o ;\n\t\t?q ?r .\n", 1, false},
      {"{ { OPTIONAL { ?s ?p ?o }\n", 2, false},
      {"{ ?s ?p [ ?q ?r ] ;\n", 2, true},
      {"{ ?s ?p ?o ; ?q ?r }\n", 0, false},      // "}" ends the statement and the group
      {"}}} .\n", 0, false},                     // never below zero
      {"{ # a { in a comment\n", 1, false},
      {"{ ?s ?p \"{ [ in a string\" ;\n", 2, true},
      {"{ ?s ?p <unterminated {\n", 1, false},   // the lexing error ends the count
      {"\n", 0, false},
  };
  for (const Case& c : cases) {
    BRVIndentationState state = indentationStateForText(QString::fromUtf8(c.text));
    EXPECT_EQ(state.depth, c.depth) << c.text;
    EXPECT_EQ(state.continuation, c.continuation) << c.text;
  }
  // The "}" has already ended the statement here, so only continuationBeforeLast still tells that
  // the ";" had left one open and that the line was indented one level deeper for it.
  BRVIndentationState closer = indentationStateForText("{\n\t?s ?p ?o ;\n\t\t}");
  EXPECT_EQ(closer.lastTokenType, T::RBRACE);
  EXPECT_TRUE(closer.continuationBeforeLast);
  EXPECT_EQ(indentationStateForText("{ \"]\"").lastTokenType, T::STRING1D);
}

TEST(BRVSPARQLEditing, LeadingWhiteSpaceAndIndentationStrings) {
  // The range is read and written: it may reach past the text, here 8 for five characters, and
  // comes back covering only the leading white space.
  BRVTextSpan range{0, 8};
  // A tab counts as a flat four columns wherever it stands: 1 + 4 + 1 = 6, while advancing to the
  // next tab stop would give 5.
  EXPECT_EQ(TE_numberOfLeadingSpacesFromRangeInString(" \t x\n", &range, 4), 6);
  EXPECT_EQ(range, (BRVTextSpan{0, 3}));
  BRVTextSpan blank{0, 3};
  EXPECT_EQ(TE_numberOfLeadingSpacesFromRangeInString("  \t", &blank, 4), 6);
  EXPECT_EQ(blank, (BRVTextSpan{0, 3}));
  BRVTextSpan empty{2, 0};
  EXPECT_EQ(TE_numberOfLeadingSpacesFromRangeInString("abc", &empty, 4), 0);
  EXPECT_EQ(empty, (BRVTextSpan{2, 0}));
  EXPECT_EQ(TE_numberOfLeadingSpacesFromRangeInString("\t\tx", nullptr, 4), 8);

  EXPECT_EQ(TE_tabbifiedStringWithNumberOfSpaces(10, 4, true), "\t\t  ");
  EXPECT_EQ(TE_tabbifiedStringWithNumberOfSpaces(10, 4, false), QString(10, ' '));
  // A tab width of 0 cannot be divided by, so spaces come out even when tabs are asked for.
  EXPECT_EQ(TE_tabbifiedStringWithNumberOfSpaces(3, 0, true), "   ");
  EXPECT_EQ(TE_tabbifiedStringWithNumberOfSpaces(0, 4, false), "");
}

// Lines go to a multiple of four in the direction of the shift instead of moving by exactly four:
// 6 spaces become 8 to the right, not 10, and 4 to the left, not 2. An empty string still counts
// as a line to indent.
TEST(BRVSPARQLEditing, ShiftingMovesLinesByLevelsOfFourSpaces) {
  struct Case {
    const char* before;
    int levels;
    const char* after;
  };
  const Case cases[] = {
      {"\tx", 1, "        x"},  {"      x", 1, "        x"}, {"", 1, "    "},
      {"      x", -1, "    x"}, {"   x", -1, "x"},           {"x", -1, "x"},
      {"\t x\n  y\nz", 1, "        x\n    y\n    z"},
      {"    a\n\n", -1, "a\n\n"},
  };
  for (const Case& c : cases) {
    BRVTextSpan selection{0, 0};
    EXPECT_EQ(TE_attributedStringByIndentingParagraphs(QString::fromUtf8(c.before), c.levels,
                                                       &selection, 4, 4, false),
              QString::fromUtf8(c.after))
        << c.before << " by " << c.levels;
  }
}

TEST(BRVSPARQLEditing, TheSelectionStaysOnTheSameText) {
  // Paragraph "  abc\n" (white space (0, 2)) shifted right: the white space becomes four.
  struct Case {
    BRVTextSpan before;
    BRVTextSpan after;
    const char* why;
  };
  // The white space grows by 2, so {3, 2} moves to {5, 2}. {1, 3} drops the one white-space
  // character it held and keeps the two letters after it, which now start at 4.
  const Case cases[] = {
      {{3, 2}, {5, 2}, "after the white space: moves with the text"},
      {{0, 6}, {0, 8}, "covers the white space: grows"},
      {{1, 0}, {4, 0}, "inside the white space: to its end"},
      {{1, 3}, {4, 2}, "from inside the white space to after it: keeps the text part"},
      {{0, 0}, {4, 0}, "caret at the line's start: after the new indentation"},
  };
  for (const Case& c : cases) {
    BRVTextSpan selection = c.before;
    QString text = QStringLiteral("  abc\n");
    indentParagraphRangeInAttributedString({0, 6}, text, 1, &selection, 4, 4, false);
    EXPECT_EQ(text, "    abc\n");
    EXPECT_EQ(selection, c.after) << c.why;
  }
  // Ending inside the white space of a later paragraph.
  BRVTextSpan selection{0, 5};
  QString text = QStringLiteral("a\n   b");
  indentParagraphRangeInAttributedString({2, 4}, text, 1, &selection, 4, 4, false);
  EXPECT_EQ(text, "a\n    b");
  EXPECT_EQ(selection, (BRVTextSpan{0, 6}));

  // Over several lines the selection covers the same text afterwards.
  QString lines = QStringLiteral("ab\n  cd\nef\n");
  BRVTextSpan covering{1, 8};  // "b\n  cd\ne"
  // The first line's four spaces push the start from 1 to 5. The second line gains 2 and the third
  // 4, both inside the selection, so its length goes from 8 to 14.
  QString shifted = TE_attributedStringByIndentingParagraphs(lines, 1, &covering, 4, 4, false);
  EXPECT_EQ(shifted, "    ab\n    cd\n    ef\n");
  EXPECT_EQ(shifted.mid(covering.location, covering.length), "b\n    cd\n    e");
}

TEST(BRVSPARQLEditing, LineRangesCoverWholeLines) {
  // The lines start at 0, 3 and 6, and a line's range includes its line feed, so a caret at 4
  // gives {3, 3}.
  const QString text = QStringLiteral("ab\ncd\nef");
  EXPECT_EQ(lineRangeForRange(text, {4, 0}), (BRVTextSpan{3, 3}));
  EXPECT_EQ(lineRangeForRange(text, {1, 3}), (BRVTextSpan{0, 6}));
  EXPECT_EQ(lineRangeForRange(text, {0, 3}), (BRVTextSpan{0, 3}));  // ends after a line feed
  EXPECT_EQ(lineRangeForRange(text, {8, 0}), (BRVTextSpan{6, 2}));
  EXPECT_EQ(lineRangeForRange("ab\n", {3, 0}), (BRVTextSpan{3, 0}));
}

TEST(BRVSPARQLEditing, MatchingDelimiters) {
  // closer is the offset of the character asked about. Not found and mismatch are separate
  // results: a lone ")" has no partner but is no mismatch, while in "{ ( }" the innermost open
  // bracket is of the wrong type.
  struct Case {
    const char* text;
    qsizetype closer;
    qsizetype opening;  // kBRVNotFound: none
    bool mismatch;
  };
  const Case cases[] = {
      {"(?x\n\n)", 5, 0, false},
      {"{ [ ( ) ] }", 10, 0, false},
      {"{ [ ( ) ] }", 8, 2, false},
      {"{ ( }", 4, kBRVNotFound, true},
      {"( \")\" )", 6, 0, false},           // the ")" in the string does not count
      {"( \")\" )", 3, kBRVNotFound, false},  // inside the string: no closer there
      {"( # )\n)", 6, 0, false},
      {")", 0, kBRVNotFound, false},         // nothing open before it
      {"( ] x )", 6, kBRVNotFound, true},    // an earlier mismatch still counts
      {"() x", 1, kBRVNotFound, false},       // "()" is one token, no bracket
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the line count below covers that case only.
    LogCapture log;
    BRVDelimiterMatch match = findMatchingDelimiterForRange({c.closer, 1}, QString::fromUtf8(c.text));
    if (c.opening == kBRVNotFound)
      EXPECT_FALSE(match.opening) << c.text;
    else
      EXPECT_EQ(match.opening, (BRVTextSpan{c.opening, 1})) << c.text;
    EXPECT_EQ(match.mismatch, c.mismatch) << c.text;
    EXPECT_EQ(log.lines().size(), c.mismatch ? 1u : 0u) << c.text;
  }
  LogCapture log;
  findMatchingDelimiterForRange({4, 1}, "{ ( }");
  EXPECT_TRUE(log.contains("*** Closing delimiter RBRACE\t} didn't match type of opening delimiter "
                           "LPAREN\t("));
}

// Each open group and each unfinished statement adds four spaces, so "?q ?r" after the ";" stands
// at 8. The "." ends that statement, and the body of OPTIONAL stands at 8 again, now for two open
// groups.
TEST(BRVSPARQLEditing, TheReformatterLaysOutTheWorkedExample) {
  EXPECT_EQ(formatQuery("select ?s where{?s ?p ?o;?q ?r.optional{?s ?x ?y}}"),
            "SELECT ?s WHERE {\n"
            "    ?s ?p ?o ;\n"
            "        ?q ?r . OPTIONAL {\n"
            "        ?s ?x ?y\n"
            "    }\n"
            "}");
}

TEST(BRVSPARQLEditing, ReformatterCases) {
  struct Case {
    const char* query;
    const char* formatted;
  };
  // Spacing follows the tokens: "?x-7" is a variable and a number and gets a space between them,
  // "- 6" keeps its space because "-6" would be a single token, and "( )" is one token written as
  // "()".
  const Case cases[] = {
      {"", ""},
      {"{ {?a ?b ?c} union {?d ?e ?f} . filter(?a) }",
       "{\n    {\n        ?a ?b ?c\n    } UNION {\n        ?d ?e ?f\n    }\n    .\n    FILTER ( ?a )\n}"},
      {"ask { ?s ?p ?o # why\n}", "ASK {\n    ?s ?p ?o # why\n}"},
      {"select * { ?s <p> \"x\"@en, 'y'^^xsd:int , -5 , - 6 , ?x-7 }",
       "SELECT * {\n    ?s <p> \"x\"@en, 'y'^^xsd:int, -5, - 6, ?x -7\n}"},
      {"select (now() as ?t) { ?s ?p [] , ( ) }",
       "SELECT ( NOW () AS ?t ) {\n    ?s ?p [], ()\n}"},
      {"{ ?s a ?o }", "{\n    ?s a ?o\n}"},
      // What follows a comment or a language tag may not run into it.
      {"{ ?s ?p ?o # c\n, ?q # d\n # e\n optional {} }",
       "{\n    ?s ?p ?o # c\n    , ?q # d\n    # e\n    OPTIONAL {\n    }\n}"},
      {"{ ?s ?p \"x\"@en filter(true) }", "{\n    ?s ?p \"x\"@en FILTER ( true )\n}"},
      {"select ?x where { ?x ?p \"unterminated\n}", "SELECT ?x WHERE {\n    ?x ?p \"unterminated\n}"},
      {"} } {", "}\n}\n{"},  // nothing before the first token
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatQuery(QString::fromUtf8(c.query)).toStdString(), c.formatted) << c.query;
}

// A text reduced to its token types and arguments, so two layouts compare equal when they differ
// only in the white space between tokens.
struct Lexed {
  std::vector<std::pair<T, std::vector<std::string>>> tokens;
  bool operator==(const Lexed&) const = default;
};

Lexed lex(const QString& text) {
  Lexed lexed;
  BRVSPARQLHighlighter::iterateTokensForQuery(text, [&lexed](const QVXSPARQLToken& token) {
    std::vector<std::string> args(token.args().begin(), token.args().end());
    // Without trimming, "# c" at the end of one text and "# c\n" in the other would count as
    // different tokens.
    if (token.type() == T::COMMENT && !args.empty()) {
      // A comment's value may hold the line break that ends it.
      while (!args[0].empty() && (args[0].back() == '\n' || args[0].back() == '\r'))
        args[0].pop_back();
    }
    lexed.tokens.emplace_back(token.type(), std::move(args));
    return true;
  });
  return lexed;
}

// Over every query and update of the W3C SPARQL 1.1 suite: the layout changes no token,
// and laying out twice changes nothing more.
TEST(BRVSPARQLEditing, ReformattingKeepsEveryTokenOfTheW3CQueries) {
  QDirIterator files(QStringLiteral(QVX_TEST_DATA_DIR "/rdf-tests/sparql"),
                     {QStringLiteral("*.rq"), QStringLiteral("*.ru")}, QDir::Files,
                     QDirIterator::Subdirectories);
  int checked = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    // An unreadable file has to stop the test, since the empty text read from it would pass both
    // checks below.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString query = QString::fromUtf8(file.readAll());
    const QString once = formatQuery(query);
    EXPECT_EQ(lex(once), lex(query)) << path.toStdString() << "\n" << once.toStdString();
    EXPECT_EQ(formatQuery(once), once) << path.toStdString();
    ++checked;
  }
  // With a wrong or empty data folder the loop would check nothing and the test would still pass
  // without this.
  EXPECT_GT(checked, 400);
}

}  // namespace
