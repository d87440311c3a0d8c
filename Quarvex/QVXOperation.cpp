/*
 * Runs SPARQL text against a model in three chained steps: executing first plans, and planning
 * first parses. Each step leaves its result in the operation's fields (`algebra_`, `plan_`, then
 * `variables_` and `resultClass_`), where the next step picks it up. The virtual `parse` is the
 * only step that differs between a general operation, a query and an update. A step that fails
 * answers null and ends the chain, leaving the fields of later steps as they were.
 */
#include "Quarvex/QVXOperation.h"

#include "Brevane/BRVIRI.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"

QVXOperation::QVXOperation(std::string_view text, std::string_view baseURI)
    : opString_(text),
      opBase_(baseURI),
      parser_(std::make_shared<QVXSPARQLParser>()),
      planner_(nullptr),
      engine_(std::make_shared<QVXSimpleQueryEngine>()) {
  planner_ = std::make_shared<QVXSimpleQueryPlanner>();
  // The base IRI doubles as the default graph. The dataset is built once, here, so a later
  // `setOpBase` does not change it.
  dataset_ = BRVDataset::initDatasetWithDefaultGraphs({BRVIRI::initWithValue(opBase_)});
}

QVXOperation::~QVXOperation() = default;

std::shared_ptr<QVXOperation> QVXOperation::initWithString(std::string_view text, std::string_view baseURI) {
  return std::make_shared<QVXOperation>(text, baseURI);
}

std::shared_ptr<QVXQuery> QVXQuery::initWithQueryString(std::string_view text, std::string_view baseURI) {
  return std::make_shared<QVXQuery>(text, baseURI);
}

std::shared_ptr<QVXUpdate> QVXUpdate::initWithUpdateString(std::string_view text, std::string_view baseURI) {
  return std::make_shared<QVXUpdate>(text, baseURI);
}

// The same prefix map goes to the parser at each parse and is not cleared in between.
QVXTreePtr QVXOperation::parse(Error* error) {
  return parser_->parseSPARQLOperation(opString_, opBase_, &prefixes_, error);
}

QVXTreePtr QVXQuery::parse(Error* error) {
  return parser()->parseSPARQLQuery(opString(), opBase(), &prefixes(), error);
}

QVXTreePtr QVXUpdate::parse(Error* error) {
  return parser()->parseSPARQLUpdate(opString(), opBase(), &prefixes(), error);
}

QVXTreePtr QVXOperation::parseWithError(Error* error) {
  // A local error is needed because the caller may pass null, yet the outcome is judged from the
  // error.
  Error local;
  QVXTreePtr tree = parser_ ? parse(&local) : nullptr;
  if (!parser_) local = Error("us.ombrel.sparql.query-parser", 1, "No parser");
  // The error alone tells failure.
  if (!local.domain().empty()) {
    logFormat("parser error: %@", local.description());
    if (error) *error = local;
    return nullptr;
  }
  if (verbose_) logFormat(verboseMessage(), tree);
  algebra_ = tree;
  return tree;
}

QVXTreePtr QVXOperation::planWithModel(BRVModel& model, Error* error) {
  if (!parseWithError(error)) return nullptr;
  QVXTreePtr result = planner_ && dataset_
                          ? planner_->queryPlanForAlgebra(algebra_, *dataset_, model, true, {})
                          : nullptr;
  if (verbose_) logFormat("plan:\n%@", result);
  if (!result) return nullptr;
  // Stored only on success, so a failed attempt keeps the previous plan.
  plan_ = result;
  return result;
}

QVXQueryResultEnumerator QVXOperation::executeWithModel(BRVModel& model, Error* error) {
  if (!planWithModel(model, error)) return nullptr;
  // Taken from the plan before the engine runs, so both are set even when evaluation answers null.
  variables_ = plan_->inScopeVariables();
  resultClass_ = plan_->planResultClass();
  if (verbose_) logMessage("executing query...");
  return engine_ ? engine_->evaluateQueryPlan(plan_, model) : nullptr;
}
