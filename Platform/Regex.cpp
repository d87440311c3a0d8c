/*
 * Compiles ICU patterns and matches UTF-16 text against them. Regex::shared keeps compiled
 * patterns in a process-wide cache behind a mutex, while the mutable matching state lives in
 * per-thread matchers that matcherFor points at the text of the current call. The matching methods
 * get their matcher there and turn ICU errors into "no match". The UTF-8 overloads convert the
 * text and call the UTF-16 ones.
 */
#include "Platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "Platform/Log.h"
#include "Platform/Text.h"

namespace {

std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::u16string, std::unique_ptr<Regex>>& cache() {
  // Allocated once and not destroyed, so references from Regex::shared stay usable even while
  // static objects are being torn down at exit.
  static auto* patterns = new std::unordered_map<std::u16string, std::unique_ptr<Regex>>();
  return *patterns;
}

// RegexMatcher is not thread-safe, so every thread keeps its own matcher per pattern.
struct ThreadMatchers {
  std::unordered_map<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>> byPattern;
  UText text = UTEXT_INITIALIZER;
  ~ThreadMatchers() {
    // The matchers go first because they were reset to this UText.
    byPattern.clear();
    utext_close(&text);
  }
};

// Returns this thread's matcher for the pattern, set to the start of the text, or null on an ICU
// error. The UText refers to the caller's characters without copying them, so the text must
// outlive the use of the matcher.
icu::RegexMatcher* matcherFor(const icu::RegexPattern* pattern, std::u16string_view text) {
  thread_local ThreadMatchers matchers;
  auto& slot = matchers.byPattern[pattern];
  UErrorCode status = U_ZERO_ERROR;
  if (!slot) {
    slot.reset(pattern->matcher(status));
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
    // The default backtracking limit refuses long texts (a 100k-character IRI query); the
    // stack grows with the text instead, which is bounded by the input we were given.
    slot->setStackLimit(0, status);
  }
  status = U_ZERO_ERROR;
  utext_openUChars(&matchers.text, reinterpret_cast<const UChar*>(text.data()),
                   int64_t(text.size()), &status);
  if (U_FAILURE(status)) return nullptr;
  // Resetting also drops the region that an earlier matchAtStart may have set on this matcher.
  slot->reset(&matchers.text);
  return slot.get();
}

}  // namespace

Regex::Regex(std::u16string source) : source_(std::move(source)) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // The false argument makes the string an alias of source_'s buffer instead of a copy.
  icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(source_.data()),
                             int32_t(source_.size()));
  pattern_ = icu::RegexPattern::compile(unicode, 0, parseError, status);
  // A refused pattern leaves a usable object: pattern_ is null, error_ holds ICU's error name, and
  // the matching methods return no match.
  if (U_FAILURE(status)) {
    delete pattern_;
    pattern_ = nullptr;
    error_ = u_errorName(status);
    logMessage("Invalid regular expression " + utf16ToUtf8(source_) + ": " + error_);
  }
}

Regex::~Regex() { delete pattern_; }

const Regex& Regex::shared(std::u16string_view pattern) {
  // Held during compilation too, so two threads asking for the same new pattern compile it once.
  // The map owns each Regex through a pointer, so growing the map does not move it. Refused
  // patterns are cached as well and are therefore logged once here.
  std::lock_guard lock(cacheMutex());
  auto& slot = cache()[std::u16string(pattern)];
  if (!slot) slot = std::make_unique<Regex>(std::u16string(pattern));
  return *slot;
}

const Regex& Regex::shared(std::string_view pattern) { return shared(utf8ToUtf16(pattern)); }

std::optional<TextRange> Regex::firstMatch(std::u16string_view text) const {
  if (!pattern_) return std::nullopt;
  icu::RegexMatcher* matcher = matcherFor(pattern_, text);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher->find(0, status) || U_FAILURE(status)) return std::nullopt;
  // For a UText over UTF-16 these native indexes are code unit offsets.
  int64_t start = matcher->start64(status);
  int64_t end = matcher->end64(status);
  if (U_FAILURE(status)) return std::nullopt;
  return TextRange{size_t(start), size_t(end - start)};
}

std::optional<size_t> Regex::matchAtStart(std::u16string_view text, size_t offset) const {
  // An offset equal to the text's size is allowed, since a pattern may match the empty rest.
  if (!pattern_ || offset > text.size()) return std::nullopt;
  icu::RegexMatcher* matcher = matcherFor(pattern_, text);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // lookingAt must match at the region's start but need not reach its end. With ICU's default
  // bounds, "^" matches at the offset and lookbehind does not see the text before it.
  matcher->region(int64_t(offset), int64_t(text.size()), status);
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  // ICU moves a region start inside a surrogate pair back to the pair's start, so a match
  // there can end before `offset`; such a match does not begin at `offset`.
  int64_t start = matcher->start64(status);
  int64_t end = matcher->end64(status);
  if (U_FAILURE(status) || start != int64_t(offset) || end < start) return std::nullopt;
  return size_t(end) - offset;
}

std::optional<std::vector<TextRange>> Regex::matchGroupsAtStart(std::u16string_view text,
                                                                size_t offset) const {
  if (!pattern_ || offset > text.size()) return std::nullopt;
  icu::RegexMatcher* matcher = matcherFor(pattern_, text);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  matcher->region(int64_t(offset), int64_t(text.size()), status);
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  if (matcher->start64(status) != int64_t(offset) || matcher->end64(status) < int64_t(offset))
    return std::nullopt;
  std::vector<TextRange> groups;
  int32_t count = matcher->groupCount();
  // groupCount leaves out group 0, hence the inclusive bound. For "(a)|(b)" on "b" the result is
  // {0,1}, {npos,0}, {0,1}.
  for (int32_t g = 0; g <= count; ++g) {
    int64_t start = matcher->start64(g, status);
    int64_t end = matcher->end64(g, status);
    if (U_FAILURE(status) || start < 0) {
      groups.push_back(TextRange{npos, 0});
      // ICU calls do nothing once status holds an error, so it is cleared for the next group.
      status = U_ZERO_ERROR;
    } else {
      groups.push_back(TextRange{size_t(start), size_t(end - start)});
    }
  }
  return groups;
}

// Takes the match that ICU prefers and does not look for a longer one: "a|ab" on "ab" matches one
// unit, so the answer is false.
bool Regex::matchesEntirely(std::u16string_view text) const {
  auto length = matchAtStart(text, 0);
  return length && *length == text.size();
}

// The range counts units of the converted text, not bytes: in "é1" the digit is at location 1,
// though its byte offset is 2.
std::optional<TextRange> Regex::firstMatch(std::string_view text) const {
  return firstMatch(std::u16string_view(utf8ToUtf16(text)));
}

bool Regex::matchesAtStart(std::string_view text) const {
  return matchAtStart(std::u16string_view(utf8ToUtf16(text))).has_value();
}

bool Regex::matchesEntirely(std::string_view text) const {
  return matchesEntirely(std::u16string_view(utf8ToUtf16(text)));
}
