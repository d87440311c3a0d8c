/*
 * Checks which parts of a query get which colour, from the spans computed for a whole text down to
 * the table from token kind to colour. Expected spans are written as pieces of the query, and the
 * test finds their offsets by searching forward, so no case has to count characters. Uncoloured
 * text yields no span at all. No widget takes part: queries go in as strings and spans come out as
 * offsets, lengths and colours.
 */
#include "Fennow/BRVSPARQLHighlighter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace {

enum class Colour { Gray, Red, Green, Purple, Teal, Blue };

QColor colourOf(Colour colour) {
  switch (colour) {
    case Colour::Gray: return QColor(Qt::gray);
    case Colour::Red: return QColor(Qt::red);
    case Colour::Green: return QColor(Qt::green);
    case Colour::Purple: return QColor(128, 0, 128);
    case Colour::Teal: return QColor::fromRgbF(0.0f, 0.5f, 0.5f, 1.0f);
    case Colour::Blue: return QColor(Qt::blue);
  }
  return {};
}

struct Expected {
  const char* text;  // found in the query after the previous expected span
  Colour colour;
};

// spans has to list every coloured piece in text order, because the test compares the number of
// spans as well as each one.
struct Case {
  const char* name;
  const char* query;
  std::vector<Expected> spans;
};

// Writes each span as its text and its colour in #rrggbb form, to make a failed case readable.
std::string describe(const QString& query, const std::vector<BRVColourSpan>& spans) {
  std::string out;
  for (const BRVColourSpan& span : spans)
    out += "[" + query.mid(span.start, span.length).toStdString() + " " +
           span.colour.name().toStdString() + "] ";
  return out;
}

TEST(BRVSPARQLHighlighter, ColoursTokensByKind) {
  const Case cases[] = {
      {"keywords and variables",
       "SELECT ?x WHERE { ?x a $y }",
       {{"SELECT", Colour::Blue}, {"?x", Colour::Purple}, {"WHERE", Colour::Blue},
        {"?x", Colour::Purple}, {"a", Colour::Blue}, {"$y", Colour::Purple}}},
      {"comment to the end of its line",
       "# find things\nASK {}",
       // The lexer's comment token takes its line feed along.
       {{"# find things\n", Colour::Gray}, {"ASK", Colour::Blue}}},
      {"IRIs and prefixed names",
       "PREFIX ex: <http://example.org/>\nSELECT * { ex:s ex:p <http://example.org/o> }",
       {{"PREFIX", Colour::Blue}, {"ex:", Colour::Red}, {"<http://example.org/>", Colour::Red},
        {"SELECT", Colour::Blue}, {"ex:s", Colour::Red}, {"ex:p", Colour::Red},
        {"<http://example.org/o>", Colour::Red}}},
      {"strings, languages, datatypes and booleans; numbers and punctuation stay black",
       "ASK { ?s ?p \"v\"@en, 'w', \"7\"^^<http://t/>, 12, 1.5, true }",
       {{"ASK", Colour::Blue}, {"?s", Colour::Purple}, {"?p", Colour::Purple},
        {"\"v\"", Colour::Teal}, {"@en", Colour::Green}, {"'w'", Colour::Teal},
        {"\"7\"", Colour::Teal}, {"^^", Colour::Red}, {"<http://t/>", Colour::Red},
        {"true", Colour::Teal}}},
      {"long strings over several lines",
       "ASK { ?s ?p \"\"\"one\ntwo\"\"\" , '''x''' }",
       {{"ASK", Colour::Blue}, {"?s", Colour::Purple}, {"?p", Colour::Purple},
        {"\"\"\"one\ntwo\"\"\"", Colour::Teal}, {"'''x'''", Colour::Teal}}},
      {"blank nodes and empty brackets stay black",
       "ASK { _:b ?p [] , () }",
       {{"ASK", Colour::Blue}, {"?p", Colour::Purple}}},
      {"a lexing error ends the colouring",
       "SELECT ?x { ?x ?p \"open\n ?z <http://e/> }",
       {{"SELECT", Colour::Blue}, {"?x", Colour::Purple}, {"?x", Colour::Purple},
        {"?p", Colour::Purple}}},
      {"characters above U+FFFF before tokens keep the ranges in UTF-16 units",
       "# \U0001D11E\U0001F600\nSELECT (\"\U0001D11E\" AS ?x) {}",
       {{"# \U0001D11E\U0001F600\n", Colour::Gray}, {"SELECT", Colour::Blue},
        {"\"\U0001D11E\"", Colour::Teal}, {"AS", Colour::Blue}, {"?x", Colour::Purple}}},
      {"nothing to colour", "", {}},
  };
  for (const Case& c : cases) {
    QString query = QString::fromUtf8(c.query);
    std::vector<BRVColourSpan> spans = BRVSPARQLHighlighter::colourSpansForQuery(query);
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(describe(query, spans));
    // Has to stop the case on a difference, since the loop below uses one index for both lists.
    ASSERT_EQ(spans.size(), c.spans.size());
    // Searching on from the end of the previous match tells repeated pieces apart: in the first
    // case the first "?x" is found at 7, and the second search starts at 9 and finds the one at
    // 18.
    qsizetype from = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      QString text = QString::fromUtf8(c.spans[i].text);
      qsizetype start = query.indexOf(text, from);
      ASSERT_GE(start, 0) << c.spans[i].text;
      EXPECT_EQ(spans[i].start, start) << c.spans[i].text;
      // Both sizes count UTF-16 units. The comment with two characters above U+FFFF is 2 + 2 + 2 +
      // 1 = 7 units long, so SELECT has to start at 7.
      EXPECT_EQ(spans[i].length, text.size()) << c.spans[i].text;
      EXPECT_EQ(spans[i].colour, colourOf(c.spans[i].colour)) << c.spans[i].text;
      from = start + text.size();
    }
  }
}

TEST(BRVSPARQLHighlighter, FixingTheErrorColoursTheRestAgain) {
  QString broken = QStringLiteral("SELECT * { ?s ?p \"x\n ?o }");
  QString fixed = QStringLiteral("SELECT * { ?s ?p \"x\"\n ?o }");
  // The quote is not closed before the line break, so colouring ends after SELECT, ?s and ?p.
  // Closing it adds the string and the ?o on the next line, which makes five.
  EXPECT_EQ(BRVSPARQLHighlighter::colourSpansForQuery(broken).size(), 3u);
  std::vector<BRVColourSpan> spans = BRVSPARQLHighlighter::colourSpansForQuery(fixed);
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(fixed.mid(spans[4].start, spans[4].length), "?o");
}

TEST(BRVSPARQLHighlighter, ColourTable) {
  // Only these kinds have colours; every other kind of 0..43 keeps the base colour.
  const std::pair<int64_t, Colour> coloured[] = {
      {1, Colour::Gray},   {7, Colour::Red},   {8, Colour::Green},  {31, Colour::Purple},
      {32, Colour::Teal},  {33, Colour::Teal}, {34, Colour::Teal},  {35, Colour::Teal},
      {40, Colour::Red},   {41, Colour::Teal}, {42, Colour::Blue},  {43, Colour::Red},
  };
  // Runs one past each end of the range, so numbers that are no token kind are checked to give no
  // colour too.
  for (int64_t kind = -1; kind <= 44; ++kind) {
    std::optional<QColor> colour = BRVSPARQLHighlighter::colorForSPARQLTokenType(kind);
    std::optional<QColor> expected;
    for (const auto& [k, c] : coloured)
      if (k == kind) expected = colourOf(c);
    EXPECT_EQ(colour, expected) << "kind " << kind;
  }
}

TEST(BRVSPARQLHighlighter, IterationStopsWhenTheBlockSaysSo) {
  int seen = 0;
  BRVSPARQLHighlighter::iterateTokensForQuery(QStringLiteral("SELECT ?a ?b ?c {}"),
                                              [&seen](const QVXSPARQLToken&) {
                                                // Returns true for the first token and false for the
                                                // second, so the count stays at 2 although the query
                                                // has six tokens.
                                                return ++seen < 2;
                                              });
  EXPECT_EQ(seen, 2);
}

}  // namespace
