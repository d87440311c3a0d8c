/*
 * Evaluates the string functions of the expression language, from length, slicing and case through
 * search, concatenation, language tags and datatypes to regular expressions. evaluateString pulls
 * operands through the Call, narrows them to literals, hands their UTF-8 text to the helpers and
 * wraps what comes back in a new term. Helpers report failure as an empty optional or a null
 * pointer, and the switch turns either into a null term. The one piece of shared state is the
 * cache of compiled patterns, guarded by a mutex; matchers carry the state of a single match and
 * are made afresh for each call.
 */
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "Brevane/BRVIRI.h"
#include "Platform/Text.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

using namespace qvxexpr;

namespace {

// Steps of ICU's match engine (about milliseconds) before a match gives up.
constexpr int32_t kRegexTimeLimit = 5000;

BRVTermPtr plain(std::string value) { return BRVLiteral::initWithValue(std::move(value)); }

// A literal with the language tag or datatype of `kind`.
BRVTermPtr ofKind(const BRVLiteral& kind, std::string value) {
  // The tag is tested first, so a tagged literal keeps its tag whatever datatype() reports for it.
  if (const std::string* language = kind.language())
    return BRVLiteral::initWithValueLanguage(std::move(value), *language);
  if (const std::string* datatype = kind.datatype())
    return BRVLiteral::initWithValueDatatype(std::move(value), *datatype);
  return plain(std::move(value));
}

// The result points into `term` and owns nothing, so callers keep the BRVTermPtr in a named
// variable for as long as they read the literal.
const BRVLiteral* stringOperand(const BRVTermPtr& term) {
  return isStringLiteral(term.get()) ? asLiteral(term) : nullptr;
}

// UTF-8 continuation bytes have the bits 10xxxxxx. In "é" (C3 A9) the first byte masks to C0 and
// starts a character, the second masks to 80 and continues it.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text)
    if (!isContinuation(c)) ++count;
  return count;
}

// The byte offset of the character at `index` (0-based), clamped to the end.
size_t offsetOfCharacter(std::string_view text, size_t index) {
  size_t i = 0;
  // Each round steps over one lead byte and its continuation bytes, so `i` rests on a character
  // boundary. In "aéb", index 2 moves it from 0 to 1 to 3.
  while (i < text.size() && index > 0) {
    ++i;
    while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) ++i;
    --index;
  }
  return i;
}

// XPath substring: the characters at positions p (from 1) with
// round(start) <= p < round(start) + round(length).
std::string substring(std::string_view text, double start, std::optional<double> length) {
  // Halves go up, as XPath rounds: -2.5 becomes -2, where std::round would give -3.
  auto round = [](double x) { return std::floor(x + 0.5); };
  double first = round(start);
  double end = length ? first + round(*length) : INFINITY;
  // Besides a NaN operand this catches a start of -INF with a length of INF, whose sum is NaN. It
  // has to come before the conversions to size_t.
  if (std::isnan(first) || std::isnan(end)) return "";
  double count = double(characterCount(text));
  // Clamps the range to the positions 1 to count + 1. For "12345" with start 0 and length 3, the
  // range 0 to 3 becomes 1 to 3 and gives "12"; start 1.5 and length 2.6 round to 2 and 3 and give
  // "234".
  double from = std::max(first, 1.0);
  double to = std::min(end, count + 1);
  // Past this test both bounds are finite and at least 1, so the subtractions below cannot wrap.
  // Start 7 in a text of five characters gives 7 and 6, hence the empty string.
  if (!(from < to)) return "";
  size_t begin = offsetOfCharacter(text, size_t(from) - 1);
  size_t stop = offsetOfCharacter(text, size_t(to) - 1);
  return std::string(text.substr(begin, stop - begin));
}

std::optional<double> numberOperand(const BRVTermPtr& term) {
  const BRVLiteral* literal = asLiteral(term);
  if (!literal || !literal->isNumericLiteral() || !literal->isValidNumber()) return std::nullopt;
  return literal->doubleValue();
}

// Regular expressions, compiled once per pattern and flags. Null for an invalid pattern or flags.
class RegexCache {
 public:
  // A failed compilation is stored as null, so a bad pattern used on many rows is compiled once.
  // The lock is held while compiling, which keeps two threads from compiling the same entry.
  // Entries are not evicted, so the map grows with the number of distinct patterns.
  std::shared_ptr<const icu::RegexPattern> patternFor(const std::string& pattern,
                                                      const std::string& flags) {
    // '\0' is added as a char and so becomes a real byte of the key; a "\0" string literal would
    // add nothing. It keeps flags "i" with pattern "ab" apart from no flags with pattern "iab".
    std::string key = flags + '\0' + pattern;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = patterns_.find(key);
    if (it != patterns_.end()) return it->second;
    std::shared_ptr<const icu::RegexPattern> compiled = compile(pattern, flags);
    patterns_.emplace(std::move(key), compiled);
    return compiled;
  }

 private:
  static std::shared_ptr<const icu::RegexPattern> compile(const std::string& pattern,
                                                          const std::string& flags) {
    // Flags are combined with OR, so order and repetition do not change the options; an unknown
    // letter rejects the whole call.
    uint32_t options = 0;
    for (char flag : flags) {
      switch (flag) {
        case 'i': options |= UREGEX_CASE_INSENSITIVE; break;
        case 'm': options |= UREGEX_MULTILINE; break;
        case 's': options |= UREGEX_DOTALL; break;
        case 'x': options |= UREGEX_COMMENTS; break;
        case 'q': options |= UREGEX_LITERAL; break;
        default: return nullptr;
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // The unique_ptr takes the pointer before the status is looked at, so nothing leaks on the
    // failure path.
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), options, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return std::shared_ptr<const icu::RegexPattern>(std::move(compiled));
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const icu::RegexPattern>> patterns_;
};

RegexCache& regexCache() {
  // Allocated once and not deleted, so the cache stays usable while static objects are being
  // destroyed at exit.
  static RegexCache* cache = new RegexCache();
  return *cache;
}

// A matcher over `text` with the time limit set, or null.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern,
                                              const icu::UnicodeString& text) {
  // ICU's matcher refers to both the pattern and `text` without copying them. Callers must keep
  // both alive in named variables until they are done with the matcher.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) return nullptr;
  // When the limit is exceeded, the later find, matches or replaceAll sets an error in its status,
  // which callers turn into no value.
  matcher->setTimeLimit(kRegexTimeLimit, status);
  if (U_FAILURE(status)) return nullptr;
  return matcher;
}

// The flags operand: absent gives no flags; present, it must be a simple literal.
std::optional<std::string> flagsOperand(const Call& call, size_t index) {
  if (call.operandCount() <= index) return std::string();
  BRVTermPtr flags = call.operand(index);
  const BRVLiteral* literal = asLiteral(flags);
  // A flags operand that is present but has no value fails the call instead of being treated as no
  // flags.
  if (!literal || !literal->isSimpleLiteral()) return std::nullopt;
  return literal->value();
}

std::optional<bool> regexMatches(const std::string& text, const std::string& pattern,
                                 const std::string& flags) {
  auto compiled = regexCache().patternFor(pattern, flags);
  if (!compiled) return std::nullopt;
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
  auto matcher = matcherFor(*compiled, subject);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // find looks for a match anywhere in the text, so "b" is found in "abc". Its answer means
  // nothing until the status has been checked.
  bool found = matcher->find(0, status);
  if (U_FAILURE(status)) return std::nullopt;
  return found;
}

// An XPath replacement string is valid when every "\" escapes "\" or "$" and every "$" is
// followed by a digit; ICU reads such a string the same way.
bool isValidReplacement(std::string_view replacement) {
  for (size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    if (c == '\\') {
      if (i + 1 >= replacement.size() || (replacement[i + 1] != '\\' && replacement[i + 1] != '$'))
        return false;
      // Skips the escaped character, so the "$" of "\$" is not tested for a following digit. "\$x"
      // passes, while "$x" and "\n" written as two characters fail.
      ++i;
    } else if (c == '$') {
      if (i + 1 >= replacement.size() || replacement[i + 1] < '0' || replacement[i + 1] > '9')
        return false;
    }
  }
  return true;
}

std::optional<std::string> regexReplace(const std::string& text, const std::string& pattern,
                                        const std::string& replacement, const std::string& flags) {
  if (!isValidReplacement(replacement)) return std::nullopt;
  auto compiled = regexCache().patternFor(pattern, flags);
  if (!compiled) return std::nullopt;
  // A pattern that matches the empty string would replace between every character.
  icu::UnicodeString empty;
  auto probe = matcherFor(*compiled, empty);
  if (!probe) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // matches must run before its status is read, so the order of the two tests matters. "a*"
  // matches the empty probe and is refused; "a+" goes on.
  if (probe->matches(status) || U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
  auto matcher = matcherFor(*compiled, subject);
  if (!matcher) return std::nullopt;
  // A "$n" for a group the pattern does not have passes isValidReplacement and is reported here
  // through the status.
  icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  result.toUTF8String(out);
  return out;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// RFC 4647 basic filtering.
bool languageMatches(std::string_view tag, std::string_view range) {
  if (range == "*") return !tag.empty();
  std::string t = lowercased(tag), r = lowercased(range);
  if (r.empty()) return t.empty();
  // The range must end at a subtag boundary: "en" matches "en" and "en-GB" but not "eng". The size
  // comparison also keeps t[r.size()] within the tag.
  return t == r || (t.size() > r.size() && t.starts_with(r) && t[r.size()] == '-');
}

bool isLanguageTag(std::string_view tag) {
  if (tag.empty()) return false;
  size_t part = 0;
  // Runs one step past the last character so that the end closes a subtag just as "-" does; "en-"
  // then fails on its empty last part.
  for (size_t i = 0; i <= tag.size(); ++i) {
    if (i == tag.size() || tag[i] == '-') {
      if (part == 0 || part > 8) return false;
      part = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(tag[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    // `part` counts the characters of the current subtag, so `i` equals it only within the first
    // one. "e2" is refused at i = 1, part = 1; "de-1996" passes at i = 3, part = 0.
    if (!letter && !(digit && i > part)) return false;  // the first subtag is letters only
    ++part;
  }
  return true;
}

}  // namespace

BRVTermPtr qvxexpr::evaluateString(const Call& call) {
  using I = QVXTreeTypeIndex;
  I index = call.node.type().index();
  BRVTermPtr first = call.operand(0);
  // Concat goes on because it may have no operands, which gives the empty string. Its own loop
  // rejects operands without a value.
  if (!first && index != I::ExprConcat) return nullptr;
  switch (index) {
    case I::ExprStr:
      if (first->isBlank() || first->isVariable()) return nullptr;
      return plain(first->value());
    case I::ExprStrLen: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      return BRVLiteral::integerLiteralWithValue(int64_t(characterCount(s->value())));
    }
    case I::ExprSubStr: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      std::optional<double> start = numberOperand(call.operand(1));
      if (!start) return nullptr;
      std::optional<double> length;
      // Presence is decided by the operand count, so a length that fails to evaluate gives null
      // and is not mistaken for "to the end".
      if (call.operandCount() > 2) {
        length = numberOperand(call.operand(2));
        if (!length) return nullptr;
      }
      return ofKind(*s, substring(s->value(), *start, length));
    }
    case I::ExprUCase:
    case I::ExprLCase: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      return ofKind(*s, index == I::ExprUCase ? uppercased(s->value()) : lowercased(s->value()));
    }
    case I::ExprStrStarts:
    case I::ExprStrEnds:
    case I::ExprContains:
    case I::ExprStrBefore:
    case I::ExprStrAfter: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      BRVTermPtr second = call.operand(1);
      const BRVLiteral* t = stringOperand(second);
      if (!t || !s->isArgumentCompatibileWith(t)) return nullptr;
      const std::string& a = s->value();
      const std::string& b = t->value();
      if (index == I::ExprStrStarts) return booleanLiteral(a.starts_with(b));
      if (index == I::ExprStrEnds) return booleanLiteral(a.ends_with(b));
      if (index == I::ExprContains) return booleanLiteral(a.find(b) != std::string::npos);
      size_t at = a.find(b);
      // No match gives a plain empty string, without the tag of `s`. An empty `b` is found at 0
      // instead, so the results below keep the kind of `s`.
      if (at == std::string::npos) return plain("");
      if (index == I::ExprStrBefore) return ofKind(*s, a.substr(0, at));
      return ofKind(*s, a.substr(at + b.size()));
    }
    case I::ExprConcat: {
      std::string joined;
      std::optional<std::string> language;
      // Marks the first round of the loop and hides the term `first` declared above.
      bool first = true;
      for (size_t i = 0; i < call.operandCount(); ++i) {
        BRVTermPtr value = call.operand(i);
        const BRVLiteral* s = stringOperand(value);
        if (!s) return nullptr;
        const std::string* tag = s->language();
        if (first) {
          if (tag) language = *tag;
          first = false;
        } else if (language && (!tag || *tag != *language)) {
          // Only the first operand can set the language, so once dropped it stays dropped: "a"@en,
          // "b", "c"@en join to a plain "abc".
          language.reset();
        }
        joined += s->value();
      }
      if (language) return BRVLiteral::initWithValueLanguage(std::move(joined), *language);
      return plain(std::move(joined));
    }
    case I::ExprEncodeForURI: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      static const char hex[] = "0123456789ABCDEF";
      std::string out;
      // The bytes must be unsigned, or c >> 4 could be a negative index. "é" is escaped byte by
      // byte, to "%C3%A9".
      for (unsigned char c : s->value()) {
        if (isUnreserved(c)) {
          out.push_back(char(c));
        } else {
          out.push_back('%');
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        }
      }
      return plain(std::move(out));
    }
    case I::ExprLang: {
      const BRVLiteral* s = asLiteral(first);
      if (!s) return nullptr;
      return plain(s->language() ? *s->language() : "");
    }
    case I::ExprLangMatches: {
      const BRVLiteral* s = asLiteral(first);
      if (!s) return nullptr;
      BRVTermPtr second = call.operand(1);
      const BRVLiteral* range = asLiteral(second);
      if (!range) return nullptr;
      // The first operand's text is itself the tag, as ExprLang returns it; a tag attached to that
      // literal is not consulted.
      return booleanLiteral(languageMatches(s->value(), range->value()));
    }
    case I::ExprDatatype: {
      const BRVLiteral* s = asLiteral(first);
      if (!s) return nullptr;
      return BRVIRI::initWithValue(s->datatype() ? *s->datatype() : xsd::string_);
    }
    case I::ExprStrLang:
    case I::ExprStrDT: {
      const BRVLiteral* s = asLiteral(first);
      if (!s || !s->isSimpleLiteral()) return nullptr;
      BRVTermPtr second = call.operand(1);
      if (!second) return nullptr;
      if (index == I::ExprStrLang) {
        const BRVLiteral* tag = asLiteral(second);
        if (!tag || !tag->isSimpleLiteral() || !isLanguageTag(tag->value())) return nullptr;
        return BRVLiteral::initWithValueLanguage(s->value(), tag->value());
      }
      // Only the kind of the second operand is checked here, not whether the text is a valid form
      // of that datatype.
      if (!second->isIRI()) return nullptr;
      return BRVLiteral::initWithValueDatatype(s->value(), second->value());
    }
    case I::ExprRegex: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      BRVTermPtr pattern = call.operand(1);
      if (!stringOperand(pattern)) return nullptr;
      std::optional<std::string> flags = flagsOperand(call, 2);
      if (!flags) return nullptr;
      std::optional<bool> found = regexMatches(s->value(), pattern->value(), *flags);
      // Tests for a missing answer, not for false: a pattern that simply does not match goes on to
      // a false literal.
      if (!found) return nullptr;
      return booleanLiteral(*found);
    }
    case I::ExprReplace: {
      const BRVLiteral* s = stringOperand(first);
      if (!s) return nullptr;
      BRVTermPtr pattern = call.operand(1);
      if (!stringOperand(pattern)) return nullptr;
      BRVTermPtr replacement = call.operand(2);
      if (!stringOperand(replacement)) return nullptr;
      std::optional<std::string> flags = flagsOperand(call, 3);
      if (!flags) return nullptr;
      auto replaced = regexReplace(s->value(), pattern->value(), replacement->value(), *flags);
      if (!replaced) return nullptr;
      return ofKind(*s, std::move(*replaced));
    }
    default:
      return nullptr;
  }
}
