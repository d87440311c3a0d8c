/*
 * Splits SPARQL text, from a string or a file descriptor, into tokens handed out one at a time
 * with one token of lookahead. Input is decoded to UTF-16 and worked on through a window of about
 * a line, from pos_ to lineEnd_. getTokenInternal looks at the first unit of the window and picks
 * a recogniser, which matches against the window, moves pos_ with consume or consumeSameLine and
 * ends in newToken or throwError. A null token stands for both the end of input and an error;
 * errorRaised_ tells the two apart inside, and the filled error place does so for the caller.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

#include <fcntl.h>
#include <unistd.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Text.h"
#include "Quarvex/SPARQLParser/QVXSPARQLScanner.h"

namespace {

using T = QVXSPARQLTokenType;
using Scanner = QVXSPARQLScanner;

// Both the size chunk_ is given in the constructor and the count asked of each read, so the two
// uses have to stay equal or a read could run past the storage.
constexpr size_t kChunkSize = 2048;
constexpr const char* kDomain = "us.ombrel.sparql.lexer";

inline bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The keyword list split by first letter, each part in the list's order, so that a word is
// compared only with the keywords that can match it (same first match as the whole walk).
struct KeywordIndex {
  std::array<std::vector<const std::string*>, 26> byLetter;
  KeywordIndex() {
    for (const auto& keyword : QVXSPARQLKeywords()) {
      // Slot 0 is "A" and slot 25 is "Z", so a keyword has to begin with a capital letter; another
      // first character would index outside the array. The stored pointers stay good because the
      // list is a function's static that is not changed after it is built.
      byLetter[size_t(keyword[0] - 'A')].push_back(&keyword);
    }
  }
};

const KeywordIndex& keywordIndex() {
  static const KeywordIndex index;
  return index;
}

// One-character tokens by ASCII code, -1 for none.
struct CharTokenTable {
  std::array<int8_t, 128> kinds;
  CharTokenTable() {
    kinds.fill(-1);
    for (const auto& [character, kind] : SPARQLCharTokens()) {
      // The key has to be an ASCII character to stay inside the 128 slots, and the token kind has
      // to lie between 0 and 127: it is kept in a signed byte whose negative value means that
      // there is no token.
      kinds[size_t(character[0])] = int8_t(kind);
    }
  }
};

const CharTokenTable& charTokenTable() {
  static const CharTokenTable table;
  return table;
}

// Only the text is folded, so the word must be given in capitals. This is a plain prefix test that
// does not look at what follows: "select?x" begins with "SELECT" and so matches.
bool startsWithIgnoringAsciiCase(std::u16string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i) {
    char16_t c = text[i];
    if (c >= 'a' && c <= 'z') c = char16_t(c - 'a' + 'A');
    if (c != char16_t(static_cast<unsigned char>(upperWord[i]))) return false;
  }
  return true;
}

// Strict UTF-8 to UTF-16 into `dest` (room for `size` units): the number of units written, or
// -1 at the first ill-formed sequence (`*badOffset` then gives its byte offset).
ptrdiff_t decodeUtf8Into(const char* data, size_t size, char16_t* dest, size_t* badOffset) {
  char16_t* start = dest;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, the ASCII ones before the first other byte taken. The stores
    // stay inside `dest`'s room: a unit a byte, and fewer units than bytes before here.
    if (size - i >= 16) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      __m128i zero = _mm_setzero_si128();
      // All sixteen bytes are widened by pairing each with a zero byte, even those behind the
      // first non-ASCII one. The surplus units do no harm: `dest` moves on only past the ASCII
      // ones, and later output overwrites the rest.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 8), _mm_unpackhi_epi8(block, zero));
      // The mask has one bit for each byte with its top bit set, so the number of trailing zeros
      // is the number of ASCII bytes in front. For "ab" followed by a two-byte character the
      // lowest set bit is 2, and two units are kept. A zero mask is handled apart because counting
      // the trailing zeros of 0 is undefined.
      unsigned high = unsigned(_mm_movemask_epi8(block));
      size_t ascii = high ? size_t(__builtin_ctz(high)) : 16;
      dest += ascii;
      i += ascii;
      if (ascii == 16) continue;
    }
#endif
    uint8_t byte = bytes[i];
    if (byte < 0x80) {
      *dest++ = byte;
      ++i;
      continue;
    }
    int32_t offset = int32_t(i);
    UChar32 c;
    // Moves `offset` behind the sequence and makes `c` negative if it is ill-formed. `i` still
    // points at the start of the sequence then, which is the offset reported.
    U8_NEXT(bytes, offset, int32_t(size), c);
    if (c < 0) {
      if (badOffset) *badOffset = i;
      return -1;
    }
    i = size_t(offset);
    // A character above U+FFFF takes two units but came from four bytes, so the units never
    // outnumber the bytes. That bound is why callers need only a unit of room for each input byte.
    if (c <= 0xFFFF) {
      *dest++ = char16_t(c);
    } else {
      *dest++ = char16_t(U16_LEAD(c));
      *dest++ = char16_t(U16_TRAIL(c));
    }
  }
  return dest - start;
}

bool decodeUtf8(const char* data, size_t size, std::u16string& out, size_t* badOffset = nullptr) {
  // One unit a byte is the upper bound; the second resize cuts the string to what was written, or
  // to nothing when the input is ill-formed.
  out.resize(size);
  ptrdiff_t units = decodeUtf8Into(data, size, out.data(), badOffset);
  out.resize(units < 0 ? 0 : size_t(units));
  return units >= 0;
}

// Editors often begin a UTF-8 file with a byte-order mark; it is not part of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutByteOrderMark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// Copies ASCII text into `out` (room for its size): false, with `out` undefined, when a unit
// is above 0x7F.
bool narrowAscii(std::u16string_view text, char* out) {
  size_t i = 0;
  char16_t high = 0;
#if defined(__SSE2__)
  __m128i highBits = _mm_setzero_si128();
  for (; i + 8 <= text.size(); i += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Collects the bits of all units, so that one test after the loop replaces a test in each
    // round. Packing clamps units above 0xFF and so spoils them, which is why the output counts
    // only when the function returns true.
    highBits = _mm_or_si128(highBits, units);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(units, _mm_setzero_si128()));
  }
  // A lane compares equal to zero when none of its units had a bit above 0x7F. All eight lanes
  // equal gives the mask 0xFFFF and leaves `high` at 0; any other mask makes it 1, and the tail
  // loop below can only add bits to it.
  high = char16_t(_mm_movemask_epi8(_mm_cmpeq_epi16(
             _mm_and_si128(highBits, _mm_set1_epi16(int16_t(0xFF80))), _mm_setzero_si128())) !=
         0xFFFF);
#endif
  for (; i < text.size(); ++i) {
    high |= text[i] & 0xFF80;
    out[i] = char(text[i]);
  }
  return high == 0;
}

std::string utf8(std::u16string_view text) {
  // Token texts are mostly short and ASCII: built from a buffer on the stack in one step.
  char local[64];
  // The size test comes first because narrowAscii writes a byte for each unit without checking the
  // room. A longer or non-ASCII text takes the general way below, where the reserve is only a
  // starting size.
  if (text.size() <= sizeof local && narrowAscii(text, local)) {
    return std::string(local, text.size());
  }
  std::string out;
  out.reserve(text.size());
  Scanner::appendUtf8(out, text);
  return out;
}

// The offset of the first of `a`, `b` and `c` in `text`, or its size.
size_t findFirstOf(std::u16string_view text, char16_t a, char16_t b, char16_t c) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(int16_t(a));
  const __m128i vb = _mm_set1_epi16(int16_t(b));
  const __m128i vc = _mm_set1_epi16(int16_t(c));
  for (; i + 8 <= text.size(); i += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, va), _mm_cmpeq_epi16(units, vb)),
                                _mm_cmpeq_epi16(units, vc));
    // The mask has two bits for each unit, so the bit position is halved: a hit in unit 3 sets
    // bits 6 and 7, the first set bit is 6, and the offset added is 3.
    if (unsigned mask = unsigned(_mm_movemask_epi8(hits))) return i + size_t(__builtin_ctz(mask)) / 2;
  }
#endif
  for (; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b || text[i] == c) return i;
  }
  return i;
}

// A character for a message: a lone surrogate becomes U+FFFD, so messages stay valid UTF-8.
std::string shownCharacter(char32_t c) {
  std::string out;
  appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t(0xFFFD) : c);
  return out;
}

// Right only for hexadecimal digits, since whatever is not a decimal digit or a capital is taken
// as "a" to "f". Check the digits with Scanner::matchHexDigits before the result is used.
int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

}  // namespace

// Tables ----------------------------------------------------------------------------------

const std::vector<std::string>& QVXSPARQLKeywords() {
  // The order matters because getKeyword takes the first entry the text begins with. "ASC" and
  // "ASK" stand before "AS", "MINUS" and "MINUTES" before "MIN", and "STRLEN" before "STR"; with
  // "AS" in front, "ASK" would come out as "AS" with a "K" left over.
  static const std::vector<std::string> keywords = {
      "ABS", "ADD", "ALL", "ASC", "ASK", "AS", "AVG", "BASE", "BIND", "BNODE", "BOUND", "BY",
      "CEIL", "CLEAR", "COALESCE", "CONCAT", "CONSTRUCT", "CONTAINS", "COPY", "COUNT",
      "CREATE", "DATATYPE", "DAY", "DEFAULT", "DELETE", "DELETE WHERE", "DESCRIBE", "DESC",
      "DISTINCT", "DROP", "ENCODE_FOR_URI", "EXISTS", "FILTER", "FLOOR", "FROM", "GRAPH",
      "GROUP_CONCAT", "GROUP", "HAVING", "HOURS", "IF", "INSERT", "DATA", "INTO", "IN", "IRI",
      "ISBLANK", "ISIRI", "ISLITERAL", "ISNUMERIC", "ISURI", "LANGMATCHES", "LANG", "LCASE",
      "LIMIT", "LOAD", "MAX", "MD5", "MINUS", "MINUTES", "MIN", "MONTH", "MOVE", "NAMED", "NOT",
      "NOW", "OFFSET", "OPTIONAL", "ORDER", "PREFIX", "RAND", "REDUCED", "REGEX", "REPLACE",
      "ROUND", "SAMETERM", "SAMPLE", "SECONDS", "SELECT", "SEPARATOR", "SERVICE", "SHA1",
      "SHA256", "SHA384", "SHA512", "SILENT", "STRAFTER", "STRBEFORE", "STRDT", "STRENDS",
      "STRLANG", "STRLEN", "STRSTARTS", "STRUUID", "STR", "SUBSTR", "SUM", "TIMEZONE", "TO",
      "TZ", "UCASE", "UNDEF", "UNION", "URI", "USING", "UUID", "VALUES", "WHERE", "WITH",
      "YEAR",
  };
  return keywords;
}

// Keys are single ASCII characters, as CharTokenTable reads only the first one. Characters that
// may begin a longer operator, such as "<", "!" or "|", are left out and have recognisers of their
// own; "(", "[" and "." are here, but the dispatcher first tries NIL, ANON and a number for them.
const std::unordered_map<std::string, QVXSPARQLTokenType>& SPARQLCharTokens() {
  static const std::unordered_map<std::string, QVXSPARQLTokenType> table = {
      {",", T::COMMA},    {".", T::DOT},      {"=", T::EQUALS},    {"{", T::LBRACE},
      {"[", T::LBRACKET}, {"(", T::LPAREN},   {"-", T::MINUS},     {"+", T::PLUS},
      {"}", T::RBRACE},   {"]", T::RBRACKET}, {")", T::RPAREN},    {";", T::SEMICOLON},
      {"/", T::SLASH},    {"*", T::STAR},
  };
  return table;
}

// These are the ranges of PN_CHARS_BASE in the SPARQL grammar, so digits, "_" and ":" are not
// among them. The set is built once, frozen so that threads can share it for reading, and not
// deleted, so it stays usable while other statics are being destroyed.
const icu::UnicodeSet& SPARQLPrefixNameStartChar() {
  static const icu::UnicodeSet* set = [] {
    auto* s = new icu::UnicodeSet();
    s->add('A', 'Z').add('a', 'z');
    const UChar32 ranges[][2] = {
        {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02FF}, {0x0370, 0x037D},
        {0x037F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
    };
    for (const auto& range : ranges) s->add(range[0], range[1]);
    s->freeze();
    return s;
  }();
  return *set;
}

// Creation --------------------------------------------------------------------------------

QVXSPARQLLexer::QVXSPARQLLexer() {
  // Build the shared tables before any lexing, whichever thread comes first.
  keywordIndex();
  charTokenTable();
}

// Decodes the whole text at once. Ill-formed input does not fail here: the good lines are kept,
// and the truncated flag makes readNextLine raise the error once they are used up, so the tokens
// before the bad line still come out.
QVXSPARQLLexer::QVXSPARQLLexer(std::string_view text) : QVXSPARQLLexer() {
  text = withoutByteOrderMark(text);
  std::u16string decoded;
  decoded.reserve(text.size());
  size_t bad = 0;
  bool valid = decodeUtf8(text.data(), text.size(), decoded, &bad);
  if (!valid) {
    // Keep the lines before the one with the bad byte; the error is reported there.
    size_t lineStart = text.find_last_of("\r\n", bad == 0 ? std::string_view::npos : bad - 1);
    // For "a", a line feed, "b" and a bad byte, `bad` is 3, the search backwards from 2 finds the
    // line feed at 1, and the kept text is the first 2 bytes. A bad byte at offset 0, or one on
    // the first line, keeps nothing.
    lineStart = (bad == 0 || lineStart == std::string_view::npos) ? 0 : lineStart + 1;
    decoded.clear();
    decodeUtf8(text.data(), lineStart, decoded);
  }
  setString(std::move(decoded), !valid);
}

// The text is UTF-16 already and is copied without a check, so a lone surrogate can reach the
// recognisers; shownCharacter allows for that in messages.
QVXSPARQLLexer::QVXSPARQLLexer(std::u16string_view text) : QVXSPARQLLexer() {
  setString(std::u16string(text), false);
}

QVXSPARQLLexer::QVXSPARQLLexer(int fileDescriptor) : QVXSPARQLLexer() {
  fileMode_ = true;
  fd_ = fileDescriptor;
  // A negative descriptor counts as a file that has ended already: the lexer then gives the end of
  // input, not a read error.
  fileEnded_ = fileDescriptor < 0;
  if (fileDescriptor >= 0) {
    // Sequential read-ahead; a failure only costs speed.
    (void)posix_fadvise(fileDescriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    chunk_.resize(kChunkSize);
  }
}

void QVXSPARQLLexer::setString(std::u16string text, bool truncated) {
  fileMode_ = false;
  fd_ = -1;
  string_ = std::move(text);
  stringPos_ = 0;
  stringTruncated_ = truncated;
  pos_ = lineEnd_ = 0;
  consumedStart_ = 0;
  line_ = 1;
  column_ = 1;
  character_ = 0;
  comments_ = true;
}

QVXSPARQLLexer& QVXSPARQLLexer::reinitWithString(std::string_view text) {
  // Has to come before setString replaces the text that base() points into. What the unfinished
  // token has consumed is kept for remainingContent.
  consumedPrefix_.append(base() + consumedStart_, pos_ - consumedStart_);
  // A second lexer is made only for its decoding: it drops the byte-order mark and cuts the text
  // at an ill-formed line, and its string and truncated flag are then taken over.
  QVXSPARQLLexer fresh(text);
  setString(std::move(fresh.string_), fresh.stringTruncated_);
  pendingInputError_.clear();
  return *this;
}

QVXSPARQLLexer& QVXSPARQLLexer::reinitWithString(std::u16string_view text) {
  consumedPrefix_.append(base() + consumedStart_, pos_ - consumedStart_);
  setString(std::u16string(text), false);
  pendingInputError_.clear();
  return *this;
}

// The line buffer -------------------------------------------------------------------------

void QVXSPARQLLexer::readNextLine() {
  // What the current token consumed of the old line stays on record.
  if (consumedStart_ < lineEnd_) {
    consumedPrefix_.append(base() + consumedStart_, lineEnd_ - consumedStart_);
  }
  if (fileMode_) {
    readFileLine();
    pos_ = consumedStart_ = 0;
    lineEnd_ = lineLength_;
    return;
  }
  const size_t end = string_.size();
  const char16_t* text = string_.data();
  // In string mode the window slides over string_ and nothing is copied. A line ends behind either
  // break character, so "\r\n" gives one line ending in "\r" and then a line holding only "\n".
  size_t start = stringPos_;
  while (stringPos_ < end) {
    char16_t c = text[stringPos_++];
    if (c == '\n' || c == '\r') break;
  }
  pos_ = consumedStart_ = start;
  lineEnd_ = stringPos_;
  // Nothing was left to read, so the lines kept by the constructor are used up and its error is
  // now due. Clearing the flag makes it come up only once.
  if (start == stringPos_ && stringTruncated_) {
    stringTruncated_ = false;
    pendingInputError_ = "Invalid UTF-8 in input";
  }
  // A line that ends with "(" or "[" and blanks is joined with the lines that follow, up to
  // and including the first that holds more than blanks, so that NIL and ANON may span
  // lines. Once joined, the test can only hold again while the added lines are blank.
  if (stringPos_ < end &&
      Scanner::continuesOnNextLine(std::u16string_view(text + start, stringPos_ - start))) {
    // For "(", an empty line and then ") ?x", the first round adds the empty line and goes on, and
    // the second adds ") ?x" and stops. The window then holds all three lines, and matchNil can
    // see both brackets.
    while (stringPos_ < end) {
      bool blanksOnly = true;
      while (stringPos_ < end) {
        char16_t c = text[stringPos_++];
        if (!isBlank(c)) blanksOnly = false;
        if (c == '\n' || c == '\r') break;
      }
      if (!blanksOnly) break;
    }
    lineEnd_ = stringPos_;
  }
}

// Leaves the next line decoded in lineStorage_, with its length in lineLength_. A length of 0
// means the end of the file or a failure, and pendingInputError_ tells which.
void QVXSPARQLLexer::readFileLine() {
  lineLength_ = 0;
  lineBytes_.clear();
  while (!fileEnded_) {
    if (chunkPos_ == chunkEnd_) {
      ssize_t count = ::read(fd_, chunk_.data(), kChunkSize);
      if (count < 0) {
        // A read interrupted by a signal is tried again. Any other failure ends the file and drops
        // the part of the line gathered so far, so that no token is made from half a line.
        if (errno == EINTR) continue;
        pendingInputError_ = stringWithFormat("Read error: %@", std::strerror(errno));
        fileEnded_ = true;
        lineBytes_.clear();
        return;
      }
      if (count == 0) {
        fileEnded_ = true;
        break;
      }
      chunkPos_ = 0;
      chunkEnd_ = size_t(count);
    }
    const char* pending = chunk_.data() + chunkPos_;
    size_t size = chunkEnd_ - chunkPos_;
    // A line ends at "\n"; at "\r" only where the pending bytes hold no "\n" at all.
    const void* lineBreak = std::memchr(pending, '\n', size);
    if (!lineBreak) lineBreak = std::memchr(pending, '\r', size);
    if (lineBreak) {
      size_t take = size_t(static_cast<const char*>(lineBreak) - pending) + 1;
      chunkPos_ += take;
      if (lineBytes_.empty()) {
        // The whole line lies in the chunk: decode it in place.
        decodeLine(pending, take);
        return;
      }
      lineBytes_.append(pending, take);
      break;
    }
    // No break in the pending bytes, so they are set aside and the next chunk is read. With full
    // reads, a line of 5000 bytes that starts a chunk is put together from 2048, 2048 and 904
    // bytes.
    lineBytes_.append(pending, size);
    chunkPos_ = chunkEnd_;
  }
  // Reached with a line gathered from several chunks, with a last line that has no break, or with
  // nothing at the end of the file, which decodes to length 0.
  decodeLine(lineBytes_.data(), lineBytes_.size());
}

void QVXSPARQLLexer::decodeLine(const char* bytes, size_t size) {
  if (atFileStart_) {
    // The mark never holds a line break, so the first line holds all of it.
    atFileStart_ = false;
    std::string_view line = withoutByteOrderMark(std::string_view(bytes, size));
    bytes = line.data();
    size = line.size();
  }
  // The storage only grows, so that decoding never clears it first.
  if (lineStorage_.size() < size) lineStorage_.resize(std::max(size, 2 * lineStorage_.size()));
  ptrdiff_t units = decodeUtf8Into(bytes, size, lineStorage_.data(), nullptr);
  // The whole line is given up, not just its end, and no more is read. String mode does the same,
  // so both report the error after the tokens of the lines before.
  if (units < 0) {
    lineLength_ = 0;
    pendingInputError_ = "Invalid UTF-8 in input";
    fileEnded_ = true;
  } else {
    lineLength_ = size_t(units);
  }
}

// Gives the next unit without consuming it, or -1 when there is no more input. It may bring in a
// new line, so take views from buf() or base() after this call, not before it.
int QVXSPARQLLexer::peekChar() {
  fillBuffer();
  return bufferEmpty() ? -1 : base()[pos_];
}

// Returns one UTF-16 unit, not a whole character: of a character beyond the basic plane it gives
// the high surrogate, and takeEscapedCharacter fetches the other half.
int QVXSPARQLLexer::getCharFillBuffer() {
  fillBuffer();
  if (bufferEmpty()) return -1;
  char16_t c = base()[pos_];
  consume(1);
  return c;
}

// Only for text known to hold no line feed, since line_ is left alone. Where one may occur, as in
// string contents, consume has to be used or later error positions will be off.
void QVXSPARQLLexer::consumeSameLine(size_t count) {
  pos_ += count;
  character_ += count;
  column_ += count;
}

void QVXSPARQLLexer::consume(size_t count) {
  const char16_t* p = base() + pos_;
  // Only the line feeds count: the column starts again behind the last one.
  size_t lastBreak = count;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi16('\n');
  for (; i + 8 <= count; i += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lineFeed)));
    if (mask) {
      // Each line feed sets two mask bits, hence the halving. One in unit 5 sets bits 10 and 11:
      // the bit count 2 gives one line, and the highest bit, 11, halves to 5.
      line_ += uint64_t(__builtin_popcount(mask)) / 2;
      lastBreak = i + size_t(31 - __builtin_clz(mask)) / 2;
    }
  }
#endif
  for (; i < count; ++i) {
    if (p[i] == '\n') {
      ++line_;
      lastBreak = i;
    }
  }
  // `lastBreak` equal to `count` means that no line feed was seen. Otherwise the column is counted
  // from the last one: for "ab", a line feed and "cd", `count` is 5 and `lastBreak` is 2, so the
  // next character is at column 3.
  column_ = lastBreak == count ? column_ + count : count - lastBreak;
  pos_ += count;
  character_ += count;
}

void QVXSPARQLLexer::skipCharacter() {
  if (bufferEmpty()) return;
  size_t length;
  Scanner::codePointAt(buf(), 0, &length);
  consume(length);
}

// The error is raised first so that its position and buffer text still show the offending
// character. Skipping it afterwards keeps the next call from failing at the same place again.
QVXSPARQLTokenPtr QVXSPARQLLexer::throwErrorSkipping(std::string message, Error* error) {
  throwError(std::move(message), error);
  skipCharacter();
  return nullptr;
}

bool QVXSPARQLLexer::readWord(std::u16string_view word, Error* error) {
  while (lineEnd_ - pos_ < word.size()) {
    // A refill that adds nothing means that no more can be had, which ends the loop. Without this
    // test a single "&" at the end of the input would be waited on forever.
    size_t before = lineEnd_ - pos_;
    fillBuffer();
    if (lineEnd_ - pos_ == before) {
      throwErrorSkipping(
          stringWithFormat("Expected '%@', but not enough read-ahead data available", utf8(word)),
          error);
      return false;
    }
  }
  if (buf().substr(0, word.size()) != word) {
    throwErrorSkipping(stringWithFormat("Expected '%@'", utf8(word)), error);
    return false;
  }
  consume(word.size());
  return true;
}

// On success at least `count` units lie in the window and none has been consumed, so the caller
// can take a view of them and then consume them itself.
bool QVXSPARQLLexer::readLength(size_t count, Error* error) {
  while (lineEnd_ - pos_ < count) {
    size_t before = lineEnd_ - pos_;
    fillBuffer();
    if (lineEnd_ - pos_ == before) break;
  }
  if (lineEnd_ - pos_ < count) {
    throwError(stringWithFormat("Expecting %lu bytes but only %lu remaining", uint64_t(count),
                                uint64_t(lineEnd_ - pos_)),
               error);
    return false;
  }
  return true;
}

// Tokens and errors -----------------------------------------------------------------------

void QVXSPARQLLexer::beginToken() {
  startLine_ = line_;
  startColumn_ = column_;
  startCharacter_ = character_;
  consumedPrefix_.clear();
  consumedStart_ = pos_;
}

QVXSPARQLTokenPtr QVXSPARQLLexer::makeToken(QVXSPARQLTokenType type, std::string&& arg0,
                                            std::string* arg1) {
  // Offset and length count UTF-16 units from the start of the text: in "SELECT ?x" the variable
  // gets offset 7 and length 2. All of the token must therefore be consumed before newToken is
  // called.
  TextRange range{size_t(startCharacter_), size_t(character_ - startCharacter_)};
  // Remembered for getLanguage, where "@base" or "@prefix" right after a string is a language tag
  // and not a directive. Blanks make no token, so they leave this as it is.
  afterString_ = type == T::STRING1D || type == T::STRING1S || type == T::STRING3D ||
                 type == T::STRING3S;
  consumedPrefix_.clear();
  consumedStart_ = pos_;
  // A spare held only here cannot be reached by anyone else, so refilling it is safe.
  for (auto& spare : spareTokens_) {
    if (spare && spare.use_count() == 1) {
      // Whatever the last other holder did with it comes before the refill.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (arg1) {
        spare->refill(type, std::move(arg0), std::move(*arg1), range);
      } else {
        spare->refill(type, std::move(arg0), range);
      }
      return spare;
    }
  }
  // Both spares and callers share ownership, so putting the new token into the next slot only lets
  // go of the old one; it lives on while somebody holds it. A token waiting in lookahead_ has a
  // second holder too and is not refilled.
  auto token = arg1 ? std::make_shared<QVXSPARQLToken>(type, std::move(arg0), std::move(*arg1), range)
                    : std::make_shared<QVXSPARQLToken>(type, std::move(arg0), range);
  spareTokens_[nextSpare_] = token;
  nextSpare_ = uint8_t((nextSpare_ + 1) % spareTokens_.size());
  return token;
}

QVXSPARQLTokenPtr QVXSPARQLLexer::newToken(QVXSPARQLTokenType type, std::string arg) {
  return makeToken(type, std::move(arg), nullptr);
}

QVXSPARQLTokenPtr QVXSPARQLLexer::newToken(QVXSPARQLTokenType type, std::string arg0,
                                           std::string arg1) {
  return makeToken(type, std::move(arg0), &arg1);
}

std::string QVXSPARQLLexer::text(size_t from, size_t count) const {
  return utf8(std::u16string_view(base() + from, count));
}

std::string QVXSPARQLLexer::buffer() const { return utf8(buf()); }

// Returns null in all cases, so that a recogniser can raise an error and leave in one statement.
// The line and column are those of the current position, not of the token's start, and "buffer" is
// the unread rest of the window.
QVXSPARQLTokenPtr QVXSPARQLLexer::throwError(std::string message, Error* error) {
  // Where the input failed, that failure is what stops the token.
  if (bufferEmpty() && !pendingInputError_.empty()) {
    message = std::move(pendingInputError_);
    // A string that was moved from may still hold something, and any text left in
    // pendingInputError_ would be reported again at the end of the input.
    pendingInputError_.clear();
  }
  errorRaised_ = true;
  Error::UserInfo info = Error::UserInfo::object();
  info["description"] = message;
  info["line"] = line_;
  info["column"] = column_;
  info["buffer"] = buffer();
  if (error) {
    Error::set(error, kDomain, 1, message, std::move(info));
  } else {
    Error unset(kDomain, 1, message, std::move(info));
    logFormat("No error object to set for error: %@", unset);
  }
  return nullptr;
}

void QVXSPARQLLexer::reportError(Error* error) {
  if (error) {
    *error = ownError_;
  } else {
    // A caller without an error place would take the null token for the end of input.
    logFormat("No error object to set for error: %@", ownError_);
  }
}

// False means an error. True with lookahead_ still null means the end of input, and nothing is
// remembered for that case: the next call asks getTokenInternal again.
bool QVXSPARQLLexer::lookaheadWithError(Error* error) {
  if (lookahead_) return true;
  // The recognisers always get a place of their own, so none starts with an error pending.
  errorRaised_ = false;
  QVXSPARQLTokenPtr token = getTokenInternal(&ownError_);
  if (errorRaised_) {
    errorRaised_ = false;
    reportError(error);
    return false;
  }
  lookahead_ = std::move(token);
  return true;
}

QVXSPARQLTokenPtr QVXSPARQLLexer::peekTokenWithError(Error* error) {
  return lookaheadWithError(error) ? lookahead_ : nullptr;
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getTokenWithError(Error* error) {
  // Moving out leaves lookahead_ null, so the call after this one reads a new token.
  if (lookahead_) return std::move(lookahead_);
  errorRaised_ = false;
  QVXSPARQLTokenPtr token = getTokenInternal(&ownError_);
  if (errorRaised_) {
    errorRaised_ = false;
    reportError(error);
    return nullptr;
  }
  return token;
}

// Gives back all text not yet turned into tokens, beginning with the part an unfinished token has
// consumed, and leaves the input used up. The text of a finished token is not included, even if it
// was only peeked at.
std::string QVXSPARQLLexer::remainingContent() {
  std::u16string rest = consumedPrefix_;
  rest.append(base() + consumedStart_, lineEnd_ - consumedStart_);
  consumedPrefix_.clear();
  // consumedStart_ moves along with pos_ so that readNextLine finds nothing to put on record;
  // otherwise this text would also end up in consumedPrefix_.
  pos_ = consumedStart_ = lineEnd_;
  for (fillBuffer(); !bufferEmpty(); fillBuffer()) {
    rest.append(buf());
    pos_ = consumedStart_ = lineEnd_;
  }
  return utf8(rest);
}

// The dispatcher --------------------------------------------------------------------------

QVXSPARQLTokenPtr QVXSPARQLLexer::getTokenInternal(Error* error) {
  const CharTokenTable& charTokens = charTokenTable();
  for (;;) {
    fillBuffer();
    if (bufferEmpty()) {
      if (!pendingInputError_.empty()) return throwError(pendingInputError_, error);
      return nullptr;
    }
    beginToken();
    const char16_t* p = base();
    char16_t c = p[pos_];

    if (isBlank(c)) {
      // The blanks between tokens, their line feeds counted on the way.
      size_t end = pos_;
      size_t lastBreak = 0;
      uint64_t breaks = 0;
      for (; end < lineEnd_ && isBlank(p[end]); ++end) {
        if (p[end] == '\n') {
          ++breaks;
          lastBreak = end;
        }
      }
      line_ += breaks;
      // The column is counted from the last line feed: with it at index 2 and the next token at
      // index 5, the column is 3. Without one, the blanks are just added to the column.
      column_ = breaks ? end - lastBreak : column_ + (end - pos_);
      character_ += end - pos_;
      pos_ = end;
      continue;
    }
    if (c == '#') {
      QVXSPARQLTokenPtr comment = getComment(error);
      if (comments_) return comment;
      continue;
    }
    if (c == '(') {
      // Tried before the single-character table, which would take the bracket alone. Blanks
      // between the brackets are consumed, but the token text is plain "()".
      if (size_t n = Scanner::matchNil(buf())) {
        consume(n);
        return newToken(T::NIL, "()");
      }
    } else if (c == '[') {
      if (size_t n = Scanner::matchAnon(buf())) {
        consume(n);
        return newToken(T::ANON, "[]");
      }
    }
    // "." before a digit begins a number (DECIMAL is [0-9]* '.' [0-9]+), not a DOT.
    const bool pointBeforeDigit =
        c == '.' && pos_ + 1 < lineEnd_ && p[pos_ + 1] >= '0' && p[pos_ + 1] <= '9';
    // The test for c below 128 guards the table index. Signs are taken here, ahead of the number
    // matching, so "-5" comes out as MINUS and then INTEGER 5.
    if (c < 128 && charTokens.kinds[c] >= 0 && !pointBeforeDigit) {
      consumeSameLine(1);
      return newToken(T(charTokens.kinds[c]), std::string(1, char(c)));
    }
    size_t length;
    // Prefixed names go ahead of keywords: "select:x" is a name. getPName returns null without
    // consuming anything or raising an error when there is no colon, so "select" goes on to
    // getKeyword from the same position.
    if (Scanner::isPrefixNameStartChar(Scanner::codePointAt(buf(), 0, &length))) {
      if (QVXSPARQLTokenPtr token = getPName(error)) return token;
    }
    switch (c) {
      case '@': return getLanguage(error);
      case '<': return getIRIRefOrRelational(error);
      case '?': case '$': return getVariable(error);
      case '!': return getBang(error);
      case '>': return getIRIRefOrRelational(error);
      case '|': return getOr(error);
      case '\'': return getStringLiteral('\'', error);
      case '"': return getStringLiteral('"', error);
      case '_': return getBnode(error);
      case ':': return getPName(error);
      default: break;
    }
    if ((c >= '0' && c <= '9') || pointBeforeDigit) {
      std::u16string_view rest = buf();
      T kind = T::DOUBLE;
      // The longest form is tried first. Taking the integer first would cut "1.5e3" after the "1".
      size_t n = Scanner::matchDouble(rest);
      if (!n) {
        kind = T::DECIMAL;
        n = Scanner::matchDecimal(rest);
      }
      if (!n) {
        kind = T::INTEGER;
        n = Scanner::matchInteger(rest);
      }
      std::string lexical = text(pos_, n);
      consumeSameLine(n);
      return newToken(kind, std::move(lexical));
    }
    if (c == '^') {
      if (buf().starts_with(u"^^")) {
        consumeSameLine(2);
        return newToken(T::HATHAT, "^^");
      }
      consumeSameLine(1);
      return newToken(T::HAT, "^");
    }
    if (c == '&') {
      if (!readWord(u"&&", error)) return nullptr;
      return newToken(T::ANDAND, "&&");
    }
    return getKeyword(error);
  }
}

// Recognisers -----------------------------------------------------------------------------

QVXSPARQLTokenPtr QVXSPARQLLexer::getComment(Error*) {
  consumeSameLine(1);  // "#"
  std::u16string comment;
  for (;;) {
    int c = peekChar();
    if (c < 0 || c == '\r' || c == '\n') break;
    size_t end = pos_;
    const char16_t* p = base();
    while (end < lineEnd_ && p[end] != '\r' && p[end] != '\n') ++end;
    comment.append(p + pos_, end - pos_);
    consumeSameLine(end - pos_);
  }
  int c = peekChar();
  if (c == '\r' || c == '\n') consume(1);
  return newToken(T::COMMENT, utf8(comment));
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getPName(Error*) {
  std::u16string_view rest = buf();
  size_t colon = Scanner::matchPNameNS(rest);
  if (!colon) return nullptr;
  --colon;
  bool escaped = false;
  // `n` counts from the start of the prefix: for "ex:ab" the colon is at 2 and `n` is 5, which
  // leaves 5 - 2 - 1 = 2 units for the local part.
  if (size_t n = Scanner::matchPNameLocal(rest, colon + 1, &escaped)) {
    std::string prefix = utf8(rest.substr(0, colon));
    std::string local;
    std::u16string_view localText = rest.substr(colon + 1, n - colon - 1);
    if (!escaped) {
      local = utf8(localText);
    } else {
      std::u16string unescaped;
      for (size_t i = 0; i < localText.size(); ++i) {
        // Drops the backslash and keeps the character behind it, so "a\-b" becomes "a-b". Percent
        // sequences are left as written.
        if (localText[i] == '\\' && i + 1 < localText.size()) ++i;
        unescaped.push_back(localText[i]);
      }
      local = utf8(unescaped);
    }
    consumeSameLine(n);
    return newToken(T::PREFIXNAME, std::move(prefix), std::move(local));
  }
  std::string prefix = utf8(rest.substr(0, colon));
  consumeSameLine(colon + 1);
  return newToken(T::PREFIXNAME, std::move(prefix), std::string());
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getLanguage(Error* error) {
  consumeSameLine(1);  // "@"
  std::u16string_view rest = buf();
  size_t directive = Scanner::matchDirective(rest);
  size_t tag = Scanner::matchLanguageTag(rest);
  // The tag has to end where the directive does, so "@prefixes" is still a language tag. The
  // matched length alone tells the two apart: 6 for "prefix", otherwise "base".
  if (directive && tag == directive && !afterString_) {
    consumeSameLine(tag);
    return newToken(T::KEYWORD, directive == 6 ? "PREFIX" : "BASE");
  }
  if (!tag) return throwError("Expected language tag", error);
  std::string value = text(pos_, tag);
  consumeSameLine(tag);
  return newToken(T::LANG, std::move(value));
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getIRIRefOrRelational(Error* error) {
  if (base()[pos_] == '<') {
    // "<" opens an IRI only if a whole reference matches in the window; otherwise it is an
    // operator. In "?a < ?b" the blank behind it rules out an IRI.
    if (Scanner::matchIRIRef(buf())) return getIRIRef(error);
    consumeSameLine(1);
    if (peekChar() == '=') {
      consumeSameLine(1);
      return newToken(T::LE, "<=");
    }
    return newToken(T::LT, "<");
  }
  consumeSameLine(1);  // ">"
  if (peekChar() == '=') {
    consumeSameLine(1);
    return newToken(T::GE, ">=");
  }
  return newToken(T::GT, ">");
}

namespace {
// Characters an IRI reference cannot hold bare; ">" and the backslash end a run too.
inline bool endsIRIRun(char16_t c) {
  return c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}
}  // namespace

QVXSPARQLTokenPtr QVXSPARQLLexer::getIRIRef(Error* error) {
  consumeSameLine(1);  // "<"
  std::string content;
  for (;;) {
    int c = peekChar();
    if (c < 0) return throwError("Found EOF in IRI reference", error);
    if (c == '>') {
      consumeSameLine(1);
      return newToken(T::IRI, std::move(content));
    }
    if (c == '\\') {
      consumeSameLine(1);
      int escape = getCharFillBuffer();
      if (escape < 0) return throwError("Found EOF in IRI reference", error);
      // An IRI knows only the \u and \U escapes, and what they give must be allowed in an
      // IRI as it stands.
      if (escape != 'u' && escape != 'U') {
        std::string shown = shownCharacter(takeEscapedCharacter(char16_t(escape)));
        return throwError(stringWithFormat("Unrecognized IRI escape '%@'", shown), error);
      }
      size_t digitsStart = pos_;
      size_t decodedStart = content.size();
      if (!decodeEscape(char16_t(escape), content, error)) return nullptr;
      for (size_t i = decodedStart; i < content.size(); ++i) {
        auto byte = static_cast<unsigned char>(content[i]);
        if (byte < 0x80 && endsIRIRun(char16_t(byte))) {
          std::string shown = "\\" + std::string(1, char(escape)) +
                              text(digitsStart, pos_ - digitsStart);
          return throwError(stringWithFormat("Got '%@' while expecting IRI character", shown),
                            error);
        }
      }
      continue;
    }
    const char16_t* p = base();
    size_t end = pos_;
    while (end < lineEnd_ && !endsIRIRun(p[end])) ++end;
    if (end == pos_) {
      // The opening test saw no such character before the first ">"; this is a safeguard.
      size_t length;
      std::string shown = shownCharacter(Scanner::codePointAt(buf(), 0, &length));
      return throwErrorSkipping(stringWithFormat("Got '%@' while expecting IRI character", shown),
                                error);
    }
    Scanner::appendUtf8(content, std::u16string_view(p + pos_, end - pos_));
    consumeSameLine(end - pos_);
  }
}

// The name is kept without its sigil, so "?x" and "$x" give the same token. A "?" with no name
// behind it is a token of its own, while a lone "$" is an error.
QVXSPARQLTokenPtr QVXSPARQLLexer::getVariable(Error* error) {
  char16_t sigil = base()[pos_];
  consumeSameLine(1);
  if (size_t n = Scanner::matchVarName(buf())) {
    std::string name = text(pos_, n);
    consumeSameLine(n);
    return newToken(T::VAR, std::move(name));
  }
  if (sigil == '?') return newToken(T::QUESTION, "?");
  return throwError("Expected variable name", error);
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getBang(Error*) {
  if (buf().starts_with(u"!=")) {
    consumeSameLine(2);
    return newToken(T::NOTEQUALS, "!=");
  }
  consumeSameLine(1);
  return newToken(T::BANG, "!");
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getOr(Error*) {
  if (buf().starts_with(u"||")) {
    consumeSameLine(2);
    return newToken(T::OROR, "||");
  }
  consumeSameLine(1);
  return newToken(T::OR, "|");
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getStringLiteral(char16_t quote, Error* error) {
  const bool single = quote == '\'';
  consumeSameLine(1);  // the opening quote
  std::string content;
  std::u16string_view rest = buf();
  // Two more quotes make a long string. An empty short string has only one more, so it goes to the
  // loop at the end, which meets the closing quote at once.
  if (rest.size() >= 2 && rest[0] == quote && rest[1] == quote) {
    consumeSameLine(2);
    int pendingQuotes = 0;
    for (;;) {
      fillBuffer();
      if (bufferEmpty()) return throwError("Found EOF in string literal", error);
      char16_t c = base()[pos_];
      if (c == quote) {
        consumeSameLine(1);
        // Quotes are held back until it is clear whether they close the string. In a long string
        // holding a"b, the quote waits as one pending and is added when "b" follows; three in a
        // row end the string and are not added.
        if (++pendingQuotes == 3) {
          return newToken(single ? T::STRING3S : T::STRING3D, std::move(content));
        }
        continue;
      }
      content.append(size_t(pendingQuotes), char(quote));
      pendingQuotes = 0;
      if (c == '\\') {
        consumeSameLine(1);
        int escape = getCharFillBuffer();
        if (escape < 0) return throwError("Found EOF in string literal", error);
        if (!decodeEscape(char16_t(escape), content, error)) return nullptr;
        continue;
      }
      size_t n = Scanner::matchRunExcluding(buf(), quote, '\\');
      Scanner::appendUtf8(content, buf().substr(0, n));
      // The run may hold line feeds, so the counting form of consume is needed here.
      consume(n);
    }
  }
  // A carriage return ends a string-mode line but not a file line: a short string refuses it
  // everywhere, so that every input mode gives the same answer.
  auto endsShortRun = [quote](char16_t c) { return c == quote || c == '\\' || c == '\r'; };
  for (;;) {
    // The run is looked for before refilling: a line read here must begin with the closing
    // quote or an escape.
    bool runAtFront = !bufferEmpty() && !endsShortRun(base()[pos_]);
    int c = peekChar();
    if (c < 0) return throwError("Found EOF in string literal", error);
    if (c == '\\') {
      consumeSameLine(1);
      int escape = getCharFillBuffer();
      if (escape < 0) return throwError("Found EOF in string literal", error);
      if (!decodeEscape(char16_t(escape), content, error)) return nullptr;
      continue;
    }
    // The front is now the closing quote, a carriage return or the first character of a line just
    // read, and only the quote is allowed. So a short string holding a line feed with plain text
    // on the next line is refused at the first character of that line.
    if (!runAtFront) {
      if (c == quote) {
        consumeSameLine(1);
        return newToken(single ? T::STRING1S : T::STRING1D, std::move(content));
      }
      size_t length;
      std::string shown = shownCharacter(Scanner::codePointAt(buf(), 0, &length));
      return throwErrorSkipping(
          stringWithFormat("Got '%@' while expecting string character", shown), error);
    }
    std::u16string_view rest = buf();
    size_t n = findFirstOf(rest, quote, '\\', '\r');
    Scanner::appendUtf8(content, rest.substr(0, n));
    consume(n);
  }
}

// Called with the backslash and the character behind it already consumed. Appends the decoded
// character to `out` as UTF-8, or raises the error and returns false with `out` unchanged.
bool QVXSPARQLLexer::decodeEscape(char16_t escape, std::string& out, Error* error) {
  switch (escape) {
    case '\\': out.push_back('\\'); return true;
    case '"': out.push_back('"'); return true;
    case '\'': out.push_back('\''); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case '>': out.push_back('>'); return true;
    case 'u':
    case 'U': {
      size_t digits = escape == 'U' ? 8 : 4;
      if (!readLength(digits, error)) return false;
      std::u16string_view hex = buf().substr(0, digits);
      std::string shown = utf8(hex);
      // The digits are consumed before they are checked, so after an error lexing goes on behind
      // them. consume is used since bad digits may include a line feed; `hex` stays valid because
      // only the position moves, not the text.
      consume(digits);
      if (Scanner::matchHexDigits(hex) != digits) {
        throwError(stringWithFormat("Bad unicode escape codepoint '%@'", shown), error);
        return false;
      }
      char32_t value = 0;
      // Eight digits fill the 32 bits exactly, so nothing overflows; values beyond the Unicode
      // range are refused below. "00E9" goes through 0, 0 and 14 to 233.
      for (char16_t h : hex) value = value * 16 + char32_t(hexValue(h));
      if (escape == 'u' && value >= 0xD800 && value <= 0xDBFF) {
        // A high surrogate counts only with the \u escape of a low surrogate right behind it.
        std::u16string_view rest = buf();
        if (rest.size() >= 6 && rest[0] == '\\' && rest[1] == 'u' &&
            Scanner::matchHexDigits(rest.substr(2, 4)) == 4) {
          char32_t low = 0;
          for (char16_t h : rest.substr(2, 4)) low = low * 16 + char32_t(hexValue(h));
          if (low >= 0xDC00 && low <= 0xDFFF) {
            consumeSameLine(6);
            appendUtf8(out, 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00));
            return true;
          }
        }
      }
      if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        throwError(stringWithFormat("Bad unicode escape codepoint '%@'", shown), error);
        return false;
      }
      appendUtf8(out, value);
      return true;
    }
    default: {
      std::string shown = shownCharacter(takeEscapedCharacter(escape));
      throwError(stringWithFormat("Unrecognized string escape '%@'", shown), error);
      return false;
    }
  }
}

char32_t QVXSPARQLLexer::takeEscapedCharacter(char16_t escape) {
  // The whole character, also one beyond the basic plane.
  if (escape >= 0xD800 && escape <= 0xDBFF && !bufferEmpty() && base()[pos_] >= 0xDC00 &&
      base()[pos_] <= 0xDFFF) {
    char32_t c = 0x10000 + ((char32_t(escape) - 0xD800) << 10) + (char32_t(base()[pos_]) - 0xDC00);
    consumeSameLine(1);
    return c;
  }
  return escape;
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getBnode(Error* error) {
  consumeSameLine(1);  // "_"
  if (bufferEmpty()) return throwError("Expected blank node label", error);
  size_t length;
  char32_t c = Scanner::codePointAt(buf(), 0, &length);
  // Consumed even when it is not the colon, so the error position lies behind it and the next
  // token starts after it.
  consume(length);
  if (c != ':') {
    return throwError(stringWithFormat("Expected '%@' but got '%@'", ":", shownCharacter(c)),
                      error);
  }
  size_t n = Scanner::matchBlankNodeLabel(buf());
  if (!n) return throwError("Expected blank node label", error);
  std::string label = text(pos_, n);
  consumeSameLine(n);
  return newToken(T::BNODE, std::move(label));
}

QVXSPARQLTokenPtr QVXSPARQLLexer::getKeyword(Error* error) {
  std::u16string_view rest = buf();
  char16_t first = rest[0];
  if (first >= 'a' && first <= 'z') first = char16_t(first - 'a' + 'A');
  if (first >= 'A' && first <= 'Z') {
    for (const std::string* keyword : keywordIndex().byLetter[size_t(first - 'A')]) {
      if (startsWithIgnoringAsciiCase(rest, *keyword)) {
        consumeSameLine(keyword->size());
        // The token carries the list's spelling, in capitals, whatever case was written, so that a
        // parser need compare with one form only.
        return newToken(T::KEYWORD, *keyword);
      }
    }
  }
  if (Scanner::matchA(rest)) {
    consumeSameLine(1);
    return newToken(T::KEYWORD, "A");
  }
  if (Scanner::matchTrue(rest)) {
    consumeSameLine(4);
    return newToken(T::BOOLEAN, "true");
  }
  if (Scanner::matchFalse(rest)) {
    consumeSameLine(5);
    return newToken(T::BOOLEAN, "false");
  }
  // The last resort of the dispatcher: a character that begins no token ends here, and skipping it
  // lets a caller go on after the error.
  return throwErrorSkipping("Expected keyword", error);
}
