/*
 * Holds the scanner's hand-written recognisers against the regular expressions they must agree
 * with, and its character tests against an ICU set and the regex word class. The recognisers run
 * over a shared corpus of lines from SPARQL test files plus random lines built from awkward
 * pieces; the character tests walk the code points. Seeds are fixed so that a failure can be
 * repeated, and match counts make sure that agreement does not come from patterns that never
 * matched.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLScanner.h"

#include <gtest/gtest.h>
#include <unicode/uniset.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

namespace {

using Scanner = QVXSPARQLScanner;

// Binary mode keeps "\r\n" as it is in the file, which matters because lines are cut at both
// characters. A file that cannot be opened gives an empty string; the line count in corpus() is
// what notices missing data.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Lines as the lexer's string mode cuts them: each ends after "\n" or "\r".
void addLines(std::vector<std::u16string>& out, const std::u16string& text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      // The line end stays with its line, and "\r\n" is cut twice: "a\r\nb" gives "a\r", "\n" and
      // "b".
      out.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // Keeps a last line without a line end. A text that ends in one adds no empty line.
  if (start < text.size()) out.push_back(text.substr(start));
}

// Characters on the edges of every class the recognisers test, and a few of each kind that
// the word boundary treats specially (combining marks, format characters, surrogates).
std::vector<std::u16string> alphabet() {
  std::vector<std::u16string> pieces;
  for (char c = 0x20; c < 0x7F; ++c) pieces.push_back(std::u16string(1, char16_t(c)));
  for (char16_t c : {u'\t', u'\n', u'\r', u'\v', u'\f', u'\0', char16_t(0x1F)}) {
    pieces.push_back(std::u16string(1, c));
  }
  const char32_t edges[] = {0x00B6, 0x00B7, 0x00B8, 0x00BF, 0x00C0, 0x00D6, 0x00D7, 0x00D8,
                            0x00F6, 0x00F7, 0x00F8, 0x00AD, 0x02FF, 0x0300, 0x0301, 0x036F,
                            0x0370, 0x037D, 0x037E, 0x037F, 0x0085, 0x1FFF, 0x2000, 0x200B,
                            0x200C, 0x200D, 0x200E, 0x2028, 0x2029, 0x203E, 0x203F, 0x2040,
                            0x2041, 0x206F, 0x2070, 0x218F, 0x2190, 0x2BFF, 0x2C00, 0x2FEF,
                            0x2FF0, 0x3000, 0x3001, 0xD7FF, 0xE000, 0xF8FF, 0xF900, 0xFDCF,
                            0xFDD0, 0xFDEF, 0xFDF0, 0xFEFF, 0xFFFD, 0xFFFE, 0x0660, 0x0903,
                            0x10000, 0x1D165, 0x1F600, 0xEFFFF, 0xF0000, 0xE0001};
  for (char32_t c : edges) {
    std::string utf8;
    appendUtf8(utf8, c);
    // Code points above 0xFFFF become two units here, so the corpus also holds proper surrogate
    // pairs.
    pieces.push_back(utf8ToUtf16(utf8));
  }
  // Written directly as UTF-16, because a lone surrogate has no valid UTF-8 form to convert from.
  pieces.push_back(u"\xD800");  // lone surrogates
  pieces.push_back(u"\xDC00");
  // Whole words and half-finished escapes are pieces of their own, since single random characters
  // would hardly ever spell "prefix" or a full percent escape.
  for (const char16_t* word : {u"prefix", u"base", u"true", u"false", u"a", u"en", u"-US", u"%4",
                               u"%41", u"\\_", u"\\~", u"\\u", u"ex:", u"1.5", u"e+9", u"\"\"\"",
                               u"'''", u"()", u"( ", u"[ ", u"<a>", u"\\>"}) {
    pieces.push_back(word);
  }
  return pieces;
}

std::vector<std::u16string> corpus() {
  std::vector<std::u16string> lines;
  std::string dir = std::string(QVX_TEST_DATA_DIR) + "/rdf-tests/";
  std::istringstream list(readFile(dir + "lexer-positive-files.txt"));
  for (std::string path; std::getline(list, path);) {
    if (!path.empty()) addLines(lines, utf8ToUtf16(readFile(dir + path)));
  }
  // Checked before the random lines are added, so it counts lines from the files alone and fails
  // if the list or the files were not read.
  EXPECT_GT(lines.size(), 500u);
  std::mt19937 random(20251226);
  auto pieces = alphabet();
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 14);
  for (int i = 0; i < 30000; ++i) {
    std::u16string line;
    for (int n = length(random); n > 0; --n) line += pieces[pick(random)];
    lines.push_back(line);
  }
  return lines;
}

// Built on first use and kept for the later tests, as reading the files and drawing 30000 lines
// for each test would be wasteful.
const std::vector<std::u16string>& sharedCorpus() {
  static const std::vector<std::u16string> lines = corpus();
  return lines;
}

struct Pair {
  const char* name;
  std::string pattern;
  // Returns the number of UTF-16 units matched at the start of the text, and 0 for no match.
  std::function<size_t(std::u16string_view)> handWritten;
};

TEST(QVXSPARQLScanner, HandWrittenRecognisersAgreeWithThePatterns) {
  const std::vector<Pair> pairs = {
      {"PNAME_LN", Scanner::patternPNameLN(), Scanner::matchPNameLN},
      {"PNAME_NS", Scanner::patternPNameNS(), Scanner::matchPNameNS},
      {"VARNAME", Scanner::patternVarName(), Scanner::matchVarName},
      {"blank node label", Scanner::patternBlankNodeLabel(), Scanner::matchBlankNodeLabel},
      {"language tag", Scanner::patternLanguageTag(), Scanner::matchLanguageTag},
      {"directive", Scanner::patternDirective(), Scanner::matchDirective},
      {"a", Scanner::patternA(), Scanner::matchA},
      {"true", Scanner::patternTrue(), Scanner::matchTrue},
      {"false", Scanner::patternFalse(), Scanner::matchFalse},
      {"IRI reference", Scanner::patternIRIRef(), Scanner::matchIRIRef},
      {"NIL", Scanner::patternNil(), Scanner::matchNil},
      {"ANON", Scanner::patternAnon(), Scanner::matchAnon},
      {"r_DOUBLE", std::string(r_DOUBLE), Scanner::matchDouble},
      {"r_DECIMAL", std::string(r_DECIMAL), Scanner::matchDecimal},
      {"r_INTEGER", std::string(r_INTEGER), Scanner::matchInteger},
      {"double-quoted run", Scanner::patternUnescapedDoubleLiteral(),
       [](std::u16string_view t) { return Scanner::matchRunExcluding(t, '"', '\\'); }},
      {"single-quoted run", Scanner::patternUnescapedLiteral(),
       [](std::u16string_view t) { return Scanner::matchRunExcluding(t, '\'', '\\'); }},
      {"IRI run", Scanner::patternUnescapedIRI(),
       [](std::u16string_view t) { return Scanner::matchRunExcluding(t, '>', '\\'); }},
      {"hex digits", Scanner::patternHexDigits(), Scanner::matchHexDigits},
  };
  const auto& lines = sharedCorpus();
  for (const auto& pair : pairs) {
    const Regex& regex = Regex::shared(pair.pattern);
    ASSERT_TRUE(regex.isValid()) << pair.name << ": " << regex.error();
    size_t matches = 0;
    size_t mismatches = 0;
    for (const auto& line : lines) {
      // Starting at each offset tests a recogniser on all the tails of a line, so one line gives
      // many different beginnings.
      for (size_t offset = 0; offset < line.size(); ++offset) {
        // ICU cannot start a region inside a surrogate pair; the lexer never stands there
        // after a recogniser that succeeded.
        if (offset > 0 && line[offset] >= 0xDC00 && line[offset] <= 0xDFFF &&
            line[offset - 1] >= 0xD800 && line[offset - 1] <= 0xDBFF) {
          continue;
        }
        // No match and an empty match both become 0, which is also all that the hand-written side
        // can express.
        size_t expected = regex.matchAtStart(line, offset).value_or(0);
        size_t actual = pair.handWritten(std::u16string_view(line).substr(offset));
        if (expected) ++matches;
        // Only differing results raise the counter, and after five reports per recogniser the rest
        // are counted silently, so a broken one does not flood the output.
        if (expected != actual && ++mismatches <= 5) {
          ADD_FAILURE() << pair.name << " at " << offset << " of \"" << utf16ToUtf8(line)
                        << "\": pattern " << expected << ", hand-written " << actual;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << pair.name;
    // Without this a pattern that never matches the corpus would agree with a recogniser that
    // always returns 0.
    EXPECT_GT(matches, 10u) << pair.name << " is not exercised";
  }
}

TEST(QVXSPARQLScanner, ContinuationTestAgreesWithThePattern) {
  const Regex& regex = Regex::shared(Scanner::patternContinuation());
  ASSERT_TRUE(regex.isValid()) << regex.error();
  std::vector<std::u16string> texts = sharedCorpus();
  // Joined lines with brackets, blanks and every kind of line end.
  const std::u16string pieces[] = {u"(", u"[", u" ", u"\t", u"\r", u"\n", u"\r\n", u"x", u")",
                                   u"\v", u"\f", u"\x85", u"\u2028", u"\u2029", u"]"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int i = 0; i < 20000; ++i) {
    std::u16string text;
    for (int n = 1 + int(random() % 8); n > 0; --n) text += pieces[pick(random)];
    texts.push_back(text);
  }
  // Counts the texts that do continue, so that the test cannot pass on negative cases alone.
  size_t joins = 0;
  for (const auto& text : texts) {
    auto match = regex.firstMatch(text);
    // The match has to reach the very end of the text; one that stops before a trailing character
    // does not mean that the line continues.
    bool expected = match && match->end() == text.size();
    joins += expected;
    EXPECT_EQ(Scanner::continuesOnNextLine(text), expected) << utf16ToUtf8(text);
  }
  EXPECT_GT(joins, 100u);
}

TEST(QVXSPARQLScanner, StartCharactersAgreeWithTheSetForEveryCodePoint) {
  const icu::UnicodeSet& set = SPARQLPrefixNameStartChar();
  // Surrogate code points are included, as both sides take a plain number. The assertion ends the
  // test at the first difference instead of reporting up to 1114112 of them.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(Scanner::isPrefixNameStartChar(c), bool(set.contains(UChar32(c)))) << uint32_t(c);
  }
}

TEST(QVXSPARQLScanner, WordCharactersAgreeWithTheRegexWordClass) {
  const Regex& word = Regex::shared("\\w");
  // Tests each code point up to 0x3000 and every 17th after that to save time. Since 17 is odd,
  // the samples do not keep falling on the same place within blocks of 16 or 256.
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 17)) {
    // Surrogates are left out because the regex side is given UTF-8, which cannot carry them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    appendUtf8(utf8, c);
    ASSERT_EQ(Scanner::isWordChar(c), word.matchesEntirely(std::string_view(utf8))) << uint32_t(c);
  }
}

}  // namespace
