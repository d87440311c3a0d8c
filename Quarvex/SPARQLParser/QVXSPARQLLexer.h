#pragma once

#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"

U_NAMESPACE_BEGIN
class UnicodeSet;
U_NAMESPACE_END

// The number patterns (ICU syntax, no anchors, no sign). The lexer and the token printer
// test them for a first match at offset 0.
inline constexpr std::string_view r_DOUBLE =
    "(([0-9]+[.][0-9]*[eE][+-]?[0-9]+)|([.][0-9]+[eE][+-]?[0-9]+)|([0-9]+[eE][+-]?[0-9]+))";
inline constexpr std::string_view r_DECIMAL = "[0-9]*[.][0-9]+";
inline constexpr std::string_view r_INTEGER = "[0-9]+";

// The 110 keywords in matching order (a longer keyword before the keywords that begin it).
// Built once; every call returns the same list.
const std::vector<std::string>& QVXSPARQLKeywords();
// The one-character tokens: character to kind.
const std::unordered_map<std::string, QVXSPARQLTokenType>& SPARQLCharTokens();
// The characters that can start a prefixed name (PN_CHARS_BASE).
const icu::UnicodeSet& SPARQLPrefixNameStartChar();

// Splits SPARQL and Turtle text into tokens, one line of input at a time, with one token of
// lookahead. Positions (line, column, character and token ranges) count UTF-16 units of
// the decoded input, so an editor can apply ranges to its text directly.
//
// String mode works over UTF-8 or UTF-16 text (copied); file mode reads a file descriptor
// in chunks of 2048 bytes and never joins lines. The lexer never closes the descriptor.
class QVXSPARQLLexer {
 public:
  // No input: the end of input at once.
  QVXSPARQLLexer();
  // String mode. UTF-8 text that is not valid UTF-8 is lexed up to the line with the first
  // bad byte, where the lexer reports "Invalid UTF-8 in input". A byte-order mark at the start
  // of UTF-8 input (here and in file mode) is skipped and not counted in positions.
  explicit QVXSPARQLLexer(std::string_view text);
  explicit QVXSPARQLLexer(const char* text) : QVXSPARQLLexer(std::string_view(text)) {}
  explicit QVXSPARQLLexer(const std::string& text) : QVXSPARQLLexer(std::string_view(text)) {}
  explicit QVXSPARQLLexer(std::u16string_view text);
  explicit QVXSPARQLLexer(const char16_t* text) : QVXSPARQLLexer(std::u16string_view(text)) {}
  explicit QVXSPARQLLexer(const std::u16string& text)
      : QVXSPARQLLexer(std::u16string_view(text)) {}
  // File mode over an open descriptor (a negative one gives an empty input).
  explicit QVXSPARQLLexer(int fileDescriptor);

  // A lexer owns its buffers and reads its descriptor alone: it moves but is not copied.
  QVXSPARQLLexer(const QVXSPARQLLexer&) = delete;
  QVXSPARQLLexer& operator=(const QVXSPARQLLexer&) = delete;
  QVXSPARQLLexer(QVXSPARQLLexer&&) = default;
  QVXSPARQLLexer& operator=(QVXSPARQLLexer&&) = default;

  static QVXSPARQLLexer initWithString(std::string_view text) { return QVXSPARQLLexer(text); }
  static QVXSPARQLLexer initWithFileHandle(int fileDescriptor) {
    return QVXSPARQLLexer(fileDescriptor);
  }

  // Points the lexer at new text; a peeked token and the consumed-text record stay.
  QVXSPARQLLexer& reinitWithString(std::string_view text);
  QVXSPARQLLexer& reinitWithString(std::u16string_view text);

  // The next token, without taking it. Null at the end of input (error untouched) and on a
  // lexical error (error set: domain "us.ombrel.sparql.lexer", code 1, user info
  // "description", "line", "column" and "buffer").
  QVXSPARQLTokenPtr peekTokenWithError(Error* error);
  // The next token, taken. After an error the characters consumed for the failed token are
  // gone and the next call continues behind them; every error consumes at least the
  // character it was found at, so a caller that goes on after errors always reaches the end.
  QVXSPARQLTokenPtr getTokenWithError(Error* error);

  // The text of the failed or unfinished token followed by all input not yet read; leaves
  // the lexer at the end of input. A peeked token is not part of it.
  std::string remainingContent();

  int file() const { return fd_; }
  bool isFileMode() const { return fileMode_; }
  // The unread rest of the current line.
  std::string buffer() const;
  uint64_t line() const { return line_; }
  uint64_t column() const { return column_; }
  uint64_t character() const { return character_; }
  uint64_t startLine() const { return startLine_; }
  uint64_t startColumn() const { return startColumn_; }
  uint64_t startCharacter() const { return startCharacter_; }
  bool comments() const { return comments_; }
  void setComments(bool comments) { comments_ = comments; }
  const QVXSPARQLTokenPtr& lookahead() const { return lookahead_; }

 private:
  const char16_t* base() const { return fileMode_ ? lineStorage_.data() : string_.data(); }
  std::u16string_view buf() const { return {base() + pos_, lineEnd_ - pos_}; }
  bool bufferEmpty() const { return pos_ == lineEnd_; }

  void setString(std::u16string text, bool truncated);
  // Reads the next line once the current one is used up.
  void fillBuffer() {
    if (pos_ >= lineEnd_) readNextLine();
  }
  void readNextLine();
  void readFileLine();
  void decodeLine(const char* bytes, size_t size);
  int peekChar();
  int getCharFillBuffer();
  void consume(size_t count);
  // For text that holds no line feed.
  void consumeSameLine(size_t count);
  bool readWord(std::u16string_view word, Error* error);
  bool readLength(size_t count, Error* error);

  void beginToken();
  QVXSPARQLTokenPtr newToken(QVXSPARQLTokenType type, std::string arg);
  QVXSPARQLTokenPtr newToken(QVXSPARQLTokenType type, std::string arg0, std::string arg1);
  std::string text(size_t from, size_t count) const;
  QVXSPARQLTokenPtr throwError(std::string message, Error* error);
  // For an error at a character nothing else consumes: reported at that character, which is
  // then consumed, so that a caller going on after errors always gets further.
  QVXSPARQLTokenPtr throwErrorSkipping(std::string message, Error* error);
  void skipCharacter();
  bool lookaheadWithError(Error* error);
  void reportError(Error* error);

  QVXSPARQLTokenPtr getTokenInternal(Error* error);
  QVXSPARQLTokenPtr getComment(Error* error);
  QVXSPARQLTokenPtr getPName(Error* error);
  QVXSPARQLTokenPtr getLanguage(Error* error);
  QVXSPARQLTokenPtr getIRIRefOrRelational(Error* error);
  QVXSPARQLTokenPtr getIRIRef(Error* error);
  QVXSPARQLTokenPtr getVariable(Error* error);
  QVXSPARQLTokenPtr getBang(Error* error);
  QVXSPARQLTokenPtr getOr(Error* error);
  QVXSPARQLTokenPtr getStringLiteral(char16_t quote, Error* error);
  QVXSPARQLTokenPtr getBnode(Error* error);
  QVXSPARQLTokenPtr getKeyword(Error* error);
  bool decodeEscape(char16_t escape, std::string& out, Error* error);
  // The escaped character behind a backslash, with the second half of a surrogate pair.
  char32_t takeEscapedCharacter(char16_t escape);

  // Input.
  bool fileMode_ = false;
  int fd_ = -1;
  bool fileEnded_ = true;
  std::u16string string_;
  size_t stringPos_ = 0;
  bool stringTruncated_ = false;
  std::vector<char> chunk_;
  size_t chunkPos_ = 0;
  size_t chunkEnd_ = 0;
  bool atFileStart_ = true;  // file mode: the first line has not been decoded yet
  std::string lineBytes_;
  std::u16string lineStorage_;  // file mode: the decoded line is its first lineLength_ units
  size_t lineLength_ = 0;
  // A failure of the input (bad UTF-8, a failed read), reported when the lexer gets there.
  std::string pendingInputError_;

  // The line buffer: [pos_, lineEnd_) of base() is unread.
  size_t lineEnd_ = 0;
  size_t pos_ = 0;

  uint64_t line_ = 1;
  uint64_t column_ = 1;
  uint64_t character_ = 0;
  uint64_t startLine_ = 1;
  uint64_t startColumn_ = 1;
  uint64_t startCharacter_ = 0;
  bool comments_ = true;

  // The text consumed since the current token began: earlier lines, then base() from
  // consumedStart_ up to pos_.
  std::u16string consumedPrefix_;
  size_t consumedStart_ = 0;

  // A token with one or two arguments, refilling a spare no caller holds any more: a parse
  // makes millions of tokens and holds only a few at a time.
  QVXSPARQLTokenPtr makeToken(QVXSPARQLTokenType type, std::string&& arg0, std::string* arg1);
  std::array<std::shared_ptr<QVXSPARQLToken>, 4> spareTokens_;
  uint8_t nextSpare_ = 0;
  // After a string, "@prefix" and "@base" are language tags: no directive can follow one.
  bool afterString_ = false;

  QVXSPARQLTokenPtr lookahead_;
  bool errorRaised_ = false;
  Error ownError_;
};
