/*
 * Short builders for terms and for the tree shapes that the tests put together again and again.
 * The term helpers feed node, triple and quad; these become arguments of tree, and the pattern
 * helpers place their extra data in the tree value, often as a list whose order matters. Each call
 * returns a new object, so calling a helper twice gives equal but separate trees.
 */
#pragma once

#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/QVXTree.h"

// Small trees in the shapes the parser and the planner build.
namespace fixtures {

inline BRVTermPtr var(const std::string& name) { return BRVVariable::initWithValue(name); }
inline BRVTermPtr iri(const std::string& value) { return BRVIRI::initWithValue(value); }
inline BRVTermPtr blank(const std::string& label) { return BRVBlank::initWithValue(label); }
inline BRVTermPtr lit(const std::string& form) { return BRVLiteral::initWithValue(form); }
inline BRVTermPtr integer(int64_t value) { return BRVLiteral::integerLiteralWithValue(value); }

// Makes a non-leaf node, which therefore prints with square brackets, as in "TreeNode[?x]".
inline QVXTreePtr node(BRVTermPtr term) { return QVXTree::initWithTypeValue(kTreeNode, term, {}); }
inline QVXTreePtr triple(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return QVXTree::initWithTypeValue(kTreeTriple, BRVTriple::initWithSubject(s, p, o), {});
}
inline QVXTreePtr quad(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o, BRVTermPtr g) {
  return QVXTree::initWithTypeValue(kTreeQuad, BRVQuad::initWithSubject(s, p, o, g), {});
}
inline QVXTreePtr tree(const QVXTreeTypeName& type, QVXTreeList arguments) {
  return QVXTree::initWithType(type, std::move(arguments));
}
inline QVXTreePtr list(QVXTreeList items) { return tree(kTreeList, std::move(items)); }
inline QVXTreePtr bgp(QVXTreeList triples) { return tree(kAlgebraBGP, std::move(triples)); }
// BIND (expression AS variable) over a pattern; without a pattern, a projection item.
inline QVXTreePtr extend(QVXTreePtr pattern, QVXTreePtr expression, BRVTermPtr variable) {
  QVXTreeList arguments;
  // A null pattern must be left out and not passed on, because the initialiser refuses a null
  // argument and would return null.
  if (pattern) arguments.push_back(pattern);
  // The list holds the expression at index 0 and the variable at index 1; code reading the tree
  // value depends on that order.
  return QVXTree::initWithTypeTreeValue(kAlgebraExtend, list({expression, node(variable)}), arguments);
}
inline QVXTreePtr filter(QVXTreePtr pattern, QVXTreePtr expression) {
  // The condition is the tree value and the pattern the only argument, so a walk over the
  // arguments does not meet the expression.
  return QVXTree::initWithTypeTreeValue(kAlgebraFilter, expression, {pattern});
}
inline QVXTreePtr project(QVXTreePtr pattern, QVXTreeList items) {
  return QVXTree::initWithTypeTreeValue(kAlgebraProject, list(std::move(items)), {pattern});
}
inline QVXTreePtr graph(BRVTermPtr name, QVXTreePtr pattern) {
  return QVXTree::initWithTypeTreeValue(kAlgebraGraph, node(name), {pattern});
}
inline QVXTreePtr service(BRVTermPtr endpoint, bool silent, QVXTreePtr pattern) {
  // The silent flag travels as a boolean literal in the second list item, after the endpoint.
  auto flag = silent ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral();
  return QVXTree::initWithTypeTreeValue(kAlgebraService, list({node(endpoint), node(flag)}), {pattern});
}
inline QVXTreePtr optional(QVXTreePtr required, QVXTreePtr optionalPart, QVXTreePtr condition = nullptr) {
  // Without a condition the tree value is null, which is accepted here, unlike a null among the
  // arguments.
  return QVXTree::initWithTypeTreeValue(kAlgebraLeftJoin, condition, {required, optionalPart});
}
// Gives a plain tree node, not a QVXExpression, so its description is the long form over several
// lines.
inline QVXTreePtr expr(const QVXTreeTypeName& type, QVXTreeList arguments) { return tree(type, std::move(arguments)); }

// The printed forms of a set's members, in its order.
template <typename Set>
std::vector<std::string> printed(const Set& set) {
  std::vector<std::string> texts;
  // Follows the iteration order of the set, so a test that compares the result also tests that
  // order.
  for (const auto& member : set) texts.push_back(member->description());
  return texts;
}

}  // namespace fixtures
