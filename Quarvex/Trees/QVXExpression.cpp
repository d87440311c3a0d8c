/*
 * Gives expression nodes their out-of-line destructor, which adds no cleanup.
 */
#include "Quarvex/Trees/QVXExpression.h"

QVXExpression::~QVXExpression() = default;
