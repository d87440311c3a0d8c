#pragma once

#include <optional>

#include "Brevane/BRVObject.h"
#include "Quarvex/Trees/QVXTree.h"

// Analyses offered on any object; they answer none for an object that is not a tree node.

// The variables a grouped query may project: the grouping variables (plain and bound by
// AS) and, when `extendedVariables` is set, the variables bound by the extensions between
// the receiver and the grouping node.
std::optional<QVXTermSet> qvx_projectableAggregateVariableswithExtendedVariables(const BRVObject* receiver,
                                                                                bool extendedVariables);
// The same with extensions taken into account.
std::optional<QVXTermSet> qvx_projectableAggregateVariables(const BRVObject* receiver);

// The GRAPH plans and quad patterns of a plan tree; nothing below either is visited.
std::optional<QVXTreeSet> qvx_accessPatterns(const BRVObjectPtr& receiver);
