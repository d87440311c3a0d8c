#pragma once

#include <functional>
#include <variant>

#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVStatement.h"
#include "Platform/Enumerator.h"

class QVXTree;
class BRVModel;

// One item that evaluating a plan hands out: a result row, a statement (CONSTRUCT and
// DESCRIBE) or a success flag (updates).
using QVXQueryResult = std::variant<BRVQueryBindings, BRVStatementPtr, bool>;
using QVXQueryResultEnumerator = EnumeratorPtr<QVXQueryResult>;

// The value of a custom plan node ("PlanCustom"): stores and models that plan for themselves
// hand such nodes out, and the evaluator calls the closure with the node and the model.
using QVXCustomPlanBlock = std::function<QVXQueryResultEnumerator(const QVXTree& plan, BRVModel& model)>;
