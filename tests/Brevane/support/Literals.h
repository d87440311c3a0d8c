#pragma once

#include <memory>
#include <string>

#include "Brevane/BRVLiteral.h"

// Short ways to make the literals that term tests use.
namespace literals {

inline const std::string kXSD = "http://www.w3.org/2001/XMLSchema#";
inline std::string X(const char* name) { return kXSD + name; }

using LiteralPtr = std::shared_ptr<const BRVLiteral>;
inline LiteralPtr plain(const char* form) { return BRVLiteral::initWithValue(form); }
inline LiteralPtr tagged(const char* form, const char* tag) {
  return BRVLiteral::initWithValueLanguage(form, tag);
}
// Typed by the XML Schema datatype of that name ("integer", "date", ...).
inline LiteralPtr typed(const char* form, const char* type) {
  return BRVLiteral::initWithValueDatatype(form, X(type));
}

}  // namespace literals
