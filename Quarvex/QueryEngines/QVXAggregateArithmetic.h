#pragma once

#include "Brevane/BRVTerm.h"
#include "Quarvex/Trees/QVXTreeTypeName.h"

class QVXExpressionEvaluationContext;

// The numeric operation `type` (kExprPlus, kExprDiv) on two values with the context's
// arithmetic; null for no value. Without a context the arithmetic of a fresh one is used.
BRVTermPtr qvxAggregateArithmetic(QVXExpressionEvaluationContext* context, const QVXTreeTypeName& type,
                                  const BRVTermPtr& lhs, const BRVTermPtr& rhs);
