#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVQueryBindings.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

// Reads the rows of a quad pattern from a memory store at its id level: no quad objects are
// built, and a bound term the store never saw answers nothing at once. Variables that a
// given row binds are taken as bound, which is what an index join asks for one left row.
class QVXQuadPatternReader {
 public:
  // None unless the model is a quad model over a memory store.
  static std::unique_ptr<QVXQuadPatternReader> readerForModel(BRVModel& model);

  explicit QVXQuadPatternReader(const QVXMemoryQuadStore& store) : store_(store) {}

  // The pattern's rows, after taking the values that `row` (when given) binds; the rows
  // hold only the variables that stayed free. Appends to `rows`.
  void appendRows(const BRVQuad& quad, const BRVQueryBindings* row, std::vector<BRVQueryBindings>& rows) const;
  // The ids that the pattern asks for after taking the row's values (0 for a free position),
  // or false when a bound term is unknown to the store, so that nothing matches.
  bool patternIDs(const BRVQuad& quad, const BRVQueryBindings* row, QVXQuadIDs& ids) const;

 private:
  const QVXMemoryQuadStore& store_;
};

class QVXTree;

// A tree of hash joins and plain nested-loop joins over quad patterns, evaluated at the
// memory store's id level: rows are fixed slots of term ids until the end, where they become
// result rows. The same rows as joining the patterns' rows one join at a time (each left row
// meets its partners in the order the right side yields them). None when the tree holds
// anything else, the model is not a quad model over a memory store, or it has too many
// variables.
std::optional<std::vector<BRVQueryBindings>> qvxEvaluateQuadJoinTree(const QVXTree& plan, BRVModel& model);

// Filter conditions that the join tree may apply as soon as the rows bind all their
// variables: each passes a row when `test` answers true for it. Conditions it applies are
// marked in `applied`; the caller applies the others to the result.
struct QVXJoinTreeConditions {
  std::vector<std::shared_ptr<const QVXTree>> conditions;
  std::function<bool(const std::shared_ptr<const QVXTree>& condition, const BRVQueryBindings& row)> test;
  std::vector<bool> applied;
};
std::optional<std::vector<BRVQueryBindings>> qvxEvaluateQuadJoinTree(const QVXTree& plan, BRVModel& model,
                                                                     QVXJoinTreeConditions* conditions);
