#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/DataSources/BRVQuadStore.h"
#include "Quarvex/Loggers/BRVLogger.h"

template <typename Payload>
class QVXIDTableOf;

// A term as the store knows it; 0 is no term (or, in a pattern, any term).
using QVXTermID = uint32_t;
// Subject, predicate, object and graph ids.
using QVXQuadIDs = std::array<QVXTermID, 4>;
using QVXQuadIDBlock = std::function<void(const QVXQuadIDs&)>;

// A set of quads in memory.
//
// Terms are interned into ids per store. Every quad sits in five doubly linked lists: those
// of its subject, predicate, object and graph, and that of its predicate and object
// together. A pattern walks the shortest list among its bound positions; a term the store
// has never seen answers nothing at once; removal unlinks in O(1). Graphs keep live counts.
//
// The term indexes (kind "term", keyed by the printed forms of chosen positions) are kept
// by a worker thread of the store that applies additions, removals and registrations in
// the order they were made, handed over in blocks. They feed `description` and
// `bestIndexForMatchingSubject...`; matching never needs them. Internally an index keys
// on the terms' ids, which is the same as keying on their printed forms.
//
// Threads: changes and reads run on the caller's thread without locks, so nobody may
// change the store while another thread uses it; readers may share it.
class QVXMemoryQuadStore final : public BRVQuadStore, public BRVMutableQuadStore {
 public:
  static constexpr std::string_view kErrorDomain = "us.ombrel.sparql.store.memory";

  // An empty store with the term indexes "predicate, object" and "subject, predicate".
  QVXMemoryQuadStore();
  ~QVXMemoryQuadStore() override;
  QVXMemoryQuadStore(const QVXMemoryQuadStore&) = delete;
  QVXMemoryQuadStore& operator=(const QVXMemoryQuadStore&) = delete;

  static std::shared_ptr<QVXMemoryQuadStore> init();
  // A store loaded from the Turtle files that the configuration names (see `usage`): each
  // source into its "graph", or the graph named by its base. None, with a log line, when a
  // source lacks "file" or "syntax" or has a syntax other than "turtle". A file that cannot
  // be opened or read to the end is logged with its path (and line and column) and loading
  // goes on with the next source, keeping what was read. Each source's blank nodes are its
  // own, whatever labels the files share.
  static std::shared_ptr<QVXMemoryQuadStore> initWithDictionary(
      const nlohmann::ordered_json& configuration);
  // The base of sources when the configuration names none.
  static constexpr std::string_view kFallbackBaseURI = "http://base.example.org/";

  // Class-level metadata of a data source.
  static uint32_t interfaceVersion() { return 0; }
  static const std::string& usage();
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVPluginClass& plugin();

  const BRVLoggerPtr& logger() const { return logger_; }
  void setLogger(BRVLoggerPtr logger) { logger_ = std::move(logger); }

  // BRVQuadStore. A variable in a pattern matches any term, like a null one.
  std::vector<BRVTermPtr> getGraphsWithError(Error* error) const override;
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override;
  std::vector<BRVQuadPtr> getQuadsMatchingSubject(const BRVTermPtr& subject,
                                                  const BRVTermPtr& predicate,
                                                  const BRVTermPtr& object,
                                                  const BRVTermPtr& graph,
                                                  Error* error) const override;
  // The matches are collected before the first callback, so a callback may change or
  // enumerate the store.
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     const BRVQuadBlock& block, Error* error) const override;
  bool respondsToQuadEnumerator() const override { return true; }
  EnumeratorPtr<BRVQuadPtr> quadEnumeratorMatchingSubject(const BRVTermPtr& subject,
                                                          const BRVTermPtr& predicate,
                                                          const BRVTermPtr& object,
                                                          const BRVTermPtr& graph,
                                                          Error* error) const override;
  bool respondsToAddIndex() const override { return true; }
  // Kind "term" over positions named "subject", "predicate", "object" and "graph" (any
  // number, repeats allowed). Synchronous registration returns once the index holds the
  // store's quads; otherwise the index is filled later from the quads held now.
  bool addIndexType(const std::string& type, const std::vector<std::string>& positions,
                    bool synchronous, Error* error) override;

  // BRVMutableQuadStore. Only ground quads are accepted (blank nodes are fine).
  bool addQuad(const BRVQuadPtr& quad, Error* error) override;
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override;

  // The index whose leading positions the pattern binds best, or none. A variable counts
  // as bound.
  std::optional<std::string> bestIndexForMatchingSubject(const BRVTermPtr& subject,
                                                         const BRVTermPtr& predicate,
                                                         const BRVTermPtr& object,
                                                         const BRVTermPtr& graph) const;
  // "Quadstore with N statements", the number of indexes and each index's number of keys.
  // Never waits for index work, so the key numbers may lag behind.
  std::string description() const override;

  // Index names and their positions, in registration order.
  std::vector<std::pair<std::string, std::vector<std::string>>> indexKeys() const;

  // The id level, for the evaluator: no term objects are built.
  // The id of a term in the store, or 0 when the store has never held it.
  QVXTermID termIDForTerm(const BRVTerm& term) const;
  // The term of an id that the store handed out.
  const BRVTermPtr& termForID(QVXTermID id) const { return terms_[id].term; }
  // Every quad matching the pattern (0 matches anything), collected before the first call.
  void enumerateQuadIDsMatching(const QVXQuadIDs& pattern, const QVXQuadIDBlock& block) const;

  // Waits until the index worker has applied all work queued so far.
  void waitForIndexes() const;
  // After waiting: an index's content, from key (printed forms joined by a blank) to its
  // quads. Keys whose quads were all removed stay, with no quads.
  std::map<std::string, std::vector<BRVQuadPtr>> indexContents(const std::string& name) const;

 private:
  struct Slot;
  // A term and, per position, the head and length of its list: together, so that linking
  // a quad reads one record per term.
  struct TermRecord {
    BRVTermPtr term;
    uint32_t head[4]{};
    uint32_t count[4]{};
  };
  struct PairTable;
  struct TermIndex;
  class Worker;
  // What decides a term's identity, read from a term object.
  struct TermParts {
    BRVTermType kind;
    std::string_view value;
    // For literals: the language tag, or else the datatype.
    const std::string* language = nullptr;
    const std::string* datatype = nullptr;
    uint32_t hash = 0;
  };
  static TermParts partsOf(const BRVTerm& term);
  // Whether the key that `key` points to in the key area is that of the term.
  bool keyMatches(const char* key, const TermParts& parts) const;
  // Copies the key of a term just interned into the key area.
  const char* storeKey(const TermParts& parts);
  // A literal's tag number in the key: 0 an IRI, 1 a blank node, 2 a literal without tag,
  // 3 + n tags_[n].
  uint32_t tagOf(const TermParts& parts);
  bool tagMatches(uint32_t tag, const TermParts& parts) const;

  // Interns the term, whose parts are `parts`.
  QVXTermID idForTerm(const BRVTermPtr& term, const TermParts& parts, const char** key);
  // False for a pattern term the store has never seen (nothing can match).
  bool patternIDs(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                  const BRVTermPtr& object, const BRVTermPtr& graph, QVXQuadIDs& ids) const;
  void collect(const QVXQuadIDs& pattern, std::vector<QVXQuadIDs>& matches) const;
  BRVQuadPtr quadForIDs(const QVXQuadIDs& ids) const;
  uint32_t findSlot(const QVXQuadIDs& ids, uint32_t hash) const;
  // Adds the ground quad of the four terms.
  void addTerms(const BRVTermPtr* const terms[4]);
  // Reads one Turtle file into `graph`; false when it could not be read to the end.
  bool loadTurtleFile(const std::string& path, const std::shared_ptr<const BRVIRI>& base,
                      const BRVTermPtr& graph, size_t source);
  bool insertIDs(const QVXQuadIDs& ids);
  void removeIDs(const QVXQuadIDs& ids);
  void link(uint32_t slot);
  void unlink(uint32_t slot);
  uint32_t allocateSlot();

  BRVLoggerPtr logger_;

  // terms_[id]; id 0 is none.
  std::vector<TermRecord> terms_;
  // From a term's hash to its id and its key. The keys (kind, lexical form, tag) are copies
  // in chunks owned by the store, so finding a known term reads the table slot and the key
  // but not the term object, which is usually far away in memory.
  std::unique_ptr<QVXIDTableOf<const char*>> termTable_;
  std::vector<std::unique_ptr<char[]>> keyChunks_;
  char* keyCursor_ = nullptr;
  size_t keyRoom_ = 0;
  // The datatypes ("^" and the IRI) and language tags ("@" and the tag) of literal keys.
  std::vector<std::string> tags_;
  std::map<std::string, uint32_t, std::less<>> tagNumbers_;
  uint32_t lastTag_ = 0;
  // The previous addition's term in each position: consecutive quads often share them.
  struct RecentTerm {
    uint32_t hash = 0;
    QVXTermID id = 0;
    const char* key = nullptr;
  };
  RecentTerm recent_[4];

  // slots_[0] is never used; a free slot has subject 0.
  std::vector<Slot> slots_;
  std::unique_ptr<class QVXIDTable> quadTable_;
  std::unique_ptr<PairTable> pairs_;
  std::vector<uint32_t> freeSlots_;
  size_t quadCount_ = 0;

  // Graphs in the order they first got a quad, with their live counts in terms_.
  struct GraphLink {
    QVXTermID previous = 0;
    QVXTermID next = 0;
  };
  std::map<QVXTermID, GraphLink> graphLinks_;
  QVXTermID firstGraph_ = 0;
  QVXTermID lastGraph_ = 0;

  std::unique_ptr<Worker> worker_;
};

using QVXMemoryQuadStorePtr = std::shared_ptr<QVXMemoryQuadStore>;
