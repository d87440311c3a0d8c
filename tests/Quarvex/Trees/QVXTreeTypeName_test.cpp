/*
 * Checks the type names of tree nodes from three sides: the text carried by the constants, the
 * lookup by index and by text, and the difference between identity and equality. Equality, hash
 * and index follow the text, so a name made at run time can stand in for a constant, while
 * isIdenticalTo still tells the two objects apart.
 */
#include "Quarvex/Trees/QVXTreeTypeName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(QVXTreeTypeName, TextsOfTheConstants) {
  struct Case {
    const QVXTreeTypeName& constant;
    const char* text;
  } cases[] = {
      {kPlanAsk, "PlanAsk"},          {kPlanNPSPath, "PlanNPS"},         {kPlanCustom, "PlanCustom"},
      {kAlgebraBGP, "AlgebraBGP"},    {kAlgebraSequence, "AlgebraSequence"},
      {kTreeResult, "TreeResult"},    {kTreeResultSet, "ResultSet"},     {kTreeNode, "TreeNode"},
      {kPathIRI, "link"},             {kPathInverse, "inv"},             {kPathNegate, "!"},
      {kPathSequence, "seq"},         {kPathOr, "alt"},                  {kPathZeroOrMore, "*"},
      {kPathOneOrMore, "+"},          {kPathZeroOrOne, "?"},             {kExprGroupConcat, "ExprGroupConcat"},
      {kExprNotExists, "ExprNotExists"}, {kExprSHA224, "ExprSHA224"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.constant.text(), c.text);
    EXPECT_EQ(c.constant.description(), c.text);
  }
  EXPECT_EQ(kUsedVariables, "us.ombrel.sparql.variables.used");
  EXPECT_EQ(kProjectVariables, "us.ombrel.sparql.variables.project");
}

TEST(QVXTreeTypeName, OneHundredSeventyTwoDistinctNames) {
  // The loop below casts the integers 0 to 171 to the index type, so the constants must occupy
  // that range without a gap.
  EXPECT_EQ(kQVXTreeTypeNameCount, 172u);
  std::set<std::string> texts;
  for (size_t i = 0; i < kQVXTreeTypeNameCount; ++i) {
    QVXTreeTypeName name = QVXTreeTypeName::constantAtIndex(static_cast<QVXTreeTypeIndex>(i));
    ASSERT_FALSE(name.isNull());
    texts.insert(std::string(name.text()));
    // Looking a constant up by its text finds the constant object itself.
    EXPECT_TRUE(QVXTreeTypeName::constantNamed(name.text()).isIdenticalTo(name));
  }
  // Inserting an equal text leaves the set unchanged, so the size reaches 172 only when no two
  // constants share a text.
  EXPECT_EQ(texts.size(), 172u);
  // Lookup goes by text, not by identifier: kPathZeroOrMore carries "*", so its identifier finds
  // nothing and the result is the null name.
  EXPECT_TRUE(QVXTreeTypeName::constantNamed("PathZeroOrMore").isNull());
}

TEST(QVXTreeTypeName, IdentityAndStringEquality) {
  QVXTreeTypeName copy = kExprCount;
  QVXTreeTypeName elsewhere = QVXTreeTypeName::named("ExprCount");
  EXPECT_TRUE(copy.isIdenticalTo(kExprCount));
  EXPECT_TRUE(copy == kExprCount);
  EXPECT_TRUE(elsewhere == kExprCount);
  EXPECT_TRUE(elsewhere == "ExprCount");
  EXPECT_FALSE(elsewhere.isIdenticalTo(kExprCount));
  // Two calls with the same text give two identities, so equal names must be compared with ==.
  EXPECT_FALSE(elsewhere.isIdenticalTo(QVXTreeTypeName::named("ExprCount")));
  EXPECT_EQ(elsewhere.index(), QVXTreeTypeIndex::ExprCount);  // a switch treats it by its text
  EXPECT_EQ(elsewhere.hash(), kExprCount.hash());
  EXPECT_FALSE(kExprCount == kExprSum);

  QVXTreeTypeName custom = QVXTreeTypeName::named("MyStoreScan");
  // A text that matches no constant gets the index Other. Custom names therefore share one index
  // and can only be told apart by their text.
  EXPECT_EQ(custom.index(), QVXTreeTypeIndex::Other);
  EXPECT_TRUE(custom == QVXTreeTypeName::named("MyStoreScan"));
  EXPECT_FALSE(custom == QVXTreeTypeName::named("OtherScan"));

  QVXTreeTypeName null;
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.description(), "(null)");
  EXPECT_FALSE(null == kPlanAsk);
  EXPECT_TRUE(null == QVXTreeTypeName());
}

}  // namespace
