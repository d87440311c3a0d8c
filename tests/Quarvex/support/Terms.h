/*
 * Wraps the term and statement constructors in short functions so that tests can write their data
 * compactly, and turns results into sorted text for comparison.
 */
#pragma once

#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"

// Short builders for the store and model tests.
namespace terms {

inline BRVTermPtr iri(const std::string& value) { return BRVIRI::initWithValue(value); }
inline BRVTermPtr blank(const std::string& label) { return BRVBlank::initWithValue(label); }
inline BRVTermPtr var(const std::string& name) { return BRVVariable::initWithValue(name); }
inline BRVTermPtr lit(const std::string& value) { return BRVLiteral::initWithValue(value); }
// The value comes first and the language tag second. Both are strings, so swapping them would
// still compile.
inline BRVTermPtr lang(const std::string& value, const std::string& tag) {
  return BRVLiteral::initWithValueLanguage(value, tag);
}
inline BRVTermPtr typed(const std::string& value, const std::string& datatype) {
  return BRVLiteral::initWithValueDatatype(value, datatype);
}
// Terms are taken by value and moved on, so temporaries pass through without extra reference
// counting.
inline BRVQuadPtr quad(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o, BRVTermPtr g) {
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}
inline BRVTriplePtr triple(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return BRVTriple::initWithSubject(std::move(s), std::move(p), std::move(o));
}

// Printed forms, sorted, so that results compare whatever the store's order.
template <typename T>
std::vector<std::string> sortedDescriptions(const std::vector<T>& items) {
  // A null item becomes "null" and so shows in the comparison instead of being dereferenced.
  // Duplicates are kept, so counts are compared too.
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item ? item->description() : "null");
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace terms
