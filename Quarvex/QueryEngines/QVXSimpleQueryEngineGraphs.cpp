// GRAPH and SERVICE.
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"
#include "Quarvex/QueryEngines/QVXRemoteRequests.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

namespace {

// Evaluates GRAPH over the graphs the model lists and SERVICE through an HTTP request whose XML
// answer is parsed into rows. GRAPH sends its child back through the engine, while SERVICE never
// touches the local model. Both collect their rows before returning them, and a SERVICE failure
// either becomes a neutral row or is noted on the engine, which fails the outermost evaluation.
constexpr const char* kServiceErrorDomain = "us.ombrel.sparql.store.sparql.http";

const BRVTerm* termOfNode(const QVXTree* node) { return node ? node->value().termObject() : nullptr; }

// The literal check has to precede the static cast. A missing term counts as false, so SERVICE
// without a flag is not silent.
bool isTrueLiteral(const BRVTerm* term) {
  return term && term->isLiteral() && static_cast<const BRVLiteral*>(term)->booleanValue();
}

}  // namespace

std::string QVXSimpleQueryEngine::describeError(const Error& error) {
  // The replace handler substitutes invalid UTF-8 in the user info; the default one would throw
  // while an error is being reported.
  return stringWithFormat("Error Domain=%@ Code=%@ UserInfo=%@", error.domain(),
                          formatInteger(static_cast<int64_t>(error.code())),
                          error.userInfo().dump(-1, ' ', false, Error::UserInfo::error_handler_t::replace));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateGraphPlan(const QVXTree& plan, BRVModel& model) {
  const BRVTerm* graph = termOfNode(plan.treeValue().get());
  const QVXTreePtr child = plan.arguments().empty() ? nullptr : plan.arguments()[0];
  if (!graph || !child) return enumeratorWithRows({});
  std::vector<BRVTermPtr> graphs;
  // Graphs are gathered first so that no child plan runs inside the enumeration callback.
  model.enumerateGraphsUsingBlock([&](const BRVTermPtr& known) { graphs.push_back(known); }, nullptr);
  QVXRows rows;
  for (const BRVTermPtr& known : graphs) {
    // A fixed graph name runs the child once, and only if the model lists that graph; otherwise
    // the result is empty.
    if (known->isEqualTerm(*graph)) return evaluateQueryPlan(child, model);
    if (!graph->isVariable()) continue;
    // For a graph variable, an Extend node binding it to this graph is put over the child, so
    // three graphs mean three evaluations whose rows are appended in enumeration order.
    QVXTreePtr binding = QVXTree::initWithType(
        kTreeList, {QVXTree::initWithTypeValue(kTreeNode, known, {}), plan.treeValue()});
    QVXTreePtr extend = QVXQueryPlan::initWithTypeTreeValue(kPlanExtend, binding, {child});
    QVXRows more = rowsFromEnumerator(evaluateExtend(*extend, model));
    rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return enumeratorWithRows(std::move(rows));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateServicePlan(const QVXTree& plan, BRVModel&) {
  const QVXTree* list = plan.treeValue().get();
  const BRVTerm* endpoint = termOfNode(list ? list->argument(0) : nullptr);
  const bool silent = isTrueLiteral(termOfNode(list ? list->argument(1) : nullptr));
  const BRVTerm* query = termOfNode(plan.argument(0));
  if (!endpoint || !query) {
    logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
    noteEvaluationFailure();
    return nullptr;
  }
  // SILENT turns every failure into the join identity.
  auto failed = [&]() -> QVXQueryResultEnumerator {
    // One row without bindings is compatible with every row, so a join keeps the other side
    // unchanged; zero rows would empty it.
    if (silent) return enumeratorWithRows(QVXRows(1));
    noteEvaluationFailure();
    return nullptr;
  };

  std::string body;
  Error error;
  std::optional<HTTPResponse> response = QVXRemoteRequests::fetch(
      QVXRemoteRequests::queryURL(endpoint->value(), query->value()), "application/sparql-results+xml", body, &error);
  if (!response) {
    if (!silent) logFormat("SPARQL Protocol HTTP error: %@", describeError(error));
    return failed();
  }
  // A 404 fails here although a response arrived, while a 204 goes on to the parser.
  if (response->statusCode() > 299) {
    Error status(kServiceErrorDomain, response->statusCode(),
                 HTTPResponse::localizedStringForStatusCode(response->statusCode()));
    std::optional<std::string> contentType = response->valueForHTTPHeaderField("Content-Type");
    if (contentType && startsWith(lowercased(*contentType), "text/")) {
      status.userInfo()["body"] = isValidUtf8(body) ? body : std::string("(No body returned)");
    } else {
      status.userInfo()["data"] = Error::UserInfo::binary(std::vector<uint8_t>(body.begin(), body.end()));
    }
    if (!silent) logFormat("%@", describeError(status));
    return failed();
  }
  BRVSPARQLResultsXMLParser reader;
  BRVStringSet variables;
  EnumeratorPtr<BRVQueryBindings> results = reader.parseResultsFromData(body, variables);
  // Null means unreadable results; a readable answer with no solutions passes and gives zero rows.
  if (!results) {
    if (!silent) logFormat("SPARQL Protocol: cannot read the results of %@", endpoint->value());
    return failed();
  }
  QVXRows rows;
  while (auto row = results->nextObject()) rows.push_back(std::move(*row));
  return enumeratorWithRows(std::move(rows));
}
