/*
 * Implements result rows as shared, immutable vectors of name and term pairs. A row's vector is in
 * strictly ascending name order, and an empty row holds a null pointer instead of an empty vector.
 * Lookups rely on that order for binary search, while merging, compatibility, equality and hashing
 * walk the entries in sequence. Operations that change a row build a new vector; removal,
 * projection and merging can hand back a shared one when an input row already is the answer.
 */
#include "Brevane/BRVQueryBindings.h"

#include <algorithm>

namespace {

const std::vector<BRVQueryBindings::Entry>& emptyEntries() {
  static const std::vector<BRVQueryBindings::Entry> none;
  return none;
}

bool byName(const BRVQueryBindings::Entry& a, const BRVQueryBindings::Entry& b) {
  return a.first < b.first;
}

bool sameTerm(const BRVTermPtr& a, const BRVTermPtr& b) { return BRVTermEqual{}(a, b); }

}  // namespace

BRVQueryBindings::BRVQueryBindings(std::vector<Entry> entries) {
  // Rows that arrive in name order without gaps (results readers build them so) are taken
  // as they are: no sort, no copy.
  bool ready = true;
  // Strict order also rules out repeats: the names a, b, b fail at the second b and take the
  // slower path.
  for (size_t i = 0; i < entries.size() && ready; ++i)
    ready = entries[i].second && (i == 0 || entries[i - 1].first < entries[i].first);
  if (ready) {
    if (!entries.empty()) entries_ = std::make_shared<const std::vector<Entry>>(std::move(entries));
    return;
  }
  // Nulls go before repeats are resolved, so a null given later does not displace an earlier term
  // of the same name.
  std::erase_if(entries, [](const Entry& e) { return !e.second; });
  if (entries.empty()) return;
  // Stability keeps repeats in the order given, so the last of a run is the last given: b=1, a=2,
  // b=3 sorts to a=2, b=1, b=3 and ends as a=2, b=3.
  std::stable_sort(entries.begin(), entries.end(), byName);
  // Keep the last of each run of equal names.
  std::vector<Entry> unique;
  unique.reserve(entries.size());
  for (auto& entry : entries) {
    if (!unique.empty() && unique.back().first == entry.first)
      unique.back() = std::move(entry);
    else
      unique.push_back(std::move(entry));
  }
  entries_ = std::make_shared<const std::vector<Entry>>(std::move(unique));
}

std::optional<BRVQueryBindings> BRVQueryBindings::withDistinctNames(std::vector<Entry>&& entries,
                                                                    size_t* duplicate) {
  bool ready = true;
  for (size_t i = 1; i < entries.size() && ready; ++i) ready = entries[i - 1].first < entries[i].first;
  if (!ready && entries.size() <= 16) {
    // Rows are mostly short: compare pairs, then sort in place.
    for (size_t i = 1; i < entries.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (entries[i].first == entries[j].first) {
          // Positions are tried in ascending order and nothing has moved yet, so this is the
          // earliest repeat and still indexes the caller's vector: for the names c, a, c, a it is
          // 2.
          if (duplicate) *duplicate = i;
          return std::nullopt;
        }
    for (size_t i = 1; i < entries.size(); ++i)
      for (size_t j = i; j > 0 && entries[j].first < entries[j - 1].first; --j)
        std::swap(entries[j], entries[j - 1]);
  } else if (!ready) {
    // Sort positions rather than entries, so that a repeat can be told by where it stood.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].first < entries[b].first; });
    size_t first = entries.size();
    // Stability makes positions ascend within a run of equal names, so each member after the first
    // is a repeat, and the smallest such position is wanted. The names b, a, b, a would give the
    // order 1, 3, 0, 2, the repeats 3 and 2, and the answer 2.
    for (size_t i = 1; i < order.size(); ++i)
      if (entries[order[i]].first == entries[order[i - 1]].first) first = std::min(first, order[i]);
    if (first < entries.size()) {
      if (duplicate) *duplicate = first;
      return std::nullopt;
    }
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved only once no repeat can turn up, which keeps the promise to leave them
    // intact on failure.
    for (size_t i : order) sorted.push_back(std::move(entries[i]));
    entries.clear();
    return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(sorted)));
  }
  if (entries.empty()) return BRVQueryBindings();
  // This constructor checks nothing; order and distinct names must already hold.
  return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(entries)));
}

const std::vector<BRVQueryBindings::Entry>& BRVQueryBindings::entries() const {
  return entries_ ? *entries_ : emptyEntries();
}

BRVTermPtr BRVQueryBindings::objectForKey(std::string_view name) const {
  const auto& all = entries();
  auto it = std::lower_bound(all.begin(), all.end(), name,
                             [](const Entry& e, std::string_view n) { return e.first < n; });
  // lower_bound stops at the first name not less than the one sought, which may be a different
  // name.
  if (it == all.end() || it->first != name) return nullptr;
  return it->second;
}

std::vector<std::string> BRVQueryBindings::allKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : entries()) keys.push_back(entry.first);
  return keys;
}

BRVQueryBindings BRVQueryBindings::settingObject(std::string name, BRVTermPtr term) const {
  // Storing a null would break the rule that each entry holds a term, so setting null unbinds the
  // name.
  if (!term) return removingObjectForKey(name);
  std::vector<Entry> next = entries();
  auto it = std::lower_bound(next.begin(), next.end(), name,
                             [](const Entry& e, const std::string& n) { return e.first < n; });
  if (it != next.end() && it->first == name)
    it->second = std::move(term);
  else
    next.insert(it, Entry(std::move(name), std::move(term)));
  return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(next)));
}

BRVQueryBindings BRVQueryBindings::removingObjectForKey(std::string_view name) const {
  if (!contains(name)) return *this;
  std::vector<Entry> next;
  for (const auto& entry : entries())
    if (entry.first != name) next.push_back(entry);
  if (next.empty()) return BRVQueryBindings();
  return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(next)));
}

BRVQueryBindings BRVQueryBindings::projecting(const std::vector<std::string>& names) const {
  std::vector<Entry> kept;
  // Walking the row rather than the names keeps the order and makes a name listed twice harmless.
  for (const auto& entry : entries())
    if (std::find(names.begin(), names.end(), entry.first) != names.end()) kept.push_back(entry);
  if (kept.size() == count()) return *this;
  if (kept.empty()) return BRVQueryBindings();
  return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(kept)));
}

bool BRVQueryBindings::isCompatibleWith(const BRVQueryBindings& other) const {
  const auto& a = entries();
  const auto& b = other.entries();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int c = a[i].first.compare(b[j].first);
    // Both rows ascend, so the smaller name cannot occur later in the other row; it is unshared
    // and is passed over.
    if (c < 0) {
      ++i;
    } else if (c > 0) {
      ++j;
    } else {
      if (!sameTerm(a[i].second, b[j].second)) return false;
      ++i;
      ++j;
    }
  }
  return true;
}

std::optional<BRVQueryBindings> BRVQueryBindings::merge(const BRVQueryBindings& left,
                                                        const BRVQueryBindings& right) {
  if (right.empty()) return left;
  if (left.empty()) return right;
  const auto& a = left.entries();
  const auto& b = right.entries();
  std::vector<Entry> merged;
  merged.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int c = a[i].first.compare(b[j].first);
    if (c < 0) {
      merged.push_back(a[i++]);
    } else if (c > 0) {
      merged.push_back(b[j++]);
    } else {
      if (!sameTerm(a[i].second, b[j].second)) return std::nullopt;
      merged.push_back(a[i++]);
      ++j;
    }
  }
  // At least one of the two rests is empty; the other sorts after all that was merged.
  merged.insert(merged.end(), a.begin() + long(i), a.end());
  merged.insert(merged.end(), b.begin() + long(j), b.end());
  // Equal size means right added no name, so left already is the union: {a, b} merged with {b} has
  // two entries and shares left's vector.
  if (merged.size() == a.size()) return left;
  return BRVQueryBindings(std::make_shared<const std::vector<Entry>>(std::move(merged)));
}

BRVQueryBindings BRVQueryBindings::copyWithCanonicalization() const {
  std::vector<Entry> next;
  next.reserve(count());
  for (const auto& [name, term] : entries())
    next.emplace_back(name, std::dynamic_pointer_cast<const BRVTerm>(term->copyWithCanonicalization()));
  // The public constructor drops a binding whose canonical form did not cast to a term.
  return BRVQueryBindings(std::move(next));
}

bool BRVQueryBindings::operator==(const BRVQueryBindings& other) const {
  // True also for two empty rows, as both pointers are null.
  if (entries_ == other.entries_) return true;
  const auto& a = entries();
  const auto& b = other.entries();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || !sameTerm(a[i].second, b[i].second)) return false;
  return true;
}

size_t BRVQueryBindings::hash() const {
  size_t h = 0x9e3779b97f4a7c15ull;
  // The mix depends on order, which works because equal rows list their names alike; it also needs
  // equal terms to have equal hashes.
  for (const auto& [name, term] : entries()) {
    h ^= std::hash<std::string>{}(name) + 0x9e3779b9 + (h << 6) + (h >> 2);
    h ^= term->hash() + 0x9e3779b9 + (h << 6) + (h >> 2);
  }
  return h;
}

std::string BRVQueryBindings::description() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, term] : entries()) {
    if (!first) out += ", ";
    first = false;
    out += name + ": " + term->description();
  }
  return out + "}";
}
