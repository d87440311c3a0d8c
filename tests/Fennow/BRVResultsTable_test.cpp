/*
 * Tests the table of results without a window: its columns and cells, sorting by clicks on a
 * column, boolean answers and the text form for copying. Rows are built by row(), each with an
 * "id" that names it, so that after a click ids() can tell the new order in readable words. The
 * sort state lives in the table and carries over from one click to the next, so the number and
 * order of clicks matter in each test.
 */
#include "Fennow/BRVResultsTable.h"

#include <gtest/gtest.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"

namespace {

const std::string kXSD = "http://www.w3.org/2001/XMLSchema#";

// A null term adds no entry for "x", which is how a row gets an unbound cell.
BRVQueryBindings row(const std::string& id, BRVTermPtr x) {
  std::vector<BRVQueryBindings::Entry> entries = {{"id", BRVLiteral::initWithValue(id)}};
  if (x) entries.emplace_back("x", std::move(x));
  return BRVQueryBindings(std::move(entries));
}

// Works even when "id" is not among the table's columns, as in the test of equal keys: the cell is
// looked up in the row itself.
std::vector<std::string> ids(const BRVResultsTable& table) {
  std::vector<std::string> out;
  for (size_t i = 0; i < table.rowCount(); ++i) out.push_back(table.cellValue(i, "id"));
  return out;
}

class ResultsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Different kinds of term in mixed order, with two unbound cells to show whether ties stay
    // put. The head names "x" first although the rows bind "id" first, so the column order can't
    // come from the rows.
    table.setResults(
        {
            row("lit-b", BRVLiteral::initWithValue("b")),
            row("unbound-1", nullptr),
            row("iri", BRVIRI::initWithValue("http://example.org/a")),
            row("int-10", BRVLiteral::initWithValueDatatype("10", kXSD + "integer")),
            row("blank", BRVBlank::initWithValue("b0")),
            row("unbound-2", nullptr),
            row("lit-a", BRVLiteral::initWithValue("a")),
            row("int-9", BRVLiteral::initWithValueDatatype("9", kXSD + "integer")),
        },
        {"x", "id"});
  }
  BRVResultsTable table;
};

TEST_F(ResultsTableTest, ColumnsFollowTheHeadAndCellsShowTermValues) {
  EXPECT_EQ(table.columns(), (std::vector<std::string>{"x", "id"}));
  EXPECT_EQ(table.cellValue(0, "x"), "b");
  EXPECT_EQ(table.cellValue(1, "x"), "");
  EXPECT_EQ(table.cellValue(2, "x"), "http://example.org/a");
  EXPECT_EQ(table.cellValue(4, "x"), "b0");
  // A row past the end and an unknown column both give an empty string, the same as an unbound
  // cell, and no error.
  EXPECT_EQ(table.cellValue(99, "x"), "");
  EXPECT_EQ(table.cellValue(0, "nope"), "");
}

TEST_F(ResultsTableTest, FirstClickSortsAscendingWithUnboundFirstInTermOrder) {
  table.clickColumn("x");
  // Unbound cells first and in their old order; then blank nodes, IRIs, literals; plain
  // literals before typed ones; integers by value.
  EXPECT_EQ(ids(table), (std::vector<std::string>{"unbound-1", "unbound-2", "blank", "iri",
                                                  "lit-a", "lit-b", "int-9", "int-10"}));
  EXPECT_EQ(table.lastColumn(), "x");
  EXPECT_FALSE(table.sortDescending());
}

TEST_F(ResultsTableTest, SecondClickOnTheSameColumnReversesTheRows) {
  table.clickColumn("x");
  std::vector<std::string> ascending = ids(table);
  table.clickColumn("x");
  std::vector<std::string> reversed(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(ids(table), reversed);
  EXPECT_TRUE(table.sortDescending());
  table.clickColumn("x");
  // Reversing twice gives the first order back, with the unbound rows in their old order too.
  EXPECT_EQ(ids(table), ascending);
  EXPECT_FALSE(table.sortDescending());
}

TEST_F(ResultsTableTest, ClickOnAnotherColumnSortsAscendingAgain) {
  table.clickColumn("x");
  table.clickColumn("x");
  // Two clicks have left "x" descending, so this shows that a new column does not take over the
  // direction.
  table.clickColumn("id");
  EXPECT_EQ(table.lastColumn(), "id");
  EXPECT_FALSE(table.sortDescending());
  // The ids are plain strings, so "int-10" comes before "int-9": "1" sorts before "9".
  EXPECT_EQ(ids(table), (std::vector<std::string>{"blank", "int-10", "int-9", "iri", "lit-a",
                                                  "lit-b", "unbound-1", "unbound-2"}));
}

TEST_F(ResultsTableTest, EqualKeysKeepTheirOrder) {
  BRVResultsTable ties;
  ties.setResults({row("1", BRVLiteral::initWithValue("same")), row("2", nullptr),
                   row("3", BRVLiteral::initWithValue("same")), row("4", nullptr),
                   row("5", BRVLiteral::initWithValue("same"))},
                  {"x"});
  ties.clickColumn("x");
  // Rows 2 and 4 are unbound and come first; 1, 3 and 5 hold the same value and keep their order.
  EXPECT_EQ(ids(ties), (std::vector<std::string>{"2", "4", "1", "3", "5"}));
}

TEST(BRVResultsTable, AnswersWithoutRowsKeepTheirColumnsAndBooleansHaveOne) {
  BRVResultsTable table;
  table.setResults({}, {"a", "b"});
  EXPECT_EQ(table.columns(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(table.rowCount(), 0u);
  // A boolean answer: one ".bool" row and no variables.
  table.setResults({BRVQueryBindings({{".bool", BRVLiteral::falseLiteral()}})}, {});
  EXPECT_TRUE(table.isBooleanAnswer());
  EXPECT_EQ(table.columns(), std::vector<std::string>{"boolean"});
  EXPECT_EQ(table.cellValue(0, "boolean"), "false");
  // A variable of that name is an ordinary column.
  table.setResults({row("1", BRVLiteral::initWithValue("v"))}, {"boolean"});
  EXPECT_FALSE(table.isBooleanAnswer());
  // The row binds "id" and "x" but not "boolean", so the cell is empty.
  EXPECT_EQ(table.cellValue(0, "boolean"), "");
}

TEST(BRVResultsTable, CellsAsTabSeparatedText) {
  BRVResultsTable table;
  table.setResults({BRVQueryBindings({{"a", BRVLiteral::initWithValue("one\ttwo\nthree\\")},
                                      {"b", BRVIRI::initWithValue("http://e/x")}}),
                    BRVQueryBindings({{"b", BRVLiteral::initWithValue("only b")}})},
                   {"a", "b"});
  // Tab, newline and backslash inside a value become two characters each, so the real tabs and
  // newlines are separators only. The second row has no "a" and therefore starts with a tab.
  EXPECT_EQ(table.tabSeparatedCells({0, 1}, {"a", "b"}),
            "one\\ttwo\\nthree\\\\\thttp://e/x\n\tonly b\n");
  // The rows and columns asked for decide what is written; with one column there is no tab.
  EXPECT_EQ(table.tabSeparatedCells({1}, {"b"}), "only b\n");
}

TEST(BRVResultsTable, SortStateSurvivesNewResults) {
  BRVResultsTable table;
  table.setResults({row("1", BRVLiteral::initWithValue("b"))}, {"x"});
  table.clickColumn("x");
  table.setResults({row("2", BRVLiteral::initWithValue("a"))}, {"x"});
  EXPECT_EQ(table.lastColumn(), "x");
  table.clickColumn("x");
  // The click after the new results counts as the second one on "x", so it turns the order to
  // descending instead of starting again with ascending.
  EXPECT_TRUE(table.sortDescending());
}

}  // namespace
