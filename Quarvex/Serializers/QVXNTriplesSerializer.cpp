/*
 * Turns terms and statements into N-Triples text. appendStatement checks the kind of term in each
 * position and calls appendTerm, which picks the IRI, label or string encoding. Everything is
 * appended to the caller's buffer, and a refusal cuts the buffer back to its earlier length, so a
 * rejected statement leaves no partial line. The string and IRI encoders copy plain ASCII runs
 * whole and decode only what lies between them.
 */
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

#include <unicode/utf8.h>

#include "Brevane/BRVStatement.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Quarvex/SPARQLParser/QVXSPARQLScanner.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, char escape, char32_t c, int digits) {
  out.push_back('\\');
  out.push_back(escape);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(c >> shift) & 0xF]);
}

void appendUnicodeEscape(std::string& out, char32_t c) {
  // Four digits reach no further than U+FFFF, so U+1F600 needs the long form, \U0001F600.
  if (c > 0xFFFF) {
    appendHex(out, 'U', c, 8);
  } else {
    appendHex(out, 'u', c, 4);
  }
}

// Walks the UTF-8 text by code points: `each(c, bytes)` gets every code point and its bytes;
// an ill-formed sequence comes as U+FFFD with no bytes, logged.
template <typename Each>
void forEachCodePoint(std::string_view text, Each each) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = int32_t(text.size());
  int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      each(char32_t(bytes[i]), text.substr(size_t(i), 1));
      ++i;
      continue;
    }
    // U8_NEXT moves i past the sequence, so its start must be kept to cut out the bytes
    // afterwards.
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // ICU reports an ill-formed sequence as a negative c, with i already advanced, so the loop
    // still moves on.
    if (c < 0) {
      logMessage("inserting replacement character");
      each(char32_t(0xFFFD), std::string_view());
    } else {
      each(char32_t(c), text.substr(size_t(start), size_t(i - start)));
    }
  }
}

// The bytes of one code point as they came; the escape of U+FFFD, in either mode, for a
// sequence that was ill-formed.
void appendCodePoint(std::string& out, std::string_view bytes) {
  // The test is on the bytes, not the code point: a genuine U+FFFD in the input arrives with its
  // three bytes and is copied like any other character.
  if (!bytes.empty()) {
    out.append(bytes);
  } else {
    out.append("\\uFFFD");
  }
}

void appendEncodedString(std::string& out, std::string_view text, bool escaping) {
  // Runs of printable ASCII without escapes go out in one piece.
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(text.data() + i, run - i);
    if (run == text.size()) return;
    // One character that needs care, possibly a multi-byte one.
    size_t end = run + 1;
    if (static_cast<unsigned char>(text[run]) >= 0x80) {
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
             end - run < 4)
        ++end;
    }
    forEachCodePoint(text.substr(run, end - run), [&](char32_t c, std::string_view bytes) {
      // These short escapes come before the test of `escaping` because a bare quote, backslash or
      // line break would end or corrupt the quoted string in either mode.
      switch (c) {
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default: break;
      }
      if (escaping) {
        appendUnicodeEscape(out, c);
      } else {
        appendCodePoint(out, bytes);
      }
    });
    i = end;
  }
}

// The characters that an IRI cannot hold, not even as an escape.
bool forbiddenInIRI(char32_t c) {
  return c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}

bool appendEncodedIRI(std::string& out, std::string_view iri, bool escaping, bool strict) {
  size_t start = out.size();
  out.push_back('<');
  bool valid = true;
  size_t i = 0;
  while (i < iri.size()) {
    // Runs of ASCII that IRIs allow go out in one piece.
    size_t run = i;
    while (run < iri.size()) {
      unsigned char c = static_cast<unsigned char>(iri[run]);
      if (c >= 0x7F || forbiddenInIRI(c)) break;
      ++run;
    }
    out.append(iri.data() + i, run - i);
    if (run == iri.size()) break;
    size_t end = run + 1;
    while (end < iri.size() && (static_cast<unsigned char>(iri[end]) & 0xC0) == 0x80 &&
           end - run < 4)
      ++end;
    forEachCodePoint(iri.substr(run, end - run), [&](char32_t c, std::string_view bytes) {
      if (forbiddenInIRI(c)) {
        valid = false;
        appendUnicodeEscape(out, c);
      } else if (c < 0x7F) {
        out.push_back(char(c));
      } else if (escaping) {
        appendUnicodeEscape(out, c);
      } else {
        appendCodePoint(out, bytes);
      }
    });
    i = end;
  }
  out.push_back('>');
  if (!valid && strict) {
    out.resize(start);
    return false;
  }
  return true;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// [a-zA-Z]+ ('-' [a-zA-Z0-9]+)*
bool isLanguageTag(std::string_view tag) {
  size_t i = 0;
  bool first = true;
  while (true) {
    size_t start = i;
    while (i < tag.size() && (isAsciiLetter(tag[i]) || (!first && tag[i] >= '0' && tag[i] <= '9')))
      ++i;
    if (i == start) return false;
    if (i == tag.size()) return true;
    if (tag[i] != '-') return false;
    ++i;
    first = false;
  }
}

bool isAsciiLabelChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// (PN_CHARS_U | [0-9]) ((PN_CHARS | '.')* PN_CHARS)?
bool isBlankNodeLabel(std::string_view label) {
  // Dots may stand inside a label but not at its end, where a reader would take one for the end of
  // the statement: "a.b" passes, "a." does not.
  if (label.empty() || label.back() == '.') return false;
  if (label[0] == '-' || label[0] == '.') return false;
  bool ascii = true;
  for (char c : label) {
    // One non-ASCII byte abandons the quick check, and the whole label is then judged again by
    // code point, its ASCII part included.
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (!isAsciiLabelChar(c)) return false;
  }
  if (ascii) return true;
  bool valid = true;
  bool first = true;
  forEachCodePoint(label, [&](char32_t c, std::string_view bytes) {
    // U+FFFD lies within the grammar's label characters, so only the empty view tells an
    // ill-formed sequence from a real one.
    if (bytes.empty()) valid = false;
    if (first) {
      valid = valid && (QVXSPARQLScanner::isPNCharsU(c) || (c >= '0' && c <= '9'));
      first = false;
    } else {
      valid = valid && (QVXSPARQLScanner::isPNChars(c) || c == '.');
    }
  });
  return valid;
}

}  // namespace

std::string QVXNTriplesSerializer::nTriplesEncodingOfString(std::string_view string,
                                                           bool escapingUnicode) {
  std::string out;
  out.reserve(string.size());
  appendEncodedString(out, string, escapingUnicode);
  return out;
}

bool QVXNTriplesSerializer::appendTerm(std::string& out, const BRVTerm& term,
                                       bool escapingUnicode, bool strict) {
  switch (term.termType()) {
    case BRVTermTypeIRI:
      return appendEncodedIRI(out, term.value(), escapingUnicode, strict);
    case BRVTermTypeBlank:
      // The label is checked before anything is appended, so a refusal here needs no rollback.
      if (strict && !isBlankNodeLabel(term.value())) return false;
      out += "_:";
      out += term.value();
      return true;
    case BRVTermTypeLiteral: {
      const std::string* language = term.language();
      if (language && strict && !isLanguageTag(*language)) return false;
      // Marks where the literal begins, because its datatype IRI can still be refused after the
      // quoted string has been written.
      size_t start = out.size();
      out.push_back('"');
      appendEncodedString(out, term.value(), escapingUnicode);
      out.push_back('"');
      // The syntax allows a tag or a datatype but not both, so a language hides any datatype. With
      // neither, the literal ends at its closing quote.
      if (language) {
        out.push_back('@');
        out += *language;
      } else if (const std::string* datatype = term.datatype()) {
        out += "^^";
        if (!appendEncodedIRI(out, *datatype, escapingUnicode, strict)) {
          out.resize(start);
          return false;
        }
      }
      return true;
    }
    // A variable is refused in lenient mode too, with nothing appended.
    case BRVTermTypeVariable:
      break;
  }
  return false;
}

std::optional<std::string> QVXNTriplesSerializer::nTriplesEncodingOfTerm(const BRVTerm& term,
                                                                        bool escapingUnicode) {
  std::string out;
  if (!appendTerm(out, term, escapingUnicode)) return std::nullopt;
  return out;
}

bool QVXNTriplesSerializer::appendStatement(std::string& out, const BRVStatement& statement,
                                            bool escapingUnicode) {
  // Statements may already stand before this one in the buffer, as when a whole document is
  // collected, so a rollback must go to this point and not to empty.
  size_t start = out.size();
  bool valid = true;
  // Positions run subject, predicate, object and, for a quad, graph. The loop ends at the first
  // null, misplaced or refused term.
  for (size_t i = 0, n = statement.positionCount(); i < n && valid; ++i) {
    const BRVTermPtr& term = statement.position(i);
    // Subjects and graphs are IRIs or blank nodes, predicates IRIs.
    valid = term && (i == 2 || term->isIRI() || (i != 1 && term->isBlank())) &&
            appendTerm(out, *term, escapingUnicode);
    // Each term brings its own trailing space, so the closing dot follows directly whether there
    // were three terms or four. After a refusal this space goes with the rollback.
    out.push_back(' ');
  }
  if (!valid) {
    out.resize(start);
    logFormat("Skipping a statement that has no N-Triples form: %@", statement);
    return false;
  }
  out += ".\n";
  return true;
}

std::string QVXNTriplesSerializer::dataFromTriples(Enumerator<BRVTriplePtr>& triples) {
  return QVXDataFromStatements(triples, escapeUnicode_);
}

// A skipped statement does not make the result false; a failed write does, and the rest of the
// enumerator then stays unread.
bool QVXNTriplesSerializer::serializeTriples(Enumerator<BRVTriplePtr>& triples, int toHandle) {
  return QVXSerializeStatements(triples, toHandle, escapeUnicode_);
}
