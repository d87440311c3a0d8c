/*
 * Holds the out-of-line definition of the plan marker's virtual destructor.
 */
#include "Quarvex/Trees/BRVQueryPlan.h"

BRVQueryPlan::~BRVQueryPlan() = default;
