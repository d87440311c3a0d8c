#include "Quarvex/QueryEngines/QVXQuadPatternReader.h"

#include <algorithm>

#include "Quarvex/Models/QVXQuadModel.h"

std::unique_ptr<QVXQuadPatternReader> QVXQuadPatternReader::readerForModel(BRVModel& model) {
  auto* quadModel = dynamic_cast<QVXQuadModel*>(&model);
  if (!quadModel) return nullptr;
  auto* store = dynamic_cast<const QVXMemoryQuadStore*>(quadModel->store().get());
  if (!store) return nullptr;
  return std::make_unique<QVXQuadPatternReader>(*store);
}

bool QVXQuadPatternReader::patternIDs(const BRVQuad& quad, const BRVQueryBindings* row, QVXQuadIDs& ids) const {
  ids = {};
  for (size_t i = 0; i < 4; ++i) {
    BRVTermPtr term = quad.position(i);
    if (!term) continue;
    if (term->isVariable()) {
      if (!row) continue;
      term = row->objectForKey(term->value());
      if (!term) continue;
    }
    QVXTermID id = store_.termIDForTerm(*term);
    if (id == 0) return false;
    ids[i] = id;
  }
  return true;
}

void QVXQuadPatternReader::appendRows(const BRVQuad& quad, const BRVQueryBindings* row,
                                      std::vector<BRVQueryBindings>& rows) const {
  QVXQuadIDs pattern;
  if (!patternIDs(quad, row, pattern)) return;
  // Each free variable (in name order, as rows keep them) with the positions that bind it.
  struct Slot {
    const std::string* name;
    size_t positions[4];
    size_t count;
  };
  Slot slots[4];
  size_t slotCount = 0;
  for (size_t i = 0; i < 4; ++i) {
    const BRVTermPtr& term = quad.position(i);
    if (!term || !term->isVariable() || pattern[i]) continue;
    Slot* slot = std::find_if(slots, slots + slotCount, [&](const Slot& s) { return *s.name == term->value(); });
    if (slot == slots + slotCount) {
      slot->name = &term->value();
      slot->count = 0;
      ++slotCount;
    }
    slot->positions[slot->count++] = i;
  }
  std::stable_sort(slots, slots + slotCount, [](const Slot& a, const Slot& b) { return *a.name < *b.name; });
  store_.enumerateQuadIDsMatching(pattern, [&](const QVXQuadIDs& ids) {
    std::vector<BRVQueryBindings::Entry> entries;
    entries.reserve(slotCount);
    for (size_t s = 0; s < slotCount; ++s) {
      QVXTermID id = ids[slots[s].positions[0]];
      for (size_t k = 1; k < slots[s].count; ++k)
        if (ids[slots[s].positions[k]] != id) return;
      entries.emplace_back(*slots[s].name, store_.termForID(id));
    }
    auto made = BRVQueryBindings::withDistinctNames(std::move(entries));
    if (made) rows.push_back(std::move(*made));
  });
}
