/*
 * Checks the lexer's tokens, ranges, errors and positions against expected values written out as
 * text. Input goes through lexString or lexFile into lexAll, which collects tokens until a call
 * returns none and turns them into one line with show, so a whole result is compared as a single
 * string. Several tests drive a lexer by hand instead, where peeking, continuing after an error or
 * giving it new input matters. Ranges count UTF-16 units from the start of the input, in string
 * mode and file mode alike, though many texts here are written in UTF-8.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unicode/uniset.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace {

using T = QVXSPARQLTokenType;

// A token as "KIND(arg|arg)@location+length".
std::string show(const QVXSPARQLToken& token) {
  std::string out = QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(token.type())) + "(";
  auto args = token.args();
  for (size_t i = 0; i < args.size(); ++i) out += (i ? "|" : "") + args[i];
  return out + ")@" + formatUnsigned(token.range().location) + "+" +
         formatUnsigned(token.range().length);
}

struct Lexed {
  std::string tokens;  // shown tokens separated by blanks
  bool failed = false;
  Error error;
};

// Starts each call with a fresh Error, so a null token with an empty domain is the end of input
// and one with a domain is a failure. Tokens read before the failure stay in the result, which
// lets tests check how far the lexer came.
Lexed lexAll(QVXSPARQLLexer& lexer) {
  Lexed result;
  for (;;) {
    Error error;
    auto token = lexer.getTokenWithError(&error);
    if (!token) {
      if (!error.domain().empty()) {
        result.failed = true;
        result.error = error;
      }
      return result;
    }
    if (!result.tokens.empty()) result.tokens += " ";
    result.tokens += show(*token);
  }
}

Lexed lexString(std::string_view text) {
  QVXSPARQLLexer lexer(text);
  return lexAll(lexer);
}

// Writes text to a temporary file and lexes it in file mode.
Lexed lexFile(std::string_view text) {
  // mkstemp replaces the X's in place, so the name has to be a writable array and not a string
  // literal.
  char path[] = "/tmp/qvx-lexer-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  // Writing left the offset at the end of the file; without going back the lexer would find
  // nothing to read.
  lseek(fd, 0, SEEK_SET);
  QVXSPARQLLexer lexer(fd);
  Lexed result = lexAll(lexer);
  close(fd);
  unlink(path);
  return result;
}

struct TokenCase {
  const char* input;
  const char* expected;
};

void checkCases(const std::vector<TokenCase>& cases) {
  for (const auto& c : cases) {
    Lexed lexed = lexString(c.input);
    EXPECT_FALSE(lexed.failed) << c.input << ": " << lexed.error.description();
    EXPECT_EQ(lexed.tokens, c.expected) << "input: " << c.input;
  }
}

// Brackets with nothing but white space between them are one token: () is NIL, while (?x) gives
// LPAREN, VAR and RPAREN. In <?x > the blank keeps the < from opening an IRI, so it becomes LT.
TEST(QVXSPARQLLexer, PunctuationOperatorsAndBrackets) {
  checkCases({
      {"{ } (?x) [?y] ; , . = + - * /",
       "LBRACE({)@0+1 RBRACE(})@2+1 LPAREN(()@4+1 VAR(x)@5+2 RPAREN())@7+1 LBRACKET([)@9+1 "
       "VAR(y)@10+2 RBRACKET(])@12+1 SEMICOLON(;)@14+1 COMMA(,)@16+1 DOT(.)@18+1 "
       "EQUALS(=)@20+1 PLUS(+)@22+1 MINUS(-)@24+1 STAR(*)@26+1 SLASH(/)@28+1"},
      {"() ( \t) [] [ ]", "NIL(())@0+2 NIL(())@3+4 ANON([])@8+2 ANON([])@11+3"},
      {"( ?x )", "LPAREN(()@0+1 VAR(x)@2+2 RPAREN())@5+1"},
      {"!= ! <= >= < > && || | ^^ ^ ?",
       "NOTEQUALS(!=)@0+2 BANG(!)@3+1 LE(<=)@5+2 GE(>=)@8+2 LT(<)@11+1 GT(>)@13+1 "
       "ANDAND(&&)@15+2 OROR(||)@18+2 OR(|)@21+1 HATHAT(^^)@23+2 HAT(^)@26+1 "
       "QUESTION(?)@28+1"},
      {"?x<?y", "VAR(x)@0+2 LT(<)@2+1 VAR(y)@3+2"},
      {"<?x >", "LT(<)@0+1 VAR(x)@1+2 GT(>)@4+1"},
  });
}

// A sign is a token of its own: -5 gives MINUS and INTEGER. In 1..5 the first point has no digit
// behind it, so the result is INTEGER 1, DOT and DECIMAL .5; 1.e5 is still one DOUBLE because an
// exponent follows the point.
TEST(QVXSPARQLLexer, NumbersAreUnsignedAndTheFirstPatternWins) {
  checkCases({
      {"1.5", "DECIMAL(1.5)@0+3"},
      {"1e5 1.e5 1.5E-3 12e+1", "DOUBLE(1e5)@0+3 DOUBLE(1.e5)@4+4 DOUBLE(1.5E-3)@9+6 DOUBLE(12e+1)@16+5"},
      {"-5", "MINUS(-)@0+1 INTEGER(5)@1+1"},
      // A point directly before a digit begins a number.
      {".5 .5e1 1..5", "DECIMAL(.5)@0+2 DOUBLE(.5e1)@3+4 INTEGER(1)@8+1 DOT(.)@9+1 DECIMAL(.5)@10+2"},
      {"?o.5 . 5", "VAR(o)@0+2 DECIMAL(.5)@2+2 DOT(.)@5+1 INTEGER(5)@7+1"},
      {"-.2e3 +.7 .1 .", "MINUS(-)@0+1 DOUBLE(.2e3)@1+4 PLUS(+)@6+1 DECIMAL(.7)@7+2 "
                        "DECIMAL(.1)@10+2 DOT(.)@13+1"},
      {"1.", "INTEGER(1)@0+1 DOT(.)@1+1"},
      {"+007", "PLUS(+)@0+1 INTEGER(007)@1+3"},
  });
}

// The arguments drop the marks ? $ _: and @, but the range includes them. Directives are matched
// by case: @prefix becomes KEYWORD, @PREFIX a language tag. In @en- nothing follows the hyphen, so
// the tag ends at en and MINUS comes next. U+00B7 is two bytes in the input but counts as one
// unit.
TEST(QVXSPARQLLexer, VariablesBlankNodesAndLanguageTags) {
  checkCases({
      {"?x $y ?_1 ?1a", "VAR(x)@0+2 VAR(y)@3+2 VAR(_1)@6+3 VAR(1a)@10+3"},
      {"?x\xC2\xB7y", "VAR(x\xC2\xB7y)@0+4"},
      {"_:b1 _:_x _:1", "BNODE(b1)@0+4 BNODE(_x)@5+4 BNODE(1)@10+3"},
      // Inner dots belong to the label, a final one does not.
      {"_:b.0 _:b. _:b.c", "BNODE(b.0)@0+5 BNODE(b)@6+3 DOT(.)@9+1 BNODE(b.c)@11+5"},
      {"\"x\"@en-US", "STRING1D(x)@0+3 LANG(en-US)@3+6"},
      {"@en-", "LANG(en)@0+3 MINUS(-)@3+1"},
      {"@prefix @base @PREFIX @prefixes",
       "KEYWORD(PREFIX)@0+7 KEYWORD(BASE)@8+5 LANG(PREFIX)@14+7 LANG(prefixes)@22+9"},
      {"@prefix-x", "LANG(prefix-x)@0+9"},
      // Directly after a string no directive can begin.
      {"'t'@prefix \"u\" @base @base", "STRING1S(t)@0+3 LANG(prefix)@3+7 STRING1D(u)@11+3 "
                                        "LANG(base)@15+5 KEYWORD(BASE)@21+5"},
  });
}

// A backslash escape is resolved in the local name but still counts in the range: ex:a\~b is seven
// units and yields a~b. A percent escape stays as written, so ex:%41 keeps %41. A colon directly
// behind a keyword makes it a prefix, as in select:x.
TEST(QVXSPARQLLexer, PrefixedNames) {
  checkCases({
      {"ex:a.b ex: :x ex:a:b", "PREFIXNAME(ex|a.b)@0+6 PREFIXNAME(ex|)@7+3 PREFIXNAME(|x)@11+2 "
                               "PREFIXNAME(ex|a:b)@14+6"},
      {"ex:a.", "PREFIXNAME(ex|a)@0+4 DOT(.)@4+1"},
      {"ex:a\\~b ex:%41 ex:\\.x", "PREFIXNAME(ex|a~b)@0+7 PREFIXNAME(ex|%41)@8+6 "
                                  "PREFIXNAME(ex|.x)@15+6"},
      {"e.x:y", "PREFIXNAME(e.x|y)@0+5"},
      {"ex:0", "PREFIXNAME(ex|0)@0+4"},
      // A prefix beyond the basic plane: U+10000 takes two units.
      {"\xF0\x90\x80\x80:a", "PREFIXNAME(\xF0\x90\x80\x80|a)@0+4"},
      {"select:x", "PREFIXNAME(select|x)@0+8"},
  });
}

// Keywords come back in upper case whatever case the input used. A longer keyword wins over one it
// begins with: minutes is not MIN followed by a rest. DELETE WHERE gives two tokens although the
// keyword list has it as one entry.
TEST(QVXSPARQLLexer, KeywordsBooleansAndTheShorthandA) {
  checkCases({
      {"select SELECT SeLeCt", "KEYWORD(SELECT)@0+6 KEYWORD(SELECT)@7+6 KEYWORD(SELECT)@14+6"},
      {"describe desc", "KEYWORD(DESCRIBE)@0+8 KEYWORD(DESC)@9+4"},
      {"DELETE WHERE", "KEYWORD(DELETE)@0+6 KEYWORD(WHERE)@7+5"},
      {"group_concat minutes min", "KEYWORD(GROUP_CONCAT)@0+12 KEYWORD(MINUTES)@13+7 KEYWORD(MIN)@21+3"},
      {"a true.", "KEYWORD(A)@0+1 BOOLEAN(true)@2+4 DOT(.)@6+1"},
      {"false", "BOOLEAN(false)@0+5"},
      {"data datatype", "KEYWORD(DATA)@0+4 KEYWORD(DATATYPE)@5+8"},
  });
}

TEST(QVXSPARQLLexer, StringsDecodeEscapes) {
  checkCases({
      {"\"abc\"", "STRING1D(abc)@0+5"},
      {"'it\\'s'", "STRING1S(it's)@0+7"},
      {"\"\"\"a\"b\"\"c\"\"\"", "STRING3D(a\"b\"\"c)@0+12"},
      {"'''x'''''", "STRING3S(x)@0+7 STRING1S()@7+2"},
      {"\"\"", "STRING1D()@0+2"},
      {"\"\\u0041\\U00000041\"", "STRING1D(AA)@0+18"},
      {"\"\\U0001F600\"", "STRING1D(\xF0\x9F\x98\x80)@0+12"},
      {"\"\\uD83D\\uDE00\"", "STRING1D(\xF0\x9F\x98\x80)@0+14"},
      {"\"\\t\\n\\r\\b\\f\\\\\\\"\\'\\>\"", "STRING1D(\t\n\r\b\f\\\"'>)@0+20"},
      {"\"\"\"a\nb\"\"\"", "STRING3D(a\nb)@0+9"},
      // A short string may take its line break when the next line begins with the quote.
      {"\"abc\n\"", "STRING1D(abc\n)@0+6"},
  });
}

TEST(QVXSPARQLLexer, IRIReferences) {
  checkCases({
      {"<http://example.org/a#b>", "IRI(http://example.org/a#b)@0+24"},
      {"<>", "IRI()@0+2"},
      {"<\\u0041>", "IRI(A)@0+8"},
      {"<\\u00E9\\U0001F600\\uD83D\\uDE00>", "IRI(\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80)@0+30"},
  });
}

// For # ab and a line feed the range is five units, the break included. For #x before a carriage
// return and line feed it is three: the carriage return is counted, the line feed is not, and the
// next token starts at 4.
TEST(QVXSPARQLLexer, CommentsTakeTheirLineBreak) {
  checkCases({
      {"# ab\n?x", "COMMENT( ab)@0+5 VAR(x)@5+2"},
      {"#x\r\n?y", "COMMENT(x)@0+3 VAR(y)@4+2"},
      {"?x # end", "VAR(x)@0+2 COMMENT( end)@3+5"},
      {"\"#\" <#a>", "STRING1D(#)@0+3 IRI(#a)@4+4"},
  });
}

TEST(QVXSPARQLLexer, RangesCountUtf16UnitsAfterSupplementaryCharacters) {
  // U+1F600 is two units, U+00E9 one.
  EXPECT_EQ(lexString("\"\xF0\x9F\x98\x80\" ?x").tokens,
            "STRING1D(\xF0\x9F\x98\x80)@0+4 VAR(x)@5+2");
  EXPECT_EQ(lexString("\"\xC3\xA9\" ?x").tokens, "STRING1D(\xC3\xA9)@0+3 VAR(x)@4+2");
  EXPECT_EQ(lexFile("\"\xF0\x9F\x98\x80\" ?x").tokens,
            "STRING1D(\xF0\x9F\x98\x80)@0+4 VAR(x)@5+2");
  QVXSPARQLLexer lexer(u"\U0001F600 ?x");
  Error error;
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr);
  EXPECT_EQ(error.description(), "Expected keyword");
}

TEST(QVXSPARQLLexer, Utf16InputGivesTheSameTokens) {
  const char* text = "PREFIX ex: <http://x/>\nSELECT * { ?s ex:p \"\xC3\xA9t\xC3\xA9\"@fr }";
  QVXSPARQLLexer fromUtf16(utf8ToUtf16(text));
  EXPECT_EQ(lexAll(fromUtf16).tokens, lexString(text).tokens);
  // Editor text may hold a lone surrogate: it keeps its unit in the range.
  QVXSPARQLLexer lone(u"\"a\xD800" u"b\" ?x");
  // The lone surrogate turns into U+FFFD in the argument and still counts one unit: quote, a,
  // surrogate, b, quote are five. The literals are split before the b because a hex escape would
  // take it as another digit.
  EXPECT_EQ(lexAll(lone).tokens, "STRING1D(a\xEF\xBF\xBD" "b)@0+5 VAR(x)@6+2");
}

// The line and column count from 1 and tell where lexing stopped, which may lie behind the start
// of the token; remaining is what remainingContent returns afterwards, and it goes back to that
// start.
struct ErrorCase {
  const char* input;
  const char* message;
  uint64_t line;
  uint64_t column;
  const char* remaining;
};

TEST(QVXSPARQLLexer, ErrorsCarryMessagePositionAndRemainingContent) {
  const std::vector<ErrorCase> cases = {
      {"abc def", "Expected keyword", 1, 1, "abc def"},
      {"1.5e", "Expected keyword", 1, 4, "e"},
      {"< x", "Expected keyword", 1, 3, "x"},
      {"ASKING", "Expected keyword", 1, 6, "G"},
      {"x = true", "Expected keyword", 1, 1, "x = true"},
      {"A TRUE", "Expected keyword", 1, 1, "A TRUE"},
      {"$ x", "Expected variable name", 1, 2, "$ x"},
      {"@1", "Expected language tag", 1, 2, "@1"},
      {"& x", "Expected '&&'", 1, 1, "& x"},
      {"&", "Expected '&&', but not enough read-ahead data available", 1, 1, "&"},
      {"_x", "Expected ':' but got 'x'", 1, 3, "_x"},
      {"_: x", "Expected blank node label", 1, 3, "_: x"},
      {"_:", "Expected blank node label", 1, 3, "_:"},
      {"_", "Expected blank node label", 1, 2, "_"},
      {"\"abc", "Found EOF in string literal", 1, 5, "\"abc"},
      {"'abc", "Found EOF in string literal", 1, 5, "'abc"},
      {"\"abc\\", "Found EOF in string literal", 1, 6, "\"abc\\"},
      {"'''abc", "Found EOF in string literal", 1, 7, "'''abc"},
      {"\"abc\nx\"", "Got 'x' while expecting string character", 2, 1, "\"abc\nx\""},
      {"\"\\x\"", "Unrecognized string escape 'x'", 1, 4, "\"\\x\""},
      {"\"\\u12G4\"", "Bad unicode escape codepoint '12G4'", 1, 8, "\"\\u12G4\""},
      {"\"\\u12\n34\"", "Expecting 4 bytes but only 3 remaining", 1, 4, "\"\\u12\n34\""},
      {"\"\\uD800x\"", "Bad unicode escape codepoint 'D800'", 1, 8, "\"\\uD800x\""},
      {"\"\\uDC00\"", "Bad unicode escape codepoint 'DC00'", 1, 8, "\"\\uDC00\""},
      {"\"\\U0000D800\"", "Bad unicode escape codepoint '0000D800'", 1, 12, "\"\\U0000D800\""},
      {"\"\\U00110000\"", "Bad unicode escape codepoint '00110000'", 1, 12, "\"\\U00110000\""},
      // An IRI knows only \u and \U, and they may not give what an IRI cannot hold.
      {"<a\\>b>", "Unrecognized IRI escape '>'", 1, 5, "<a\\>b>"},
      {"<a\\nb>", "Unrecognized IRI escape 'n'", 1, 5, "<a\\nb>"},
      {"<http://a/\\u0020b>", "Got '\\u0020' while expecting IRI character", 1, 17,
       "<http://a/\\u0020b>"},
      {"<a\\u0000b>", "Got '\\u0000' while expecting IRI character", 1, 9, "<a\\u0000b>"},
      {"<a\\U0000003Eb>", "Got '\\U0000003E' while expecting IRI character", 1, 13,
       "<a\\U0000003Eb>"},
      {"<\\u007B\\u0060>", "Got '\\u007B' while expecting IRI character", 1, 8,
       "<\\u007B\\u0060>"},
      {"?x \xC2\xA0", "Expected keyword", 1, 4, "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    QVXSPARQLLexer lexer(c.input);
    Lexed lexed = lexAll(lexer);
    ASSERT_TRUE(lexed.failed) << c.input;
    EXPECT_EQ(lexed.error.description(), c.message) << c.input;
    EXPECT_EQ(lexed.error.domain(), "us.ombrel.sparql.lexer");
    EXPECT_EQ(lexed.error.code(), 1);
    EXPECT_EQ(lexed.error.userInfo()["line"], c.line) << c.input;
    EXPECT_EQ(lexed.error.userInfo()["column"], c.column) << c.input;
    EXPECT_EQ(lexer.remainingContent(), c.remaining) << c.input;
    Error after;
    // remainingContent has used up the input, so the next call returns neither a token nor an
    // error. For abc def, lexing on without it would report b next.
    EXPECT_EQ(lexer.getTokenWithError(&after), nullptr);
    EXPECT_TRUE(after.domain().empty()) << c.input;
  }
}

TEST(QVXSPARQLLexer, ErrorUserInfoHoldsTheRestOfTheLine) {
  QVXSPARQLLexer lexer("?x %y z\n?w");
  Error error;
  ASSERT_TRUE(lexer.getTokenWithError(&error));
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr);
  const auto& info = error.userInfo();
  // The entries keep the order they were added in; sorted by name, "buffer" would come first.
  EXPECT_EQ(info.begin().key(), "description");
  EXPECT_EQ(info["description"], "Expected keyword");
  // The rest of the line from the failed character on, with its line break but without the ?w on
  // the next line.
  EXPECT_EQ(info["buffer"], "%y z\n");
  EXPECT_EQ(info["line"], 1u);
  EXPECT_EQ(info["column"], 4u);
}

TEST(QVXSPARQLLexer, LexingContinuesBehindAnError) {
  QVXSPARQLLexer lexer("_x ?y");
  Error error;
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr);
  EXPECT_EQ(error.description(), "Expected ':' but got 'x'");
  Lexed rest = lexAll(lexer);
  EXPECT_EQ(rest.tokens, "VAR(y)@3+2");
}

// Lexes on after every error, as a caller that reports all errors does: the tokens and the
// error messages in order, or "(no end)" when the calls do not reach the end of input.
std::string lexThroughErrors(QVXSPARQLLexer& lexer) {
  std::string out;
  // The limit keeps a lexer that stays at one place from hanging the test; the inputs here need
  // only a few calls.
  for (int call = 0; call < 100; ++call) {
    Error error;
    auto token = lexer.getTokenWithError(&error);
    if (!token && error.domain().empty()) return out;
    if (!out.empty()) out += " ";
    out += token ? show(*token) : "error(" + error.description() + ")";
  }
  return out + " (no end)";
}

// Unknown letters cost one error per character, so abc gives three. In the string case the first
// error consumes the b, and the quote behind it then opens a new string that runs to the end of
// input. U+1F600 is skipped as a whole, two units, so ?x lies at 2.
TEST(QVXSPARQLLexer, EveryErrorMovesOn) {
  const std::vector<TokenCase> cases = {
      {"abc ?x", "error(Expected keyword) error(Expected keyword) error(Expected keyword) "
                 "VAR(x)@4+2"},
      {"& ?x", "error(Expected '&&') VAR(x)@2+2"},
      {"&", "error(Expected '&&', but not enough read-ahead data available)"},
      {"<a\\> b> ?x", "error(Unrecognized IRI escape '>') error(Expected keyword) GT(>)@6+1 "
                      "VAR(x)@8+2"},
      {"?x \xC2\xA0?y", "VAR(x)@0+2 error(Expected keyword) VAR(y)@4+2"},
      {"\"a\nb\" ?x", "error(Got 'b' while expecting string character) "
                      "error(Found EOF in string literal)"},
      {"\xF0\x9F\x98\x80?x", "error(Expected keyword) VAR(x)@2+2"},
  };
  for (const auto& c : cases) {
    QVXSPARQLLexer lexer(c.input);
    EXPECT_EQ(lexThroughErrors(lexer), c.expected) << c.input;
  }
  // Peeking reports the error once and moves on too.
  QVXSPARQLLexer peeked("abc");
  Error error;
  EXPECT_EQ(peeked.peekTokenWithError(&error), nullptr);
  EXPECT_EQ(lexThroughErrors(peeked), "error(Expected keyword) error(Expected keyword)");
}

TEST(QVXSPARQLLexer, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string text = "\xEF\xBB\xBF?x ?y";
  EXPECT_EQ(lexString(text).tokens, "VAR(x)@0+2 VAR(y)@3+2");
  EXPECT_EQ(lexFile(text).tokens, "VAR(x)@0+2 VAR(y)@3+2");
  EXPECT_EQ(lexFile("\xEF\xBB\xBF").tokens, "");
  // Anywhere else it is a character like any other.
  for (const std::string& later : {std::string("?x \xEF\xBB\xBF"), std::string("\n\xEF\xBB\xBF")}) {
    Lexed fromString = lexString(later);
    EXPECT_TRUE(fromString.failed);
    EXPECT_EQ(fromString.error.description(), "Expected keyword");
    EXPECT_TRUE(lexFile(later).failed);
  }
}

TEST(QVXSPARQLLexer, ShortStringsRefuseACarriageReturnInEveryMode) {
  // In the last input the line break exception does not apply, because the character after the
  // line feed is a carriage return and not the quote.
  for (const char* text : {"\"a\rb\" ?x", "'a\r\n' ?x", "\"a\r\"", "\"a\n\r\""}) {
    for (const Lexed& lexed : {lexString(text), lexFile(text)}) {
      ASSERT_TRUE(lexed.failed) << text;
      EXPECT_EQ(lexed.error.description(), "Got '\r' while expecting string character") << text;
    }
  }
  // A long string keeps it, and the escape gives it anywhere.
  for (const char* text : {"\"\"\"a\r\nb\"\"\"", "\"a\\rb\""}) {
    Lexed fromString = lexString(text);
    EXPECT_FALSE(fromString.failed) << text;
    EXPECT_EQ(lexFile(text).tokens, fromString.tokens) << text;
  }
}

TEST(QVXSPARQLLexer, EmptyInputEndsAtOnceAndStaysEnded) {
  // A negative descriptor counts as empty input, unlike a descriptor whose read fails. The
  // pointers let differently constructed lexers stand in one list; the loop deletes each at its
  // end.
  for (QVXSPARQLLexer* lexer : {new QVXSPARQLLexer(), new QVXSPARQLLexer(""),
                                new QVXSPARQLLexer("  \n\t"), new QVXSPARQLLexer(-1)}) {
    for (int i = 0; i < 3; ++i) {
      Error error;
      EXPECT_EQ(lexer->peekTokenWithError(&error), nullptr);
      EXPECT_EQ(lexer->getTokenWithError(&error), nullptr);
      EXPECT_TRUE(error.domain().empty());
    }
    delete lexer;
  }
}

TEST(QVXSPARQLLexer, LookaheadHandsOutTheSameTokenUntilTaken) {
  QVXSPARQLLexer lexer("SELECT ?x");
  Error error;
  auto first = lexer.peekTokenWithError(&error);
  ASSERT_TRUE(first);
  EXPECT_EQ(lexer.peekTokenWithError(&error), first);
  EXPECT_EQ(lexer.getTokenWithError(&error), first);
  EXPECT_EQ(show(*first), "KEYWORD(SELECT)@0+6");
  auto second = lexer.getTokenWithError(&error);
  ASSERT_TRUE(second);
  EXPECT_EQ(show(*second), "VAR(x)@7+2");
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr);
}

// The lexer refills tokens no caller holds any more; a token that is held keeps its kind,
// arguments and range however many tokens follow, and whether the others are dropped or kept.
TEST(QVXSPARQLLexer, HeldTokensStayAsTheyWereHandedOut) {
  std::string text;
  // Each round adds four tokens: prefixed name, string, language tag and semicolon.
  for (int i = 0; i < 12; ++i) text += "ex:name" + formatInteger(i) + " \"text " + formatInteger(i) + "\"@en ; ";
  QVXSPARQLLexer reference(text);
  const std::string expected = lexAll(reference).tokens;

  QVXSPARQLLexer lexer(text);
  Error error;
  std::vector<QVXSPARQLTokenPtr> held;
  std::vector<std::string> shownWhenHeld;
  std::string shown;
  int index = 0;
  while (auto token = lexer.getTokenWithError(&error)) {
    // Every third token is kept; a peeked token sits in the lexer meanwhile.
    if (index++ % 3 == 0) {
      // Keeping indexes 0, 3, 6 and so on up to 45 gives 16 tokens, and as three and four share no
      // factor, all four kinds are among them.
      held.push_back(token);
      shownWhenHeld.push_back(show(*token));
    }
    if (!shown.empty()) shown += " ";
    shown += show(*token);
    lexer.peekTokenWithError(&error);
  }
  EXPECT_EQ(shown, expected);
  ASSERT_EQ(held.size(), 16u);  // 48 tokens
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(show(*held[i]), shownWhenHeld[i]) << i;
}

TEST(QVXSPARQLLexer, PeekedErrorIsReportedAndTheLexerMovesOn) {
  QVXSPARQLLexer lexer("$ ?x");
  Error error;
  EXPECT_EQ(lexer.peekTokenWithError(&error), nullptr);
  EXPECT_EQ(error.description(), "Expected variable name");
  EXPECT_EQ(show(*lexer.getTokenWithError(&error)), "VAR(x)@2+2");
}

TEST(QVXSPARQLLexer, PositionsFollowLinesAndColumns) {
  QVXSPARQLLexer lexer("SELECT\n  ?x\r\n?y");
  Error error;
  lexer.getTokenWithError(&error);
  lexer.getTokenWithError(&error);
  // The start values describe the token returned last, ?x: after SELECT, the line feed and two
  // blanks it begins at character 9. Lines and columns count from 1, characters from 0.
  EXPECT_EQ(lexer.startLine(), 2u);
  EXPECT_EQ(lexer.startColumn(), 3u);
  EXPECT_EQ(lexer.startCharacter(), 9u);
  auto last = lexer.getTokenWithError(&error);
  EXPECT_EQ(show(*last), "VAR(y)@13+2");
  // These follow the end of the token: ?y covers 13 and 14, so the position is character 15 and
  // column 3.
  EXPECT_EQ(lexer.line(), 3u);
  EXPECT_EQ(lexer.column(), 3u);
  EXPECT_EQ(lexer.character(), 15u);
}

// Joining lets the lexer see a closing bracket on a later line and produce NIL or ANON, whose
// range spans the breaks. Where ?x follows the [ on the next line, LBRACKET comes out and ?x keeps
// its true location 4.
TEST(QVXSPARQLLexer, StringModeJoinsLinesAfterAnOpenBracket) {
  EXPECT_EQ(lexString("( \n )").tokens, "NIL(())@0+5");
  EXPECT_EQ(lexString("[\r\n\n]").tokens, "ANON([])@0+5");
  EXPECT_EQ(lexString("(\n\n\n)").tokens, "NIL(())@0+5");
  EXPECT_EQ(lexString("(\r\n)").tokens, "NIL(())@0+4");
  EXPECT_EQ(lexString("[ \n ?x ]").tokens, "LBRACKET([)@0+1 VAR(x)@4+2 RBRACKET(])@7+1");
  EXPECT_EQ(lexString("?x ( (\n) )").tokens,
            "VAR(x)@0+2 LPAREN(()@3+1 NIL(())@5+3 RPAREN())@9+1");
  // An opening bracket in the middle of a line does not join.
  EXPECT_EQ(lexString("( ?x\n)").tokens, "LPAREN(()@0+1 VAR(x)@2+2 RPAREN())@5+1");
  // File mode never joins lines.
  EXPECT_EQ(lexFile("( \n )").tokens, "LPAREN(()@0+1 RPAREN())@4+1");
  EXPECT_EQ(lexFile("[\r\n]").tokens, "LBRACKET([)@0+1 RBRACKET(])@3+1");
}

// With the opening quote and 2046 letters before it, U+00E9 occupies bytes 2047 and 2048, counted
// from 0. The string is 1 + 2046 + 1 + 3000 + 1 = 5049 units, the accented letter counting once;
// after the two units of the line break ?x is at 5051.
TEST(QVXSPARQLLexer, FileModeAssemblesLongLinesAndSplitsCharactersAcrossChunks) {
  // The two bytes of U+00E9 straddle the first 2048-byte chunk boundary.
  std::string text = "\"" + std::string(2046, 'a') + "\xC3\xA9" + std::string(3000, 'b') + "\"";
  text += "\r\n?x # c\r\n_:b";
  Lexed lexed = lexFile(text);
  ASSERT_FALSE(lexed.failed) << lexed.error.description();
  std::string content = std::string(2046, 'a') + "\xC3\xA9" + std::string(3000, 'b');
  EXPECT_EQ(lexed.tokens, "STRING1D(" + content + ")@0+5049 VAR(x)@5051+2 COMMENT( c)@5054+4 "
                          "BNODE(b)@5059+3");
  EXPECT_EQ(lexString(text).tokens, lexed.tokens);
}

TEST(QVXSPARQLLexer, FileModeMatchesStringModeOnLongMultiLineInput) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    // A round is at least 59 bytes, so the text comes to more than 23000 and crosses many chunk
    // boundaries, with three-byte characters and strings spanning lines at changing offsets.
    text += "ex:s" + formatInteger(i) + " a ex:T ; ex:p \"\"\"line one\nline \xE2\x82\xAC two\"\"\" , " +
            formatInteger(i) + ".5e1 .\r\n";
  }
  Lexed fromFile = lexFile(text);
  Lexed fromString = lexString(text);
  EXPECT_FALSE(fromFile.failed);
  EXPECT_EQ(fromFile.tokens, fromString.tokens);
}

TEST(QVXSPARQLLexer, InvalidUtf8IsAnErrorAtItsLine) {
  std::string text = "?a ?b\n?c \xFF ?d\n";
  Lexed fromFile = lexFile(text);
  // The bad byte spoils its whole line: ?c stands before it and is still not returned, and the
  // error lies at column 1.
  EXPECT_EQ(fromFile.tokens, "VAR(a)@0+2 VAR(b)@3+2");
  ASSERT_TRUE(fromFile.failed);
  EXPECT_EQ(fromFile.error.description(), "Invalid UTF-8 in input");
  EXPECT_EQ(fromFile.error.userInfo()["line"], 2u);
  EXPECT_EQ(fromFile.error.userInfo()["column"], 1u);

  Lexed fromString = lexString(text);
  EXPECT_EQ(fromString.tokens, fromFile.tokens);
  ASSERT_TRUE(fromString.failed);
  EXPECT_EQ(fromString.error.description(), "Invalid UTF-8 in input");
  EXPECT_EQ(fromString.error.userInfo()["line"], 2u);

  // Inside a long string the bad line is what the string runs into.
  Lexed inString = lexFile("\"\"\"abc\n\xC3(\n\"\"\"");
  ASSERT_TRUE(inString.failed);
  EXPECT_EQ(inString.error.description(), "Invalid UTF-8 in input");
}

TEST(QVXSPARQLLexer, FailedReadIsAnError) {
  // A directory can be opened for reading, but read on it fails, which gives a valid descriptor
  // with a failing read.
  int fd = open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  QVXSPARQLLexer lexer(fd);
  Error error;
  EXPECT_EQ(lexer.getTokenWithError(&error), nullptr);
  EXPECT_EQ(error.description().rfind("Read error: ", 0), 0u) << error.description();
  EXPECT_EQ(error.domain(), "us.ombrel.sparql.lexer");
  close(fd);
}

TEST(QVXSPARQLLexer, ReinitKeepsThePeekedToken) {
  QVXSPARQLLexer lexer("?a ?b");
  Error error;
  auto peeked = lexer.peekTokenWithError(&error);
  lexer.reinitWithString(std::string_view("?c"));
  // The peeked ?a belongs to the old text but is handed out first. The unread ?b is gone, and
  // ranges start at 0 again with the new text.
  EXPECT_EQ(lexer.getTokenWithError(&error), peeked);
  EXPECT_EQ(show(*lexer.getTokenWithError(&error)), "VAR(c)@0+2");
}

TEST(QVXSPARQLLexer, KeywordListAndTables) {
  const auto& keywords = QVXSPARQLKeywords();
  ASSERT_EQ(keywords.size(), 110u);
  EXPECT_EQ(keywords.front(), "ABS");
  EXPECT_EQ(keywords.back(), "YEAR");
  EXPECT_EQ(keywords[25], "DELETE WHERE");
  EXPECT_EQ(&keywords, &QVXSPARQLKeywords());
  // A keyword that begins a later one must not shadow it, except DELETE WHERE.
  for (size_t i = 0; i < keywords.size(); ++i) {
    for (size_t j = i + 1; j < keywords.size(); ++j) {
      if (keywords[j] == "DELETE WHERE") continue;
      // An earlier entry that begins a later one would match first and hide it: DESC ahead of
      // DESCRIBE would leave RIBE unread. A duplicate entry fails here too.
      EXPECT_FALSE(keywords[j].rfind(keywords[i], 0) == 0)
          << keywords[i] << " shadows " << keywords[j];
    }
  }

  const auto& chars = SPARQLCharTokens();
  EXPECT_EQ(chars.size(), 14u);
  EXPECT_EQ(chars.at("."), T::DOT);
  EXPECT_EQ(chars.at("*"), T::STAR);
  // These characters can begin a longer token, such as != or an IRI, so the character alone does
  // not settle the kind.
  for (const char* absent : {"!", "<", ">", "|", "^", "&", "?", "@", ":"}) {
    EXPECT_EQ(chars.count(absent), 0u) << absent;
  }

  const icu::UnicodeSet& start = SPARQLPrefixNameStartChar();
  for (UChar32 c : {0x00D6, 0x00F6, 0x02FF, 0x037D, 0x1FFF, 0x200D, 0x218F, 0x2FEF, 0xD7FF,
                    0xFDCF, 0xFFFD, 0xEFFFF, int('A'), int('z')}) {
    EXPECT_TRUE(start.contains(c)) << c;
  }
  // Several of these directly follow an accepted character, such as 0x00D7 after 0x00D6, so a
  // range that is one too long shows up. The underscore is refused because _: begins a blank node
  // label.
  for (UChar32 c : {0x00D7, 0x00F7, 0x037E, 0x2000, 0xFFFE, int('_'), int('0'), int(':')}) {
    EXPECT_FALSE(start.contains(c)) << c;
  }
}

}  // namespace

namespace {

TEST(QVXSPARQLLexer, ErrorWithoutAPlaceIsLogged) {
  LogCapture log;
  QVXSPARQLLexer lexer("?x %");
  EXPECT_TRUE(lexer.getTokenWithError(nullptr));
  // Without an Error to fill, the null result looks the same as at the end of input; the log is
  // what names the cause.
  EXPECT_EQ(lexer.peekTokenWithError(nullptr), nullptr);
  EXPECT_TRUE(log.contains("No error object to set for error: Expected keyword"));
}

}  // namespace

namespace {

TEST(QVXSPARQLLexer, CommentsCanBeSkipped) {
  QVXSPARQLLexer lexer("# one\n?x # two\n# three");
  EXPECT_TRUE(lexer.comments());
  lexer.setComments(false);
  // Skipped comments still count in positions: # one and its line feed are six units, so ?x is at
  // 6.
  EXPECT_EQ(lexAll(lexer).tokens, "VAR(x)@6+2");
}

TEST(QVXSPARQLLexer, LexersOnSeveralThreadsAgree) {
  const std::string text = "PREFIX ex: <http://x/> SELECT * { ?s a ex:T ; ex:p \"v\"@en , 1.5 }";
  const std::string expected = lexString(text).tokens;
  std::vector<std::thread> threads;
  // Sized before the threads start, so the elements do not move, and each thread writes to its own
  // one without a lock. The index is captured by value because i changes while the threads run.
  std::vector<std::string> results(8);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) results[i] = lexString(text).tokens;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace

namespace {

// Messages and the "buffer" entry stay valid UTF-8 whatever character is named.
TEST(QVXSPARQLLexer, MessagesNameWholeCharacters) {
  // The inputs are UTF-16 because a lone surrogate has no valid UTF-8 form. A full pair is named
  // as one character, a lone half as U+FFFD.
  struct Case {
    std::u16string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {u"_\U0001F600", "Expected ':' but got '\xF0\x9F\x98\x80'"},
      {u"_\xD800", "Expected ':' but got '\xEF\xBF\xBD'"},
      {u"\"\\\U0001F600\"", "Unrecognized string escape '\xF0\x9F\x98\x80'"},
      {u"\"\\\xDC00\"", "Unrecognized string escape '\xEF\xBF\xBD'"},
      {u"\"abc\n\xD800\"", "Got '\xEF\xBF\xBD' while expecting string character"},
      {u"\xD800 x", "Expected keyword"},
  };
  for (const auto& c : cases) {
    QVXSPARQLLexer lexer(c.input);
    Lexed lexed = lexAll(lexer);
    ASSERT_TRUE(lexed.failed) << c.message;
    EXPECT_EQ(lexed.error.description(), c.message);
    EXPECT_NO_THROW((void)lexed.error.userInfo().dump());
    EXPECT_TRUE(isValidUtf8(lexer.remainingContent()));
  }
}

}  // namespace
