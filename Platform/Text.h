#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 is the system's string form; UTF-16 appears where positions count UTF-16 units.

// Ill-formed input becomes U+FFFD; check with isValidUtf8 first where that matters.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

bool isValidUtf8(std::string_view text);

// The number of UTF-16 code units that `text` takes.
size_t utf16Length(std::string_view text);

// The UTF-8 byte offset of the given UTF-16 offset (clamped to the text).
size_t utf8OffsetOfUtf16Offset(std::string_view text, size_t utf16Offset);

// Case mapping with ICU's root locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// ASCII-only case-insensitive comparison, for keywords and tags.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

// A long text for an error message or a log line: at most `limit` bytes of it, cut at a
// character boundary, followed by "..."; a short text unchanged.
inline constexpr size_t kQuotedTextLimit = 256;
std::string quotedPrefix(std::string_view text, size_t limit = kQuotedTextLimit);
