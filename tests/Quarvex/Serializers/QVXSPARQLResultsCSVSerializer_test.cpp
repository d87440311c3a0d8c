// The CSV and the TSV writer.
#include "Quarvex/Serializers/QVXSPARQLResultsCSVSerializer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Quarvex/Serializers/QVXPrefixNameSerializerDelegate.h"
#include "Quarvex/Serializers/QVXSPARQLResultsTSVSerializer.h"
#include "support/ResultsWriters.h"

namespace {

// Builds a row with a single binding, so a table case needs only a name and a term.
BRVQueryBindings row(const char* name, BRVTermPtr term) { return BRVQueryBindings{{name, term}}; }

// Each term is the only cell under the header x, so the expected text is the header line, the cell
// and a line feed. CSV keeps a term's value and drops its kind: the integer 5 and the plain "5"
// give the same cell, and "chat" loses its language tag. A comma, a double quote or a line break
// puts the cell in quotes, with inner quotes doubled; a tab does not.
TEST(QVXSPARQLResultsCSVSerializer, CellsAndQuoting) {
  struct Case {
    BRVTermPtr term;
    const char* cell;
  };
  const Case cases[] = {
      {BRVIRI::initWithValue("http://x/a"), "http://x/a"},
      {BRVBlank::initWithValue("b1"), "b1"},
      {BRVLiteral::initWithValueDatatype("5", xsd::integer), "5"},
      {BRVLiteral::initWithValue("5"), "5"},
      {BRVLiteral::initWithValueLanguage("chat", "fr"), "chat"},
      {BRVLiteral::initWithValue("a,b"), "\"a,b\""},
      {BRVLiteral::initWithValue("say \"hi\""), "\"say \"\"hi\"\"\""},
      {BRVLiteral::initWithValue("two\nlines"), "\"two\nlines\""},
      // A carriage return is quoted too, so that no reader takes it for a line end.
      {BRVLiteral::initWithValue("cr\ronly"), "\"cr\ronly\""},
      {BRVLiteral::initWithValue("tab\tstays"), "tab\tstays"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>({row("x", c.term)}, variables({"x"})),
              std::string("x\n") + c.cell + "\n")
        << c.term->description();
  }
}

TEST(QVXSPARQLResultsCSVSerializer, RowsFollowTheVariables) {
  // The variables are asked for as b, a, so the first row comes out as 2,1 whatever order its
  // bindings have. The second row has no a, which leaves an empty cell after the comma, and its
  // "other" is not a column and is dropped. The row without bindings still gives a line with its
  // comma.
  std::vector<BRVQueryBindings> rows{
      {{"a", BRVLiteral::initWithValue("1")}, {"b", BRVLiteral::initWithValue("2")}},
      {{"b", BRVLiteral::initWithValue("only b")}, {"other", BRVLiteral::initWithValue("-")}},
      {},
  };
  EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>(rows, variables({"b", "a"})),
            "b,a\n2,1\nonly b,\n,\n");
  EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>({}, variables({"a", "b"})), "a,b\n");
  // Without variables each line is empty but still ended: the header and three rows make four line
  // feeds.
  EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>(rows, {}), "\n\n\n\n");
}

// A name read from a results document may hold any character; the header stays one line of
// one cell per variable.
TEST(QVXSPARQLResultsCSVSerializer, HeaderNamesAreQuotedOrEscaped) {
  auto names = variables({"a,b", "two\nlines", "t\tab", "say \"x\""});
  // Names are quoted by the same rule as cells, so the line feed stays raw inside its quotes and
  // the tab stays bare.
  EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>({}, names),
            "\"a,b\",\"two\nlines\",t\tab,\"say \"\"x\"\"\"\n");
  // TSV has no such quoting: a tab or line feed in a name is written as a backslash escape, while
  // commas and double quotes, which separate nothing here, stay as they are.
  EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>({}, names),
            "?a,b\t?two\\nlines\t?t\\tab\t?say \"x\"\n");
}

TEST(QVXSPARQLResultsTSVSerializer, CellsAreTermsInTheirSPARQLSyntax) {
  struct Case {
    BRVTermPtr term;
    const char* cell;
  };
  // Unlike CSV, the cell keeps the kind of term: an IRI has angle brackets, a blank node its _:
  // prefix, a literal its quotes and its language or datatype. The letter é in an IRI stays as its
  // UTF-8 bytes, while the space is escaped.
  const Case cases[] = {
      {BRVIRI::initWithValue("http://x/\xC3\xA9"), "<http://x/\xC3\xA9>"},
      {BRVBlank::initWithValue("b1"), "_:b1"},
      {BRVLiteral::initWithValueDatatype("5", xsd::integer),
       "\"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {BRVLiteral::initWithValue("5"), "\"5\""},
      {BRVLiteral::initWithValueLanguage("chat", "fr"), "\"chat\"@fr"},
      // Tabs and line breaks are escaped, so the row stays one line of cells.
      {BRVLiteral::initWithValue("a\tb\nc\rd \"q\" \\"), "\"a\\tb\\nc\\rd \\\"q\\\" \\\\\""},
      // Characters an IRI forbids are kept, as escapes.
      {BRVIRI::initWithValue("http://x/a b"), "<http://x/a\\u0020b>"},
      {BRVBlank::initWithValue("odd\tlabel"), "_:odd\\tlabel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>({row("x", c.term)}, variables({"x"})),
              std::string("?x\n") + c.cell + "\n")
        << c.term->description();
  }
  // The first row leaves a unbound, so its line begins with the tab; the empty row is the tab
  // alone.
  std::vector<BRVQueryBindings> rows{{{"b", BRVLiteral::initWithValue("2")}}, {}};
  EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>(rows, variables({"a", "b"})),
            "?a\t?b\n\t\"2\"\n\t\n");
  EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>({}, {}), "\n");
}

TEST(QVXSPARQLResultsCSVSerializer, ADelegateGivesTheTextOfIRIs) {
  auto delegate = QVXPrefixNameSerializerDelegate::initWithNamespaceDictionary(
      {{"ex", "http://example.org/"}});
  // Only the first IRI lies in the delegate's namespace. The second falls back to the writer's own
  // form, which is bare in CSV and bracketed in TSV; the delegate's ex:a gets no brackets in
  // either.
  std::vector<BRVQueryBindings> rows{{{"x", BRVIRI::initWithValue("http://example.org/a")},
                                      {"y", BRVIRI::initWithValue("http://other/b")}}};
  EXPECT_EQ(writeResults<QVXSPARQLResultsCSVSerializer>(rows, variables({"x", "y"}), delegate),
            "x,y\nex:a,http://other/b\n");
  EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>(rows, variables({"x", "y"}), delegate),
            "?x\t?y\nex:a\t<http://other/b>\n");
  // Even a delegate's text cannot break a TSV row.
  auto breaking = QVXPrefixNameSerializerDelegate::initWithNamespaceDictionary(
      {{"tab\there", "http://example.org/"}});
  EXPECT_EQ(writeResults<QVXSPARQLResultsTSVSerializer>({rows[0]}, variables({"x"}), breaking),
            "?x\ntab\\there:a\n");
}

TEST(QVXSPARQLResultsCSVSerializer, AFailedWriteIsReported) {
  // On Linux this device opens normally and fails each write for lack of space, so the false
  // results below must come from the write itself.
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  QVXSPARQLResultsCSVSerializer csv;
  QVXSPARQLResultsTSVSerializer tsv;
  // With no rows the header is all there is to write, so a failed header line alone must make the
  // call return false.
  ArrayEnumerator<BRVQueryBindings> none({});
  EXPECT_FALSE(csv.serializeResults(none, variables({"x"}), full));
  EXPECT_FALSE(tsv.serializeResults(none, variables({"x"}), full));
  close(full);
}

}  // namespace
