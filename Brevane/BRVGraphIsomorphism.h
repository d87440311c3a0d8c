#pragma once

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVStatement.h"
#include "Platform/Enumerator.h"

class Error;

inline constexpr const char* kBRVGraphIsomorphismErrorDomain = "us.ombrel.brevane.graph-isomorphism";

// Statements by equality, in insertion order; a statement given twice counts once.
using BRVStatementSet = tsl::ordered_set<BRVStatementPtr, BRVStatementHash, BRVStatementEqual>;
// Blank nodes of the first side to blank nodes of the second.
using BRVBijection = tsl::ordered_map<BRVTermPtr, BRVTermPtr, BRVTermHash, BRVTermEqual>;
// Receives a complete permutation; answers true to end the enumeration.
using BRVPermutationBlock = std::function<bool(std::span<const int32_t> permutation)>;

// Decides whether two collections of statements are the same graph up to the labels of
// their blank nodes.
class BRVGraphIsomorphism {
 public:
  // Statements without blank nodes must match exactly (after canonicalising typed literals
  // when asked); for the rest a one-to-one mapping of the blank nodes must turn one side
  // into the other. On failure `reason` gets code 1 and the message.
  static bool graphEnumerator(const std::vector<BRVStatementPtr>& first,
                              const std::vector<BRVStatementPtr>& second, bool canonicalize,
                              Error* reason);
  template <typename A, typename B>
  static bool graphEnumerator(Enumerator<A>& first, Enumerator<B>& second, bool canonicalize,
                              Error* reason) {
    return graphEnumerator(drain(first), drain(second), canonicalize, reason);
  }

  // A bijection of the blank nodes of `from` onto those of `to` under which the first set
  // maps onto the second, or none when there is none. Any such bijection may come back. The
  // search refines colours of blank nodes by the statements around them and, where that
  // leaves alike nodes, fixes one node at a time and refines again, backtracking when the
  // two sides part; the bijection found is checked against the statements.
  static std::optional<BRVBijection> findBijectionFrom(const BRVStatementSet& from,
                                                       const BRVStatementSet& to);

  // A new statement of the same kind with every blank node replaced by its image; a blank
  // node without an image stays as it is.
  static BRVStatementPtr mapObject(const BRVStatement& statement, const BRVBijection& bijection);
  // A row with its blank-node values replaced the same way.
  static BRVQueryBindings mapObject(const BRVQueryBindings& row, const BRVBijection& bijection);

  // Every permutation of 0 to count-1 in lexicographic order, until the block answers true.
  static void enumeratePermutationsOfIndexesWithCount(uint64_t count,
                                                      const BRVPermutationBlock& block);

 private:
  template <typename T>
  static std::vector<BRVStatementPtr> drain(Enumerator<T>& items) {
    std::vector<BRVStatementPtr> statements;
    while (auto item = items.nextObject())
      if (*item) statements.push_back(std::move(*item));
    return statements;
  }
};

// Fills positions `position` to `largest` of `permutation` with the indexes not in `used`,
// in lexicographic order, and hands each complete permutation to the block. True when the
// block asked to stop.
bool constructPermutation(const std::vector<bool>& used, std::span<int32_t> permutation,
                          int32_t position, uint64_t largest, const BRVPermutationBlock& block);
