#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Brevane/BRVDataset.h"
#include "Brevane/BRVModel.h"
#include "Quarvex/QueryEngines/BRVQueryEngine.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/Trees/QVXQueryPlanner.h"
#include "Quarvex/Trees/QVXTree.h"

class Error;

// The engine's public entry: SPARQL text and a base IRI, run against a model of the
// caller's choice. Each step (parse, plan, execute) repeats the ones before it, so one call
// of executeWithModel does the whole road. Afterwards `variables` and `resultClass` tell a
// caller what the enumerator hands out.
//
// A QVXOperation accepts a query or an update; QVXQuery only a query, QVXUpdate only an
// update. Any field may be replaced between steps.
class QVXOperation {
 public:
  QVXOperation(std::string_view text, std::string_view baseURI);
  virtual ~QVXOperation();
  QVXOperation(const QVXOperation&) = delete;
  QVXOperation& operator=(const QVXOperation&) = delete;

  static std::shared_ptr<QVXOperation> initWithString(std::string_view text, std::string_view baseURI);

  // The algebra, or null with the parser's error.
  QVXTreePtr parseWithError(Error* error);
  // The plan, or null (the planner has logged why; the error place is left alone).
  QVXTreePtr planWithModel(BRVModel& model, Error* error);
  // An enumerator over the built results, or null.
  QVXQueryResultEnumerator executeWithModel(BRVModel& model, Error* error);

  // ---- Fields.
  bool verbose() const { return verbose_; }
  void setVerbose(bool verbose) { verbose_ = verbose; }
  const std::string& opString() const { return opString_; }
  void setOpString(std::string text) { opString_ = std::move(text); }
  const std::string& opBase() const { return opBase_; }
  void setOpBase(std::string base) { opBase_ = std::move(base); }
  const std::shared_ptr<QVXSPARQLParser>& parser() const { return parser_; }
  void setParser(std::shared_ptr<QVXSPARQLParser> parser) { parser_ = std::move(parser); }
  const std::shared_ptr<QVXQueryPlanner>& planner() const { return planner_; }
  void setPlanner(std::shared_ptr<QVXQueryPlanner> planner) { planner_ = std::move(planner); }
  const std::shared_ptr<BRVQueryEngine>& engine() const { return engine_; }
  void setEngine(std::shared_ptr<BRVQueryEngine> engine) { engine_ = std::move(engine); }
  const std::shared_ptr<BRVDataset>& dataset() const { return dataset_; }
  void setDataset(std::shared_ptr<BRVDataset> dataset) { dataset_ = std::move(dataset); }
  // In-scope variables of the last executed plan.
  const QVXTermSet& variables() const { return variables_; }
  void setVariables(QVXTermSet variables) { variables_ = std::move(variables); }
  // What the last execution's enumerator hands out; none before the first.
  std::optional<QVXPlanResultClass> resultClass() const { return resultClass_; }
  void setResultClass(std::optional<QVXPlanResultClass> kind) { resultClass_ = kind; }
  const QVXTreePtr& algebra() const { return algebra_; }
  void setAlgebra(QVXTreePtr algebra) { algebra_ = std::move(algebra); }
  const QVXTreePtr& plan() const { return plan_; }
  void setPlan(QVXTreePtr plan) { plan_ = std::move(plan); }
  QVXSPARQLPrefixMap& prefixes() { return prefixes_; }
  void setPrefixes(QVXSPARQLPrefixMap prefixes) { prefixes_ = std::move(prefixes); }

 protected:
  // The parse this class asks of the parser, and its verbose message.
  virtual QVXTreePtr parse(Error* error);
  virtual const char* verboseMessage() const { return "query:\n%@"; }

 private:
  bool verbose_ = false;
  std::string opString_;
  std::string opBase_;
  std::shared_ptr<QVXSPARQLParser> parser_;
  std::shared_ptr<QVXQueryPlanner> planner_;
  std::shared_ptr<BRVQueryEngine> engine_;
  std::shared_ptr<BRVDataset> dataset_;
  QVXTermSet variables_;
  std::optional<QVXPlanResultClass> resultClass_;
  QVXTreePtr algebra_;
  QVXTreePtr plan_;
  QVXSPARQLPrefixMap prefixes_;
};

// Only a query.
class QVXQuery final : public QVXOperation {
 public:
  QVXQuery(std::string_view text, std::string_view baseURI) : QVXOperation(text, baseURI) {}
  static std::shared_ptr<QVXQuery> initWithQueryString(std::string_view text, std::string_view baseURI);

 protected:
  QVXTreePtr parse(Error* error) override;
};

// Only an update.
class QVXUpdate final : public QVXOperation {
 public:
  QVXUpdate(std::string_view text, std::string_view baseURI) : QVXOperation(text, baseURI) {}
  static std::shared_ptr<QVXUpdate> initWithUpdateString(std::string_view text, std::string_view baseURI);

 protected:
  QVXTreePtr parse(Error* error) override;
  const char* verboseMessage() const override { return "update:\n%@"; }
};
