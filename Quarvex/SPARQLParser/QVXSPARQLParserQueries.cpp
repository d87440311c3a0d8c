/*
 * Reads the SELECT, CONSTRUCT, DESCRIBE and ASK forms and builds their algebra trees from the
 * inside out. A query form reads its head, dataset clauses and graph pattern, then hands the
 * pattern to parseSolutionModifierForAlgebra, which wraps it in grouping, projection, ordering,
 * distinct and slice nodes. Aggregates met while parsing are kept in the parser's state for the
 * current query; the modifier step replaces them with generated variables, so it must run after
 * the projection has been read. Failure travels as a null result together with an entry in errors.
 * Some null results only mean that an optional part is absent, so callers test errors as well.
 */
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/Trees/QVXTreeObjectAnalyses.h"

// Query forms, solution modifiers, aggregate rewriting and the projection checks.

using T = QVXSPARQLTokenType;

namespace {
const char* const kXSDInteger = "http://www.w3.org/2001/XMLSchema#integer";

// Gives a pointer into the node's own value, valid only while the node lives, and null for a
// missing node or a value that is not a term. Callers that dereference it at once do so on nodes
// from parseVarWithErrors, which returns nothing but variable nodes.
const BRVTermPtr* termOf(const QVXTree* node) { return node ? node->value().term() : nullptr; }

// The variable an expression item [expression, variable node] binds.
BRVTermPtr boundVariable(const QVXTree& extend) {
  // The pair hangs in the node's tree value, not among its arguments, which are free for the
  // pattern being extended.
  const QVXTree* pair = extend.treeValue().get();
  const BRVTermPtr* term = pair ? termOf(pair->argument(1)) : nullptr;
  return term ? *term : nullptr;
}

QVXTreePtr integerNode(std::string lexical) {
  return QVXTree::initLeafWithTypeValue(kTreeNode, BRVLiteral::initWithValueDatatype(std::move(lexical), kXSDInteger));
}

// Makes a projection of a whole variable set, used when no explicit list was given. The items
// follow the iteration order of the set, not the order of the query text.
QVXTreePtr projectionNode(const QVXTermSet& variables, QVXTreePtr pattern) {
  QVXTreeList items;
  items.reserve(variables.size());
  for (const BRVTermPtr& variable : variables) items.push_back(QVXSPARQLParser::nodeWithTerm(variable));
  return QVXTree::initWithTypeTreeValue(kAlgebraProject, QVXSPARQLParser::listWithNodes(std::move(items)),
                                        {std::move(pattern)});
}

// Recognises the names generated for aggregates. A SPARQL variable name cannot begin with a dot,
// so a name written in a query does not match. Searching backwards from position 0 tests the
// prefix only.
bool startsWithAgg(const BRVTerm& term) { return term.isVariable() && term.value().rfind(".agg", 0) == 0; }
}  // namespace

// ---- Projection items.

bool QVXSPARQLParser::parseProjectionWithErrors(bool checked, std::optional<QVXTreeList>& projection,
                                                QVXSPARQLErrorList& errors) {
  // An unset projection means SELECT *, whereas a set but empty list means nothing was listed.
  // Resetting first keeps an old value from being taken for either.
  projection.reset();
  if (nextTokenIsOfType(T::STAR)) {
    parseExpectedTokenOfType(T::STAR, errors);
    return errors.empty();
  }
  // Stays in force until the function returns, so it covers the expressions of all items. HAVING
  // and ORDER BY pass true as well; GROUP BY passes false.
  AggregatePlacement placement(*this, true);
  QVXTreeList items;
  QVXTermSet projected;
  while (true) {
    QVXSPARQLTokenPtr token = peekNextNonCommentToken();
    if (!errors.empty()) return false;
    // Anything other than a variable or an opening parenthesis ends the list and is left unread
    // for the caller, for example FROM, WHERE or an opening brace.
    if (!token || (token->type() != T::VAR && token->type() != T::LPAREN)) break;
    QVXTreePtr item;
    BRVTermPtr variable;
    if (token->type() == T::VAR) {
      item = parseVarWithErrors(errors);
      if (!errors.empty() || !item) return false;
      variable = *termOf(item.get());
    } else {
      nextNonCommentToken();
      QVXTreePtr expression = parseExpressionWithErrors(errors);
      if (!errors.empty()) return false;
      if (!expression) {
        errorMessage(stringWithFormat("Expected expression but found %@", peekNextNonCommentToken()), errors);
        return false;
      }
      if (!parseExpectedTokenOfType(T::KEYWORD, "AS", errors)) return false;
      QVXTreePtr target = parseVarWithErrors(errors);
      if (!errors.empty() || !target) return false;
      if (!parseExpectedTokenOfType(T::RPAREN, errors)) return false;
      // The variable is copied out here because the next statement moves target into the item.
      variable = *termOf(target.get());
      // Stores (expression AS ?v) as an Extend without a pattern. parseSolutionModifierForAlgebra
      // later takes the pair apart and builds the real Extend around the pattern.
      item = QVXTree::initWithTypeTreeValue(kAlgebraExtend, listWithNodes({std::move(expression), std::move(target)}),
                                            {});
    }
    // Only the top-level query is checked here for repeated variables and an empty list. For
    // SELECT ?a ?a the second ?a is found in the set and refused.
    if (checked) {
      if (projected.count(variable)) {
        errorMessage(stringWithFormat("Attempt to project %@ multiple times", variable), errors);
        return false;
      }
      projected.insert(variable);
    }
    items.push_back(std::move(item));
  }
  if (checked && items.empty()) {
    errorMessage(stringWithFormat("Expecting project list but found %@", peekNextNonCommentToken()), errors);
    return false;
  }
  projection = std::move(items);
  return errors.empty();
}

// ---- SELECT.

QVXTreePtr QVXSPARQLParser::parseSelectQueryWithError(QVXSPARQLErrorList& errors) {
  return parseSelectWithErrors(true, errors);
}

QVXTreePtr QVXSPARQLParser::parseSubSelectWithError(QVXSPARQLErrorList& errors) {
  return parseSelectWithErrors(false, errors);
}

// A query (dataset clauses, the projection checks) or a sub-query (a scope of its own,
// VALUES inside the braces).
QVXTreePtr QVXSPARQLParser::parseSelectWithErrors(bool topLevel, QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "SELECT", errors)) return nullptr;
  // Opened before the projection is read, so that aggregates in the sub-query's list are counted
  // for the sub-query and not for the query around it.
  if (!topLevel) beginQueryScope();
  // REDUCED is treated as DISTINCT, which SPARQL permits because REDUCED allows duplicates to be
  // removed. REDUCED is tried only if DISTINCT was not there.
  bool distinct = parseOptionalTokenOfType(T::KEYWORD, "DISTINCT") || parseOptionalTokenOfType(T::KEYWORD, "REDUCED");
  std::optional<QVXTreeList> projection;
  if (!parseProjectionWithErrors(topLevel, projection, errors)) return nullptr;
  QVXTreePtr dataset;
  if (topLevel) {
    dataset = parseDatasetClausesWithErrors(errors);
    if (!errors.empty()) return nullptr;
  }
  parseOptionalTokenOfType(T::KEYWORD, "WHERE");
  QVXTreePtr pattern = parseGroupGraphPatternWithError(errors);
  if (!errors.empty() || !pattern) return nullptr;
  // SELECT * is passed on as a null projection, which makes the modifier step project every
  // variable in scope.
  QVXTreePtr tree = parseSolutionModifierForAlgebra(std::move(pattern), projection ? &*projection : nullptr,
                                                    distinct, errors);
  if (!errors.empty() || !tree) return nullptr;
  // The dataset goes around the finished tree, outside any slice or distinct node, so it applies
  // to everything below it.
  if (dataset) tree = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(tree)});
  if (!topLevel) {
    tree = parseValuesClauseForAlgebra(std::move(tree), errors);
    if (!errors.empty() || !tree) return nullptr;
  }
  // Tested this late because HAVING and ORDER BY can also bring in aggregates, and before
  // endQueryScope because the answer belongs to the scope that call closes.
  if (!projection && currentQuerySeenAggregates()) return errorMessage("SELECT * not legal with GROUP BY", errors);
  if (!topLevel) endQueryScope();
  return tree;
}

// ---- Solution modifiers.

QVXTreePtr QVXSPARQLParser::parseSolutionModifierForAlgebra(QVXTreePtr algebra, const QVXTreeList* projection,
                                                           bool distinct, QVXSPARQLErrorList& errors) {
  QVXTreePtr pattern = std::move(algebra);
  QVXAggregateMapping mapping;
  QVXTreeList conditions;
  bool grouped = false;

  if (parseOptionalTokenOfType(T::KEYWORD, "GROUP")) {
    grouped = true;
    if (!parseExpectedTokenOfType(T::KEYWORD, "BY", errors)) return nullptr;
    // The false sets GROUP BY apart from the other clauses: SPARQL has no aggregates inside a
    // grouping condition. The setting ends with this block.
    AggregatePlacement placement(*this, false);
    while (true) {
      QVXTreePtr condition = parseGroupConditionWithErrors(errors);
      if (!errors.empty()) return nullptr;
      // No condition and no error means the list is over. Errors must be tested first, since a
      // failed condition is null too.
      if (!condition) break;
      conditions.push_back(std::move(condition));
      // Marks the query as grouped even when it contains no aggregate, so the later checks on
      // SELECT * and on non-grouped variables also apply to a bare GROUP BY.
      setCurrentQuerySeenAggregates();
    }
    if (conditions.empty()) {
      return errorMessage(stringWithFormat("Expecting GROUP BY condition but found %@", peekNextNonCommentToken()),
                          errors);
    }
  }

  QVXTreeList havings;
  if (parseOptionalTokenOfType(T::KEYWORD, "HAVING")) {
    AggregatePlacement placement(*this, true);
    while (true) {
      QVXTreePtr constraint = parseConstraintWithErrors(errors);
      if (!errors.empty()) return nullptr;
      if (!constraint) break;
      havings.push_back(std::move(constraint));
    }
    if (havings.empty()) {
      return errorMessage(stringWithFormat("Expecting HAVING condition but found %@", peekNextNonCommentToken()),
                          errors);
    }
  }

  bool ordered = false;
  QVXTreeList order;
  if (parseOptionalTokenOfType(T::KEYWORD, "ORDER")) {
    ordered = true;
    if (!parseExpectedTokenOfType(T::KEYWORD, "BY", errors)) return nullptr;
    AggregatePlacement placement(*this, true);
    while (true) {
      bool ascending = true;
      QVXTreePtr condition = parseOrderConditionAscending(ascending, errors);
      if (!errors.empty()) return nullptr;
      if (!condition) break;
      order.push_back(std::move(condition));
      // Conditions and directions share one flat list, two entries per condition. ORDER BY ?a
      // DESC(?b) is held as ?a, 1, ?b, -1.
      order.push_back(QVXTree::initLeafWithTypeValue(kTreeNode, BRVLiteral::integerLiteralWithValue(ascending ? 1 : -1)));
    }
    if (order.empty()) {
      return errorMessage(stringWithFormat("Expecting ORDER BY condition but found %@", peekNextNonCommentToken()),
                          errors);
    }
  }

  // Aggregates anywhere in the query (HAVING and ORDER BY included) make it grouped.
  const bool aggregated = grouped || currentQuerySeenAggregates();
  if (aggregated) {
    QVXTreeList entries;
    uint64_t counter = 0;
    // Gives each collected aggregate a variable, .agg0, .agg1 and so on in the order of the set.
    // The mapping serves the rewriting below, and the entry tells the Group node which aggregate
    // to compute into which variable. A bare GROUP BY may leave the entries empty.
    if (std::optional<QVXTreeSet> aggregates = aggregatesForCurrentQuery()) {
      for (const QVXTreePtr& aggregate : *aggregates) {
        auto variable = BRVVariable::initWithValue(stringWithFormat(".agg%lu", counter++));
        mapping.insert({aggregate, variable});
        entries.push_back(QVXTree::initWithTypeValue(kTreeList, BRVTermPtr(variable), {aggregate}));
      }
    }
    // The Group node's value is a list of two lists, conditions first and aggregate entries
    // second. Code that reads the node depends on these positions.
    QVXTreePtr lists = listWithNodes({listWithNodes(std::move(conditions)), listWithNodes(std::move(entries))});
    pattern = QVXTree::initWithTypeTreeValue(kAlgebraGroup, std::move(lists), {std::move(pattern)});
  }

  std::optional<QVXTreeList> projected;
  if (projection) {
    // Taken once, before the loop adds its own Extend nodes, so targets are compared with what the
    // pattern and grouping already bind.
    const QVXTermSet inScope = pattern->inScopeVariables();
    projected.emplace();
    for (const QVXTreePtr& item : *projection) {
      // A plain variable is already bound by the pattern and needs no Extend. Whether it may be
      // projected from a grouped query is checked later, in rewriteAlgebra.
      if (item->type() != kAlgebraExtend) {
        projected->push_back(item);
        continue;
      }
      if (aggregated) {
        // Computed again for each item because pattern gains an Extend on each turn. If no set
        // comes back, no variable outside an aggregate is accepted.
        std::optional<QVXTermSet> allowed = qvx_projectableAggregateVariables(pattern.get());
        for (const BRVTermPtr& variable : item->nonAggregatedVariables()) {
          if (!allowed || !allowed->count(variable)) {
            return errorMessage(stringWithFormat("Projecting non-grouped variable %@ not allowed (3)", variable),
                                errors);
          }
        }
      }
      BRVTermPtr target = boundVariable(*item);
      // AS must bind a new name. With ?x bound in the pattern, (1 AS ?x) is refused, as it would
      // give ?x a second value.
      if (target && inScope.count(target)) {
        return errorMessage(stringWithFormat("Projecting in-scope variable %@ not allowed", target), errors);
      }
      const QVXTreePtr& targetNode = item->treeValue()->arguments()[1];
      QVXTreePtr expression = rewriteTree(item->treeValue()->arguments()[0], mapping, errors);
      // Turns the item into a layer over the pattern with aggregates swapped for their variables.
      // If COUNT(?x) was mapped to .agg0, the item (COUNT(?x) AS ?n) becomes an Extend of .agg0 as
      // ?n above the Group, and only ?n is kept for the projection.
      pattern = QVXTree::initWithTypeTreeValue(kAlgebraExtend, listWithNodes({std::move(expression), targetNode}),
                                               {std::move(pattern)});
      projected->push_back(targetNode);
    }
  }

  // HAVING filters sit above the Group and the Extend nodes, so they see computed groups and
  // projected names. Several conditions nest, the first one innermost, and a row must pass all of
  // them.
  for (const QVXTreePtr& having : havings) {
    QVXTreePtr condition = rewriteTree(having, mapping, errors);
    if (!errors.empty()) return nullptr;
    pattern = QVXTree::initWithTypeTreeValue(kAlgebraFilter, std::move(condition), {std::move(pattern)});
  }

  if (ordered) {
    // Aggregates are replaced wherever they stand in a condition, also deep inside it.
    QVXTreeList rewritten;
    rewritten.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      // Even positions hold conditions and odd ones the directions, which are passed through
      // untouched.
      rewritten.push_back(i % 2 == 0 ? rewriteTree(order[i], mapping, errors) : order[i]);
    }
    // Placed below the projection, so rows can be ordered by a variable that the query does not
    // return.
    pattern = QVXTree::initWithTypeTreeValue(kAlgebraOrderBy, listWithNodes(std::move(rewritten)), {std::move(pattern)});
  }

  if (!projected) {
    // The set is stored before the next statement moves pattern away.
    QVXTermSet variables = pattern->inScopeVariables();
    pattern = projectionNode(variables, std::move(pattern));
  } else {
    pattern = rewriteAlgebra(std::move(pattern), *projected, mapping, errors);
    if (!errors.empty() || !pattern) return nullptr;
  }

  QVXTreePtr limit;
  QVXTreePtr offset;
  // Two rounds let LIMIT and OFFSET come in either order, each at most once. A repeated LIMIT
  // finds its place taken, ends the loop and stays unread for the caller.
  for (int clause = 0; clause < 2; ++clause) {
    QVXSPARQLTokenPtr token = peekNextNonCommentToken();
    if (!token || token->type() != T::KEYWORD) break;
    QVXTreePtr* place = nullptr;
    if (token->value() == "LIMIT" && !limit) place = &limit;
    if (token->value() == "OFFSET" && !offset) place = &offset;
    if (!place) break;
    nextNonCommentToken();
    QVXSPARQLTokenPtr number = parseExpectedTokenOfType(T::INTEGER, errors);
    if (!number) return nullptr;
    *place = integerNode(number->value());
  }
  if (!errors.empty()) return nullptr;

  // Distinct lies above Project and below Slice: duplicates are judged on the returned columns and
  // removed before rows are skipped or counted.
  if (distinct) pattern = QVXTree::initWithType(kAlgebraDistinct, {std::move(pattern)});
  if (limit || offset) {
    // The Slice node has fixed places for offset and limit, so the absent one is filled in. LIMIT
    // 10 gives offset 0 and limit 10; OFFSET 5 gives offset 5 and limit -1, where -1 stands for no
    // limit.
    if (!offset) offset = integerNode("0");
    if (!limit) limit = integerNode("-1");
    pattern = QVXTree::initWithType(kAlgebraSlice, {std::move(pattern), std::move(offset), std::move(limit)});
  }
  return pattern;
}

// Replaces each mapped aggregate by its variable in a copy of the tree. With nothing to replace,
// or when the copy comes back null, the given tree itself is returned, so a non-null input never
// yields null. It adds no errors.
QVXTreePtr QVXSPARQLParser::rewriteTree(const QVXTreePtr& tree, const QVXAggregateMapping& mapping,
                                        QVXSPARQLErrorList&) {
  if (!tree || mapping.empty()) return tree;
  BRVReplacementMap replacements;
  for (const auto& [aggregate, variable] : mapping) replacements.set(aggregate, nodeWithTerm(variable));
  QVXTreePtr rewritten = tree->copyTreeReplacingValues(replacements);
  return rewritten ? rewritten : tree;
}

// Puts the Project node on top and then has it checked. The check needs the finished node, as it
// reads the projected items from its value and the grouping from the tree below.
QVXTreePtr QVXSPARQLParser::rewriteAlgebra(QVXTreePtr algebra, const QVXTreeList& projection,
                                           const QVXAggregateMapping& mapping, QVXSPARQLErrorList& errors) {
  QVXTreeList items;
  items.reserve(projection.size());
  for (const QVXTreePtr& item : projection) items.push_back(rewriteTree(item, mapping, errors));
  QVXTreePtr project =
      QVXTree::initWithTypeTreeValue(kAlgebraProject, listWithNodes(std::move(items)), {std::move(algebra)});
  project = algebraVerifyingProjectionAndGroupingInAlgebra(std::move(project), errors);
  if (!errors.empty()) return nullptr;
  return project;
}

QVXTreePtr QVXSPARQLParser::algebraVerifyingProjectionAndGroupingInAlgebra(QVXTreePtr project,
                                                                          QVXSPARQLErrorList& errors) {
  // Queries without grouping or aggregates may project any variable, so they pass unchecked.
  if (!project || !currentQuerySeenAggregates()) return project;
  std::optional<QVXTermSet> allowed = qvx_projectableAggregateVariables(project.get());
  for (const QVXTreePtr& item : project->treeValue()->arguments()) {
    const BRVTermPtr* variable = termOf(item.get());
    if (!variable) continue;
    // Accepts grouped variables and generated ones. With GROUP BY ?g, the list ?g ?x passes ?g and
    // fails on ?x. The (1) in the message marks this check; the (3) used earlier marks the one for
    // computed items.
    if ((allowed && allowed->count(*variable)) || startsWithAgg(**variable)) continue;
    return errorMessage(stringWithFormat("Projecting non-grouped variable %@ not allowed (1)", *variable), errors);
  }
  return project;
}

// Reads one condition, or returns null without an error at the end of the input, which closes the
// caller's list. The first token selects the form: a parenthesis, a variable, an IRI that names a
// function, or otherwise a built-in call.
QVXTreePtr QVXSPARQLParser::parseGroupConditionWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!token) return nullptr;
  if (token->type() == T::LPAREN) {
    nextNonCommentToken();
    QVXTreePtr expression = parseExpressionWithErrors(errors);
    if (!errors.empty()) return nullptr;
    if (!expression) {
      return errorMessage(stringWithFormat("Expected expression but found %@", peekNextNonCommentToken()), errors);
    }
    QVXTreePtr condition = expression;
    // The alias is optional, but any keyword after the expression must be AS. Without one the bare
    // expression is the condition; with one it is moved into an Extend with its name, as in a
    // projection.
    if (nextTokenIsOfType(T::KEYWORD)) {
      if (!parseExpectedTokenOfType(T::KEYWORD, "AS", errors)) return nullptr;
      QVXTreePtr name = parseVarWithErrors(errors);
      if (!errors.empty() || !name) return nullptr;
      condition = QVXTree::initWithTypeTreeValue(kAlgebraExtend, listWithNodes({std::move(expression), std::move(name)}),
                                                 {});
    }
    if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
    return condition;
  }
  if (token->type() == T::VAR) return parseVarOrTermWithErrors(errors);
  if (token->type() == T::IRI || token->type() == T::PREFIXNAME) return parseFunctionCallWithErrors(errors);
  return parseBuiltInCallWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parseOrderConditionAscending(bool& ascending, QVXSPARQLErrorList& errors) {
  ascending = true;
  bool direction = false;
  if (parseOptionalTokenOfType(T::KEYWORD, "ASC")) {
    direction = true;
  } else if (parseOptionalTokenOfType(T::KEYWORD, "DESC")) {
    direction = true;
    ascending = false;
  }
  // After ASC or DESC only a bracketed expression is read, so a direction followed by a bare
  // variable does not reach the variable case below.
  if (direction || nextTokenIsOfType(T::LPAREN)) return parseBrackettedExpressionWithErrors(errors);
  if (nextTokenIsOfType(T::VAR)) return parseVarOrTermWithErrors(errors);
  return parseConstraintWithErrors(errors);
}

// ---- Dataset clauses.

QVXTreePtr QVXSPARQLParser::parseGraphClausesWithKeyword(std::string_view keyword, QVXSPARQLErrorList& errors) {
  QVXTermSet defaults;
  QVXTermSet named;
  while (parseOptionalTokenOfType(T::KEYWORD, keyword)) {
    bool isNamed = parseOptionalTokenOfType(T::KEYWORD, "NAMED") != nullptr;
    QVXSPARQLTokenPtr token = nextNonCommentToken();
    BRVTermPtr term;
    if (token && (token->type() == T::IRI || token->type() == T::PREFIXNAME)) {
      term = tokenAsTerm(token, errors);
    } else {
      flushLexerError(errors);
    }
    if (!term) {
      return errorMessage(stringWithFormat("Failed to parse IRI from token in dataset clause: %@", token), errors);
    }
    (isNamed ? named : defaults).insert(std::move(term));
  }
  if (!errors.empty() || (defaults.empty() && named.empty())) return nullptr;
  // The two sets are told apart by position only: default graphs first, named graphs second.
  return listWithNodes({QVXTree::initWithTypeValue(kTreeSet, std::move(defaults), {}),
                        QVXTree::initWithTypeValue(kTreeSet, std::move(named), {})});
}

QVXTreePtr QVXSPARQLParser::parseDatasetClausesWithErrors(QVXSPARQLErrorList& errors) {
  return parseGraphClausesWithKeyword("FROM", errors);
}

// ---- CONSTRUCT, DESCRIBE and ASK.

QVXTreePtr QVXSPARQLParser::parseConstructTemplateWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
  if (nextTokenIsOfType(T::RBRACE)) {
    nextNonCommentToken();
    return listWithNodes({});
  }
  QVXTreePtr block = triplesByParsingTriplesBlockWithErrors(errors);
  if (!errors.empty() || !block) return nullptr;
  if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
  QVXTreePtr reduced = reduceTriplePaths(block);
  for (const QVXTreePtr& item : reduced->arguments()) {
    // reduceTriplePaths leaves a path node where the verb is not a single term. A template has to
    // produce concrete statements, which a path cannot describe.
    if (item->type() == kTreePath) return errorMessage("Property paths are not allowed in a template", errors);
  }
  return reduced;
}

QVXTreePtr QVXSPARQLParser::parseConstructQueryWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "CONSTRUCT", errors)) return nullptr;
  // A brace right after the keyword is the long form with a template of its own. Otherwise this is
  // the short form, where WHERE is mandatory and the triples in braces serve as both template and
  // pattern.
  if (nextTokenIsOfType(T::LBRACE)) {
    QVXTreePtr construction = parseConstructTemplateWithErrors(errors);
    if (!errors.empty() || !construction) return nullptr;
    QVXTreePtr dataset = parseDatasetClausesWithErrors(errors);
    if (!errors.empty()) return nullptr;
    parseOptionalTokenOfType(T::KEYWORD, "WHERE");
    QVXTreePtr pattern = parseGroupGraphPatternWithError(errors);
    if (!errors.empty() || !pattern) return nullptr;
    QVXTreePtr tree = parseSolutionModifierForAlgebra(std::move(pattern), nullptr, false, errors);
    if (!errors.empty() || !tree) return nullptr;
    if (dataset) tree = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(tree)});
    return QVXTree::initWithType(kAlgebraConstruct, {std::move(construction), std::move(tree)});
  }
  QVXTreePtr dataset = parseDatasetClausesWithErrors(errors);
  if (!errors.empty()) return nullptr;
  if (!parseExpectedTokenOfType(T::KEYWORD, "WHERE", errors)) return nullptr;
  QVXTreePtr construction = parseConstructTemplateWithErrors(errors);
  if (!errors.empty() || !construction) return nullptr;
  // construction is passed as a copy of the pointer because it may still be needed as the
  // template. Without LIMIT or OFFSET the outermost node here is a Project and becomes the
  // template; with either it is a Slice, and the bare triples are used.
  QVXTreePtr modified = parseSolutionModifierForAlgebra(construction, nullptr, false, errors);
  if (!errors.empty() || !modified) return nullptr;
  // The template is what the planner reads its statements from: a projection it looks
  // through, the bare triples otherwise.
  QVXTreePtr templateTree = modified->type() == kAlgebraProject ? modified : construction;
  QVXTreePtr tree = modified;
  if (dataset) tree = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(tree)});
  return QVXTree::initWithType(kAlgebraConstruct, {std::move(templateTree), std::move(tree)});
}

QVXTreePtr QVXSPARQLParser::parseDescribeQueryWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "DESCRIBE", errors)) return nullptr;
  bool all = false;
  QVXTreeList resources;
  if (nextTokenIsOfType(T::STAR)) {
    nextNonCommentToken();
    all = true;
  } else {
    // The loop accepts any term as a start, and parseVarOrIRIWithErrors then refuses literals, so
    // a literal is reported as an error instead of quietly ending the list.
    while (tokenIsVarOrTerm(peekNextNonCommentToken().get())) {
      QVXTreePtr resource = parseVarOrIRIWithErrors(errors);
      if (!errors.empty() || !resource) return nullptr;
      resources.push_back(std::move(resource));
    }
    if (!errors.empty()) return nullptr;
    if (resources.empty()) {
      return errorMessage(stringWithFormat("Expecting Var or IRI but found %@", peekNextNonCommentToken()), errors);
    }
  }
  QVXTreePtr dataset = parseDatasetClausesWithErrors(errors);
  if (!errors.empty()) return nullptr;
  QVXTreePtr pattern;
  bool where = parseOptionalTokenOfType(T::KEYWORD, "WHERE") != nullptr;
  if (where || nextTokenIsOfType(T::LBRACE)) {
    pattern = parseGroupGraphPatternWithError(errors);
    if (!errors.empty() || !pattern) return nullptr;
  } else {
    // DESCRIBE with an IRI needs no pattern. An empty list stands in for it, so the modifiers and
    // the final node still have a tree to wrap.
    pattern = listWithNodes({});
  }
  QVXTreePtr tree = parseSolutionModifierForAlgebra(std::move(pattern), nullptr, false, errors);
  if (!errors.empty() || !tree) return nullptr;
  if (dataset) tree = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(tree)});
  // For DESCRIBE * the variables are known only once the pattern has been parsed and wrapped. They
  // must be read before the return statement moves tree.
  if (all) {
    for (const BRVTermPtr& variable : tree->inScopeVariables()) resources.push_back(nodeWithTerm(variable));
  }
  return QVXTree::initWithTypeTreeValue(kAlgebraDescribe, listWithNodes(std::move(resources)), {std::move(tree)});
}

QVXTreePtr QVXSPARQLParser::parseAskQueryWithError(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "ASK", errors)) return nullptr;
  QVXTreePtr dataset = parseDatasetClausesWithErrors(errors);
  if (!errors.empty()) return nullptr;
  parseOptionalTokenOfType(T::KEYWORD, "WHERE");
  QVXTreePtr pattern = parseGroupGraphPatternWithError(errors);
  if (!errors.empty() || !pattern) return nullptr;
  // Solution modifiers are allowed after ASK; without them the pattern stands alone.
  QVXSPARQLTokenPtr next = peekNextNonCommentToken();
  // Without one of these keywords the modifier step is skipped, which would otherwise add a
  // Project node that a yes or no answer does not need. Any other token stays unread.
  if (next && next->type() == T::KEYWORD &&
      (next->value() == "GROUP" || next->value() == "HAVING" || next->value() == "ORDER" ||
       next->value() == "LIMIT" || next->value() == "OFFSET")) {
    pattern = parseSolutionModifierForAlgebra(std::move(pattern), nullptr, false, errors);
    if (!errors.empty() || !pattern) return nullptr;
  }
  if (dataset) pattern = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(pattern)});
  return QVXTree::initWithType(kAlgebraAsk, {std::move(pattern)});
}
