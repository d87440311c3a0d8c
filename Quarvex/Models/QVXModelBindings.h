#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Brevane/BRVQuad.h"
#include "Brevane/BRVQueryBindings.h"

// The binding enumeration that both models share: variables become wildcards, and each
// matched quad becomes a row from variable name to term, dropped when a repeated variable
// would bind two different terms.
class QVXModelBindings {
 public:
  // Records the variables of the pattern and replaces them with null terms.
  QVXModelBindings(BRVTermPtr& subject, BRVTermPtr& predicate, BRVTermPtr& object,
                   BRVTermPtr& graph);

  // Calls `block` with the quad's row unless the quad disagrees with itself.
  void report(const BRVQuad& quad, const BRVBindingsBlock& block) const;

 private:
  // Position (0 subject ... 3 graph) and variable name, in position order.
  std::vector<std::pair<size_t, std::string>> variables_;
};
