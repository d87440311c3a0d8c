// String functions: characters (not UTF-16 units) for lengths and positions, the kind of the
// first argument kept as SPARQL says, ICU regular expressions with SPARQL's flags.
#include <gtest/gtest.h>

#include "Quarvex/QueryEngines/ExpressionTestSupport.h"

using namespace exprtest;

namespace {

// Expected results are written as printed terms: the quoted lexical form, then @tag or a datatype
// shortened to xsd:. A string without a tag shows no datatype, and "none" stands for an expression
// that yields no value, which is a different outcome from false or the empty string.
const char* kTrue = "\"true\"^^xsd:boolean";
const char* kFalse = "\"false\"^^xsd:boolean";
// One character, but two UTF-16 units and four UTF-8 bytes, so code that counts or cuts in the
// wrong unit gives a visibly different answer.
const std::string kEmoji = "\xF0\x9F\x98\x80";  // outside the Basic Multilingual Plane

// Positions count characters from 1, and a substring holds those positions p with start <= p <
// start + length. Start 0 with length 2 therefore covers positions 0 and 1, of which only 1
// exists, giving "a". Start and length are rounded first: 1.5 becomes 2 and 2.6 becomes 3, so
// positions 2 to 4 of "abcde" give "bcd". NaN compares false with every position and selects
// nothing.
TEST(QVXExpressionStrings, LengthsAndSubstrings) {
  // "a", the emoji and "b" make length 3, where UTF-16 units would give 4. In the huge length case
  // start + length does not fit in a signed 64-bit integer, yet the rest of the string must come
  // back. Out-of-range numbers give a shorter or empty string; only an argument of the wrong type
  // gives no value.
  expectCases({
      {"STRLEN non-BMP", call(kExprStrLen, {str("a" + kEmoji + "b")}), "\"3\"^^xsd:integer"},
      {"STRLEN integer", call(kExprStrLen, {integer("12")}), "none"},
      {"SUBSTR from 2", call(kExprSubStr, {str("abc"), integer("2")}), "\"bc\""},
      {"SUBSTR 2 for 1", call(kExprSubStr, {str("abc"), integer("2"), integer("1")}), "\"b\""},
      {"SUBSTR keeps tag", call(kExprSubStr, {lang("abc", "en"), integer("2")}), "\"bc\"@en"},
      {"SUBSTR non-BMP", call(kExprSubStr, {str(kEmoji + "xy"), integer("2"), integer("1")}), "\"x\""},
      {"SUBSTR start 0", call(kExprSubStr, {str("abc"), integer("0"), integer("2")}), "\"a\""},
      {"SUBSTR start -5", call(kExprSubStr, {str("abc"), integer("-5")}), "\"abc\""},
      {"SUBSTR past the end", call(kExprSubStr, {str("abc"), integer("9")}), "\"\""},
      {"SUBSTR negative length", call(kExprSubStr, {str("abc"), integer("2"), integer("-1")}), "\"\""},
      {"SUBSTR huge length", call(kExprSubStr, {str("abc"), integer("2"), integer("9223372036854775807")}), "\"bc\""},
      {"SUBSTR rounds", call(kExprSubStr, {str("abcde"), typed("1.5", "decimal"), typed("2.6", "decimal")}), "\"bcd\""},
      {"SUBSTR NaN", call(kExprSubStr, {str("abc"), typed("NaN", "double")}), "\"\""},
      {"SUBSTR string start", call(kExprSubStr, {str("abc"), str("2")}), "none"},
  });
}

// The two arguments of a string test must be compatible: the second is either untagged or has the
// first one's language tag. So "en" with plain works, while plain with "en" and "en" with "fr"
// yield no value instead of false.
TEST(QVXExpressionStrings, StrCaseAndTests) {
  // Upper-casing can lengthen the text, since ß becomes SS, so it cannot be done character by
  // character in place. For STRENDS, "ab" occurs in "abab" at offsets 0 and 2; looking only at the
  // first occurrence would wrongly answer false. Numbers are not turned into strings implicitly,
  // except by STR.
  expectCases({
      {"STR IRI", call(kExprStr, {iri("http://a/b")}), "\"http://a/b\""},
      {"STR typed", call(kExprStr, {integer("7")}), "\"7\""},
      {"STR blank", call(kExprStr, {bnode("b1")}), "none"},
      {"UCASE keeps tag", call(kExprUCase, {lang("straße", "de")}), "\"STRASSE\"@de"},
      {"LCASE", call(kExprLCase, {str("ÀB")}), "\"àb\""},
      {"UCASE integer", call(kExprUCase, {integer("1")}), "none"},
      {"UCASE IRI", call(kExprUCase, {iri("http://a")}), "none"},
      {"STRSTARTS empty", call(kExprStrStarts, {str("abc"), str("")}), kTrue},
      {"STRENDS abab ab", call(kExprStrEnds, {str("abab"), str("ab")}), kTrue},
      {"CONTAINS empty", call(kExprContains, {str("abc"), str("")}), kTrue},
      {"CONTAINS no", call(kExprContains, {str("abc"), str("x")}), kFalse},
      {"en vs fr", call(kExprStrStarts, {lang("abc", "en"), lang("a", "fr")}), "none"},
      {"en vs plain", call(kExprStrStarts, {lang("abc", "en"), str("a")}), kTrue},
      {"plain vs en", call(kExprStrStarts, {str("abc"), lang("a", "en")}), "none"},
      {"integer argument", call(kExprContains, {str("123"), integer("2")}), "none"},
  });
}

// A match that leaves nothing and no match at all are told apart by the tag: STRBEFORE of "abc"@en
// gives ""@en for "a" but a plain "" for "x". The empty search string matches at the start, so
// STRBEFORE gives ""@en and STRAFTER the whole text.
TEST(QVXExpressionStrings, BeforeAfterConcatKeepTheKind) {
  // In the non-BMP case "b" is at character offset 2 but UTF-16 offset 3; mixing the two would
  // split the surrogate pair. CONCAT keeps a tag only when all its arguments share it, and one
  // non-string argument leaves the whole call without a value.
  expectCases({
      {"STRBEFORE b", call(kExprStrBefore, {lang("abc", "en"), str("b")}), "\"a\"@en"},
      {"STRBEFORE at start", call(kExprStrBefore, {lang("abc", "en"), str("a")}), "\"\"@en"},
      {"STRBEFORE empty", call(kExprStrBefore, {lang("abc", "en"), str("")}), "\"\"@en"},
      {"STRBEFORE none", call(kExprStrBefore, {lang("abc", "en"), str("x")}), "\"\""},
      {"STRBEFORE non-BMP", call(kExprStrBefore, {str("a" + kEmoji + "b"), str("b")}), "\"a" + kEmoji + "\""},
      {"STRAFTER b", call(kExprStrAfter, {typed("abc", "string"), str("b")}), "\"c\""},
      {"STRAFTER empty", call(kExprStrAfter, {lang("abc", "en"), str("")}), "\"abc\"@en"},
      {"STRAFTER none", call(kExprStrAfter, {str("abc"), str("x")}), "\"\""},
      {"CONCAT en en", call(kExprConcat, {lang("a", "en"), lang("b", "en")}), "\"ab\"@en"},
      {"CONCAT en fr", call(kExprConcat, {lang("a", "en"), lang("b", "fr")}), "\"ab\""},
      {"CONCAT en plain", call(kExprConcat, {lang("a", "en"), str("b")}), "\"ab\""},
      {"CONCAT strings", call(kExprConcat, {typed("a", "string"), typed("b", "string")}), "\"ab\""},
      {"CONCAT integer", call(kExprConcat, {str("a"), integer("1")}), "none"},
      {"CONCAT ()", call(kExprConcat), "\"\""},
  });
}

// Encoding works on UTF-8 bytes, so é becomes %C3%A9, and it escapes / and ? too because the
// result is meant as a single URI component. Language tags come out in lower case.
TEST(QVXExpressionStrings, EncodingLanguagesAndDatatypes) {
  // A language range matches the whole tag or a prefix that ends at a hyphen, ignoring case: "EN"
  // matches "en-US" but "en" does not match "eng". The range * needs a non-empty tag. STRLANG and
  // STRDT accept only a string that has no tag or other datatype yet.
  expectCases({
      {"ENCODE_FOR_URI", call(kExprEncodeForURI, {str("a b/c?d~é")}), "\"a%20b%2Fc%3Fd~%C3%A9\""},
      {"ENCODE_FOR_URI IRI", call(kExprEncodeForURI, {iri("http://a")}), "none"},
      {"LANG", call(kExprLang, {lang("a", "EN-us")}), "\"en-us\""},
      {"LANG plain", call(kExprLang, {str("a")}), "\"\""},
      {"LANG IRI", call(kExprLang, {iri("http://a")}), "none"},
      {"LANGMATCHES *", call(kExprLangMatches, {str("en-US"), str("*")}), kTrue},
      {"LANGMATCHES empty *", call(kExprLangMatches, {str(""), str("*")}), kFalse},
      {"LANGMATCHES eng en", call(kExprLangMatches, {str("eng"), str("en")}), kFalse},
      {"LANGMATCHES en-US en", call(kExprLangMatches, {str("en-US"), str("EN")}), kTrue},
      {"DATATYPE plain", call(kExprDatatype, {str("a")}), "<" + kXSD + "string>"},
      {"DATATYPE en", call(kExprDatatype, {lang("a", "en")}),
       "<http://www.w3.org/1999/02/22-rdf-syntax-ns#langString>"},
      {"DATATYPE IRI", call(kExprDatatype, {iri("http://a")}), "none"},
      {"STRLANG", call(kExprStrLang, {str("a"), str("EN")}), "\"a\"@en"},
      {"STRLANG bad tag", call(kExprStrLang, {str("a"), str("")}), "none"},
      {"STRLANG of tagged", call(kExprStrLang, {lang("a", "en"), str("fr")}), "none"},
      {"STRDT", call(kExprStrDT, {str("1"), iri(kXSD + "integer")}), "\"1\"^^xsd:integer"},
      {"STRDT of typed", call(kExprStrDT, {integer("1"), iri(kXSD + "integer")}), "none"},
      {"STRDT literal datatype", call(kExprStrDT, {str("1"), str("http://x")}), "none"},
  });
}

// A pattern may match anywhere in the text unless anchored. With "im" the ^ still fails on "ABC",
// because B follows no line break; in "a\nbc" it does.
TEST(QVXExpressionStrings, RegexAndReplace) {
  // An unknown flag or a malformed pattern gives no value, not false. In REPLACE, $2$1 swaps the
  // groups of "abcd" to give "acbd", \$ is a literal dollar sign, and a lone $ is an error. A
  // pattern that can match the empty string, such as x*, is refused as well.
  expectCases({
      {"REGEX i", call(kExprRegex, {str("ABC"), str("b"), str("i")}), kTrue},
      {"REGEX no flags", call(kExprRegex, {str("ABC"), str("b")}), kFalse},
      {"REGEX im", call(kExprRegex, {str("ABC"), str("^b"), str("im")}), kFalse},
      {"REGEX m", call(kExprRegex, {str("a\nbc"), str("^b"), str("m")}), kTrue},
      {"REGEX s", call(kExprRegex, {str("a\nb"), str("a.b"), str("s")}), kTrue},
      {"REGEX q", call(kExprRegex, {str("a.b"), str("."), str("q")}), kTrue},
      {"REGEX unknown flag", call(kExprRegex, {str("abc"), str("b"), str("z")}), "none"},
      {"REGEX invalid", call(kExprRegex, {str("abc"), str("(")}), "none"},
      {"REGEX tagged", call(kExprRegex, {lang("chat", "fr"), str("^ch")}), kTrue},
      {"REGEX integer", call(kExprRegex, {integer("12"), str("1")}), "none"},
      {"REPLACE", call(kExprReplace, {str("abc"), str("b"), str("x")}), "\"axc\""},
      {"REPLACE groups", call(kExprReplace, {lang("abcd", "en"), str("(b)(c)"), str("$2$1")}), "\"acbd\"@en"},
      {"REPLACE escapes", call(kExprReplace, {str("ab"), str("b"), str("\\$1")}), "\"a$1\""},
      {"REPLACE i", call(kExprReplace, {str("aBc"), str("b"), str("x"), str("i")}), "\"axc\""},
      {"REPLACE integer", call(kExprReplace, {integer("1"), str("1"), str("2")}), "none"},
      {"REPLACE empty match", call(kExprReplace, {str("abc"), str("x*"), str("-")}), "none"},
      {"REPLACE bad template", call(kExprReplace, {str("abc"), str("b"), str("$")}), "none"},
      {"REPLACE invalid", call(kExprReplace, {str("abc"), str("["), str("x")}), "none"},
  });
}

// A pattern with catastrophic backtracking gives up at ICU's time limit instead of holding
// the evaluation; the bound only catches a pattern that runs unchecked.
TEST(QVXExpressionStrings, RunawayPatternsStop) {
  QVXExpressionEvaluationContext context({});
  // A run of 40 a's can be divided between the inner and the outer + in 2^39 ways, and the final !
  // makes $ fail for each of them.
  auto text = str(std::string(40, 'a') + "!");
  auto regex = call(kExprRegex, {text, str("^(a+)+$")});
  // Giving up is an error, not a failed match: the result is null, where false would claim that
  // the whole search was done.
  EXPECT_EQ(context.evaluateExpression(regex.get(), {}, model()), nullptr);
}

}  // namespace
