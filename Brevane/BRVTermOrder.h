#pragma once

#include <cstdint>
#include <string_view>

#include "Brevane/BRVTerm.h"

// -1, 0 or 1 by code-point order (byte order of UTF-8).
inline int64_t compareStrings(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The order of terms across kinds: blank nodes, then IRIs, then literals; a variable
// against any other kind gives -1 from either side (logged). Within one kind the values
// compare as strings; literals refine this in BRVLiteral::compare.
int64_t compareTermKinds(const BRVTerm& receiver, const BRVTerm* other);
