#pragma once

#include <tsl/ordered_map.h>

#include <cstddef>
#include <memory>
#include <string>

// The root of the shared value types (terms, statements, tree nodes): a printed form,
// equality and a hash that agrees with it. Values are immutable once built and shared
// through std::shared_ptr<const T>.
class BRVObject {
 public:
  virtual ~BRVObject() = default;

  // The printed form. Computed once per object: it serves as identity in index keys.
  virtual const std::string& description() const = 0;
  virtual bool isEqual(const BRVObject& other) const = 0;
  virtual size_t hash() const = 0;
};

using BRVObjectPtr = std::shared_ptr<const BRVObject>;

// Hashing and equality by value, for containers keyed by shared values.
struct BRVObjectHash {
  using is_transparent = void;
  size_t operator()(const BRVObjectPtr& object) const { return object ? object->hash() : 0; }
  size_t operator()(const BRVObject* object) const { return object ? object->hash() : 0; }
};

struct BRVObjectEqual {
  using is_transparent = void;
  static bool same(const BRVObject* a, const BRVObject* b) {
    if (!a || !b) return a == b;
    return a == b || a->isEqual(*b);
  }
  bool operator()(const BRVObjectPtr& a, const BRVObjectPtr& b) const { return same(a.get(), b.get()); }
  bool operator()(const BRVObject* a, const BRVObjectPtr& b) const { return same(a, b.get()); }
  bool operator()(const BRVObjectPtr& a, const BRVObject* b) const { return same(a.get(), b); }
};

// A map from value to replacement, looked up by value equality. Lookup hands back the
// replacement object itself, never a copy: callers rely on identity (the shared true
// literal, a bound term).
class BRVReplacementMap {
 public:
  void set(BRVObjectPtr key, BRVObjectPtr replacement) {
    entries_.insert_or_assign(std::move(key), std::move(replacement));
  }
  // The replacement for an object equal to `key`, or null.
  const BRVObjectPtr* find(const BRVObject& key) const {
    auto it = entries_.find(&key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  tsl::ordered_map<BRVObjectPtr, BRVObjectPtr, BRVObjectHash, BRVObjectEqual> entries_;
};

// Values that can be rewritten: terms, statements and tree nodes.
class BRVRewriteable : public BRVObject {
 public:
  // The replacement itself when the map holds an entry equal to this object; otherwise a
  // new object whose parts are rewritten the same way.
  virtual BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const = 0;
  // A new object in canonical form (typed literals of the supported datatypes rewritten).
  virtual BRVObjectPtr copyWithCanonicalization() const = 0;
};

// The null placeholder: stands where a position holds "nothing" explicitly (an UNDEF in a
// VALUES row), distinct from an absent value. One shared object per process.
class BRVNull final : public BRVObject {
 public:
  static const std::shared_ptr<const BRVNull>& null();
  static bool isNull(const BRVObject* object) { return object && object == null().get(); }

  const std::string& description() const override;
  bool isEqual(const BRVObject& other) const override { return &other == this; }
  size_t hash() const override { return 0; }
};
