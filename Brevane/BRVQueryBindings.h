#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Brevane/BRVTerm.h"

// A result row: variable name (without "?") to term; no entry for an unbound variable. An
// immutable value whose entries are kept sorted by name in one shared vector, so copies cost
// a reference count and merging is a linear walk.
class BRVQueryBindings {
 public:
  using Entry = std::pair<std::string, BRVTermPtr>;

  BRVQueryBindings() = default;
  // Later entries win over earlier ones with the same name; null terms are dropped.
  explicit BRVQueryBindings(std::vector<Entry> entries);
  BRVQueryBindings(std::initializer_list<Entry> entries)
      : BRVQueryBindings(std::vector<Entry>(entries)) {}
  // A row of entries whose names are all distinct, sorted once; none when a name repeats,
  // with `duplicate` (when given) set to the position of the first entry that repeats an
  // earlier name, and the entries left as they were. The entries must hold terms.
  static std::optional<BRVQueryBindings> withDistinctNames(std::vector<Entry>&& entries,
                                                           size_t* duplicate = nullptr);

  // The term bound to `name`, or null.
  BRVTermPtr objectForKey(std::string_view name) const;
  bool contains(std::string_view name) const { return objectForKey(name) != nullptr; }
  size_t count() const { return entries_ ? entries_->size() : 0; }
  bool empty() const { return count() == 0; }
  const std::vector<Entry>& entries() const;
  std::vector<std::string> allKeys() const;
  auto begin() const { return entries().begin(); }
  auto end() const { return entries().end(); }

  // A row with `name` bound to `term` (replacing an earlier binding).
  BRVQueryBindings settingObject(std::string name, BRVTermPtr term) const;
  BRVQueryBindings removingObjectForKey(std::string_view name) const;
  // The row restricted to the given names.
  BRVQueryBindings projecting(const std::vector<std::string>& names) const;

  // True when every name bound in both rows binds equal terms.
  bool isCompatibleWith(const BRVQueryBindings& other) const;
  // The union of two compatible rows; none when they disagree on a shared name.
  static std::optional<BRVQueryBindings> merge(const BRVQueryBindings& a,
                                               const BRVQueryBindings& b);

  BRVQueryBindings copyWithCanonicalization() const;

  bool operator==(const BRVQueryBindings& other) const;
  size_t hash() const;
  // "{name: term, ...}" in name order.
  std::string description() const;

 private:
  explicit BRVQueryBindings(std::shared_ptr<const std::vector<Entry>> entries)
      : entries_(std::move(entries)) {}
  std::shared_ptr<const std::vector<Entry>> entries_;
};

struct BRVQueryBindingsHash {
  size_t operator()(const BRVQueryBindings& row) const { return row.hash(); }
};

using BRVBindingsBlock = std::function<void(const BRVQueryBindings&)>;

// The key of the single row that answers a boolean (ASK) query.
inline constexpr std::string_view kBRVBooleanResultKey = ".bool";
