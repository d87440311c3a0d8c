#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

#include <gtest/gtest.h>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Log.h"
#include "Quarvex/Trees/QVXExpression.h"

namespace {

QVXTreePtr leaf(BRVTermPtr term) { return QVXExpression::initLeafWithTypeValue(kTreeNode, term); }
QVXTreePtr var(const std::string& name) { return leaf(BRVVariable::initWithValue(name)); }

TEST(QVXExpressionEvaluationContext, LeavesGiveTheirTermOrTheRowsBinding) {
  QVXExpressionEvaluationContext ctx({});
  BRVQueryBindings row{{"x", BRVLiteral::integerLiteralWithValue(7)}};
  EXPECT_EQ(ctx.evaluateExpression(var("x").get(), row, nullptr)->value(), "7");
  EXPECT_EQ(ctx.evaluateExpression(var("y").get(), row, nullptr), nullptr);
  auto iri = BRVIRI::initWithValue("http://example.org/a");
  EXPECT_EQ(ctx.evaluateExpression(leaf(iri).get(), row, nullptr).get(), iri.get());
  EXPECT_EQ(ctx.evaluateExpression(nullptr, row, nullptr), nullptr);
}

}  // namespace
