#pragma once

// Marks the nodes of plan trees: what the planner hands to the evaluator.
class BRVQueryPlan {
 public:
  virtual ~BRVQueryPlan();
};
