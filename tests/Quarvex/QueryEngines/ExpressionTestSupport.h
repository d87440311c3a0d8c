#pragma once

// Builders for expression trees and a short printed form of results, for the evaluator tests.

#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"
#include "Quarvex/Trees/QVXExpression.h"

namespace exprtest {

// An empty model for expressions that do not read one.
inline const BRVModelPtr& model() {
  static const BRVModelPtr empty = QVXQuadModel::initWithQuadStore(QVXMemoryQuadStore::init());
  return empty;
}

inline const std::string kXSD = "http://www.w3.org/2001/XMLSchema#";

inline QVXTreePtr leaf(BRVTermPtr term) { return QVXExpression::initLeafWithTypeValue(kTreeNode, term); }
inline QVXTreePtr var(const std::string& name) { return leaf(BRVVariable::initWithValue(name)); }
inline QVXTreePtr str(const std::string& form) { return leaf(BRVLiteral::initWithValue(form)); }
inline QVXTreePtr lang(const std::string& form, const std::string& tag) {
  return leaf(BRVLiteral::initWithValueLanguage(form, tag));
}
// A literal typed with an XML Schema datatype, named by its local name.
inline QVXTreePtr typed(const std::string& form, const std::string& localName) {
  return leaf(BRVLiteral::initWithValueDatatype(form, kXSD + localName));
}
inline QVXTreePtr integer(const std::string& form) { return typed(form, "integer"); }
inline QVXTreePtr iri(const std::string& value) { return leaf(BRVIRI::initWithValue(value)); }
inline QVXTreePtr bnode(const std::string& label) { return leaf(BRVBlank::initWithValue(label)); }

inline QVXTreePtr call(QVXTreeTypeName type, QVXTreeList arguments = {}) {
  return QVXExpression::initWithType(type, std::move(arguments));
}
inline QVXTreePtr function(const std::string& name, QVXTreeList arguments) {
  return QVXExpression::initWithType(kExprFunction, BRVTermPtr(BRVIRI::initWithValue(name)), nullptr,
                                     std::move(arguments));
}
inline QVXTreePtr cast(const std::string& localName, QVXTreePtr argument) {
  return function(kXSD + localName, {std::move(argument)});
}

// "none", or the printed form with the XML Schema namespace written "xsd:".
inline std::string show(const BRVTermPtr& term) {
  if (!term) return "none";
  std::string text = term->description();
  std::string prefix = "^^<" + kXSD;
  size_t at = text.rfind(prefix);
  if (at != std::string::npos && text.back() == '>') {
    text = text.substr(0, at) + "^^xsd:" + text.substr(at + prefix.size(), text.size() - at - prefix.size() - 1);
  }
  return text;
}

struct Case {
  std::string name;
  QVXTreePtr expression;
  std::string expected;
};

// Evaluates each case against `row` with a fresh context and checks the printed result.
inline void expectCases(const std::vector<Case>& cases, const BRVQueryBindings& row = {}) {
  for (const Case& c : cases) {
    QVXExpressionEvaluationContext context({});
    ASSERT_TRUE(c.expression) << c.name;
    EXPECT_EQ(show(context.evaluateExpression(c.expression.get(), row, model())), c.expected) << c.name;
  }
}

}  // namespace exprtest
