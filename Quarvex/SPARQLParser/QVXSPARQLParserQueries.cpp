#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Query forms, solution modifiers and the projection checks (not written yet).

namespace {
std::string notYet(std::string_view rule) {
  return "The parser cannot read this yet: " + std::string(rule) + " is missing";
}
}  // namespace

QVXTreePtr QVXSPARQLParser::parseSelectQueryWithError(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseSelectQueryWithError"), errors);
}

QVXTreePtr QVXSPARQLParser::parseSubSelectWithError(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseSubSelectWithError"), errors);
}

QVXTreePtr QVXSPARQLParser::parseConstructQueryWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseConstructQueryWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseConstructTemplateWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseConstructTemplateWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseDescribeQueryWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseDescribeQueryWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseAskQueryWithError(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseAskQueryWithError"), errors);
}

QVXTreePtr QVXSPARQLParser::parseDatasetClausesWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseDatasetClausesWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseGroupConditionWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseGroupConditionWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseSolutionModifierForAlgebra(QVXTreePtr, const QVXTreeList*, bool,
                                                           QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseSolutionModifierForAlgebra"), errors);
}

QVXTreePtr QVXSPARQLParser::parseOrderConditionAscending(bool&, QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseOrderConditionAscending"), errors);
}

QVXTreePtr QVXSPARQLParser::rewriteTree(const QVXTreePtr&, const QVXAggregateMapping&,
                                        QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("rewriteTree"), errors);
}

QVXTreePtr QVXSPARQLParser::rewriteAlgebra(QVXTreePtr, const QVXTreeList&, const QVXAggregateMapping&,
                                           QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("rewriteAlgebra"), errors);
}

QVXTreePtr QVXSPARQLParser::algebraVerifyingProjectionAndGroupingInAlgebra(QVXTreePtr,
                                                                          QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("algebraVerifyingProjectionAndGroupingInAlgebra"), errors);
}
