/*
 * Recognises SPARQL tokens at the start of UTF-16 text with hand-written loops, and offers regular
 * expression strings for much of the same grammar. A matcher normally returns the number of units
 * it took, with 0 for no match; matchPNameLocal instead starts at an index and returns an end
 * index. ASCII is decided from a compile-time flag table, and other characters by code point
 * ranges or an ICU set. The matchers keep no state between calls and do not look at one another's
 * results, so the order in which a caller tries them decides between overlapping tokens. Text that
 * has been recognised can be appended to a UTF-8 string at the end.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLScanner.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Text.h"

namespace {

// ASCII character classes.
enum : uint8_t {
  // One bit per class lets a character belong to several and lets has() test a union with a single
  // mask. The eight classes fill the uint8_t, so a ninth needs a wider type.
  kLetter = 1,   // A-Z a-z
  kDigit = 2,    // 0-9
  kHex = 4,      // 0-9 A-F a-f
  kUnderscore = 8,
  kHyphen = 16,
  kLocalEscape = 32,  // the characters PN_LOCAL_ESC may escape
  kIRIExcluded = 64,  // excluded from IRI references (besides "<" and ">")
  kBlank = 128,       // space, tab, CR, LF
};

struct AsciiTable {
  uint8_t flags[128] = {};
  constexpr AsciiTable() {
    for (int c = 'A'; c <= 'Z'; ++c) flags[c] |= kLetter;
    for (int c = 'a'; c <= 'z'; ++c) flags[c] |= kLetter;
    // Digits carry both bits, so isHex needs only one flag test.
    for (int c = '0'; c <= '9'; ++c) flags[c] |= kDigit | kHex;
    for (int c = 'A'; c <= 'F'; ++c) flags[c] |= kHex;
    for (int c = 'a'; c <= 'f'; ++c) flags[c] |= kHex;
    flags[int('_')] |= kUnderscore;
    flags[int('-')] |= kHyphen;
    for (char c : std::string_view("_~.-!$&'()*+,;=/?#@%")) flags[int(c)] |= kLocalEscape;
    for (int c = 0; c <= 0x20; ++c) flags[c] |= kIRIExcluded;
    for (char c : std::string_view("\"{}|^`")) flags[int(c)] |= kIRIExcluded;
    for (char c : std::string_view(" \t\r\n")) flags[int(c)] |= kBlank;
  }
};
constexpr AsciiTable kAscii;

// The range test must come before the table access. It also makes every non-ASCII character fail,
// whatever the flag.
inline bool has(char32_t c, uint8_t flag) { return c < 128 && (kAscii.flags[c] & flag); }
inline bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
inline bool isHex(char16_t c) { return has(c, kHex); }

// Returns a count, not an end index, and 0 when `from` is at or past the end.
size_t digitRun(std::u16string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i - from;
}

// [eE][+-]?[0-9]+ at `from`: the end of the exponent, or 0.
size_t exponentEnd(std::u16string_view text, size_t from) {
  // In "2e-10" with `from` 1, the sign moves i to 3, two digits follow and the result is 5. "2e-"
  // has no digits after the sign and gives 0, which cannot be mistaken for an end because a real
  // one lies beyond `from`.
  if (from >= text.size() || (text[from] != 'e' && text[from] != 'E')) return 0;
  size_t i = from + 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = digitRun(text, i);
  return digits ? i + digits : 0;
}

// Built on first use and never deleted, so it stays usable during static destruction. Freezing
// makes the set immutable, which allows concurrent reads and speeds up lookups.
const icu::UnicodeSet& wordSet() {
  static const icu::UnicodeSet* set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* s = new icu::UnicodeSet(
        icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
    s->freeze();
    return s;
  }();
  return *set;
}

// "\b" at `pos` when the character before it is an ASCII letter or digit, as ICU decides it:
// never before a combining or format character, otherwise before a non-word character or at
// the end of the text.
bool boundaryAfterWordChar(std::u16string_view text, size_t pos) {
  if (pos >= text.size()) return true;
  char16_t unit = text[pos];
  // A hyphen counts as a boundary but an underscore does not: "true-x" still starts with the word
  // true, "true_x" does not.
  if (unit < 128) return !(has(unit, kLetter | kDigit | kUnderscore));
  size_t length;
  char32_t c = QVXSPARQLScanner::codePointAt(text, pos, &length);
  if (u_hasBinaryProperty(UChar32(c), UCHAR_GRAPHEME_EXTEND) ||
      u_charType(UChar32(c)) == U_FORMAT_CHAR) {
    return false;
  }
  return !QVXSPARQLScanner::isWordChar(c);
}

// The comparison is case-sensitive. substr shortens itself near the end, so text shorter than the
// word simply compares unequal. "false)" gives 5 and "falsehood" gives 0.
size_t matchWord(std::u16string_view text, std::u16string_view word) {
  if (text.substr(0, word.size()) != word) return 0;
  return boundaryAfterWordChar(text, word.size()) ? word.size() : 0;
}

// PLX at `i` (PERCENT or PN_LOCAL_ESC): its length, or 0.
size_t plxLength(std::u16string_view text, size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == '%') {
    // The bounds test comes first so both hex digits can be read. "%4" and "%4G" give 0, and the
    // percent sign is then not part of the name.
    return i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]) ? 3 : 0;
  }
  if (text[i] == '\\') {
    return i + 1 < text.size() && has(text[i + 1], kLocalEscape) ? 2 : 0;
  }
  return 0;
}

// A run of (PN_CHARS | '.') from `i`; returns the end of the last PN_CHARS in it, or `i`
// when there is none. `runEnd` receives where the run stops.
size_t charsOrDotsRun(std::u16string_view text, size_t i, size_t* runEnd) {
  // Two positions are tracked because a name may contain dots but not end with one. For "ab.." the
  // run stops at 4 while the last name character ends at 2.
  size_t lastChars = i;
  while (i < text.size()) {
    char16_t unit = text[i];
    if (unit == '.') {
      ++i;
      continue;
    }
    if (unit < 128) {
      if (!has(unit, kLetter | kDigit | kUnderscore | kHyphen)) break;  // ASCII PN_CHARS
      lastChars = ++i;
      continue;
    }
    size_t length = 1;
    char32_t c = QVXSPARQLScanner::codePointAt(text, i, &length);
    if (!QVXSPARQLScanner::isPNChars(c)) break;
    // Advance by the length codePointAt reports, since one character may take two UTF-16 units.
    i += length;
    lastChars = i;
  }
  *runEnd = i;
  return lastChars;
}

// The group keeps an alternation from spilling into the text joined to it, and being non-capturing
// it does not shift group numbers.
std::string bracketed(std::string_view inner) { return "(?:" + std::string(inner) + ")"; }

// These strings are built in order of definition and each uses earlier ones, so they cannot be
// reordered freely. The non-ASCII ranges here must stay equal to those in
// isNonAsciiPrefixNameStartChar, or pattern and matcher would accept different names.
const std::string kPNCharsBase =
    "(?:[A-Z]|[a-z]|[\\x{00C0}-\\x{00D6}]|[\\x{00D8}-\\x{00F6}]|[\\x{00F8}-\\x{02FF}]|"
    "[\\x{0370}-\\x{037D}]|[\\x{037F}-\\x{1FFF}]|[\\x{200C}-\\x{200D}]|[\\x{2070}-\\x{218F}]|"
    "[\\x{2C00}-\\x{2FEF}]|[\\x{3001}-\\x{D7FF}]|[\\x{F900}-\\x{FDCF}]|[\\x{FDF0}-\\x{FFFD}]|"
    "[\\x{10000}-\\x{EFFFF}])";
const std::string kPNCharsU = bracketed(kPNCharsBase + "|_");
const std::string kPNChars =
    bracketed(kPNCharsU + "|-|[0-9]|\\x{00B7}|[\\x{0300}-\\x{036F}]|[\\x{203F}-\\x{2040}]");
// The optional tail has to finish with a name character, which allows inner dots and forbids a
// final one.
const std::string kPNPrefix = kPNCharsBase + "(?:(?:" + kPNChars + "|\\.)*" + kPNChars + ")?";
const std::string kPNameNS = "(?:" + kPNPrefix + ")?:";
const std::string kHexClass = "[0-9A-Fa-f]";
const std::string kPLX =
    bracketed("%" + kHexClass + kHexClass + "|\\\\[_~.\\-!$&'()*+,;=/?#@%]");
const std::string kPNLocal = bracketed(kPNCharsU + "|:|[0-9]|" + kPLX) + "(?:(?:" + kPNChars +
                             "|\\.|:|" + kPLX + ")*" + bracketed(kPNChars + "|:|" + kPLX) + ")?";

}  // namespace

// The gaps are deliberate parts of the grammar: U+00D7, U+00F7 and U+037E, for example, are not
// name characters, and the surrogate range D800 to DFFF is outside too.
bool QVXSPARQLScanner::isNonAsciiPrefixNameStartChar(char32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool QVXSPARQLScanner::isWordChar(char32_t c) {
  if (c < 128) return has(c, kLetter | kDigit | kUnderscore);
  return wordSet().contains(UChar32(c));
}

// Prefixed names --------------------------------------------------------------------------

const std::string& QVXSPARQLScanner::patternPNameNS() { return kPNameNS; }

const std::string& QVXSPARQLScanner::patternPNameLN() {
  static const std::string pattern = kPNameNS + kPNLocal;
  return pattern;
}

// An empty prefix is legal, so ":" alone gives 1. "ex:a" gives 3, colon included. "ex.:a" gives 0
// because the run ends at 3 but its last name character ends at 2.
size_t QVXSPARQLScanner::matchPNameNS(std::u16string_view text) {
  if (text.empty()) return 0;
  if (text[0] == ':') return 1;
  size_t length;
  if (!isPrefixNameStartChar(codePointAt(text, 0, &length))) return 0;
  size_t runEnd;
  size_t lastChars = charsOrDotsRun(text, length, &runEnd);
  // The prefix cannot end with "."; the ":" must follow the run directly.
  if (runEnd < text.size() && text[runEnd] == ':' && lastChars == runEnd) return runEnd + 1;
  return 0;
}

size_t QVXSPARQLScanner::matchPNameLN(std::u16string_view text) {
  size_t i = matchPNameNS(text);
  // At least one local character is required, so "ex:" matches as a namespace but gives 0 here.
  return i ? matchPNameLocal(text, i, nullptr) : 0;
}

// Takes the index just after the colon and returns an index into the whole text. In "ex:a.b." from
// 3 the result is 6, leaving the final dot to end the statement. `escaped` may be null and is
// written only on success.
size_t QVXSPARQLScanner::matchPNameLocal(std::u16string_view text, size_t i, bool* escaped) {
  if (i >= text.size()) return 0;
  bool sawEscape = false;
  // First character of the local part: PN_CHARS_U | ':' | [0-9] | PLX.
  size_t length;
  char32_t c = codePointAt(text, i, &length);
  if (c == ':' || (c >= '0' && c <= '9') || isPNCharsU(c)) {
    i += length;
  } else if (size_t plx = plxLength(text, i)) {
    // Only backslash escapes are flagged; a percent sequence is accepted without setting the flag.
    sawEscape = text[i] == '\\';
    i += plx;
  } else {
    return 0;
  }
  // Then (PN_CHARS | '.' | ':' | PLX)*, not ending with '.'.
  size_t lastNonDot = i;
  while (i < text.size()) {
    char16_t unit = text[i];
    if (unit < 128) {
      if (has(unit, kLetter | kDigit | kUnderscore | kHyphen)) {  // ASCII PN_CHARS
        lastNonDot = ++i;
        continue;
      }
      if (unit == '.') {
        ++i;
        continue;
      }
      if (unit == ':') {
        lastNonDot = ++i;
        continue;
      }
      size_t plx = plxLength(text, i);
      // Other ASCII characters, and a percent sign or backslash without a valid sequence after it,
      // end the name here.
      if (!plx) break;
      sawEscape = sawEscape || unit == '\\';
      i += plx;
      lastNonDot = i;
      continue;
    }
    c = codePointAt(text, i, &length);
    if (!isPNChars(c)) break;
    i += length;
    lastNonDot = i;
  }
  if (escaped) *escaped = sawEscape;
  return lastNonDot;
}

// Variables and blank nodes ---------------------------------------------------------------

const std::string& QVXSPARQLScanner::patternVarName() {
  static const std::string pattern =
      bracketed(kPNCharsU + "|[0-9]") +
      bracketed(kPNCharsU + "|[0-9]|\\x{00B7}|[\\x{0300}-\\x{036F}]|[\\x{203F}-\\x{2040}]") + "*";
  return pattern;
}

// Expects the text after the "?" or "$". Hyphens and dots end the name, so "x-1" gives 1.
size_t QVXSPARQLScanner::matchVarName(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char16_t unit = text[i];
    if (unit < 128) {
      if (!has(unit, kLetter | kDigit | kUnderscore)) break;
      ++i;
      continue;
    }
    size_t length;
    char32_t c = codePointAt(text, i, &length);
    bool ok = isPNCharsU(c) ||
              (i > 0 && (c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040)));
    if (!ok) break;
    i += length;
  }
  return i;
}

const std::string& QVXSPARQLScanner::patternBlankNodeLabel() {
  static const std::string pattern =
      "^" + bracketed(kPNCharsU + "|[0-9]") + "(?:(?:" + kPNChars + "|\\.)*" + kPNChars + ")?";
  return pattern;
}

size_t QVXSPARQLScanner::matchBlankNodeLabel(std::u16string_view text) {
  if (text.empty()) return 0;
  size_t length;
  char32_t c = codePointAt(text, 0, &length);
  if (!(isPNCharsU(c) || (c >= '0' && c <= '9'))) return 0;
  size_t runEnd;
  // The run's stopping point is not needed, only its last name character: "b1." gives 2 and the
  // dot remains for the statement.
  return charsOrDotsRun(text, length, &runEnd);
}

// Language tags, directives and words -----------------------------------------------------

const std::string& QVXSPARQLScanner::patternLanguageTag() {
  static const std::string pattern = "[a-zA-Z]+(-[a-zA-Z0-9]+)*\\b";
  return pattern;
}

const std::string& QVXSPARQLScanner::patternDirective() {
  static const std::string pattern = "(prefix|base)\\b";
  return pattern;
}

size_t QVXSPARQLScanner::matchLanguageTag(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && has(text[i], kLetter)) ++i;
  if (i == 0) return 0;
  // Backtracking can only end the match after the letters or after a whole subtag (inside a
  // run the next character is a word character); the longest end with a boundary wins.
  size_t best = boundaryAfterWordChar(text, i) ? i : 0;
  // A hyphen is taken only with a letter or digit after it, so "en-" gives 2. In "en-US_x" the
  // subtag ends at 5 without a boundary, and the earlier end 2 is kept.
  while (i + 1 < text.size() && text[i] == '-' && has(text[i + 1], kLetter | kDigit)) {
    i += 1;
    while (i < text.size() && has(text[i], kLetter | kDigit)) ++i;
    if (boundaryAfterWordChar(text, i)) best = i;
  }
  return best;
}

// The text starts after the "@". The length also tells the two words apart: 6 for prefix, 4 for
// base.
size_t QVXSPARQLScanner::matchDirective(std::u16string_view text) {
  if (size_t n = matchWord(text, u"prefix")) return n;
  return matchWord(text, u"base");
}

const std::string& QVXSPARQLScanner::patternA() {
  static const std::string pattern = "a\\b";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternTrue() {
  static const std::string pattern = "true\\b";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternFalse() {
  static const std::string pattern = "false\\b";
  return pattern;
}
// A colon is a boundary, so this gives 1 for "a:b" as well, where matchPNameLN gives 3. The order
// of trying the two therefore matters.
size_t QVXSPARQLScanner::matchA(std::u16string_view text) { return matchWord(text, u"a"); }
size_t QVXSPARQLScanner::matchTrue(std::u16string_view text) { return matchWord(text, u"true"); }
size_t QVXSPARQLScanner::matchFalse(std::u16string_view text) {
  return matchWord(text, u"false");
}

// IRIs, NIL and ANON ----------------------------------------------------------------------

const std::string& QVXSPARQLScanner::patternIRIRef() {
  static const std::string pattern = "<[^<>\"\\{\\}|\\^`\\x{00}-\\x{20}]*>";
  return pattern;
}

// Text such as "< 5" fails at the space, which separates the less-than operator from an IRI. A
// backslash is not excluded, so escapes are passed over without being decoded. An unclosed IRI
// gives 0.
size_t QVXSPARQLScanner::matchIRIRef(std::u16string_view text) {
  if (text.empty() || text[0] != '<') return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == '>') return i + 1;
    if (c == '<' || has(c, kIRIExcluded)) return 0;
  }
  return 0;
}

const std::string& QVXSPARQLScanner::patternNil() {
  static const std::string pattern = "\\([ \\r\\n\\t]*\\)";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternAnon() {
  static const std::string pattern = "\\[[ \\n\\r\\t]*\\]";
  return pattern;
}

namespace {
// Only blanks may stand between the brackets: "( )" gives 3, while "(1)", or a comment inside,
// gives 0.
size_t matchBracketPair(std::u16string_view text, char16_t open, char16_t close) {
  if (text.empty() || text[0] != open) return 0;
  size_t i = 1;
  while (i < text.size() && has(text[i], kBlank)) ++i;
  return i < text.size() && text[i] == close ? i + 1 : 0;
}
}  // namespace

size_t QVXSPARQLScanner::matchNil(std::u16string_view text) {
  return matchBracketPair(text, '(', ')');
}
size_t QVXSPARQLScanner::matchAnon(std::u16string_view text) {
  return matchBracketPair(text, '[', ']');
}

// Numbers ---------------------------------------------------------------------------------

size_t QVXSPARQLScanner::matchDouble(std::u16string_view text) {
  // No sign is accepted before the number. The three forms are exclusive enough that a failed one
  // can fall through: "1.5" passes the first test, finds no exponent and ends at 0.
  size_t integer = digitRun(text, 0);
  // [0-9]+[.][0-9]*[eE][+-]?[0-9]+
  if (integer && integer < text.size() && text[integer] == '.') {
    // Digits after the point are optional in this form: for "1.e5" the fraction ends at 2 and the
    // exponent at 4.
    size_t fraction = integer + 1 + digitRun(text, integer + 1);
    if (size_t end = exponentEnd(text, fraction)) return end;
  }
  // [.][0-9]+[eE][+-]?[0-9]+
  if (!text.empty() && text[0] == '.') {
    size_t fraction = digitRun(text, 1);
    // With no digits before the point, at least one is needed after it, so ".e5" is not a number.
    if (fraction) {
      if (size_t end = exponentEnd(text, 1 + fraction)) return end;
    }
  }
  // [0-9]+[eE][+-]?[0-9]+
  if (integer) {
    if (size_t end = exponentEnd(text, integer)) return end;
  }
  return 0;
}

size_t QVXSPARQLScanner::matchDecimal(std::u16string_view text) {
  size_t integer = digitRun(text, 0);
  if (integer >= text.size() || text[integer] != '.') return 0;
  size_t fraction = digitRun(text, integer + 1);
  // ".5" gives 2 and "12.50" gives 5, but "1." gives 0 so that the dot can end a statement.
  return fraction ? integer + 1 + fraction : 0;
}

// This also matches the front of longer numbers: "1.5e3" gives 1 here, 3 as a decimal and 5 as a
// double. Trying double, then decimal, then integer finds the whole number.
size_t QVXSPARQLScanner::matchInteger(std::u16string_view text) { return digitRun(text, 0); }

// Runs ------------------------------------------------------------------------------------

const std::string& QVXSPARQLScanner::patternUnescapedDoubleLiteral() {
  static const std::string pattern = "[^\"\\\\]+";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternUnescapedLiteral() {
  static const std::string pattern = "[^'\\\\]+";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternUnescapedIRI() {
  static const std::string pattern = "[^>\\\\]+";
  return pattern;
}
const std::string& QVXSPARQLScanner::patternHexDigits() {
  static const std::string pattern = "[0-9A-Fa-f]+";
  return pattern;
}

// Gives 0 when the first unit is already a stop character and the full size when neither occurs.
// The stop characters are compared as single units, so they must lie in the BMP.
size_t QVXSPARQLScanner::matchRunExcluding(std::u16string_view text, char16_t a, char16_t b) {
  size_t i = 0;
  while (i < text.size() && text[i] != a && text[i] != b) ++i;
  return i;
}

size_t QVXSPARQLScanner::matchHexDigits(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && isHex(text[i])) ++i;
  return i;
}

// Continuation ----------------------------------------------------------------------------

const std::string& QVXSPARQLScanner::patternContinuation() {
  static const std::string pattern = "(?m)(\\[|\\()[\\t\\r\\n ]*$";
  return pattern;
}

// True when a bracket is followed by nothing but blanks up to the end, as in "SELECT ( ". Brackets
// are tried from the left.
bool QVXSPARQLScanner::continuesOnNextLine(std::u16string_view line) {
  auto isLineTerminator = [](char16_t c) {
    // This set is wider than kBlank. U+2028, for example, stops the blank run but still lets "$"
    // match in front of it.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
  };
  for (size_t p = 0; p < line.size(); ++p) {
    if (line[p] != '(' && line[p] != '[') continue;
    size_t runEnd = p + 1;
    while (runEnd < line.size() && has(line[runEnd], kBlank)) ++runEnd;
    if (runEnd == line.size()) return true;
    // "$" holds before a line terminator, except between the CR and LF of a CRLF. The first
    // match from this bracket (greedy, then backtracking) ends before the end: no join.
    for (size_t q = runEnd + 1; q-- > p + 1;) {
      char16_t c = line[q];
      if (isLineTerminator(c) && !(c == '\n' && line[q - 1] == '\r')) return false;
    }
  }
  return false;
}

// Text ------------------------------------------------------------------------------------

void QVXSPARQLScanner::appendUtf8(std::string& out, std::u16string_view text) {
  // Written in place, then cut to size: no growth check per character. The room is a byte
  // a unit (short ASCII text stays in the string's own buffer) until the first unit above
  // 0x7F, then the worst case for the rest (three bytes a unit; a surrogate pair takes four).
  out.resize(out.size() + text.size());
  // Computed after the resize, which may have moved the buffer; it points at the old end of the
  // string.
  char* dest = out.data() + out.size() - text.size();
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  bool roomForAll = false;
  while (p < end) {
    // Most text is ASCII: eight units at a time, the ASCII ones before the first other unit
    // taken. The store stays inside the room made (at least a byte a unit left).
#if defined(__SSE2__)
    if (end - p >= 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i zero = _mm_setzero_si128();
      // Eight bytes are stored even if some units are not ASCII. Only the leading ASCII ones are
      // counted, and the rest are overwritten later or cut off by the last resize.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), _mm_packus_epi16(units, zero));
      __m128i high = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80)));
      // The byte mask has two bits per unit and is inverted so that set bits mark non-ASCII units.
      // If the third unit is the first such one, the lowest set bit is 4 and 4 / 2 leaves two
      // ASCII units. The zero test is needed because __builtin_ctz(0) is undefined.
      unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero))) & 0xFFFF;
      size_t ascii = other ? size_t(__builtin_ctz(other)) / 2 : 8;
      dest += ascii;
      p += ascii;
      // With fewer than eight, p now stands on a non-ASCII unit, and the code below handles it, so
      // the loop advances even when no ASCII was taken.
      if (ascii == 8) continue;
    }
#else
    if (end - p >= 4) {
      uint64_t units;
      // memcpy avoids alignment and aliasing trouble. The mask is the same for each 16-bit lane,
      // so byte order does not affect the test.
      std::memcpy(&units, p, sizeof units);
      if ((units & 0xFF80FF80FF80FF80ull) == 0) {
        dest[0] = char(p[0]);
        dest[1] = char(p[1]);
        dest[2] = char(p[2]);
        dest[3] = char(p[3]);
        dest += 4;
        p += 4;
        continue;
      }
    }
#endif
    char32_t c = *p++;
    if (c < 0x80) {
      *dest++ = char(c);
      continue;
    }
    if (!roomForAll) {
      roomForAll = true;
      // Kept as an offset because the resize may move the buffer and leave dest dangling.
      size_t written = size_t(dest - out.data());
      // p has already passed the current unit, hence the + 1. Room for three bytes a unit is at
      // least what was left before, so this never shrinks the string.
      out.resize(written + 3 * size_t(end - p + 1));
      dest = out.data() + written;
    }
    if (c < 0x800) {
      *dest++ = char(0xC0 | (c >> 6));
      *dest++ = char(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Its four bytes fit in the six
        // reserved for two units.
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        *dest++ = char(0xF0 | (c >> 18));
        *dest++ = char(0x80 | ((c >> 12) & 0x3F));
        *dest++ = char(0x80 | ((c >> 6) & 0x3F));
        *dest++ = char(0x80 | (c & 0x3F));
        continue;
      }
      // Only the lone unit is consumed, so the next one is still read on its own. The replacement
      // falls through to the three-byte form below.
      c = 0xFFFD;  // a lone surrogate
    }
    *dest++ = char(0xE0 | (c >> 12));
    *dest++ = char(0x80 | ((c >> 6) & 0x3F));
    *dest++ = char(0x80 | (c & 0x3F));
  }
  // Drops unused room and leftover bytes from the wide stores. Empty input skips the loop and
  // leaves the string as it was.
  out.resize(size_t(dest - out.data()));
}
