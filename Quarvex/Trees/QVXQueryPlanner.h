#pragma once

#include <tsl/ordered_map.h>

#include <any>
#include <memory>
#include <string>
#include <string_view>

#include "Quarvex/Trees/QVXTree.h"

class BRVDataset;
class BRVModel;
class BRVLogger;

// Options handed down a planning call. A planner that asks a model to plan puts itself
// (a QVXQueryPlanner*) under "queryPlanner".
using QVXQueryPlannerOptions = tsl::ordered_map<std::string, std::any>;
inline constexpr std::string_view kQVXQueryPlannerOptionKey = "queryPlanner";

// What plans queries: the planner, and models and stores that plan for themselves.
class QVXQueryPlanner {
 public:
  virtual ~QVXQueryPlanner();

  // A plan tree whose nodes are plan nodes (BRVQueryPlan), or null when the algebra cannot
  // be planned.
  virtual QVXTreePtr queryPlanForAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                         BRVModel& model, bool optimize,
                                         const QVXQueryPlannerOptions& options) = 0;

  virtual std::shared_ptr<BRVLogger> logger() const = 0;
  virtual void setLogger(std::shared_ptr<BRVLogger> logger) = 0;

  // Optional: planners that can join two plans answer true and implement joinPlanForPlans.
  virtual bool respondsToJoinPlanForPlans() const { return false; }
  virtual QVXTreePtr joinPlanForPlans(const QVXTreePtr& left, const QVXTreePtr& right);
};
