/*
 * Compares the text table writer's output with tables written out in full, or looks for single
 * lines in it. Rows go through the write helper and writeResults, while the text of one cell is
 * asked straight from stringForTerm. Those texts, or the delegate's where it gives one, decide the
 * width of each column together with the variable's name, so a change in how a term is printed
 * also moves the rules and the padding.
 */
#include "Quarvex/Serializers/QVXSPARQLResultsTextTableSerializer.h"

#include <gtest/gtest.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Numbers.h"
#include "Quarvex/Serializers/QVXPrefixNameSerializerDelegate.h"
#include "support/ResultsWriters.h"

namespace {

std::string write(const std::vector<BRVQueryBindings>& rows, const BRVVariableSet& vars,
                  BRVSerializerDelegatePtr delegate = nullptr) {
  return writeResults<QVXSPARQLResultsTextTableSerializer>(rows, vars, std::move(delegate));
}

// Each line ends in a blank after its last bar, and the rule stops at that bar. In the first table
// a line takes 6 characters up to the cell, 10 for the IRI and 3 for the closing blank, bar and
// blank, which is 19, so the rule has 18 dashes. Without rows the rule under the header and the
// closing rule follow each other directly.
TEST(QVXSPARQLResultsTextTableSerializer, Layout) {
  // One column x and one IRI whose printed form is 10 characters long.
  EXPECT_EQ(write({{{"x", BRVIRI::initWithValue("http://a")}}}, variables({"x"})),
            "------------------\n"
            "| # | x          | \n"
            "------------------\n"
            "| 1 | <http://a> | \n"
            "------------------\n");
  // No rows: the rules and the header alone. Every rule is one shorter than the lines.
  EXPECT_EQ(write({}, variables({"name"})),
            "------------\n"
            "| # | name | \n"
            "------------\n"
            "------------\n");
  // A name longer than its values sets the width; an unbound cell is blanks.
  EXPECT_EQ(write({{{"long", BRVLiteral::initWithValue("v")}}, {}}, variables({"long", "y"})),
            "----------------\n"
            "| # | long | y | \n"
            "----------------\n"
            "| 1 | \"v\"  |   | \n"
            "| 2 |      |   | \n"
            "----------------\n");
}

TEST(QVXSPARQLResultsTextTableSerializer, RowNumbersTakeTheWidthOfTheLargest) {
  // Ten rows make 10 the largest number, so the number column is two wide, and both # and the
  // single digits are padded on the left.
  std::vector<BRVQueryBindings> rows(10, BRVQueryBindings{{"x", BRVLiteral::initWithValue("a")}});
  std::string table = write(rows, variables({"x"}));
  EXPECT_NE(table.find("|  # | x   | \n"), std::string::npos) << table;
  EXPECT_NE(table.find("|  9 | \"a\" | \n"), std::string::npos) << table;
  EXPECT_NE(table.find("| 10 | \"a\" | \n"), std::string::npos) << table;
  // A line here is 7 + 3 + 3 = 13 characters long, so the rule has 12 dashes. The line feed in the
  // expected text makes a longer rule fail as well.
  EXPECT_TRUE(table.starts_with(std::string(12, '-') + "\n")) << table;
}

TEST(QVXSPARQLResultsTextTableSerializer, CellTexts) {
  QVXSPARQLResultsTextTableSerializer writer;
  struct Case {
    BRVTermPtr term;
    const char* text;
  };
  // A literal typed xsd::integer is shown as the number it holds, without quotes, leading zeros or
  // a plus sign. The lowest signed 64-bit value still fits. The rule applies to that datatype
  // alone: a decimal, and even XML Schema's int, keep the full quoted form with the datatype.
  const Case cases[] = {
      {BRVLiteral::initWithValueDatatype("007", xsd::integer), "7"},
      {BRVLiteral::initWithValueDatatype("-12", xsd::integer), "-12"},
      {BRVLiteral::initWithValueDatatype("+3", xsd::integer), "3"},
      {BRVLiteral::initWithValueDatatype("-9223372036854775808", xsd::integer),
       "-9223372036854775808"},
      // A form that is not an integer, or too large to hold, is shown as written.
      {BRVLiteral::initWithValueDatatype("12abc", xsd::integer), "12abc"},
      {BRVLiteral::initWithValueDatatype("99999999999999999999", xsd::integer),
       "99999999999999999999"},
      {BRVLiteral::initWithValueDatatype("1.50", xsd::decimal),
       "\"1.50\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {BRVLiteral::initWithValueDatatype("5", "http://www.w3.org/2001/XMLSchema#int"),
       "\"5\"^^<http://www.w3.org/2001/XMLSchema#int>"},
      {BRVLiteral::initWithValueLanguage("chat", "fr"), "\"chat\"@fr"},
      {BRVBlank::initWithValue("b1"), "_:b1"},
  };
  for (const auto& c : cases) EXPECT_EQ(writer.stringForTerm(c.term.get()), c.text);
  // A null term gives an empty text.
  EXPECT_EQ(writer.stringForTerm(nullptr), "");
}

TEST(QVXSPARQLResultsTextTableSerializer, WidthsCountUTF16Units) {
  // "\"😀é\"" is 5 units wide and 4 characters: the column is 5, the cell gets no blank;
  // "é" alone gets four.
  std::string table = write({{{"x", BRVLiteral::initWithValue("\xF0\x9F\x98\x80\xC3\xA9")}},
                             {{"x", BRVLiteral::initWithValue("\xC3\xA9")}}},
                            variables({"x"}));
  // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units; with é and the
  // two quotes that makes 2 + 1 + 2 = 5, the width of the column.
  EXPECT_NE(table.find("| 1 | \"\xF0\x9F\x98\x80\xC3\xA9\" | \n"), std::string::npos) << table;
  // The quoted é is three units wide, so two blanks fill it up to five and the third is the usual
  // one before the bar.
  EXPECT_NE(table.find("| 2 | \"\xC3\xA9\"   | \n"), std::string::npos) << table;
}

// The width is measured on the delegate's text: ex:a makes the column 4 wide, where the bracketed
// IRI would need 22.
TEST(QVXSPARQLResultsTextTableSerializer, ADelegateGivesTheTextAndTheWidth) {
  auto delegate = QVXPrefixNameSerializerDelegate::initWithNamespaceDictionary(
      {{"ex", "http://example.org/"}});
  EXPECT_EQ(write({{{"x", BRVIRI::initWithValue("http://example.org/a")}}}, variables({"x"}),
                  delegate),
            "------------\n"
            "| # | x    | \n"
            "------------\n"
            "| 1 | ex:a | \n"
            "------------\n");
}

}  // namespace
