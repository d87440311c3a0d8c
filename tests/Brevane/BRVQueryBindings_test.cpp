#include "Brevane/BRVQueryBindings.h"

#include <gtest/gtest.h>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"

namespace {

BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }

TEST(BRVQueryBindings, LookupAndLaterEntriesWin) {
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

}  // namespace
