#pragma once

#include "Quarvex/Trees/BRVQueryPlan.h"
#include "Quarvex/Trees/QVXTree.h"

// A node of a plan tree. Its copies are plan nodes again.
class QVXQueryPlan : public QVXTree, public BRVQueryPlan {
 public:
  explicit QVXQueryPlan(Parts parts) : QVXTree(std::move(parts)) {}
  ~QVXQueryPlan() override;

  QVX_TREE_SUBCLASS_INITIALISERS(QVXQueryPlan)
};

using QVXQueryPlanPtr = std::shared_ptr<const QVXQueryPlan>;
