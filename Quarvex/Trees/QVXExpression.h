#pragma once

#include "Quarvex/Trees/QVXTree.h"

// An expression node: it always prints in the concise form.
class QVXExpression : public QVXTree {
 public:
  explicit QVXExpression(Parts parts) : QVXTree(std::move(parts)) {}
  ~QVXExpression() override;

  bool printsConcisely() const override { return true; }

  QVX_TREE_SUBCLASS_INITIALISERS(QVXExpression)
};
