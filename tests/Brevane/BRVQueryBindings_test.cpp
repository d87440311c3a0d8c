/*
 * Checks a result row that maps variable names to terms. Rows are built from entry lists, looked
 * up, merged with other rows, compared and hashed, and printed with their names in sorted order.
 * Two ways of building are set apart: the plain one lets a later entry replace an earlier one,
 * while the strict one refuses repeated names and reports where the first repeat stands.
 */
#include "Brevane/BRVQueryBindings.h"

#include <gtest/gtest.h>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Numbers.h"

namespace {

BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }

TEST(BRVQueryBindings, LookupAndLaterEntriesWin) {
  // The second b replaces x:1 with x:3, and the null c leaves no entry, so four entries make a row
  // of two.
  BRVQueryBindings row{{"b", iri("x:1")}, {"a", iri("x:2")}, {"b", iri("x:3")}, {"c", nullptr}};
  EXPECT_EQ(row.count(), 2u);
  EXPECT_EQ(row.allKeys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(row.objectForKey("b")->value(), "x:3");
  EXPECT_EQ(row.objectForKey("c"), nullptr);
  EXPECT_EQ(row.description(), "{a: <x:2>, b: <x:3>}");
}

TEST(BRVQueryBindings, MergeCompatibleRowsOnly) {
  BRVQueryBindings left{{"a", iri("x:1")}, {"b", iri("x:2")}};
  BRVQueryBindings agrees{{"b", iri("x:2")}, {"c", iri("x:3")}};
  BRVQueryBindings disagrees{{"b", iri("x:9")}};
  // The rows share only b, bound to x:2 in both, so they join into a, b and c. A different value
  // for b gives no row at all.
  auto merged = BRVQueryBindings::merge(left, agrees);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->allKeys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(BRVQueryBindings::merge(left, disagrees));
  EXPECT_TRUE(left.isCompatibleWith(agrees));
  EXPECT_FALSE(left.isCompatibleWith(disagrees));
}

TEST(BRVQueryBindings, EqualityAndHashFollowTheTerms) {
  BRVQueryBindings a{{"x", BRVLiteral::initWithValue("1")}};
  BRVQueryBindings b{{"x", BRVLiteral::initWithValue("1")}};
  BRVQueryBindings c{{"x", BRVLiteral::initWithValueDatatype("1", xsd::string_)}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a, c);  // a simple literal is the literal typed xsd:string
  BRVQueryBindings d{{"x", BRVLiteral::initWithValueLanguage("1", "en")}};
  EXPECT_FALSE(a == d);
  EXPECT_EQ(a.settingObject("y", iri("x:y")).removingObjectForKey("y"), a);
}

TEST(BRVQueryBindings, DistinctNamesAreSortedOnceAndRepeatsFound) {
  const struct {
    std::vector<const char*> names;
    const char* row;    // the row, when the names are distinct
    size_t duplicate;   // else the position of the first repeat
  } cases[] = {
      {{}, "{}", 0},
      {{"a", "b", "c"}, "{a: <x:0>, b: <x:1>, c: <x:2>}", 0},
      {{"c", "a", "b"}, "{a: <x:1>, b: <x:2>, c: <x:0>}", 0},
      {{"b", "a", "b"}, nullptr, 2},
      {{"a", "a"}, nullptr, 1},
      // The earliest repeat, wherever sorting puts it.
      {{"z", "y", "x", "y", "z"}, nullptr, 3},
  };
  for (const auto& c : cases) {
    std::vector<BRVQueryBindings::Entry> entries;
    // Each value carries its position, so the printed row shows that sorting kept names and terms
    // together: c, a, b gives a the term x:1.
    for (size_t i = 0; i < c.names.size(); ++i)
      entries.emplace_back(c.names[i], BRVIRI::initWithValue("x:" + formatInteger(int64_t(i))));
    // A marker outside the expected positions. It must still be 99 after a success, which shows
    // that the position is written only for a repeat.
    size_t duplicate = 99;
    auto row = BRVQueryBindings::withDistinctNames(std::move(entries), &duplicate);
    SCOPED_TRACE(c.names.size());
    if (c.row) {
      ASSERT_TRUE(row);
      EXPECT_EQ(row->description(), c.row);
      EXPECT_EQ(duplicate, 99u);
    } else {
      EXPECT_FALSE(row);
      EXPECT_EQ(duplicate, c.duplicate);
    }
  }
}

}  // namespace
