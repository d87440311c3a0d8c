#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Brevane/BRVDataset.h"
#include "Brevane/BRVModel.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTerm.h"
#include "Brevane/BRVTriple.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/QVXQueryPlanner.h"
#include "Quarvex/Trees/QVXTree.h"

// Turns algebra trees into plan trees for QVXSimpleQueryEngine.
//
// One entry, queryPlanForAlgebra: blank nodes become ".b%lu" variables, a model that plans
// for itself is asked first (when optimizing), then the node's type decides. Every child is
// planned through the same entry. Failures are logged and give a null plan; the planner
// never fills an error object.
//
// The operations are spread over files by subject: the frame and query operators
// (QVXSimpleQueryPlanner.cpp), quads, groups and joins (...BGP.cpp), property paths
// (...Paths.cpp), datasets, GRAPH and SERVICE (...Datasets.cpp) and updates (...Updates.cpp).
class QVXSimpleQueryPlanner : public QVXQueryPlanner {
 public:
  QVXSimpleQueryPlanner();
  ~QVXSimpleQueryPlanner() override;

  // ---- QVXQueryPlanner.
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                 BRVModel& model, bool optimize,
                                 const QVXQueryPlannerOptions& options) override;
  std::shared_ptr<BRVLogger> logger() const override { return logger_; }
  void setLogger(std::shared_ptr<BRVLogger> logger) override { logger_ = std::move(logger); }
  bool respondsToJoinPlanForPlans() const override { return true; }
  // A hash join on the shared variables when both sides' variables are known and meet,
  // else a nested-loop join. A quad leaf on the left of a hash join changes sides.
  QVXTreePtr joinPlanForPlans(const QVXTreePtr& left, const QVXTreePtr& right) override;

  // ---- Fields.
  uint64_t bnodeCounter() const { return bnodeCounter_; }
  void setBnodeCounter(uint64_t value) { bnodeCounter_ = value; }
  uint64_t varID() const { return varID_; }
  void setVarID(uint64_t value) { varID_ = value; }
  // Kept for callers; planning neither reads nor writes it.
  using BnodeMap = std::unordered_map<BRVTermPtr, BRVTermPtr, BRVTermHash, BRVTermEqual>;
  const std::shared_ptr<BnodeMap>& bnodeMap() const { return bnodeMap_; }
  void setBnodeMap(std::shared_ptr<BnodeMap> map) { bnodeMap_ = std::move(map); }

  // ---- Blank nodes and templates.
  // Every blank node of the tree becomes a fresh ".b%lu" variable (one per label).
  QVXTreePtr replaceBlanksWithVariables(const QVXTreePtr& tree);
  // Every in-scope variable named ".bN" becomes the blank node "bN".
  QVXTreePtr replaceVariablesWithBlanks(const QVXTreePtr& tree) const;
  // The triples of a CONSTRUCT template in template order, or none (logged).
  std::optional<std::vector<BRVTriplePtr>> statementsForTemplateAlgebra(const QVXTree& tree) const;
  // A copy in which the pattern of every EXISTS / NOT EXISTS node is replaced by its plan;
  // null for null. `ok` turns false when such a pattern cannot be planned.
  QVXTreePtr treeByPlanningSubTrees(const QVXTreePtr& tree, const BRVDataset& dataset,
                                    BRVModel& model, bool optimize,
                                    const QVXQueryPlannerOptions& options, bool& ok);

  // ---- Quads, groups and joins.
  // A quad leaf, an empty plan, or a filter on the graph over the leaf (restricted datasets).
  QVXTreePtr planQuad(const BRVQuadPtr& quad, const BRVDataset& dataset, BRVModel& model,
                      bool optimize, const QVXQueryPlannerOptions& options);
  // The items of a group, ordered by shared variables and joined left-deep; null when an
  // item cannot be planned.
  QVXTreePtr planBGP(const QVXTreeList& items, const BRVDataset& dataset, BRVModel& model,
                     bool optimize, const QVXQueryPlannerOptions& options);
  // Extends and filters first, then each next item sharing a variable with those placed.
  QVXTreeList reorderBGPTriples(const QVXTreeList& items) const;
  // The variables every non-empty branch of a union binds.
  QVXTermSet inScopeVariablesForUnionPlan(const QVXTree& plan) const;

  // ---- Property paths.
  QVXTreePtr queryPlanForPathAlgebra(const QVXTreePtr& path, const BRVDataset& dataset,
                                     BRVModel& model, bool optimize);
  QVXTreePtr queryPlanForPath(const QVXTreePtr& path, const QVXTreePtr& start,
                              const QVXTreePtr& end, const BRVDataset& dataset, BRVModel& model,
                              bool optimize);
  // Sorts a negated set's members into forward and inverse predicates.
  void negationPath(const QVXTreePtr& path, QVXTermSet& forwardPredicates,
                    QVXTermSet& inversePredicates, bool negate);

  // ---- Datasets, GRAPH and SERVICE (branches of the entry).
  QVXTreePtr queryPlanForDatasetAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                        BRVModel& model, bool optimize,
                                        const QVXQueryPlannerOptions& options);
  QVXTreePtr queryPlanForServiceAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                        BRVModel& model, bool optimize,
                                        const QVXQueryPlannerOptions& options);
  QVXTreePtr queryPlanForGraphAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                      BRVModel& model, bool optimize,
                                      const QVXQueryPlannerOptions& options);

  // ---- Updates (branches of the entry): LOAD, ADD/COPY/MOVE, CLEAR, DROP, INSERT DATA,
  // DELETE DATA, DELETE/INSERT WHERE, CREATE and sequences of operations.
  QVXTreePtr queryPlanForUpdateAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                       BRVModel& model, bool optimize,
                                       const QVXQueryPlannerOptions& options);

 private:
  QVXTreePtr planJoin(const QVXTreePtr& algebra, const BRVDataset& dataset, BRVModel& model,
                      bool optimize, const QVXQueryPlannerOptions& options);
  QVXTreePtr planTriple(const QVXTreePtr& algebra, const BRVDataset& dataset, BRVModel& model,
                        bool optimize, const QVXQueryPlannerOptions& options);

  std::shared_ptr<BRVLogger> logger_;
  uint64_t bnodeCounter_ = 0;
  uint64_t varID_ = 0;
  std::shared_ptr<BnodeMap> bnodeMap_;
};
