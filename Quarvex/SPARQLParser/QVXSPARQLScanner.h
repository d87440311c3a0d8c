#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The lexer's recognisers written out by hand. Each `match...` answers what the ICU pattern
// returned by the matching `pattern...` answers when tested at the start of `text` (its
// first match beginning at offset 0): the length of that match, or 0 when there is none
// (no pattern here matches the empty text). The lexer calls these on its line buffer; the
// pattern texts exist so that tests can hold both against each other on a corpus.
class QVXSPARQLScanner {
 public:
  // Prefixed names: PNAME_LN and PNAME_NS.
  static const std::string& patternPNameLN();
  static const std::string& patternPNameNS();
  static size_t matchPNameLN(std::u16string_view text);
  static size_t matchPNameNS(std::u16string_view text);
  // The local part of PNAME_LN from `from` (just behind the ":" that matchPNameNS ended
  // with): where the name ends, or 0. `escaped` (optional) tells whether it holds a "\\"
  // escape.
  static size_t matchPNameLocal(std::u16string_view text, size_t from, bool* escaped);

  // A variable name after "?" or "$" (VARNAME).
  static const std::string& patternVarName();
  static size_t matchVarName(std::u16string_view text);

  // A blank-node label after "_:" (BLANK_NODE_LABEL without its "_:": inner dots allowed,
  // never a trailing one).
  static const std::string& patternBlankNodeLabel();
  static size_t matchBlankNodeLabel(std::u16string_view text);

  // After "@": a language tag, and the two directive words.
  static const std::string& patternLanguageTag();
  static const std::string& patternDirective();
  static size_t matchLanguageTag(std::u16string_view text);
  static size_t matchDirective(std::u16string_view text);

  // The words a, true and false, each followed by a word boundary.
  static const std::string& patternA();
  static const std::string& patternTrue();
  static const std::string& patternFalse();
  static size_t matchA(std::u16string_view text);
  static size_t matchTrue(std::u16string_view text);
  static size_t matchFalse(std::u16string_view text);

  // "<" ... ">" without the characters an IRI reference excludes (a backslash may stand).
  static const std::string& patternIRIRef();
  static size_t matchIRIRef(std::u16string_view text);

  // "(" blanks ")" and "[" blanks "]".
  static const std::string& patternNil();
  static const std::string& patternAnon();
  static size_t matchNil(std::u16string_view text);
  static size_t matchAnon(std::u16string_view text);

  // The three number patterns (r_DOUBLE, r_DECIMAL, r_INTEGER).
  static size_t matchDouble(std::u16string_view text);
  static size_t matchDecimal(std::u16string_view text);
  static size_t matchInteger(std::u16string_view text);

  // Runs inside strings and IRIs, and the digits of \u and \U escapes.
  static const std::string& patternUnescapedDoubleLiteral();
  static const std::string& patternUnescapedLiteral();
  static const std::string& patternUnescapedIRI();
  static const std::string& patternHexDigits();
  static size_t matchRunExcluding(std::u16string_view text, char16_t a, char16_t b);
  static size_t matchHexDigits(std::u16string_view text);

  // The continuation test of string mode: whether the first match of the pattern (an
  // opening bracket or parenthesis, then blanks to the end of a line; "$" matching at every
  // line end) ends exactly at the end of `line`.
  static const std::string& patternContinuation();
  static bool continuesOnNextLine(std::u16string_view line);

  // Character classes, by code point.
  static bool isPrefixNameStartChar(char32_t c) {  // PN_CHARS_BASE
    if (c < 128) return char32_t((c | 0x20) - 'a') < 26;
    return isNonAsciiPrefixNameStartChar(c);
  }
  static bool isPNCharsU(char32_t c) { return c == '_' || isPrefixNameStartChar(c); }
  static bool isPNChars(char32_t c) {
    if (c < 128) {
      return char32_t((c | 0x20) - 'a') < 26 || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040) ||
           isNonAsciiPrefixNameStartChar(c);
  }
  // The ICU word-character set that "\b" tests against.
  static bool isWordChar(char32_t c);

  // The code point at `index` (a lone surrogate stands for itself) and its length in units.
  static char32_t codePointAt(std::u16string_view text, size_t index, size_t* length) {
    char16_t unit = text[index];
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() &&
        text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
      *length = 2;
      return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
    }
    *length = 1;
    return unit;
  }

  // Appends UTF-16 text as UTF-8 (a lone surrogate becomes U+FFFD).
  static void appendUtf8(std::string& out, std::u16string_view text);

 private:
  static bool isNonAsciiPrefixNameStartChar(char32_t c);
};
