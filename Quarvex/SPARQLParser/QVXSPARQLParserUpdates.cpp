/*
 * Reads SPARQL update operations from the parser's token stream by recursive descent and turns
 * them into algebra tree nodes. Graph management operations become nodes whose value is a
 * parameter list that starts with the SILENT flag. Data and pattern updates share one path: braces
 * are opened, triples and GRAPH blocks are flattened into one item list, and that list becomes a
 * child of an insert, delete or modify node. Tokens are consumed as they are recognised and are
 * not put back, so a failed rule leaves the stream part-way. After a sub-rule the code tests both
 * the shared error list and the returned pointer.
 */
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Update operations. Each node's tree value lists the operation's parameters in the
// positions the planner reads.

using T = QVXSPARQLTokenType;

namespace {
// The flag is stored even when SILENT is absent, as a false literal, so the parameters after it
// keep their positions.
QVXTreePtr silentNode(bool silent) {
  return QVXSPARQLParser::nodeWithTerm(silent ? BRVLiteral::trueLiteral() : BRVLiteral::falseLiteral());
}

QVXTreePtr stringNode(std::string text) { return QVXTree::initWithTypeValue(kTreeString, std::move(text), {}); }
}  // namespace

// ---- Graph management.

QVXTreePtr QVXSPARQLParser::parseLoadWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "LOAD", errors)) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXTreePtr source = parseVarOrTermWithErrors(errors);
  if (!errors.empty() || !source) return nullptr;
  // The list has two entries without INTO and three with it. LOAD SILENT <a> INTO GRAPH <b> gives
  // true, a, b, while LOAD <a> gives just false, a.
  QVXTreeList parameters{silentNode(silent), std::move(source)};
  if (parseOptionalTokenOfType(T::KEYWORD, "INTO")) {
    if (!parseExpectedTokenOfType(T::KEYWORD, "GRAPH", errors)) return nullptr;
    QVXTreePtr graph = parseVarOrTermWithErrors(errors);
    if (!errors.empty() || !graph) return nullptr;
    parameters.push_back(std::move(graph));
  }
  return QVXTree::initLeafWithTypeTreeValue(kAlgebraLoad, listWithNodes(std::move(parameters)));
}

QVXTreePtr QVXSPARQLParser::parseClearOrDropWithErrors(QVXSPARQLErrorList& errors) {
  // Any keyword is accepted as the verb, and at the end whatever is not CLEAR yields a drop node.
  // The caller must therefore come here only when the next word is CLEAR or DROP.
  QVXSPARQLTokenPtr verb = parseExpectedTokenOfType(T::KEYWORD, errors);
  if (!verb) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXSPARQLTokenPtr target = parseExpectedTokenOfType(T::KEYWORD, errors);
  if (!target) return nullptr;
  // This reference points into the target token, which the local pointer keeps alive until the
  // node is built.
  const std::string& keyword = target->value();
  if (keyword != "GRAPH" && keyword != "DEFAULT" && keyword != "NAMED" && keyword != "ALL") {
    return errorMessage(stringWithFormat("Expecting GRAPH, DEFAULT, NAMED or ALL but found %@", *target), errors);
  }
  QVXTreeList parameters{silentNode(silent), stringNode(keyword)};
  // Only GRAPH is followed by a term. CLEAR SILENT GRAPH <g> gives true, "GRAPH", g, and DROP ALL
  // gives false, "ALL", so the second entry tells a reader whether a third exists.
  if (keyword == "GRAPH") {
    QVXTreePtr graph = parseVarOrTermWithErrors(errors);
    if (!errors.empty() || !graph) return nullptr;
    parameters.push_back(std::move(graph));
  }
  return QVXTree::initWithTypeTreeValue(verb->value() == "CLEAR" ? kAlgebraClear : kAlgebraDrop,
                                        listWithNodes(std::move(parameters)), {});
}

QVXTreePtr QVXSPARQLParser::parseCreateWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "CREATE", errors)) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  if (!parseExpectedTokenOfType(T::KEYWORD, "GRAPH", errors)) return nullptr;
  QVXTreePtr graph = parseVarOrTermWithErrors(errors);
  if (!errors.empty() || !graph) return nullptr;
  return QVXTree::initWithTypeTreeValue(kAlgebraCreate, listWithNodes({silentNode(silent), std::move(graph)}), {});
}

namespace {
// DEFAULT, GRAPH and a graph, or a graph alone.
QVXTreePtr graphOrDefault(QVXSPARQLParser& parser, QVXSPARQLErrorList& errors) {
  // Peeking leaves the token in place, so a bare graph term can still be read whole by the term
  // rule below.
  QVXSPARQLTokenPtr token = parser.peekNextNonCommentToken();
  if (token && token->type() == T::KEYWORD) {
    if (token->value() == "DEFAULT") {
      parser.nextNonCommentToken();
      return stringNode("DEFAULT");
    }
    // Once DEFAULT is ruled out, GRAPH is the one keyword allowed here. Another keyword is
    // reported instead of being tried as a term.
    if (!parser.parseExpectedTokenOfType(T::KEYWORD, "GRAPH", errors)) return nullptr;
  }
  return parser.parseVarOrTermWithErrors(errors);
}
}  // namespace

namespace {
// SILENT, the source, an optional TO and the target of ADD, COPY and MOVE.
QVXTreePtr graphTransfer(QVXSPARQLParser& parser, const QVXTreeTypeName& type, QVXSPARQLErrorList& errors) {
  bool silent = parser.parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXTreePtr source = graphOrDefault(parser, errors);
  if (!errors.empty() || !source) return nullptr;
  // The result is ignored because TO may be left out: source and target are told apart by order
  // alone.
  parser.parseOptionalTokenOfType(T::KEYWORD, "TO");
  QVXTreePtr target = graphOrDefault(parser, errors);
  if (!errors.empty() || !target) return nullptr;
  return QVXTree::initWithTypeTreeValue(
      type, QVXSPARQLParser::listWithNodes({silentNode(silent), std::move(source), std::move(target)}), {});
}
}  // namespace

QVXTreePtr QVXSPARQLParser::parseAddWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "ADD", errors)) return nullptr;
  return graphTransfer(*this, kAlgebraAdd, errors);
}

QVXTreePtr QVXSPARQLParser::parseCopyOrMoveWithErrors(QVXSPARQLErrorList& errors) {
  // MOVE is tried with the optional form, which reports nothing on a mismatch. COPY is then
  // required, so a wrong verb produces a single error that names COPY.
  bool move = parseOptionalTokenOfType(T::KEYWORD, "MOVE") != nullptr;
  if (!move && !parseExpectedTokenOfType(T::KEYWORD, "COPY", errors)) return nullptr;
  return graphTransfer(*this, move ? kAlgebraMove : kAlgebraCopy, errors);
}

// ---- Data and pattern updates.

namespace {
QVXTreePtr quadNode(const BRVStatement& triple, const BRVTermPtr& graph) {
  QVXTreeValue value(BRVStatementPtr(BRVQuad::quadFromTriple(triple, graph)));
  return QVXTree::initWithTypeValue(kTreeQuad, std::move(value), {});
}

// Returns a borrowed pointer that is valid only while the item holds its statement. A null item,
// or one whose value is not a statement, gives null, and callers skip it.
const BRVStatement* statementOf(const QVXTreePtr& item) {
  const BRVStatementPtr* statement = item ? item->value().statement() : nullptr;
  return statement ? statement->get() : nullptr;
}
}  // namespace

// Stops at the first blank node, so one call adds at most one error however many blank nodes the
// items hold. Items without a statement pass.
bool QVXSPARQLParser::checkNoBlankNodesInItems(const QVXTreeList& items, const char* message,
                                               QVXSPARQLErrorList& errors) {
  for (const QVXTreePtr& item : items) {
    const BRVStatement* statement = statementOf(item);
    if (!statement) continue;
    for (const BRVTermPtr& term : statement->allValues()) {
      if (term && term->isBlank()) {
        errorMessage(message, errors);
        return false;
      }
    }
  }
  return true;
}

QVXTreePtr QVXSPARQLParser::parseInsertOrDeleteWithErrors(QVXSPARQLErrorList& errors) {
  // The verb is only peeked at, because WITH must still be in the stream for the modify rule. At
  // the end of input the result is null with no error added here, so a caller has to test the
  // pointer too.
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!token) return nullptr;
  QVXTreePtr modify;
  if (token->value() == "INSERT") {
    nextNonCommentToken();
    if (parseOptionalTokenOfType(T::KEYWORD, "DATA")) {
      QVXTreePtr data = parseQuadDataWithErrors(errors);
      if (!errors.empty() || !data) return nullptr;
      return QVXTree::initWithType(kAlgebraInsertData, data->arguments());
    }
    static const std::string insert = "INSERT";
    // Returned without the blank node check below: a plain INSERT has an empty deletion list, and
    // blank nodes are allowed in an insert template.
    return parseModifyWithParsedVerb(&insert, errors);
  }
  if (token->value() == "DELETE") {
    nextNonCommentToken();
    if (parseOptionalTokenOfType(T::KEYWORD, "DATA")) {
      QVXTreePtr data = parseQuadDataWithErrors(errors);
      if (!errors.empty() || !data) return nullptr;
      if (!checkNoBlankNodesInItems(data->arguments(), "DELETE DATA cannot contain blank nodes", errors)) return nullptr;
      return QVXTree::initWithType(kAlgebraDeleteData, data->arguments());
    }
    if (parseOptionalTokenOfType(T::KEYWORD, "WHERE")) return parseDeleteWhereWithErrors(errors);
    // Any other keyword stays for the template rule, which reports it.
    static const std::string verb = "DELETE";
    modify = parseModifyWithParsedVerb(&verb, errors);
  } else {
    modify = parseModifyWithParsedVerb(nullptr, errors);
  }
  if (!errors.empty() || !modify) return nullptr;
  // Child 0 is the deletion list. It exists even for WITH <g> INSERT, where it is empty and
  // passes, because the modify rule fills in an empty list.
  if (!checkNoBlankNodesInItems(modify->arguments()[0]->arguments(), "DELETE pattern cannot contain blank nodes",
                                errors)) {
    return nullptr;
  }
  return modify;
}

// A non-null verb means the caller has already consumed INSERT or DELETE, and no WITH can follow.
// With null, this method reads the optional WITH and the verb itself.
QVXTreePtr QVXSPARQLParser::parseModifyWithParsedVerb(const std::string* verb, QVXSPARQLErrorList& errors) {
  BRVTermPtr graph;
  QVXTreePtr graphNode;
  bool deleting = verb && *verb == "DELETE";
  if (!verb) {
    if (parseOptionalTokenOfType(T::KEYWORD, "WITH")) {
      QVXSPARQLTokenPtr token = nextNonCommentToken();
      if (token && token->type() != T::IRI && token->type() != T::PREFIXNAME) {
        return errorMessage(stringWithFormat("Expected IRI but found %@", *token), errors);
      }
      graph = tokenAsTerm(token, errors);
      if (!errors.empty() || !graph) return nullptr;
      graphNode = nodeWithTerm(graph);
    }
    deleting = parseOptionalTokenOfType(T::KEYWORD, "DELETE") != nullptr;
  }
  QVXTreePtr deletions;
  QVXTreePtr insertions;
  if (deleting) {
    deletions = parseQuadPatternWithDefaultGraph(graph, errors);
    if (!errors.empty() || !deletions) return nullptr;
    if (parseOptionalTokenOfType(T::KEYWORD, "INSERT")) {
      insertions = parseQuadPatternWithDefaultGraph(graph, errors);
      if (!errors.empty() || !insertions) return nullptr;
    }
  } else {
    // Reached when DELETE was not found. INSERT is required unless the caller consumed it, so an
    // update with neither verb is reported here.
    if (!(verb && *verb == "INSERT") && !parseExpectedTokenOfType(T::KEYWORD, "INSERT", errors)) return nullptr;
    insertions = parseQuadPatternWithDefaultGraph(graph, errors);
    if (!errors.empty() || !insertions) return nullptr;
  }
  QVXTreePtr dataset = parseUsingClausesWithErrors(errors);
  // A null dataset is normal when there is no USING clause, so only the error list decides failure
  // here.
  if (!errors.empty()) return nullptr;
  if (!parseExpectedTokenOfType(T::KEYWORD, "WHERE", errors)) return nullptr;
  QVXTreePtr pattern = parseGroupGraphPatternWithError(errors);
  if (!errors.empty() || !pattern) return nullptr;
  // WITH acts twice: the templates above received the graph as their default, and the WHERE
  // pattern is wrapped in a graph node here.
  if (graphNode) pattern = QVXTree::initWithTypeTreeValue(kAlgebraGraph, graphNode, {std::move(pattern)});
  if (dataset) pattern = QVXTree::initWithTypeTreeValue(kAlgebraDataset, std::move(dataset), {std::move(pattern)});
  // Empty lists stand in for a missing template, so the children stay at fixed positions:
  // deletions, insertions, pattern.
  if (!deletions) deletions = listWithNodes({});
  if (!insertions) insertions = listWithNodes({});
  return QVXTree::initWithType(kAlgebraModify, {std::move(deletions), std::move(insertions), std::move(pattern)});
}

QVXTreePtr QVXSPARQLParser::parseDeleteWhereWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr pattern = parseQuadPatternWithDefaultGraph(nullptr, errors);
  if (!errors.empty() || !pattern) return nullptr;
  if (!checkNoBlankNodesInItems(pattern->arguments(), "DELETE WHERE cannot contain blank nodes", errors)) return nullptr;
  // The short form DELETE WHERE { ?s ?p ?o } uses one pattern as both deletion template and WHERE
  // clause. Both positions hold the same node, so changing one in place changes the other.
  return QVXTree::initWithType(kAlgebraModify, {pattern, listWithNodes({}), pattern});
}

QVXTreePtr QVXSPARQLParser::parseUsingClausesWithErrors(QVXSPARQLErrorList& errors) {
  return parseGraphClausesWithKeyword("USING", errors);
}

// Flattens GRAPH blocks into the surrounding list in source order. A triple, a GRAPH block with
// two triples and a further triple give triple, quad, quad, triple. The outer braces belong to the
// caller.
std::optional<QVXTreeList> QVXSPARQLParser::parseQuadsWithErrors(QVXSPARQLErrorList& errors) {
  std::optional<QVXTreeList> items = triplesByParsingTriplesTemplateWithErrors(errors);
  if (!errors.empty() || !items) return std::nullopt;
  while (parseOptionalTokenOfType(T::KEYWORD, "GRAPH")) {
    QVXTreePtr graph = parseVarOrIRIWithErrors(errors);
    if (!errors.empty() || !graph) return std::nullopt;
    // The reference points into the graph node, which must stay alive until the quads of this
    // block are built.
    const BRVTermPtr& graphTerm = *graph->value().term();
    if (!parseExpectedTokenOfType(T::LBRACE, errors)) return std::nullopt;
    std::optional<QVXTreeList> inside = triplesByParsingTriplesTemplateWithErrors(errors);
    if (!errors.empty() || !inside) return std::nullopt;
    for (const QVXTreePtr& item : *inside) {
      const BRVStatement* statement = statementOf(item);
      if (!statement) continue;
      items->push_back(quadNode(*statement, graphTerm));
    }
    if (!parseExpectedTokenOfType(T::RBRACE, errors)) return std::nullopt;
    parseOptionalTokenOfType(T::DOT);
    // More triples may follow a block, with or without a dot. The template rule has to give an
    // empty list, not nullopt, when none follow, or the whole group would fail.
    std::optional<QVXTreeList> after = triplesByParsingTriplesTemplateWithErrors(errors);
    if (!errors.empty() || !after) return std::nullopt;
    items->insert(items->end(), after->begin(), after->end());
  }
  if (!errors.empty()) return std::nullopt;
  return items;
}

QVXTreePtr QVXSPARQLParser::parseQuadPatternWithDefaultGraph(const BRVTermPtr& graph, QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
  std::optional<QVXTreeList> items = parseQuadsWithErrors(errors);
  if (!errors.empty() || !items) return nullptr;
  if (graph) {
    for (QVXTreePtr& item : *items) {
      // Quads from explicit GRAPH blocks keep their own graph; only plain triples take the
      // default.
      if (item->type() != kTreeTriple) continue;
      // The quad is built before the assignment releases the old item, so the borrowed statement
      // is still valid while it is read.
      item = quadNode(*statementOf(item), graph);
    }
  }
  if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
  return listWithNodes(std::move(*items));
}

QVXTreePtr QVXSPARQLParser::parseQuadDataWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
  std::optional<QVXTreeList> items = parseQuadsWithErrors(errors);
  if (!errors.empty() || !items) return nullptr;
  if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
  for (const QVXTreePtr& item : *items) {
    const BRVStatement* statement = statementOf(item);
    // INSERT DATA and DELETE DATA share this variable check. The blank node rule applies only to
    // DELETE DATA and is left to that caller.
    if (statement && !statement->isGround()) return errorMessage("QuadData contains variables", errors);
  }
  return listWithNodes(std::move(*items));
}
