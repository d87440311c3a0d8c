/*
 * Stores RDF quads in memory as tuples of four term ids, and answers patterns by walking linked
 * lists threaded through the quad slots. Terms are interned first, so matching compares integers,
 * and terms turn back into objects only when a quad is handed out. Changes run on the calling
 * thread: they update the quad table, the lists and the graph chain at once, then queue the same
 * change for a worker thread, which keeps the term indexes. Index figures may therefore lag behind
 * the quads until the queue is waited for. Id 0 means "no term" and slot 0 means "no quad"
 * throughout.
 */
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Quarvex/DataSources/QVXIDTable.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"

namespace {

constexpr size_t kPositions = 4;
// Lists: one per position, then predicate and object together.
constexpr size_t kPairList = 4;
constexpr size_t kLists = 5;

// The order must match the order of ids in a quad: addIndexType turns a name's place in this array
// into the position number it reads ids with.
constexpr const char* kPositionNames[kPositions] = {"subject", "predicate", "object", "graph"};

// Packs the four ids into two 64-bit words and mixes them, so the order of the ids counts.
// Different quads may share a hash; findSlot settles equality by comparing the ids.
uint32_t quadHash(const QVXQuadIDs& ids) {
  uint64_t a = (static_cast<uint64_t>(ids[0]) << 32) | ids[1];
  uint64_t b = (static_cast<uint64_t>(ids[2]) << 32) | ids[3];
  return QVXIDTable::mix(a * 0x9e3779b97f4a7c15ULL ^ QVXIDTable::mix(b) ^ (b << 7));
}

// Folds the ids in one after another, starting from a value that depends on their count. The
// result only narrows the search: addKey still compares the ids themselves.
uint32_t tupleHash(const QVXTermID* ids, size_t count) {
  uint64_t h = 0x84222325cbf29ce4ULL + count;
  for (size_t i = 0; i < count; ++i) h = (h ^ ids[i]) * 0x100000001b3ULL;
  return QVXIDTable::mix(h);
}

// A key is the value's length and the tag number, 32 bits each, then the value's bytes. A
// long value (review texts, descriptions) stays where it is, in the term object that the
// store holds, and the key points at it: a copy would cost more memory than it saves time.
constexpr size_t kLongestCopiedValue = 64;

// Finds the value's bytes for either form of key. With length 5 they begin 8 bytes into the key;
// with length 65 those 8 bytes are followed by a pointer to them. The pointer is read with memcpy
// because storeKey rounds keys to multiples of 4 bytes, so it may not be aligned for a pointer.
const char* keyValue(const char* key, uint32_t length) {
  if (length <= kLongestCopiedValue) return key + 2 * sizeof(uint32_t);
  const char* value;
  std::memcpy(&value, key + 2 * sizeof(uint32_t), sizeof value);
  return value;
}

// Carries the terms of a reader's triples from the thread that parses to the thread that
// adds them, in blocks. An added block goes back to the parsing thread, which empties it
// there: the terms the store did not keep are freed by the thread that made them, which
// the allocator handles far better than frees from another thread, and the triple objects
// never leave that thread.
class TripleRelay {
 public:
  // A triple's terms: the triple object itself stays on the parsing thread.
  using Terms = std::array<BRVTermPtr, 3>;
  using Block = std::vector<Terms>;

  // The parsing thread's.
  void put(const BRVTriple& triple) {
    // Zero capacity means that no block is held, which is the state at the start and after a send.
    // After an abandoned send the block is cleared but keeps its capacity, so parsing goes on
    // refilling it and does not wait here again.
    if (filling_.capacity() == 0) filling_ = takeEmpty();
    filling_.push_back(Terms{triple.subject(), triple.predicate(), triple.object()});
    if (filling_.size() == kBlockSize) send();
  }
  // Sends the last, partly filled block before setting the flag, so that the adding thread cannot
  // see the end while triples are still held back. With exactly 2048 triples, put has already sent
  // both blocks and nothing is left to send.
  void finish() {
    if (!filling_.empty()) send();
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  // The adding thread's: false once the parser has finished and every block was taken.
  bool take(Block& block) {
    std::unique_lock lock(mutex_);
    // Waking on either condition and then testing the queue lets blocks queued before finish()
    // still be taken; false is returned only when the queue is empty.
    changed_.wait(lock, [&] { return finished_ || !full_.empty(); });
    if (full_.empty()) return false;
    block = std::move(full_.front());
    full_.pop_front();
    return true;
  }
  void giveBack(Block&& block) {
    std::lock_guard lock(mutex_);
    // The block goes back with its terms still in it. Clearing it here would free them on the
    // adding thread, so takeEmpty does that instead.
    empty_.push_back(std::move(block));
    changed_.notify_all();
  }
  // When adding failed: parsing runs to its end without waiting, dropping its triples.
  void abandon() {
    // Called while the parser may be blocked in takeEmpty, so the notification below is what lets
    // it run on to its end and be joined.
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    full_.clear();
    changed_.notify_all();
  }

 private:
  static constexpr size_t kBlockSize = 1024;
  // Blocks in use at most, which bounds how far parsing runs ahead.
  static constexpr size_t kBlocks = 8;

  Block takeEmpty() {
    Block block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return abandoned_ || made_ < kBlocks || !empty_.empty(); });
      // Reached with no returned block either because fewer than kBlocks were made or because the
      // relay was abandoned. Returned blocks are preferred, so a parser that never gets ahead
      // needs few of them.
      if (empty_.empty()) {
        ++made_;
        block.reserve(kBlockSize);
        return block;
      }
      block = std::move(empty_.back());
      empty_.pop_back();
    }
    // Done after the lock is released, since dropping up to 1024 triples' terms may take a while
    // and the adding thread would otherwise wait for it.
    block.clear();
    return block;
  }
  void send() {
    std::lock_guard lock(mutex_);
    if (abandoned_) {
      filling_.clear();
      return;
    }
    full_.push_back(std::move(filling_));
    // A fresh Block has zero capacity for certain, which is what put tests; a moved-from vector is
    // not formally promised to.
    filling_ = Block();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> full_;
  std::vector<Block> empty_;
  size_t made_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
  Block filling_;
};

}  // namespace

// A quad and its links in the five doubly linked lists it belongs to. Links are slot numbers, not
// pointers, so they survive when the slot vector grows, and 0 ends a list in either direction. A
// slot whose ids[0] is 0 is free, which full scans rely on to skip it.
struct QVXMemoryQuadStore::Slot {
  QVXQuadIDs ids{};
  uint32_t next[kLists]{};
  uint32_t previous[kLists]{};
};

// From a predicate and object pair to the head and length of its list. Open addressing as
// in QVXIDTable, with the entries in the table itself.
struct QVXMemoryQuadStore::PairTable {
  struct Entry {
    QVXTermID predicate = 0;
    QVXTermID object = 0;
    uint32_t head = 0;
    uint32_t count = 0;
  };

  static size_t home(QVXTermID predicate, QVXTermID object) {
    return QVXIDTable::mix((static_cast<uint64_t>(predicate) << 32) | object);
  }

  // Probes from the pair's home place until it meets the pair or a free place. The loop ends
  // because findOrInsert keeps at least a quarter of the places free. The table size is a power of
  // two, so the mask stands in for a remainder.
  Entry* find(QVXTermID predicate, QVXTermID object) {
    if (entries.empty()) return nullptr;
    size_t mask = entries.size() - 1;
    for (size_t i = home(predicate, object) & mask;; i = (i + 1) & mask) {
      Entry& entry = entries[i];
      if (entry.predicate == 0) return nullptr;
      if (entry.predicate == predicate && entry.object == object) return &entry;
    }
  }
  const Entry* find(QVXTermID predicate, QVXTermID object) const {
    return const_cast<PairTable*>(this)->find(predicate, object);
  }

  void prefetch(QVXTermID predicate, QVXTermID object) const {
    if (!entries.empty()) __builtin_prefetch(&entries[home(predicate, object) & (entries.size() - 1)]);
  }

  // The returned reference points into the table and holds only until the next insertion or
  // erasure, since growing moves the entries. A new pair starts with an empty list, which link
  // then fills.
  Entry& findOrInsert(QVXTermID predicate, QVXTermID object) {
    if (Entry* entry = find(predicate, object)) return *entry;
    // Grows before the table would be more than three quarters full. With 16 places the 12th pair
    // still fits, as 48 is not above 48; the 13th gives 52 and doubles the table first. An empty
    // table gives 4 against 0 and so gets its first 16 places.
    if ((count + 1) * 4 > entries.size() * 3) grow();
    ++count;
    return place(Entry{predicate, object, 0, 0});
  }

  void erase(QVXTermID predicate, QVXTermID object) {
    Entry* found = find(predicate, object);
    if (!found) return;
    // Merely emptying the place would end the probe too early for pairs that had been pushed past
    // it, and find would miss them, so the gap is closed by means of each entry's home.
    closeProbeGap(entries, static_cast<size_t>(found - entries.data()),
                  [](const Entry& entry) { return entry.predicate == 0; },
                  [](const Entry& entry) { return home(entry.predicate, entry.object); });
    --count;
  }

  // Takes the first free place from the home on, without looking for the pair. It may be called
  // only for a pair known to be absent and when a free place exists.
  Entry& place(const Entry& entry) {
    size_t mask = entries.size() - 1;
    size_t i = home(entry.predicate, entry.object) & mask;
    while (entries[i].predicate != 0) i = (i + 1) & mask;
    entries[i] = entry;
    return entries[i];
  }

  // Every pair is placed anew because its home depends on the table size. `count` stays as it is,
  // since no pair comes or goes.
  void grow() {
    std::vector<Entry> old;
    old.swap(entries);
    entries.assign(old.empty() ? 16 : old.size() * 2, Entry{});
    for (const Entry& entry : old)
      if (entry.predicate != 0) place(entry);
  }

  std::vector<Entry> entries;
  size_t count = 0;
};

// A term index: its name and positions, and the keys it has ever held. Its quads are the
// worker's members (every index holds the same quads once its fill has run); what differs
// per index is the key of a quad.
struct QVXMemoryQuadStore::TermIndex {
  std::string name;
  std::vector<size_t> positions;
  // Read by `description` and the index choice without waiting.
  std::atomic<uint64_t> keyCount{0};

  // The worker's. One or two positions: each key packed into 64 bits and kept in `packed`
  // itself, an open-addressing table where 0 marks a free place (ids are never 0). More
  // positions: key number k (from 1) has its ids at keys[(k - 1) * n], found through `table`.
  std::vector<uint64_t> packed;
  QVXIDTable table;
  std::vector<QVXTermID> keys;

  // Records the quad's key if it is new and counts it. There is no counterpart for removals, so
  // keyCount is the number of distinct keys seen, not of keys still in use. Loading and storing
  // the count separately is enough because a single thread at a time adds keys; the atomic serves
  // readers.
  void addKey(const QVXQuadIDs& quad) {
    size_t n = positions.size();
    uint64_t count = keyCount.load(std::memory_order_relaxed);
    if (n == 0) {
      keyCount.store(1, std::memory_order_relaxed);
      return;
    }
    if (n <= 2) {
      // The first position takes the high half: ids 3 and 7 become 3 * 2^32 + 7 = 12884901895. Ids
      // are at least 1, so a packed key cannot be 0, the mark of a free place.
      uint64_t key = n == 1 ? quad[positions[0]]
                            : (static_cast<uint64_t>(quad[positions[0]]) << 32) | quad[positions[1]];
      if (addPacked(key, count)) keyCount.store(count + 1, std::memory_order_relaxed);
      return;
    }
    // Up to 16 positions are gathered on the stack, and a heap buffer is used beyond that. An
    // index may name a position more than once, so n is not limited to four.
    QVXTermID key[16];
    std::vector<QVXTermID> large;
    QVXTermID* ids = key;
    if (n > 16) {
      large.resize(n);
      ids = large.data();
    }
    for (size_t i = 0; i < n; ++i) ids[i] = quad[positions[i]];
    uint32_t hash = tupleHash(ids, n);
    uint32_t found = table.find(hash, [&](uint32_t number) {
      return std::equal(ids, ids + n, keys.begin() + static_cast<ptrdiff_t>((number - 1) * n));
    });
    if (found) return;
    keys.insert(keys.end(), ids, ids + n);
    // Keys are numbered from 1 because find returns 0 for "not there". The ids were appended just
    // above, so key number count + 1 already has its ids in place.
    table.insert(static_cast<uint32_t>(count + 1), hash);
    keyCount.store(count + 1, std::memory_order_relaxed);
  }

  // Every key's ids, n after n.
  std::vector<QVXTermID> allKeys() const {
    size_t n = positions.size();
    if (n == 0 || n > 2) return keys;
    std::vector<QVXTermID> ids;
    for (uint64_t key : packed) {
      if (!key) continue;
      if (n == 2) ids.push_back(static_cast<QVXTermID>(key >> 32));
      ids.push_back(static_cast<QVXTermID>(key));
    }
    return ids;
  }

 private:
  // False when the key was there already.
  bool addPacked(uint64_t key, uint64_t count) {
    // Tested before it is known whether the key is new, so a repeated key can also trigger the
    // doubling. That costs only memory, and place() can count on finding a free place.
    if ((count + 1) * 4 > packed.size() * 3) {
      std::vector<uint64_t> old(packed.empty() ? 16 : packed.size() * 2, 0);
      old.swap(packed);
      for (uint64_t known : old)
        if (known) place(known);
    }
    return place(key);
  }
  bool place(uint64_t key) {
    size_t mask = packed.size() - 1;
    for (size_t i = QVXIDTable::mix(key) & mask;; i = (i + 1) & mask) {
      if (packed[i] == key) return false;
      if (packed[i] == 0) {
        packed[i] = key;
        return true;
      }
    }
  }
};

// The index worker: one thread per store, started with the first queued work, applying the
// store's additions, removals and index registrations first in, first out. It keeps which
// slots are in the indexes; a removed slot is reused only after the worker has applied the
// removal, so the slot numbers it holds always mean the quads it was told about.
class QVXMemoryQuadStore::Worker {
 public:
  enum class Kind : uint32_t { Add, Remove, Register };
  struct Op {
    Kind kind;
    uint32_t slot;
    QVXQuadIDs ids;
  };
  struct Registration {
    TermIndex* index;
    std::vector<QVXQuadIDs> snapshot;
  };

  // Setting the flag under the lock keeps the thread from missing it between its test and its
  // wait. A batch already being applied is finished, while changes still queued are dropped. The
  // join must come before the members go, because the thread uses them and the indexes.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    workReady_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // On the changing thread, without a lock: changes gather in a block that is handed over
  // when full, or when somebody is about to read or wait for the indexes.
  void push(Kind kind, uint32_t slot, const QVXQuadIDs& ids) {
    // The swap in handOverLocked may leave an outbox that never had storage, so the reserve
    // happens whenever that is seen.
    if (outbox_.capacity() == 0) outbox_.reserve(kBatch);
    outbox_.push_back(Op{kind, slot, ids});
    if (outbox_.size() >= kBatch) handOver();
  }

  // Readers call this too, so the block is taken under the lock.
  void handOver() {
    std::lock_guard lock(mutex_);
    handOverLocked();
  }

  // Registers an index whose fill uses `snapshot`. When nothing was ever queued the store
  // is empty and the registration is applied at once.
  void registerIndex(TermIndex* index, std::vector<QVXQuadIDs> snapshot, bool wait) {
    uint64_t ticket;
    {
      std::lock_guard lock(mutex_);
      // The snapshot holds the changes still waiting in the block, so they go first.
      handOverLocked();
      // The hand-over above starts the thread if changes were waiting. Still having no thread
      // means that nothing was ever queued, so this thread may touch the worker's own members
      // directly.
      if (!thread_.joinable()) {
        apply(Registration{index, std::move(snapshot)});
        return;
      }
      registrations_.push_back(Registration{index, std::move(snapshot)});
      // The operation only marks the registration's place among the changes; its data waits in
      // registrations_. Both are queued under one hold of the lock, so the worker finds them
      // together.
      outbox_.push_back(Op{Kind::Register, 0, {}});
      handOverLocked();
      ticket = queued_;
    }
    // The wait has to happen outside the block above: waitFor takes the same mutex itself.
    if (wait) waitFor(ticket);
  }

  // Waits for the work queued up to this call and not for work queued later. If 10 operations have
  // been queued so far the ticket is 10, and the wait ends once `applied_` reaches 10, whatever
  // batches they ran in.
  void waitForAll() {
    uint64_t ticket;
    {
      std::lock_guard lock(mutex_);
      handOverLocked();
      ticket = queued_;
    }
    waitFor(ticket);
  }

  // A slot whose removal the worker has applied, or 0.
  uint32_t takeRecycledSlot(std::vector<uint32_t>& freeSlots) {
    // Keeps bulk adds from taking the lock when there is nothing to reuse. A stale 0 does no harm:
    // the store then opens a new slot and finds the recycled ones later.
    if (recycledCount_.load(std::memory_order_relaxed) == 0) return 0;
    std::lock_guard lock(mutex_);
    // Takes over the whole list at one locking and returns one slot of it; allocateSlot serves the
    // rest from freeSlots without coming here.
    freeSlots.insert(freeSlots.end(), recycled_.begin(), recycled_.end());
    recycled_.clear();
    recycledCount_.store(0, std::memory_order_relaxed);
    if (freeSlots.empty()) return 0;
    uint32_t slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
  }

  // After waitForAll: whether the indexes hold the slot.
  bool isMember(uint32_t slot) const {
    // Slots beyond the bitmap were never set, so they count as absent. For example slot 130 is bit
    // 2 of word 2.
    size_t word = slot / 64;
    return word < members_.size() && (members_[word] >> (slot % 64) & 1);
  }

 private:
  // Work waits this long to gather a batch unless somebody is waiting for it.
  static constexpr auto kGatherTime = std::chrono::milliseconds(1);
  static constexpr size_t kBatch = 4096;

  // Needs mutex_ held. It starts the thread on the first real work, so a store that never gets a
  // quad has none. `queued_` grows by the number of operations, the unit in which run() advances
  // `applied_` and tickets are compared.
  void handOverLocked() {
    if (outbox_.empty()) return;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    queued_ += outbox_.size();
    // Swapping is the cheap case and keeps storage circulating between the buffers. When the
    // worker has not yet taken the earlier work the new block must go after it, as the order of
    // operations matters.
    if (pending_.empty()) {
      pending_.swap(outbox_);
    } else {
      pending_.insert(pending_.end(), outbox_.begin(), outbox_.end());
      outbox_.clear();
    }
    workReady_.notify_one();
  }

  void waitFor(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    // Counted before notifying, so that a worker still gathering sees a waiter and starts at once
    // instead of sitting out its gather time.
    ++waiters_;
    workReady_.notify_one();
    done_.wait(lock, [&] { return applied_ >= ticket; });
    --waiters_;
  }

  void run() {
    std::vector<Op> batch;
    std::vector<Registration> registrations;
    std::vector<uint32_t> freed;
    std::unique_lock lock(mutex_);
    for (;;) {
      workReady_.wait(lock, [&] { return stop_ || !pending_.empty(); });
      // Sleeps up to a millisecond more for a small batch, so that a trickle of changes does not
      // cost one round per operation. A full batch, a waiter or the stop ends the sleep early.
      if (!stop_ && pending_.size() < kBatch && waiters_ == 0)
        workReady_.wait_for(lock, kGatherTime,
                            [&] { return stop_ || pending_.size() >= kBatch || waiters_ > 0; });
      if (stop_) return;
      // Operations and registrations are taken under the same lock, so the nth Register in the
      // batch belongs to the nth registration. They are applied without the lock, and the store
      // can queue more meanwhile.
      batch.swap(pending_);
      registrations.swap(registrations_);
      lock.unlock();

      size_t nextRegistration = 0;
      for (const Op& op : batch) {
        switch (op.kind) {
          case Kind::Add:
            setMember(op.slot, true);
            for (TermIndex* index : active_) index->addKey(op.ids);
            break;
          case Kind::Remove:
            // The quad's keys stay in the indexes; only the membership bit goes. The slot is kept
            // in `freed` until the batch is done.
            setMember(op.slot, false);
            freed.push_back(op.slot);
            break;
          case Kind::Register:
            apply(std::move(registrations[nextRegistration++]));
            break;
        }
      }
      uint64_t count = batch.size();
      batch.clear();
      registrations.clear();

      lock.lock();
      // Publishing the slots only now keeps the store from reusing one whose removal is still
      // pending. Otherwise a slot number could mean one quad to the store and another to the
      // worker.
      recycled_.insert(recycled_.end(), freed.begin(), freed.end());
      recycledCount_.store(recycled_.size(), std::memory_order_relaxed);
      freed.clear();
      // Advanced under the lock and after the batch was applied, so a waiter that sees its ticket
      // reached also sees the indexes' contents.
      applied_ += count;
      if (waiters_ > 0) done_.notify_all();
    }
  }

  // Fills the index from the snapshot first and then makes it active, so that each later Add
  // reaches it. Runs on the worker, or on the registering thread while no worker has been started.
  void apply(Registration registration) {
    for (const QVXQuadIDs& quad : registration.snapshot) registration.index->addKey(quad);
    active_.push_back(registration.index);
  }

  void setMember(uint32_t slot, bool member) {
    size_t word = slot / 64;
    // Doubling at least keeps the number of resizes small as slots are numbered upwards, and new
    // words start with all slots absent.
    if (word >= members_.size()) members_.resize(std::max(word + 1, members_.size() * 2), 0);
    uint64_t bit = uint64_t{1} << (slot % 64);
    members_[word] = member ? members_[word] | bit : members_[word] & ~bit;
  }

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable done_;
  std::vector<Op> pending_;
  // The block being filled: the changing thread's, or a reader's under the lock.
  std::vector<Op> outbox_;
  std::vector<Registration> registrations_;
  std::vector<uint32_t> recycled_;
  std::atomic<size_t> recycledCount_{0};
  uint64_t queued_ = 0;
  uint64_t applied_ = 0;
  int waiters_ = 0;
  bool stop_ = false;
  std::thread thread_;

  // The worker thread's own (or the caller's before the thread starts).
  std::vector<uint64_t> members_;
  std::vector<TermIndex*> active_;

 public:
  // The indexes in registration order; the list is guarded for readers on other threads.
  mutable std::mutex indexesMutex;
  // Held by pointer because active_ and queued registrations keep raw TermIndex addresses, which
  // must stay valid when this vector grows.
  std::vector<std::unique_ptr<TermIndex>> indexes;
};

// Creation and class metadata.

QVXMemoryQuadStore::QVXMemoryQuadStore()
    : terms_(1),
      termTable_(std::make_unique<QVXIDTableOf<const char*>>()),
      slots_(1),
      quadTable_(std::make_unique<QVXIDTable>()),
      pairs_(std::make_unique<PairTable>()),
      worker_(std::make_unique<Worker>()) {
  // The two default indexes are registered while no worker thread exists, so they are filled from
  // an empty snapshot and active before the constructor returns. Creating a store therefore starts
  // no thread.
  for (const auto& positions : {std::vector<std::string>{"predicate", "object"},
                                std::vector<std::string>{"subject", "predicate"}}) {
    Error error;
    if (!addIndexType("term", positions, true, &error)) logFormat("%@", error.description());
  }
}

QVXMemoryQuadStore::~QVXMemoryQuadStore() = default;

std::shared_ptr<QVXMemoryQuadStore> QVXMemoryQuadStore::init() {
  return std::make_shared<QVXMemoryQuadStore>();
}

const std::string& QVXMemoryQuadStore::usage() {
  static const std::string text =
      "{ \"sources\": [ { \"file\": <path/file>, \"syntax\": \"turtle\", \"base_uri\": "
      "<base-uri>, \"graph\": <graph-uri> } ] }";
  return text;
}

const BRVProtocolSet& QVXMemoryQuadStore::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVQuadStore::kProtocolName),
                                        std::string(BRVMutableQuadStore::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& QVXMemoryQuadStore::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<QVXMemoryQuadStore>();
}

const BRVPluginClass& QVXMemoryQuadStore::plugin() {
  static const BRVPluginClass record{
      .name = "QVXMemoryQuadStore",
      .interfaceVersion = &QVXMemoryQuadStore::interfaceVersion,
      .classesImplementingProtocols = &QVXMemoryQuadStore::classesImplementingProtocols,
      .implementedProtocols = &QVXMemoryQuadStore::implementedProtocols,
  };
  return record;
}

// Builds the store and loads its sources in order. A configuration that is no object or has no
// "sources" gives an empty store, while a source without file or syntax, or with a syntax other
// than "turtle", gives null even if earlier ones were loaded. A file that cannot be opened or
// parsed is logged by loadTurtleFile and does not fail the creation.
std::shared_ptr<QVXMemoryQuadStore> QVXMemoryQuadStore::initWithDictionary(
    const nlohmann::ordered_json& configuration) {
  auto store = init();
  auto text = [](const nlohmann::ordered_json& object, const char* key) -> std::optional<std::string> {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  std::string defaultBase = text(configuration, "base_uri").value_or(std::string(kFallbackBaseURI));
  if (!configuration.is_object() || !configuration.contains("sources")) return store;
  const auto& sources = configuration["sources"];
  size_t number = 0;
  for (const auto& source : sources.is_array() ? sources : nlohmann::ordered_json::array()) {
    // Numbers start at 1 and become the blank node prefixes: the first source's nodes begin with
    // "s1", the second's with "s2".
    ++number;
    auto file = text(source, "file");
    auto syntax = text(source, "syntax");
    std::string base = text(source, "base_uri").value_or(defaultBase);
    auto baseTerm = BRVIRI::initWithValue(base);
    if (!file || !syntax) {
      logMessage("Data sources for QVXMemoryQuadStore must specify both 'file' and 'syntax'");
      return nullptr;
    }
    if (*syntax != "turtle") {
      logFormat("Don't know how to parse file of type %@", *syntax);
      return nullptr;
    }
    // Without a "graph" of its own the source's triples go into a graph named by its base, which
    // may itself be the configuration's base or the fallback.
    BRVTermPtr graph = BRVIRI::initWithValue(text(source, "graph").value_or(base));
    store->loadTurtleFile(*file, baseTerm, graph, number);
  }
  return store;
}

// Reads the file on a second thread and adds its triples on this one, which alone touches the
// store. Triples read before a syntax error stay in the store; the error is logged with its
// position and false is returned.
bool QVXMemoryQuadStore::loadTurtleFile(const std::string& path,
                                        const std::shared_ptr<const BRVIRI>& base,
                                        const BRVTermPtr& graph, size_t source) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    logFormat("Could not open %@: %@", path, std::strerror(errno));
    return false;
  }
  QVXTurtleParser parser(QVXSPARQLLexer(fd), base);
  // Each source labels its blank nodes apart: written labels get the source's prefix, and
  // fresh nodes a form that no prefixed label can take.
  std::string prefix = stringWithFormat("s%lu", source);
  uint64_t fresh = 0;
  // In source 1 the label "x" becomes "s1-x" and the first unlabelled node "s1.b1". The character
  // after the prefix differs, so the two forms cannot meet. The counter lives in the generator
  // itself, whose copy of `fresh` the parser advances.
  parser.setBnodeIDGenerator([prefix, fresh](const std::string* label) mutable {
    if (label) return BRVBlank::initWithValue(prefix + "-" + *label);
    return BRVBlank::initWithValue(stringWithFormat("%@.b%lu", prefix, ++fresh));
  });
  // Parsing runs ahead on a thread of its own while this one adds.
  Error error;
  bool complete = false;
  TripleRelay relay;
  std::thread parsing([&] {
    complete = parser.enumerateTriplesWithBlock(
        [&](const BRVTriplePtr& triple) { relay.put(*triple); }, &error);
    // Must follow the enumeration even when that ended in an error, or take() would wait for ever
    // on the other thread.
    relay.finish();
  });
  // Should adding throw, the parsing thread must still be ended before the relay goes.
  struct Ending {
    TripleRelay& relay;
    std::thread& thread;
    ~Ending() {
      if (!thread.joinable()) return;
      relay.abandon();
      thread.join();
    }
  } ending{relay, parsing};
  TripleRelay::Block block;
  while (relay.take(block)) {
    for (const TripleRelay::Terms& triple : block) {
      const BRVTermPtr* const terms[kPositions] = {&triple[0], &triple[1], &triple[2], &graph};
      // A triple with a missing term or a variable is skipped, because addTerms expects four
      // ground terms.
      if (std::all_of(std::begin(terms), std::end(terms),
                      [](const BRVTermPtr* term) { return *term && !(*term)->isVariable(); }))
        addTerms(terms);
    }
    relay.giveBack(std::move(block));
  }
  // Until this join the parsing thread may still read from the descriptor and write `complete` and
  // `error`, so closing and reading them come afterwards.
  parsing.join();
  ::close(fd);
  if (!complete) {
    const auto& info = error.userInfo();
    // The error's own position is preferred; where it has none, the place the lexer had reached is
    // reported.
    uint64_t line = info.contains("line") && info["line"].is_number() ? info["line"].get<uint64_t>()
                                                                      : parser.lexer().line();
    uint64_t column = info.contains("column") && info["column"].is_number()
                          ? info["column"].get<uint64_t>()
                          : parser.lexer().column();
    logFormat("%@:%lu:%lu: %@", path, line, column, error.description());
  }
  return complete;
}

// Terms.

QVXMemoryQuadStore::TermParts QVXMemoryQuadStore::partsOf(const BRVTerm& term) {
  TermParts parts{term.termType(), term.value()};
  if (parts.kind == BRVTermTypeLiteral) {
    parts.language = term.language();
    if (!parts.language) parts.datatype = term.datatype();
  }
  parts.hash = QVXIDTable::mix(term.hash() * 31 + static_cast<uint64_t>(parts.kind));
  return parts;
}

// The counterpart of tagOf for lookups, without creating tags: 0 is an IRI, 1 a blank node, 2 a
// literal with neither language nor datatype, and from 3 on tags_[tag - 3]. Such an entry is a
// mark and the text, so "@en" matches language "en" but not a datatype of that text. The bytes are
// compared as they are, so case counts.
bool QVXMemoryQuadStore::tagMatches(uint32_t tag, const TermParts& parts) const {
  switch (parts.kind) {
    case BRVTermTypeIRI: return tag == 0;
    case BRVTermTypeBlank: return tag == 1;
    case BRVTermTypeLiteral: break;
    default: return false;
  }
  const std::string* text = parts.language ? parts.language : parts.datatype;
  if (!text) return tag == 2;
  if (tag < 3) return false;
  const std::string& known = tags_[tag - 3];
  return known.size() == text->size() + 1 && known[0] == (parts.language ? '@' : '^') &&
         std::memcmp(known.data() + 1, text->data(), text->size()) == 0;
}

// Creates the tag if needed. The first one, say "@en", gets number 3 and the next gets 4.
// Variables must have been ruled out by the caller, because whatever is neither literal nor IRI is
// numbered as a blank node.
uint32_t QVXMemoryQuadStore::tagOf(const TermParts& parts) {
  if (parts.kind != BRVTermTypeLiteral) return parts.kind == BRVTermTypeIRI ? 0 : 1;
  const std::string* text = parts.language ? parts.language : parts.datatype;
  if (!text) return 2;
  // Literals of one kind tend to come in runs, and this spares them building a string and looking
  // it up. Only numbers from 3 up are remembered, so 0 can mean that none is.
  if (lastTag_ && tagMatches(lastTag_, parts)) return lastTag_;
  std::string tag = (parts.language ? "@" : "^") + *text;
  auto [known, added] = tagNumbers_.try_emplace(tag, static_cast<uint32_t>(tags_.size() + 3));
  if (added) tags_.push_back(std::move(tag));
  lastTag_ = known->second;
  return lastTag_;
}

// Compares the cheapest parts first: length, then tag, then bytes. Equal lengths must be
// established before memcmp, which reads that many bytes from both sides.
bool QVXMemoryQuadStore::keyMatches(const char* key, const TermParts& parts) const {
  uint32_t head[2];
  std::memcpy(head, key, sizeof head);
  return head[0] == parts.value.size() && tagMatches(head[1], parts) &&
         std::memcmp(keyValue(key, head[0]), parts.value.data(), parts.value.size()) == 0;
}

// Writes the key at the cursor of the current chunk. Chunks are never moved or freed while the
// store lives, so the addresses kept in the term table and in recent_ stay good.
const char* QVXMemoryQuadStore::storeKey(const TermParts& parts) {
  constexpr size_t kChunk = size_t{1} << 20;
  uint32_t head[2] = {static_cast<uint32_t>(parts.value.size()), tagOf(parts)};
  bool copied = parts.value.size() <= kLongestCopiedValue;
  const char* value = parts.value.data();
  // Rounded up to a multiple of 4 so that the next key's two numbers are aligned. A 5-byte value
  // takes 8 + 5 = 13 bytes, rounded to 16; a long one takes 8 plus a pointer. The largest key is
  // 72 bytes, so one always fits in a new chunk.
  size_t size = (sizeof head + (copied ? parts.value.size() : sizeof value) + 3) & ~size_t{3};
  if (keyRoom_ < size) {
    keyChunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
    keyCursor_ = keyChunks_.back().get();
    keyRoom_ = kChunk;
  }
  char* key = keyCursor_;
  std::memcpy(key, head, sizeof head);
  if (copied) std::memcpy(key + sizeof head, value, parts.value.size());
  else std::memcpy(key + sizeof head, &value, sizeof value);
  keyCursor_ += size;
  keyRoom_ -= size;
  return key;
}

// Looks up without adding, so asking for an unknown term does not enlarge the store; it gives 0.
QVXTermID QVXMemoryQuadStore::termIDForTerm(const BRVTerm& term) const {
  TermParts parts = partsOf(term);
  return termTable_->find(parts.hash, [&](uint32_t, const char* key) { return keyMatches(key, parts); });
}

// Finds the term or gives it the next id, and hands back the address of its stored key for
// addTerms to remember. Ids are places in terms_, and removing quads does not take terms out, so
// an id keeps its meaning.
QVXTermID QVXMemoryQuadStore::idForTerm(const BRVTermPtr& term, const TermParts& parts,
                                        const char** key) {
  QVXTermID id = termTable_->find(parts.hash, [&](uint32_t, const char* known) {
    if (!keyMatches(known, parts)) return false;
    *key = known;
    return true;
  });
  if (id) return id;
  id = static_cast<QVXTermID>(terms_.size());
  // The record keeps the term object alive, which a long value's key depends on, as it points into
  // that object.
  terms_.push_back(TermRecord{term});
  *key = storeKey(parts);
  termTable_->insert(id, parts.hash, *key);
  return id;
}

// Turns a pattern into ids, with 0 for a position left open by a null or a variable. False means
// that a bound term is unknown to the store, so no quad can match; leaving a 0 there instead would
// match everything.
bool QVXMemoryQuadStore::patternIDs(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                    const BRVTermPtr& object, const BRVTermPtr& graph,
                                    QVXQuadIDs& ids) const {
  const BRVTermPtr* terms[kPositions] = {&subject, &predicate, &object, &graph};
  for (size_t i = 0; i < kPositions; ++i) {
    const BRVTermPtr& term = *terms[i];
    ids[i] = 0;
    if (!term || term->isVariable()) continue;
    ids[i] = termIDForTerm(*term);
    if (ids[i] == 0) return false;
  }
  return true;
}

BRVQuadPtr QVXMemoryQuadStore::quadForIDs(const QVXQuadIDs& ids) const {
  return BRVQuad::initWithSubject(terms_[ids[0]].term, terms_[ids[1]].term, terms_[ids[2]].term,
                                  terms_[ids[3]].term);
}

// Matching.

void QVXMemoryQuadStore::collect(const QVXQuadIDs& pattern, std::vector<QVXQuadIDs>& matches) const {
  size_t list = kLists;
  uint32_t head = 0;
  uint32_t shortest = std::numeric_limits<uint32_t>::max();
  for (size_t i = 0; i < kPositions; ++i) {
    if (!pattern[i]) continue;
    // An id the store never gave out matches nothing, and must not be used to index terms_.
    if (pattern[i] >= terms_.size()) return;
    const TermRecord& lists = terms_[pattern[i]];
    if (lists.count[i] < shortest) {
      shortest = lists.count[i];
      head = lists.head[i];
      list = i;
    }
  }
  // The pair list is worth a lookup only if there is more than one quad to walk. A pair without an
  // entry has no quads, because unlink erases the entry with its last quad.
  if (pattern[1] && pattern[2] && shortest > 1) {
    const PairTable::Entry* pair = pairs_->find(pattern[1], pattern[2]);
    if (!pair) return;
    if (pair->count < shortest) {
      shortest = pair->count;
      head = pair->head;
      list = kPairList;
    }
  }
  // No position is bound, so all quads match. The scan starts at 1, past the reserved slot, and
  // skips free slots by their zero subject.
  if (list == kLists) {
    matches.reserve(quadCount_);
    for (size_t slot = 1; slot < slots_.size(); ++slot)
      if (slots_[slot].ids[0]) matches.push_back(slots_[slot].ids);
    return;
  }
  matches.reserve(shortest);
  for (uint32_t slot = head; slot; slot = slots_[slot].next[list]) {
    const QVXQuadIDs& ids = slots_[slot].ids;
    if ((!pattern[0] || pattern[0] == ids[0]) && (!pattern[1] || pattern[1] == ids[1]) &&
        (!pattern[2] || pattern[2] == ids[2]) && (!pattern[3] || pattern[3] == ids[3]))
      matches.push_back(ids);
  }
}

void QVXMemoryQuadStore::enumerateQuadIDsMatching(const QVXQuadIDs& pattern,
                                                  const QVXQuadIDBlock& block) const {
  // Matches are collected before the first call, so a block that adds or removes quads does not
  // disturb the walk over the lists. It still sees the matches as they were at the start.
  std::vector<QVXQuadIDs> matches;
  collect(pattern, matches);
  for (const QVXQuadIDs& ids : matches) block(ids);
}

bool QVXMemoryQuadStore::enumerateQuadsMatchingSubject(const BRVTermPtr& subject,
                                                       const BRVTermPtr& predicate,
                                                       const BRVTermPtr& object,
                                                       const BRVTermPtr& graph,
                                                       const BRVQuadBlock& block, Error*) const {
  QVXQuadIDs pattern;
  // An unknown term is no error: there are simply no matches.
  if (!patternIDs(subject, predicate, object, graph, pattern)) return true;
  std::vector<QVXQuadIDs> matches;
  collect(pattern, matches);
  for (const QVXQuadIDs& ids : matches) block(quadForIDs(ids));
  return true;
}

std::vector<BRVQuadPtr> QVXMemoryQuadStore::getQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                    const BRVTermPtr& predicate,
                                                                    const BRVTermPtr& object,
                                                                    const BRVTermPtr& graph,
                                                                    Error*) const {
  std::vector<BRVQuadPtr> quads;
  QVXQuadIDs pattern;
  if (!patternIDs(subject, predicate, object, graph, pattern)) return quads;
  std::vector<QVXQuadIDs> matches;
  collect(pattern, matches);
  quads.reserve(matches.size());
  for (const QVXQuadIDs& ids : matches) quads.push_back(quadForIDs(ids));
  return quads;
}

EnumeratorPtr<BRVQuadPtr> QVXMemoryQuadStore::quadEnumeratorMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  return std::make_unique<ArrayEnumerator<BRVQuadPtr>>(
      getQuadsMatchingSubject(subject, predicate, object, graph, error));
}

std::vector<BRVTermPtr> QVXMemoryQuadStore::getGraphsWithError(Error*) const {
  std::vector<BRVTermPtr> graphs;
  // Follows the chain of graphs that hold at least one quad, in the order they became non-empty. A
  // graph that was emptied and filled again comes last.
  for (QVXTermID graph = firstGraph_; graph; graph = graphLinks_.at(graph).next)
    graphs.push_back(terms_[graph].term);
  return graphs;
}

bool QVXMemoryQuadStore::enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const {
  for (const BRVTermPtr& graph : getGraphsWithError(error)) block(graph);
  return true;
}

// Changes.

uint32_t QVXMemoryQuadStore::findSlot(const QVXQuadIDs& ids, uint32_t hash) const {
  return quadTable_->find(hash, [&](uint32_t slot) { return slots_[slot].ids == ids; });
}

// Prefers a slot already known to be free, then one the worker has released, and opens a new one
// last. Growing slots_ may move it, so callers must not hold a Slot reference across this call.
uint32_t QVXMemoryQuadStore::allocateSlot() {
  if (!freeSlots_.empty()) {
    uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  if (uint32_t slot = worker_->takeRecycledSlot(freeSlots_)) return slot;
  slots_.emplace_back();
  return static_cast<uint32_t>(slots_.size() - 1);
}

// Puts the quad at the front of its five lists, in constant time. The slot's ids must be set
// already, since they choose the lists. Nothing here grows slots_ or terms_, so the references
// into them hold.
void QVXMemoryQuadStore::link(uint32_t slot) {
  Slot& quad = slots_[slot];
  auto pushFront = [&](size_t list, uint32_t& head, uint32_t& count) {
    quad.next[list] = head;
    quad.previous[list] = 0;
    if (head) slots_[head].previous[list] = slot;
    head = slot;
    ++count;
  };
  for (size_t i = 0; i < kPositions; ++i) {
    TermRecord& lists = terms_[quad.ids[i]];
    pushFront(i, lists.head[i], lists.count[i]);
  }
  PairTable::Entry& pair = pairs_->findOrInsert(quad.ids[1], quad.ids[2]);
  pushFront(kPairList, pair.head, pair.count);

  QVXTermID graph = quad.ids[3];
  // A count of 1 just after linking means that this quad is the graph's first, so the graph joins
  // the end of the chain.
  if (terms_[graph].count[3] == 1) {
    graphLinks_[graph] = GraphLink{lastGraph_, 0};
    if (lastGraph_) graphLinks_[lastGraph_].next = graph;
    else firstGraph_ = graph;
    lastGraph_ = graph;
  }
}

// The reverse of link. It needs the slot's ids and links intact, so it must run before the slot is
// cleared. The back links make it independent of how long the lists are.
void QVXMemoryQuadStore::unlink(uint32_t slot) {
  Slot& quad = slots_[slot];
  auto remove = [&](size_t list, uint32_t& head, uint32_t& count) {
    uint32_t previous = quad.previous[list];
    uint32_t next = quad.next[list];
    if (previous) slots_[previous].next[list] = next;
    else head = next;
    if (next) slots_[next].previous[list] = previous;
    --count;
  };
  for (size_t i = 0; i < kPositions; ++i) {
    TermRecord& lists = terms_[quad.ids[i]];
    remove(i, lists.head[i], lists.count[i]);
  }
  PairTable::Entry* pair = pairs_->find(quad.ids[1], quad.ids[2]);
  remove(kPairList, pair->head, pair->count);
  // An emptied pair is dropped at once, so the table holds just the pairs in use. `pair` must not
  // be used after this.
  if (pair->count == 0) pairs_->erase(quad.ids[1], quad.ids[2]);

  QVXTermID graph = quad.ids[3];
  if (terms_[graph].count[3] == 0) {
    // Copied, because the entry is erased below after its neighbours have been joined.
    GraphLink links = graphLinks_.at(graph);
    if (links.previous) graphLinks_[links.previous].next = links.next;
    else firstGraph_ = links.next;
    if (links.next) graphLinks_[links.next].previous = links.previous;
    else lastGraph_ = links.previous;
    graphLinks_.erase(graph);
  }
}

// Returns false, changing nothing, when the quad is already stored. Otherwise the slot's ids are
// set before the slot enters the table and the lists, because findSlot compares through them and
// link reads them.
bool QVXMemoryQuadStore::insertIDs(const QVXQuadIDs& ids) {
  uint32_t hash = quadHash(ids);
  // The lookups below miss the cache for most terms; start them all at once.
  quadTable_->prefetch(hash);
  pairs_->prefetch(ids[1], ids[2]);
  for (QVXTermID id : ids) __builtin_prefetch(&terms_[id]);
  if (findSlot(ids, hash)) return false;
  uint32_t slot = allocateSlot();
  slots_[slot].ids = ids;
  quadTable_->insert(slot, hash);
  link(slot);
  ++quadCount_;
  worker_->push(Worker::Kind::Add, slot, ids);
  return true;
}

void QVXMemoryQuadStore::removeIDs(const QVXQuadIDs& ids) {
  uint32_t hash = quadHash(ids);
  uint32_t slot = findSlot(ids, hash);
  if (!slot) return;
  unlink(slot);
  quadTable_->erase(hash, [&](uint32_t candidate) { return candidate == slot; });
  // Clearing comes after unlink, which reads the links, and marks the slot as free for scans. The
  // slot does not go to freeSlots_: it comes back through the worker once the queued removal has
  // been applied.
  slots_[slot] = Slot{};
  --quadCount_;
  worker_->push(Worker::Kind::Remove, slot, ids);
}

bool QVXMemoryQuadStore::addQuad(const BRVQuadPtr& quad, Error* error) {
  if (quad) {
    const BRVTermPtr* const terms[kPositions] = {&quad->subject(), &quad->predicate(),
                                                 &quad->object(), &quad->graph()};
    // The caller's terms are seldom in the cache: fetch them together. The check is spelled
    // out here because `isGround`, through the statement's virtual positions, measurably
    // slows bulk adds.
    for (const BRVTermPtr* term : terms) __builtin_prefetch(term->get());
    bool ground = true;
    for (const BRVTermPtr* term : terms)
      ground = ground && *term && (*term)->termType() != BRVTermTypeVariable;
    if (ground) {
      // A quad that is already stored also counts as success, as the result of insertIDs is not
      // passed on.
      addTerms(terms);
      return true;
    }
  }
  Error::set(error, std::string(kErrorDomain), 4,
             stringWithFormat("Attempt to add a non-ground quad: %@", quad));
  return false;
}

void QVXMemoryQuadStore::addTerms(const BRVTermPtr* const terms[4]) {
  // Consecutive quads often share a subject, a predicate or the graph: the previous
  // addition's term in each position is tried before the table.
  QVXQuadIDs ids{};
  TermParts parts[kPositions];
  // This first pass only computes hashes and starts the fetches, so that the memory accesses of
  // all four terms overlap. A hash equal to the recent one will most likely be settled by the
  // recent key, so the table is left alone.
  for (size_t i = 0; i < kPositions; ++i) {
    parts[i] = partsOf(**terms[i]);
    __builtin_prefetch(parts[i].value.data());
    const RecentTerm& recent = recent_[i];
    if (recent.id && recent.hash == parts[i].hash) continue;
    termTable_->prefetch(parts[i].hash);
  }
  for (size_t i = 0; i < kPositions; ++i) {
    const RecentTerm& recent = recent_[i];
    // Equal hashes do not prove equal terms, hence the key comparison. An id of 0 marks a position
    // that has no recent term yet.
    if (recent.id && recent.hash == parts[i].hash && keyMatches(recent.key, parts[i])) {
      ids[i] = recent.id;
      continue;
    }
    const char* key = nullptr;
    // Terms are resolved one at a time, so a new term standing in two positions of the same quad
    // is added for the first and found for the second.
    ids[i] = idForTerm(*terms[i], parts[i], &key);
    recent_[i] = RecentTerm{parts[i].hash, ids[i], key};
  }
  insertIDs(ids);
}

bool QVXMemoryQuadStore::removeQuad(const BRVQuadPtr& quad, Error* error) {
  if (!quad || !quad->isGround()) {
    Error::set(error, std::string(kErrorDomain), 5,
               stringWithFormat("Attempt to remove a non-ground quad: %@", quad));
    return false;
  }
  QVXQuadIDs ids;
  for (size_t i = 0; i < kPositions; ++i) {
    ids[i] = termIDForTerm(*quad->position(i));
    // A term the store does not know cannot be part of a stored quad, so there is nothing to
    // remove. That is success, as is removing a quad that is absent.
    if (!ids[i]) return true;
  }
  removeIDs(ids);
  return true;
}

// Term indexes.

bool QVXMemoryQuadStore::addIndexType(const std::string& type,
                                      const std::vector<std::string>& positions, bool synchronous,
                                      Error* error) {
  if (type != "term") {
    Error::set(error, std::string(kErrorDomain), 3,
               stringWithFormat("Attempt to add unknown index type %@", type));
    return false;
  }
  auto index = std::make_unique<TermIndex>();
  for (const std::string& position : positions) {
    auto known = std::find(std::begin(kPositionNames), std::end(kPositionNames), position);
    if (known == std::end(kPositionNames)) {
      Error::set(error, std::string(kErrorDomain), 1,
                 stringWithFormat("Cannot add index for unknown term position '%@'", position));
      return false;
    }
    index->positions.push_back(static_cast<size_t>(known - std::begin(kPositionNames)));
    // The name is also the index's identity. "predicate, object" and "object, predicate" are
    // different indexes, because the order decides which leading positions a pattern can use.
    if (index->positions.size() > 1) index->name += ", ";
    index->name += position;
  }
  // Taken before the move below, which leaves `index` empty; the object itself stays at this
  // address.
  TermIndex* added = index.get();
  {
    std::lock_guard lock(worker_->indexesMutex);
    for (const auto& existing : worker_->indexes) {
      if (existing->name == added->name) {
        Error::set(error, std::string(kErrorDomain), 2,
                   stringWithFormat("Index on terms <%@> already exists", added->name));
        return false;
      }
    }
    worker_->indexes.push_back(std::move(index));
  }
  // Taken on the changing thread, so it matches the changes pushed so far. registerIndex queues
  // the registration behind them, and later changes reach the index as operations.
  std::vector<QVXQuadIDs> snapshot;
  snapshot.reserve(quadCount_);
  for (size_t slot = 1; slot < slots_.size(); ++slot)
    if (slots_[slot].ids[0]) snapshot.push_back(slots_[slot].ids);
  worker_->registerIndex(added, std::move(snapshot), synchronous);
  return true;
}

std::optional<std::string> QVXMemoryQuadStore::bestIndexForMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph) const {
  const bool bound[kPositions] = {subject != nullptr, predicate != nullptr, object != nullptr,
                                  graph != nullptr};
  // Gets waiting changes moving but does not wait for them, so the key counts used below may be a
  // little behind.
  worker_->handOver();
  std::lock_guard lock(worker_->indexesMutex);
  const TermIndex* best = nullptr;
  float bestCoverage = 0;
  uint64_t bestKeys = 0;
  for (const auto& index : worker_->indexes) {
    size_t n = index->positions.size();
    if (n == 0) continue;
    // Counts bound positions from the front only. With just the predicate bound, "predicate,
    // object" covers 1 of 2 and gives 0.5, while "subject, predicate" stops at its first position
    // and gives 0. An index with coverage 0 is not chosen.
    size_t m = 0;
    while (m < n && bound[index->positions[m]]) ++m;
    float coverage = static_cast<float>(m) / static_cast<float>(n);
    // Breaks ties: at equal coverage the index with more distinct keys wins, and if these are
    // equal too the one registered earlier stays.
    uint64_t keys = index->keyCount.load(std::memory_order_relaxed);
    if (coverage > 0 &&
        (!best || coverage > bestCoverage || (coverage == bestCoverage && keys > bestKeys))) {
      best = index.get();
      bestCoverage = coverage;
      bestKeys = keys;
    }
  }
  if (!best) return std::nullopt;
  return best->name;
}

// The statement count is current, while the items are the distinct keys the worker has counted so
// far, including those of removed quads.
std::string QVXMemoryQuadStore::description() const {
  worker_->handOver();
  std::lock_guard lock(worker_->indexesMutex);
  std::string text = stringWithFormat("Quadstore with %lu statements\n", quadCount_);
  text += stringWithFormat("%lu Indexes:\n", worker_->indexes.size());
  for (const auto& index : worker_->indexes)
    text += stringWithFormat("    - %@ (%lu items)\n", index->name,
                             index->keyCount.load(std::memory_order_relaxed));
  return text;
}

std::vector<std::pair<std::string, std::vector<std::string>>> QVXMemoryQuadStore::indexKeys() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;
  std::lock_guard lock(worker_->indexesMutex);
  for (const auto& index : worker_->indexes) {
    std::vector<std::string> names;
    for (size_t position : index->positions) names.emplace_back(kPositionNames[position]);
    keys.emplace_back(index->name, std::move(names));
  }
  return keys;
}

void QVXMemoryQuadStore::waitForIndexes() const { worker_->waitForAll(); }

std::map<std::string, std::vector<BRVQuadPtr>> QVXMemoryQuadStore::indexContents(
    const std::string& name) const {
  // The indexes' keys and the member bits have no lock of their own. After this wait the worker
  // leaves them alone, as long as nothing is added, removed or registered until the method
  // returns.
  waitForIndexes();
  std::map<std::string, std::vector<BRVQuadPtr>> contents;
  const TermIndex* index = nullptr;
  {
    std::lock_guard lock(worker_->indexesMutex);
    for (const auto& candidate : worker_->indexes)
      if (candidate->name == name) index = candidate.get();
  }
  if (!index) return contents;
  size_t n = index->positions.size();
  auto keyText = [&](const QVXTermID* ids) {
    std::string key;
    for (size_t i = 0; i < n; ++i) {
      if (i) key += ' ';
      key += terms_[ids[i]].term->description();
    }
    return key;
  };
  uint64_t keyCount = index->keyCount.load(std::memory_order_relaxed);
  std::vector<QVXTermID> keys = index->allKeys();
  // Enters every key before any quad, so a key whose quads have all been removed still shows up,
  // with an empty list.
  for (uint64_t k = 0; k < keyCount; ++k) contents[keyText(keys.data() + k * n)];
  for (size_t slot = 1; slot < slots_.size(); ++slot) {
    // Goes by the worker's record of members rather than by the slots, so the result shows what
    // the indexes hold.
    if (!worker_->isMember(static_cast<uint32_t>(slot))) continue;
    QVXQuadIDs ids = slots_[slot].ids;
    QVXTermID key[kPositions * 4];
    // Stays empty for up to 16 positions, where the array on the stack is enough.
    std::vector<QVXTermID> large(n > std::size(key) ? n : 0);
    QVXTermID* keyIDs = large.empty() ? key : large.data();
    for (size_t i = 0; i < n; ++i) keyIDs[i] = ids[index->positions[i]];
    contents[keyText(keyIDs)].push_back(quadForIDs(ids));
  }
  return contents;
}
