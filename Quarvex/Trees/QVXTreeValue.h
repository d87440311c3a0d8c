#pragma once

#include <tsl/ordered_set.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Brevane/BRVQuad.h"
#include "Brevane/BRVStatement.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVTerm.h"
#include "Quarvex/Trees/QVXCustomPlanBlock.h"
#include "Quarvex/Trees/QVXValuesRow.h"

class QVXTree;
class QVXTreeValue;
using QVXTreePtr = std::shared_ptr<const QVXTree>;

// Sets of terms keep insertion order: their order reaches plans and output.
using QVXTermSet = tsl::ordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual>;
using QVXValueList = std::vector<QVXTreeValue>;

// The payload of a tree node: one of a closed set of kinds.
//   None        no value
//   Term        an RDF term (the term of a TreeNode, a function's IRI)
//   Statement   a triple or a quad (TreeTriple, TreeQuad)
//   String      a keyword or marker ("ALL", "minus")
//   Integer     a number or flag (the DISTINCT flag of an aggregate)
//   List        an ordered list of values (CONSTRUCT template statements, GROUP_CONCAT's
//               flag and separator)
//   TermSet     a set of terms (join variables of a hash join, graph IRIs of FROM, the
//               excluded predicates of a negated property set)
//   ValuesRow   one VALUES row (TreeResult)
//   CustomPlan  a closure of a store or model that plans for itself (PlanCustom)
//   Node        another tree node
// Values are immutable; the shared parts are held by shared_ptr to const.
class QVXTreeValue {
 public:
  enum class Kind : uint8_t { None, Term, Statement, String, Integer, List, TermSet, ValuesRow, CustomPlan, Node };
  using Storage = std::variant<std::monostate, BRVTermPtr, BRVStatementPtr, std::string, int64_t,
                               std::shared_ptr<const QVXValueList>, std::shared_ptr<const QVXTermSet>,
                               std::shared_ptr<const QVXValuesRow>,
                               std::shared_ptr<const QVXCustomPlanBlock>, QVXTreePtr>;

  QVXTreeValue() = default;
  QVXTreeValue(std::nullptr_t) {}
  // A null pointer of any kind gives the empty value.
  QVXTreeValue(BRVTermPtr term) { if (term) storage_ = std::move(term); }
  // The subclass templates test pointer conversion, not std::is_base_of: overload resolution
  // also tries them with an incomplete class (QVXTree here), where that trait is ill-formed.
  template <typename T>
    requires(!std::is_same_v<T, BRVTerm>) && std::is_convertible_v<const T*, const BRVTerm*>
  QVXTreeValue(std::shared_ptr<const T> term) : QVXTreeValue(BRVTermPtr(std::move(term))) {}
  QVXTreeValue(BRVStatementPtr statement) { if (statement) storage_ = std::move(statement); }
  QVXTreeValue(BRVTriplePtr statement) : QVXTreeValue(BRVStatementPtr(std::move(statement))) {}
  QVXTreeValue(BRVQuadPtr statement) : QVXTreeValue(BRVStatementPtr(std::move(statement))) {}
  QVXTreeValue(std::string text) : storage_(std::move(text)) {}
  QVXTreeValue(const char* text) : storage_(std::string(text)) {}
  QVXTreeValue(int64_t number) : storage_(number) {}
  QVXTreeValue(int number) : storage_(static_cast<int64_t>(number)) {}
  QVXTreeValue(QVXValueList list) : storage_(std::make_shared<const QVXValueList>(std::move(list))) {}
  QVXTreeValue(QVXTermSet set) : storage_(std::make_shared<const QVXTermSet>(std::move(set))) {}
  QVXTreeValue(QVXValuesRow row) : storage_(std::make_shared<const QVXValuesRow>(std::move(row))) {}
  QVXTreeValue(QVXCustomPlanBlock block)
      : storage_(std::make_shared<const QVXCustomPlanBlock>(std::move(block))) {}
  QVXTreeValue(std::shared_ptr<const QVXValueList> list) { if (list) storage_ = std::move(list); }
  QVXTreeValue(std::shared_ptr<const QVXTermSet> set) { if (set) storage_ = std::move(set); }
  QVXTreeValue(std::shared_ptr<const QVXValuesRow> row) { if (row) storage_ = std::move(row); }
  QVXTreeValue(std::shared_ptr<const QVXCustomPlanBlock> block) { if (block) storage_ = std::move(block); }
  QVXTreeValue(QVXTreePtr node) { if (node) storage_ = std::move(node); }
  template <typename T>
    requires(!std::is_same_v<T, QVXTree>) && std::is_convertible_v<const T*, const QVXTree*>
  QVXTreeValue(std::shared_ptr<const T> node) : QVXTreeValue(QVXTreePtr(std::move(node))) {}

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  bool isNone() const { return storage_.index() == 0; }
  explicit operator bool() const { return !isNone(); }

  // Each accessor answers null (or none) when the value is of another kind.
  const BRVTermPtr* term() const { return std::get_if<BRVTermPtr>(&storage_); }
  const BRVStatementPtr* statement() const { return std::get_if<BRVStatementPtr>(&storage_); }
  const std::string* string() const { return std::get_if<std::string>(&storage_); }
  const int64_t* integer() const { return std::get_if<int64_t>(&storage_); }
  const QVXValueList* list() const;
  const QVXTermSet* termSet() const;
  const QVXValuesRow* valuesRow() const;
  const QVXCustomPlanBlock* customPlan() const;
  const QVXTreePtr* node() const { return std::get_if<QVXTreePtr>(&storage_); }

  // The term, or null.
  const BRVTerm* termObject() const { const BRVTermPtr* t = term(); return t ? t->get() : nullptr; }

  const Storage& storage() const { return storage_; }

  // Structural equality and a hash that agrees with it. Sets and rows compare as sets;
  // closures by identity; nodes by their own structural equality.
  friend bool operator==(const QVXTreeValue& a, const QVXTreeValue& b);
  size_t hash() const;

 private:
  Storage storage_;
};

// Hash mixing shared by values and nodes.
inline size_t qvxHashCombine(size_t seed, size_t value) {
  uint64_t x = static_cast<uint64_t>(seed) ^ (static_cast<uint64_t>(value) + 0x9e3779b97f4a7c15ull +
                                              (static_cast<uint64_t>(seed) << 6) +
                                              (static_cast<uint64_t>(seed) >> 2));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return static_cast<size_t>(x);
}
