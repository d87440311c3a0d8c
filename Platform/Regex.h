#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// A span of text in UTF-16 code units.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// An ICU-syntax regular expression, compiled without options. Patterns are compiled once
// per process and shared; matching is safe from any thread. Every position counts UTF-16
// code units.
class Regex {
 public:
  // The process-wide compiled form of `pattern` (UTF-8 or UTF-16 source).
  static const Regex& shared(std::string_view pattern);
  static const Regex& shared(std::u16string_view pattern);

  // False when ICU refused the pattern; such a pattern never matches.
  bool isValid() const { return pattern_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::u16string& source() const { return source_; }

  // The first match searching `text` from the start, or none.
  std::optional<TextRange> firstMatch(std::u16string_view text) const;

  // When the first match in text[offset...] begins at `offset`, its length. The same answer
  // as searching the rest of the text, found in linear time with ICU's lookingAt on a region.
  std::optional<size_t> matchAtStart(std::u16string_view text, size_t offset = 0) const;

  // As matchAtStart, with the ranges of the capture groups (group 0 is the whole match;
  // a group that did not take part has location npos).
  std::optional<std::vector<TextRange>> matchGroupsAtStart(std::u16string_view text,
                                                           size_t offset = 0) const;

  // True when the first match covers the whole text.
  bool matchesEntirely(std::u16string_view text) const;

  // UTF-8 conveniences: the text is converted, the answers are the same.
  std::optional<TextRange> firstMatch(std::string_view text) const;
  bool matchesAtStart(std::string_view text) const;
  bool matchesEntirely(std::string_view text) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

  explicit Regex(std::u16string source);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

 private:
  std::u16string source_;
  icu::RegexPattern* pattern_ = nullptr;
  std::string error_;
};
