/*
 * Supplies planner defaults: an empty destructor and a join yielding null.
 */
#include "Quarvex/Trees/QVXQueryPlanner.h"

QVXQueryPlanner::~QVXQueryPlanner() = default;

QVXTreePtr QVXQueryPlanner::joinPlanForPlans(const QVXTreePtr&, const QVXTreePtr&) { return nullptr; }
