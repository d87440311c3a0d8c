#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Removal from an open-addressing table with linear probing: empties `hole` and pulls later
// members of its probe run back where their home slot allows, so no tombstones are needed.
template <typename Entry, typename IsEmpty, typename Home>
void closeProbeGap(std::vector<Entry>& entries, size_t hole, IsEmpty&& isEmpty, Home&& home) {
  size_t mask = entries.size() - 1;
  for (size_t next = (hole + 1) & mask; !isEmpty(entries[next]); next = (next + 1) & mask) {
    size_t at = home(entries[next]) & mask;
    bool stays = hole <= next ? (at > hole && at <= next) : (at > hole || at <= next);
    if (!stays) {
      entries[hole] = entries[next];
      hole = next;
    }
  }
  entries[hole] = Entry{};
}

struct QVXNoPayload {};

// A hash set of 32-bit ids (0 is never an id) whose keys live elsewhere: the owner hands in
// a key's hash and a test whether an id holds that key. Open addressing with linear probing
// and backward-shift removal, so there are no tombstones and removal stays O(1) on average.
// Each slot keeps the hash beside the id, so most probes never touch the owner's data, and
// may keep a payload of the owner's (where its key lives), which the test then receives too,
// so that a lookup goes from the slot straight to the key.
template <typename Payload>
class QVXIDTableOf {
 public:
  // A well-mixed 32-bit hash of a 64-bit value.
  static uint32_t mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return static_cast<uint32_t>(value);
  }

  template <typename Matches>
  uint32_t find(uint32_t hash, Matches&& matches) const {
    const Slot* slot = findSlot(hash, matches);
    return slot ? slot->id : 0;
  }

  void prefetch(uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The caller has made sure that no id with the same key is present.
  void insert(uint32_t id, uint32_t hash, Payload payload = {}) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    place(Slot{id, hash, payload});
    ++count_;
  }

  template <typename Matches>
  bool erase(uint32_t hash, Matches&& matches) {
    const Slot* found = findSlot(hash, matches);
    if (!found) return false;
    closeProbeGap(slots_, static_cast<size_t>(found - slots_.data()),
                  [](const Slot& slot) { return slot.id == 0; },
                  [](const Slot& slot) { return slot.hash; });
    --count_;
    return true;
  }

  size_t size() const { return count_; }

  // Calls `visit` with every id, in slot order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const Slot& slot : slots_)
      if (slot.id != 0) visit(slot.id);
  }

 private:
  struct Slot {
    uint32_t id = 0;
    uint32_t hash = 0;
    [[no_unique_address]] Payload payload{};
  };

  template <typename Matches>
  const Slot* findSlot(uint32_t hash, Matches& matches) const {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.id == 0) return nullptr;
      if (slot.hash != hash) continue;
      if constexpr (std::is_invocable_v<Matches&, uint32_t, const Payload&>) {
        if (matches(slot.id, slot.payload)) return &slot;
      } else {
        if (matches(slot.id)) return &slot;
      }
    }
  }

  void place(const Slot& entry) {
    size_t mask = slots_.size() - 1;
    size_t i = entry.hash & mask;
    while (slots_[i].id != 0) i = (i + 1) & mask;
    slots_[i] = entry;
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old)
      if (slot.id != 0) place(slot);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

class QVXIDTable : public QVXIDTableOf<QVXNoPayload> {};
