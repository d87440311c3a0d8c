/*
 * Reads out the shared parts of a value and computes its hash. The hash starts from the kind and
 * mixes in the content, going down into lists and nodes through the hashes of their parts.
 */
#include "Quarvex/Trees/QVXTreeValue.h"

#include <functional>

#include "Quarvex/Trees/QVXTree.h"

// The pointer is borrowed: it stays good only while this value or another owner holds the list.
const QVXValueList* QVXTreeValue::list() const {
  auto* p = std::get_if<std::shared_ptr<const QVXValueList>>(&storage_);
  return p ? p->get() : nullptr;
}

const QVXTermSet* QVXTreeValue::termSet() const {
  auto* p = std::get_if<std::shared_ptr<const QVXTermSet>>(&storage_);
  return p ? p->get() : nullptr;
}

const QVXValuesRow* QVXTreeValue::valuesRow() const {
  auto* p = std::get_if<std::shared_ptr<const QVXValuesRow>>(&storage_);
  return p ? p->get() : nullptr;
}

const QVXCustomPlanBlock* QVXTreeValue::customPlan() const {
  auto* p = std::get_if<std::shared_ptr<const QVXCustomPlanBlock>>(&storage_);
  return p ? p->get() : nullptr;
}

size_t QVXTreeValue::hash() const {
  // Seeding with the kind keeps like contents of different kinds apart: the integer 0 starts from
  // 4, an empty list from 5.
  size_t seed = storage_.index();
  switch (kind()) {
    case Kind::None: return seed;
    case Kind::Term: return qvxHashCombine(seed, (*term())->hash());
    case Kind::Statement: return qvxHashCombine(seed, (*statement())->hash());
    case Kind::String: return qvxHashCombine(seed, std::hash<std::string>{}(*string()));
    case Kind::Integer: return qvxHashCombine(seed, std::hash<int64_t>{}(*integer()));
    case Kind::List: {
      size_t h = seed;
      // Chained, so the order of the items counts, unlike in the two sums below.
      for (const auto& item : *list()) h = qvxHashCombine(h, item.hash());
      return qvxHashCombine(h, list()->size());
    }
    case Kind::TermSet: {
      // Independent of the order: sets compare as sets.
      size_t sum = 0;
      for (const auto& member : *termSet()) sum += qvxHashCombine(0, member->hash());
      return qvxHashCombine(seed, sum);
    }
    // A sum, so the order of the entries does not matter. Variable and node are mixed as a pair
    // first, which ties each node to its variable; a null node counts as 7.
    case Kind::ValuesRow: {
      size_t sum = 0;
      for (const auto& [variable, node] : *valuesRow())
        sum += qvxHashCombine(variable->hash(), node ? node->hash() : 7);
      return qvxHashCombine(seed, sum);
    }
    // Hashes the address: values sharing one block agree, whatever the closure does.
    case Kind::CustomPlan: return qvxHashCombine(seed, std::hash<const void*>{}(customPlan()));
    case Kind::Node: return qvxHashCombine(seed, (*node())->hash());
  }
  return seed;
}
