/*
 * Refuses the expression, property path, function call and inline data rules, so a query that
 * needs one ends in an error instead of a wrong tree. A rule called here reads no tokens: it
 * builds a message from its own name with missingRule and hands it to errorMessage, which is given
 * the caller's error list. Callers in the other parser files test that list right after the call
 * and give up. The VALUES rule is the exception, since it first looks whether its clause is there
 * at all.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Rules that are not written yet. Each fails with a message naming itself, so that a text
// that needs one is refused rather than read wrongly.

namespace {
// The name is copied into a new string, so the message does not depend on the lifetime of the view
// passed in.
std::string missingRule(std::string_view rule) {
  return "The parser cannot read this yet: " + std::string(rule) + " is missing";
}
}  // namespace

// Reached from a projection item or a GROUP BY condition after its opening parenthesis has been
// consumed. In SELECT (?a AS ?b) the token still waiting is therefore ?a, not the parenthesis.
QVXTreePtr QVXSPARQLParser::parseExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseConditionalOrExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseConditionalOrExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseConditionalAndExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseConditionalAndExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseValueLogicalWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseValueLogicalWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseRelationalExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseRelationalExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseNumericExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseNumericExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseAdditiveExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseAdditiveExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseMultiplicativeExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseMultiplicativeExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseUnaryExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseUnaryExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePrimaryExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePrimaryExpressionWithErrors"), errors);
}

// ORDER BY comes here after ASC or DESC, and also when a condition opens with a parenthesis. The
// parenthesis is still unread at this point, so reading it belongs to this rule.
QVXTreePtr QVXSPARQLParser::parseBrackettedExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseBrackettedExpressionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseIRIOrFunctionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseIRIOrFunctionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseIRIWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseIRIWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseBuiltInCallWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseBuiltInCallWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseAggregateWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseAggregateWithErrors"), errors);
}

// Entry point for verbs in the path variant of triples blocks, by way of parseVerbPathWithErrors.
// A verb that is a variable is read by parseVerbSimpleWithErrors and does not come here, but a
// plain IRI verb does, because to the caller it is a path of one step.
QVXTreePtr QVXSPARQLParser::parsePathWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathAlternativeWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathAlternativeWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathSequenceWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathSequenceWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathEltOrInverseWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathEltOrInverseWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathEltWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathEltWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathPrimaryWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathPrimaryWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathNegatedPropertySetWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathNegatedPropertySetWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parsePathOneInPropertySetWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parsePathOneInPropertySetWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseInlineDataWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseInlineDataWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseDataBlockWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseDataBlockWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseExpressionListWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseExpressionListWithErrors"), errors);
}

// HAVING calls this in a loop and ORDER BY uses it for conditions that open with neither a
// parenthesis, a direction nor a variable. In both loops a null tree with an empty error list
// means the end of the list, while a recorded error ends the whole query.
QVXTreePtr QVXSPARQLParser::parseConstraintWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseConstraintWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseFunctionCallWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(missingRule("parseFunctionCallWithErrors"), errors);
}

// The return type is an optional list, so the tree from errorMessage cannot be passed on. The call
// is made for its entry in errors, and nullopt tells the caller there are no values.
std::optional<QVXTreeList> QVXSPARQLParser::parseDataBlockValuesWithErrors(QVXSPARQLErrorList& errors) {
  errorMessage(missingRule("parseDataBlockValuesWithErrors"), errors);
  return std::nullopt;
}

// Called for a sub-query once its solution modifiers are in place. The clause is optional, so
// without VALUES the algebra goes back unchanged and errors stays as it was.
QVXTreePtr QVXSPARQLParser::parseValuesClauseForAlgebra(QVXTreePtr algebra, QVXSPARQLErrorList& errors) {
  if (!nextTokenIsOfType(QVXSPARQLTokenType::KEYWORD, "VALUES")) return algebra;
  return errorMessage(missingRule("parseValuesClauseForAlgebra"), errors);
}
