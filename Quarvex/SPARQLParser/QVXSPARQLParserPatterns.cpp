/*
 * Parses a braced group and folds its elements into one SPARQL algebra tree. The body rule
 * collects the elements first, and reorderTrees then runs once over the list. OPTIONAL, MINUS,
 * BIND and FILTER elements come out of their parsers holding just their own part; the fold
 * supplies the pattern they apply to, so they are not usable before it. Nested groups recurse
 * through parseGroupGraphPatternWithError, and failures come back as null with the reason in the
 * shared error list.
 */
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Group graph patterns: the body rule reads the elements of a group in text order, and
// reorderTrees folds them the way SPARQL's algebra translation does.

using T = QVXSPARQLTokenType;

QVXTreePtr QVXSPARQLParser::parseGroupGraphPatternWithError(QVXSPARQLErrorList& errors) {
  // Nested groups recurse through this method, so the guard has to agree before a token is read.
  NestingGuard guard(*this, errors);
  if (!guard.ok()) return nullptr;
  // Aggregates have no place inside a pattern; a sub-select allows them again in its own
  // clauses.
  AggregatePlacement placement(*this, false);
  if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
  QVXTreePtr node;
  if (nextTokenIsOfType(T::KEYWORD, "SELECT")) {
    node = parseSubSelectWithError(errors);
  } else {
    node = parseGroupGraphPatternSubWithError(errors);
  }
  if (!errors.empty() || !node) return nullptr;
  if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
  return node;
}

QVXTreePtr QVXSPARQLParser::parseGroupGraphPatternSubWithError(QVXSPARQLErrorList& errors) {
  QVXTreeList elements;
  // One block takes a whole run of triples, so another may start only after a different kind of
  // element. If triples follow a block directly, the loop ends and the caller's check for the
  // closing brace fails, instead of the text passing as two blocks.
  bool triplesMayStart = true;
  while (true) {
    QVXSPARQLTokenPtr token = peekNextNonCommentToken();
    if (!errors.empty()) return nullptr;
    if (!token) return errorMessage("Unexpected EOF in GroupGraphPatternSub", errors);
    if (tokenIsVarOrTerm(token.get()) || token->type() == T::LPAREN || token->type() == T::LBRACKET) {
      if (!triplesMayStart) break;
      QVXTreePtr block = triplesByParsingTriplesBlockWithErrors(errors);
      triplesMayStart = false;
      if (!errors.empty()) return nullptr;
      if (block) elements.push_back(reduceTriplePaths(block));
      continue;
    }
    if (token->type() == T::LBRACE || token->type() == T::KEYWORD) {
      QVXTreePtr element = treeByParsingGraphPatternNotTriplesWithError(errors);
      triplesMayStart = true;
      if (!errors.empty()) return nullptr;
      if (!element) {
        return errorMessage(token->type() == T::LBRACE
                                ? "Could not parse GraphPatternNotTriples in GroupGraphPatternSub (1)"
                                : "Could not parse GraphPatternNotTriples in GroupGraphPatternSub (2)",
                            errors);
      }
      elements.push_back(std::move(element));
      parseOptionalTokenOfType(T::DOT);
      continue;
    }
    break;
  }
  QVXTreePtr folded = reorderTrees(elements, errors);
  if (!errors.empty() || !folded) return nullptr;
  // The wrapper keeps a nested group apart from the elements around it. In { {P FILTER(c)} Q } a
  // bare kAlgebraFilter would look to the outer reorderTrees like a filter of its own: c would
  // move outward and P would be lost.
  return listWithNodes({std::move(folded)});
}

QVXTreePtr QVXSPARQLParser::treeByParsingGraphPatternNotTriplesWithError(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty()) return nullptr;
  if (token && token->type() == T::KEYWORD) {
    const std::string& keyword = token->value();
    if (keyword == "OPTIONAL") {
      nextNonCommentToken();
      QVXTreePtr group = parseGroupGraphPatternWithError(errors);
      if (!errors.empty() || !group) return nullptr;
      if (group->type() == kAlgebraFilter) {
        return QVXTree::initWithTypeTreeValue(kAlgebraLeftJoin, group->treeValue(), group->arguments());
      }
      return QVXTree::initWithType(kAlgebraLeftJoin, {std::move(group)});
    }
    if (keyword == "MINUS") {
      nextNonCommentToken();
      QVXTreePtr group = parseGroupGraphPatternWithError(errors);
      if (!errors.empty() || !group) return nullptr;
      return QVXTree::initWithType(kAlgebraMinus, {std::move(group)});
    }
    if (keyword == "GRAPH") {
      nextNonCommentToken();
      QVXTreePtr name = parseVarOrIRIWithErrors(errors);
      if (!errors.empty() || !name) return nullptr;
      QVXTreePtr group = parseGroupGraphPatternWithError(errors);
      if (!errors.empty() || !group) return nullptr;
      return QVXTree::initWithTypeTreeValue(kAlgebraGraph, std::move(name), {std::move(group)});
    }
    if (keyword == "SERVICE") {
      nextNonCommentToken();
      bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
      QVXTreePtr endpoint = parseVarOrIRIWithErrors(errors);
      if (!errors.empty() || !endpoint) return nullptr;
      QVXTreePtr flag = nodeWithTerm(silent ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral());
      // The order is endpoint, then the SILENT flag as a boolean literal: SERVICE SILENT <e> {P}
      // carries (<e>, true) as its tree value and P as its argument.
      QVXTreePtr parameters = listWithNodes({std::move(endpoint), std::move(flag)});
      QVXTreePtr group = parseGroupGraphPatternWithError(errors);
      if (!errors.empty() || !group) return nullptr;
      return QVXTree::initWithTypeTreeValue(kAlgebraService, std::move(parameters), {std::move(group)});
    }
    if (keyword == "FILTER") {
      nextNonCommentToken();
      QVXTreePtr constraint = parseConstraintWithErrors(errors);
      if (!errors.empty() || !constraint) return nullptr;
      // No pattern is attached yet, because the filter covers the whole group and that is known
      // only when the group ends.
      return QVXTree::initWithTypeTreeValue(kAlgebraFilter, std::move(constraint), {});
    }
    // VALUES and BIND are only peeked at here, since both methods read their own keyword.
    if (keyword == "VALUES") return parseInlineDataWithErrors(errors);
    if (keyword == "BIND") return parseBindWithErrors(errors);
    return errorMessage(
        stringWithFormat("Unexpected KEYWORD %@ while expecting GraphPatternNotTriples", keyword), errors);
  }
  if (token && token->type() == T::LBRACE) {
    QVXTreePtr group = parseGroupGraphPatternWithError(errors);
    if (!errors.empty() || !group) return nullptr;
    while (parseOptionalTokenOfType(T::KEYWORD, "UNION")) {
      QVXTreePtr other = parseGroupGraphPatternWithError(errors);
      if (!errors.empty() || !other) return nullptr;
      // A UNION B UNION C becomes Union(Union(A, B), C). When C is read, the left side already
      // holds A and B, so C is checked against both.
      if (!checkForSharedBlanksInPatterns({group, other}, errors)) return nullptr;
      group = QVXTree::initWithType(kAlgebraUnion, {std::move(group), std::move(other)});
    }
    return group;
  }
  return errorMessage(stringWithFormat("Expecting KEYWORD but got %@", token), errors);
}

QVXTreePtr QVXSPARQLParser::parseBindWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "BIND", errors)) return nullptr;
  if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
  QVXTreePtr expression = parseExpressionWithErrors(errors);
  if (!errors.empty() || !expression) return nullptr;
  if (!parseExpectedTokenOfType(T::KEYWORD, "AS", errors)) return nullptr;
  QVXTreePtr variable = parseVarWithErrors(errors);
  if (!errors.empty() || !variable) return nullptr;
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  // algebraVerifyingExtend relies on this order: expression at index 0, variable at index 1.
  return QVXTree::initWithTypeTreeValue(kAlgebraExtend, listWithNodes({std::move(expression), std::move(variable)}),
                                        {});
}

QVXTreePtr QVXSPARQLParser::reorderTrees(const QVXTreeList& trees, QVXSPARQLErrorList& errors) {
  // Holds the fold of the elements so far, so text order matters: P OPTIONAL {Q} R gives
  // Join(LeftJoin(P, Q), R). The empty BGP gives {} a tree and an OPTIONAL that comes first a left
  // side.
  QVXTreePtr current = QVXTree::initWithType(kAlgebraBGP, {});
  // Filters wait here until the loop ends, because they hold for the whole group wherever they are
  // written: { FILTER(c) P } still filters P.
  QVXTreeSet filters;
  for (const QVXTreePtr& element : trees) {
    const QVXTreeTypeName& type = element->type();
    if (type == kAlgebraFilter) {
      filters.insert(element);
      continue;
    }
    if (type == kAlgebraLeftJoin) {
      QVXTreePtr optional = element->arguments().empty() ? nullptr : element->arguments()[0];
      while (optional && optional->type() == kTreeList && optional->arguments().size() == 1) {
        optional = optional->arguments()[0];
      }
      if (!optional) return errorMessage("OPTIONAL without a pattern", errors);
      if (!checkForSharedBlanksInPatterns({current, optional}, errors)) return nullptr;
      if (optional->type() == kAlgebraFilter && !optional->arguments().empty()) {
        // OPTIONAL { P FILTER(c) } makes c the condition of the left join and P its right side.
        // That lets c use variables bound before the OPTIONAL, and a left solution that fails c is
        // kept without P.
        current = QVXTree::initWithTypeTreeValue(kAlgebraLeftJoin, optional->treeValue(),
                                                 {std::move(current), optional->arguments()[0]});
      } else {
        current = QVXTree::initWithTypeTreeValue(kAlgebraLeftJoin, element->treeValue(),
                                                 {std::move(current), std::move(optional)});
      }
      continue;
    }
    if (type == kAlgebraMinus) {
      current = QVXTree::initWithType(kAlgebraMinus, {std::move(current), element->arguments()[0]});
      continue;
    }
    if (type == kAlgebraExtend) {
      current = QVXTree::initWithTypeTreeValue(kAlgebraExtend, element->treeValue(), {std::move(current)});
      // Checked at once, while the tree holds only what stands before the BIND.
      current = algebraVerifyingExtend(std::move(current), errors);
      if (!errors.empty() || !current) return nullptr;
      continue;
    }
    if (current->type() == kAlgebraBGP && current->arguments().empty()) {
      current = element;
    } else if (current->type() == kAlgebraBGP && type == kAlgebraBGP) {
      // When A and B are BGPs, { A FILTER(c) B } comes here because the filter was set aside, and
      // the result is one BGP. No blank node check is needed, since a label may repeat within a
      // BGP.
      QVXTreeList merged = current->arguments();
      merged.insert(merged.end(), element->arguments().begin(), element->arguments().end());
      current = QVXTree::initWithType(kAlgebraBGP, std::move(merged));
    } else {
      if (!checkForSharedBlanksInPatterns({current, element}, errors)) return nullptr;
      current = QVXTree::initWithType(kAlgebraJoin, {std::move(current), element});
    }
  }
  if (!filters.empty()) {
    QVXTreeList conditions;
    conditions.reserve(filters.size());
    for (const QVXTreePtr& filter : filters) conditions.push_back(filter->treeValue());
    // A single filter is wrapped as well, giving a kExprAnd with one condition.
    QVXTreePtr conjunction = QVXTree::initWithType(kExprAnd, std::move(conditions));
    current = QVXTree::initWithTypeTreeValue(kAlgebraFilter, std::move(conjunction), {std::move(current)});
  }
  return current;
}

// Compares each pattern with the blank nodes of those before it: _:a and _:b in the first and _:b
// in the second fails and names _:b. Null patterns are skipped.
bool QVXSPARQLParser::checkForSharedBlanksInPatterns(const QVXTreeList& patterns, QVXSPARQLErrorList& errors) {
  QVXTermSet seen;
  for (const QVXTreePtr& pattern : patterns) {
    if (!pattern) continue;
    QVXTermSet blanks;
    // For a kAlgebraModify with three or more arguments only the third is examined, so labels in
    // the others do not count as shared.
    if (pattern->type() == kAlgebraModify && pattern->arguments().size() > 2) {
      blanks = pattern->arguments()[2]->referencedBlanks();
    } else {
      blanks = pattern->referencedBlanks();
    }
    std::string shared;
    for (const BRVTermPtr& blank : blanks) {
      if (seen.count(blank) == 0) continue;
      if (!shared.empty()) shared += ", ";
      shared += "_:" + writtenLabelForBlankNodeLabel(blank->value());
    }
    if (!shared.empty()) {
      errorMessage(stringWithFormat("Forbidden sharing of blank node(s) across BGPs: %@", shared), errors);
      return false;
    }
    // Added after the comparison, so a label repeated inside one pattern does not clash with
    // itself.
    seen.insert(blanks.begin(), blanks.end());
  }
  return true;
}

// Rejects an Extend that assigns a variable already in scope. A null, another type of tree or a
// binding without a variable is returned unchanged.
QVXTreePtr QVXSPARQLParser::algebraVerifyingExtend(QVXTreePtr algebra, QVXSPARQLErrorList& errors) {
  if (!algebra || algebra->type() != kAlgebraExtend) return algebra;
  const QVXTreePtr& binding = algebra->treeValue();
  if (!binding || binding->arguments().size() < 2) return algebra;
  const BRVTermPtr* variable = binding->arguments()[1]->value().term();
  if (!variable || !(*variable)->isVariable()) return algebra;
  // Both the expression and the pattern below count: { ?s ?p ?x BIND(1 AS ?x) } fails because ?x
  // is in scope below, and the assignment would give it a second value.
  QVXTermSet used = binding->arguments()[0]->inScopeVariables();
  if (!algebra->arguments().empty()) {
    QVXTermSet below = algebra->arguments()[0]->inScopeVariables();
    used.insert(below.begin(), below.end());
  }
  if (used.count(*variable) != 0) {
    return errorMessage(stringWithFormat("Projecting already-in-scope variable %@ not allowed", *variable),
                        errors);
  }
  return algebra;
}
