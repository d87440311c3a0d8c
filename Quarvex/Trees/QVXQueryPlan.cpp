/*
 * Gives plan nodes their out-of-line destructor, which adds no cleanup.
 */
#include "Quarvex/Trees/QVXQueryPlan.h"

QVXQueryPlan::~QVXQueryPlan() = default;
