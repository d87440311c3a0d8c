#pragma once

// The function families of the expression evaluator, one source file each. Each takes the
// node, evaluates its operands through the context and answers a term, or null for no value.

#include <optional>
#include <string>
#include <string_view>

#include "Brevane/BRVLiteral.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

namespace qvxexpr {

struct Call {
  QVXExpressionEvaluationContext& context;
  const QVXTree& node;
  const BRVQueryBindings& row;
  const BRVModelPtr& model;

  // The value of the operand at `index`; null when it is missing or has none.
  BRVTermPtr operand(size_t index) const {
    return context.evaluateExpression(node.argument(index), row, model);
  }
  size_t operandCount() const { return node.arguments().size(); }
};

// Shared results.
inline BRVTermPtr booleanLiteral(bool value) {
  return value ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral();
}
// The literal, when `term` is one.
inline const BRVLiteral* asLiteral(const BRVTerm* term) {
  return term && term->isLiteral() ? static_cast<const BRVLiteral*>(term) : nullptr;
}
inline const BRVLiteral* asLiteral(const BRVTermPtr& term) { return asLiteral(term.get()); }
// A simple literal, an xsd:string or a language-tagged literal.
bool isStringLiteral(const BRVTerm* term);

// The exact decimal form of a numeric literal's value (integer or decimal), or none.
std::optional<std::string> exactDecimalForm(const BRVLiteral& literal);
// A decimal numeral in the canonical form of decimal literals ("2", "-0.5").
std::string canonicalDecimalForm(std::string_view form);
// The fewest significant digits that read back to the value (as a float, when asked):
// mantissa "d.ddd" (sign included) and the decimal exponent.
struct ShortestForm {
  std::string mantissa;
  int64_t exponent;
};
ShortestForm shortestExponentForm(double value, bool asFloat);
// The double written as a plain decimal numeral that reads back to it (as a float, when
// asked); none when not finite.
std::optional<std::string> plainFormOfDouble(double value, bool asFloat = false);

BRVTermPtr evaluateArithmetic(const Call& call);  // UMinus, Abs, Ceil, Floor, Round, Rand
BRVTermPtr evaluateString(const Call& call);
BRVTermPtr evaluateTermFunction(const Call& call, const QVXResultIdentity* identity);
BRVTermPtr evaluateCast(const std::string& name, const BRVTermPtr& value);
BRVTermPtr evaluateDateTimeOrDigest(const Call& call);
// The clock's time in UTC, to the second ("2011-01-10T14:45:13Z").
std::string currentDateTimeString();

}  // namespace qvxexpr
