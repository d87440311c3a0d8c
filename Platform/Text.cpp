/*
 * Converts between UTF-8 and UTF-16, maps offsets between them, and offers small case, prefix and
 * shortening helpers. The converters replace ill-formed input, whereas utf16Length and
 * utf8OffsetOfUtf16Offset judge sequences by their lead bytes and so expect valid UTF-8. Case
 * mapping beyond ASCII is left to ICU.
 */
#include "Platform/Text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unicode/utf8.h>

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as UTF-8 never takes fewer bytes than UTF-16 takes units.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = int32_t(text.size());
  int32_t offset = 0;
  while (offset < length) {
    uint8_t byte = bytes[offset];
    if (byte < 0x80) {
      out.push_back(char16_t(byte));
      ++offset;
      continue;
    }
    UChar32 c;
    // Advances offset past the sequence, or past the ill-formed bytes that one U+FFFD replaces.
    U8_NEXT_OR_FFFD(bytes, offset, length, c);
    if (c <= 0xFFFF) {
      out.push_back(char16_t(c));
    } else {
      // Code points above U+FFFF take two units: U+1F600 becomes D83D DE00.
      out.push_back(char16_t(U16_LEAD(c)));
      out.push_back(char16_t(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(char(c));
      continue;
    }
    // A lead surrogate counts only with a trail right after it, and the pair is consumed together.
    // A surrogate left alone becomes U+FFFD below, because UTF-8 cannot encode it.
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      c = char32_t(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = int32_t(text.size());
  int32_t offset = 0;
  while (offset < length) {
    if (bytes[offset] < 0x80) {
      ++offset;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    // U8_NEXT reports an ill-formed sequence as a negative code point.
    if (c < 0) return false;
  }
  return true;
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++units;  // one unit per lead byte
    if (byte >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
  }
  return units;
}

// Walks whole characters, so an offset inside a surrogate pair is rounded up: offset 1 in "😀a"
// gives byte 4, the start of "a".
size_t utf8OffsetOfUtf16Offset(std::string_view text, size_t utf16Offset) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size() && units < utf16Offset) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    size_t width = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    units += width == 4 ? 2 : 1;
    i += width;
  }
  // A sequence cut off at the end of the text could otherwise carry i past it.
  return std::min(i, text.size());
}

std::string lowercased(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii &= c < 0x80;
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  // The root locale keeps the result independent of the user's language; Turkish rules, for
  // instance, would map "I" to a dotless i.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string uppercased(std::string_view text) {
  std::string out;
  // The length may change: "ß" becomes "SS".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    // Bytes outside ASCII must be identical, so "É" and "é" differ.
    if (x != y) return false;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: the top 4 bits go into the first byte and 6 into each
    // that follows.
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text, so a text shorter than the prefix just compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the subtraction would wrap around.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string quotedPrefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[end] is the first byte dropped. With "aé" and limit 2 it is the second byte of "é", so
  // the cut moves back to 1 and gives "a...".
  size_t end = limit;
  // Back to the first byte of a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}
