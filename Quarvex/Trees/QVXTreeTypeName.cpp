/*
 * Expands the name list into a compile-time table of records and one constant object per entry,
 * each pointing at its own record. Lookup by text goes through a map built on first use, which
 * yields the index from which a constant's handle is made. Names made at run time own a separate
 * record but take the index of a matching text, so they equal the constant without being identical
 * to it.
 */
#include "Quarvex/Trees/QVXTreeTypeName.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>

namespace {

constexpr size_t textHash(std::string_view text) {
  // FNV-1a, so that the constants' hashes are fixed at compile time.
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

constexpr std::array<QVXTreeTypeName::Record, kQVXTreeTypeNameCount> kRecords = {{
#define QVX_TREE_TYPE_RECORD(name, text) {text, QVXTreeTypeIndex::name, textHash(text)},
    QVX_TREE_TYPE_NAMES(QVX_TREE_TYPE_RECORD)
#undef QVX_TREE_TYPE_RECORD
}};

const std::unordered_map<std::string_view, QVXTreeTypeIndex>& indexByText() {
  static const auto map = [] {
    std::unordered_map<std::string_view, QVXTreeTypeIndex> m;
    for (const auto& record : kRecords) m.emplace(record.text, record.index);
    return m;
  }();
  return map;
}

struct OwnedRecord {
  std::string text;
  QVXTreeTypeName::Record record;
};

}  // namespace

// Enumerators and records follow the same list order, so an enumerator's value is its record's
// position. With constinit the constants are ready before any dynamic initialiser runs.
#define QVX_TREE_TYPE_DEFINITION(name, text) \
  constinit const QVXTreeTypeName k##name(&kRecords[static_cast<size_t>(QVXTreeTypeIndex::name)]);
QVX_TREE_TYPE_NAMES(QVX_TREE_TYPE_DEFINITION)
#undef QVX_TREE_TYPE_DEFINITION

QVXTreeTypeName QVXTreeTypeName::named(std::string_view text) {
  auto owned = std::make_shared<OwnedRecord>();
  owned->text = std::string(text);
  auto it = indexByText().find(text);
  // The record's text is a view, so it must point into the owned string and not into the caller's
  // buffer, which may go away first.
  owned->record = {owned->text, it == indexByText().end() ? QVXTreeTypeIndex::Other : it->second,
                   textHash(text)};
  QVXTreeTypeName name(&owned->record);
  // Points at the record but shares ownership of the whole OwnedRecord, so the text lives as long
  // as any copy of the name.
  name.owner_ = std::shared_ptr<const Record>(owned, &owned->record);
  return name;
}

QVXTreeTypeName QVXTreeTypeName::constantNamed(std::string_view text) {
  auto it = indexByText().find(text);
  return it == indexByText().end() ? QVXTreeTypeName() : constantAtIndex(it->second);
}

QVXTreeTypeName QVXTreeTypeName::constantAtIndex(QVXTreeTypeIndex index) {
  if (index == QVXTreeTypeIndex::Other) return QVXTreeTypeName();
  return QVXTreeTypeName(&kRecords[static_cast<size_t>(index)]);
}
