#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Brevane/BRVQuad.h"
#include "Brevane/BRVQueryBindings.h"

// The binding enumeration that both models share: variables become wildcards, and each
// matched quad becomes a row from variable name to term, dropped when a repeated variable
// would bind two different terms. A pattern without variables gives one empty row per quad.
class QVXModelBindings {
 public:
  // Runs `quads` over the pattern with its variables made null and calls `block` with each
  // row; the result is that of `quads`.
  using QuadEnumeration = std::function<bool(const BRVTermPtr* pattern, const BRVQuadBlock& block)>;
  static bool enumerate(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                        const BRVTermPtr& object, const BRVTermPtr& graph,
                        const BRVBindingsBlock& block, const QuadEnumeration& quads);
};
