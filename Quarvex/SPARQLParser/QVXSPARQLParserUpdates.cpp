#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Update operations. Each node's tree value lists the operation's parameters in the
// positions the planner reads.

using T = QVXSPARQLTokenType;

namespace {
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
  QVXSPARQLTokenPtr verb = parseExpectedTokenOfType(T::KEYWORD, errors);
  if (!verb) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXSPARQLTokenPtr target = parseExpectedTokenOfType(T::KEYWORD, errors);
  if (!target) return nullptr;
  const std::string& keyword = target->value();
  if (keyword != "GRAPH" && keyword != "DEFAULT" && keyword != "NAMED" && keyword != "ALL") {
    return errorMessage(stringWithFormat("Expecting GRAPH, DEFAULT, NAMED or ALL but found %@", *target), errors);
  }
  QVXTreeList parameters{silentNode(silent), stringNode(keyword)};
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
  QVXSPARQLTokenPtr token = parser.peekNextNonCommentToken();
  if (token && token->type() == T::KEYWORD) {
    if (token->value() == "DEFAULT") {
      parser.nextNonCommentToken();
      return stringNode("DEFAULT");
    }
    if (!parser.parseExpectedTokenOfType(T::KEYWORD, "GRAPH", errors)) return nullptr;
  }
  return parser.parseVarOrTermWithErrors(errors);
}
}  // namespace

QVXTreePtr QVXSPARQLParser::parseAddWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "ADD", errors)) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXTreePtr source = graphOrDefault(*this, errors);
  if (!errors.empty() || !source) return nullptr;
  parseOptionalTokenOfType(T::KEYWORD, "TO");
  QVXTreePtr target = graphOrDefault(*this, errors);
  if (!errors.empty() || !target) return nullptr;
  return QVXTree::initWithTypeTreeValue(
      kAlgebraAdd, listWithNodes({silentNode(silent), std::move(source), std::move(target)}), {});
}

QVXTreePtr QVXSPARQLParser::parseCopyOrMoveWithErrors(QVXSPARQLErrorList& errors) {
  bool move = parseOptionalTokenOfType(T::KEYWORD, "MOVE") != nullptr;
  if (!move && !parseExpectedTokenOfType(T::KEYWORD, "COPY", errors)) return nullptr;
  bool silent = parseOptionalTokenOfType(T::KEYWORD, "SILENT") != nullptr;
  QVXTreePtr source = graphOrDefault(*this, errors);
  if (!errors.empty() || !source) return nullptr;
  parseOptionalTokenOfType(T::KEYWORD, "TO");
  QVXTreePtr target = graphOrDefault(*this, errors);
  if (!errors.empty() || !target) return nullptr;
  return QVXTree::initWithTypeTreeValue(
      move ? kAlgebraMove : kAlgebraCopy,
      listWithNodes({silentNode(silent), std::move(source), std::move(target)}), {});
}

// ---- Data and pattern updates (not written yet).

namespace {
std::string notYet(std::string_view rule) {
  return "The parser cannot read this yet: " + std::string(rule) + " is missing";
}
}  // namespace

QVXTreePtr QVXSPARQLParser::parseInsertOrDeleteWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseInsertOrDeleteWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseModifyWithParsedVerb(const std::string*, QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseModifyWithParsedVerb"), errors);
}

QVXTreePtr QVXSPARQLParser::parseDeleteWhereWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseDeleteWhereWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseUsingClausesWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseUsingClausesWithErrors"), errors);
}

QVXTreePtr QVXSPARQLParser::parseQuadPatternWithDefaultGraph(const BRVTermPtr&, QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseQuadPatternWithDefaultGraph"), errors);
}

QVXTreePtr QVXSPARQLParser::parseQuadDataWithErrors(QVXSPARQLErrorList& errors) {
  return errorMessage(notYet("parseQuadDataWithErrors"), errors);
}

std::optional<QVXTreeList> QVXSPARQLParser::parseQuadsWithErrors(QVXSPARQLErrorList& errors) {
  errorMessage(notYet("parseQuadsWithErrors"), errors);
  return std::nullopt;
}
