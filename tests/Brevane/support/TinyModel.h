/*
 * Answers graph, quad and binding queries by scanning one vector from front to back, so results
 * come in list order. Each enumeration finds its next match, asks failed() and only then calls the
 * block, so the limit counts items delivered in that call, not quads looked at. The counters are
 * local to a call and only the two setters change the model, so a repeated enumeration delivers
 * the same items and stops at the same place.
 */
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Brevane/BRVModelBase.h"
#include "Platform/Error.h"

// A model that implements only the four primitives, over a list of quads kept in the order
// given (duplicates too). It can be told to fail after handing out a number of items.
class TinyModel final : public BRVModelBase {
 public:
  explicit TinyModel(std::vector<BRVQuadPtr> quads) : quads_(std::move(quads)) {}

  // With a limit of 2, two matches still succeed, because the check comes only when another item
  // is due; a third match finds handed == 2 and fails. A limit of 0 fails before the first item,
  // but a query without matches succeeds.
  void failAfter(size_t items) { failAfter_ = items; }
  void setLastModified(std::optional<BRVDate> date) { lastModified_ = date; }

  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override {
    std::vector<BRVTermPtr> seen;
    size_t handed = 0;
    for (const auto& quad : quads_) {
      bool known = false;
      for (const auto& graph : seen) known = known || graph->isEqual(*quad->graph());
      if (known) continue;
      if (failed(handed, error)) return false;
      seen.push_back(quad->graph());
      block(quad->graph());
      ++handed;
    }
    return true;
  }

  bool enumerateQuadsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                     const BRVTermPtr& o, const BRVTermPtr& g,
                                     const BRVQuadBlock& block, Error* error) const override {
    size_t handed = 0;
    for (const auto& quad : quads_) {
      // A null term matches anything here, but a variable is compared like any other term and is
      // no wildcard.
      if (!matches(s, quad->subject()) || !matches(p, quad->predicate()) ||
          !matches(o, quad->object()) || !matches(g, quad->graph()))
        continue;
      if (failed(handed, error)) return false;
      block(quad);
      ++handed;
    }
    return true;
  }

  bool enumerateBindingsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                        const BRVTermPtr& o, const BRVTermPtr& g,
                                        const BRVBindingsBlock& block,
                                        Error* error) const override {
    size_t handed = 0;
    const BRVTermPtr pattern[] = {s, p, o, g};
    for (const auto& quad : quads_) {
      BRVQueryBindings row;
      bool ok = true;
      for (size_t i = 0; i < 4 && ok; ++i) {
        const BRVTermPtr& want = pattern[i];
        const BRVTermPtr& have = quad->position(i);
        if (!want) continue;
        // A variable used twice must meet equal terms. For the pattern ?x p ?x and the quad a p b,
        // the subject binds x to a, then the object b differs from it and the quad is dropped.
        if (want->isVariable()) {
          BRVTermPtr bound = row.objectForKey(want->value());
          if (bound)
            ok = bound->isEqual(*have);
          else
            row = row.settingObject(want->value(), have);
        } else {
          ok = want->isEqual(*have);
        }
      }
      if (!ok) continue;
      if (failed(handed, error)) return false;
      block(row);
      ++handed;
    }
    return true;
  }

  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr&,
                                                                 const BRVTermPtr&,
                                                                 const BRVTermPtr&,
                                                                 const BRVTermPtr&,
                                                                 Error*) const override {
    return lastModified_;
  }

 private:
  static bool matches(const BRVTermPtr& want, const BRVTermPtr& have) {
    return !want || want->isEqual(*have);
  }
  bool failed(size_t handed, Error* error) const {
    if (!failAfter_ || handed < *failAfter_) return false;
    Error::set(error, "test.tiny-model", 7, "store went away");
    return true;
  }

  std::vector<BRVQuadPtr> quads_;
  std::optional<size_t> failAfter_;
  std::optional<BRVDate> lastModified_;
};
