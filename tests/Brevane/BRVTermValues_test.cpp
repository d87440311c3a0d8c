/*
 * Pins down how terms are classified, validated and read, and how argument compatibility and the
 * effective boolean value follow from that. The tests are largely tables of terms with expected
 * answers, built with the helpers typed, plain and tagged. Three layers are kept apart: the family
 * comes from the datatype alone, validity needs both family and form, and the value readers take
 * the longest prefix they can parse. So "42abc" as xsd:integer belongs to the integer family and
 * reads as 42, although it is not a valid integer. The checks and readers also accept null and
 * objects that are not literals.
 */
#include "Brevane/BRVTermValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Error.h"
#include "Platform/Log.h"
#include "Brevane/support/Literals.h"
#include "Platform/Regex.h"

namespace {

using namespace literals;
// Takes the whole datatype IRI, where typed takes only the local name, so a case can use a
// datatype outside the XML Schema namespace.
LiteralPtr typedIRI(const char* form, const std::string& type) {
  return BRVLiteral::initWithValueDatatype(form, type);
}

// ARABIC-INDIC DIGIT ONE and TWO: decimal digits to Unicode, not to XML Schema.
const char* kArabicTwelve = "\xD9\xA1\xD9\xA2";

// The form plays no part here: "1" as xsd:negativeInteger is still of the integer family. The
// double_ column stands for decimal, float and double together. A simple literal is one without a
// language that is either plain or an xsd:string.
TEST(BRVTermValues, KindTests) {
  struct Case {
    LiteralPtr literal;
    bool integer, double_, simple;
  } cases[] = {
      {typed("1", "integer"), true, false, false},
      {typed("1", "nonNegativeInteger"), true, false, false},
      {typed("1", "unsignedByte"), true, false, false},
      {typed("1", "int"), true, false, false},
      {typed("1", "negativeInteger"), true, false, false},
      {typed("1", "decimal"), false, true, false},
      {typed("1", "float"), false, true, false},
      {typed("1", "double"), false, true, false},
      {typed("true", "boolean"), false, false, false},
      {typed("1", "string"), false, false, true},
      {typed("2013-02-28", "date"), false, false, false},
      {plain("1"), false, false, true},
      {tagged("1", "en"), false, false, false},
      // The family tests look at the start of the datatype only.
      {typed("1", "integerish"), true, false, false},
      {typed("1", "decimalPlus"), false, true, false},
      // The dots of the pattern match any character.
      {typedIRI("1", "http://wwwXw3Xorg/2001/XMLSchema#int"), true, false, false},
      {typedIRI("1", "x:integer"), false, false, false},
      {typedIRI("1", "http://www.w3.org/2001/XMLSchema#Integer"), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal->description());
    EXPECT_EQ(isIntegerLiteral(c.literal), c.integer);
    EXPECT_EQ(isDoubleLiteral(c.literal), c.double_);
    EXPECT_EQ(isNumericLiteral(c.literal), c.integer || c.double_);
    EXPECT_EQ(isSimpleLiteral(c.literal), c.simple);
    // The member function has to agree with the free function, as callers may use either.
    EXPECT_EQ(c.literal->isNumericLiteral(), c.integer || c.double_);
  }
}

// The two patterns serve as the reference: for each datatype in the list, the classification must
// equal a match of the pattern at the start of the datatype IRI.
TEST(BRVTermValues, CommonDatatypesAgreeWithThePatterns) {
  std::vector<std::string> types = BRVLiteral::supportedDatatypes();
  types.push_back(X("boolean"));
  types.push_back(rdf::langString);
  for (const std::string& type : types) {
    auto literal = typedIRI("1", type);
    EXPECT_EQ(isIntegerLiteral(literal), Regex::shared(INTEGER_PATTERN).matchesAtStart(type)) << type;
    EXPECT_EQ(isDoubleLiteral(literal), Regex::shared(DOUBLE_PATTERN).matchesAtStart(type)) << type;
    // A copy answers alike, and keeps its own datatype string.
    auto copy = std::dynamic_pointer_cast<const BRVLiteral>(literal->copy());
    if (type == xsd::string_) {
      EXPECT_EQ(copy->datatype(), nullptr);  // built as a simple literal
    } else {
      EXPECT_EQ(*copy->datatype(), type);
    }
    EXPECT_EQ(copy->isNumericLiteral(), literal->isNumericLiteral());
  }
  // The copy is declared outside the block so that it outlives the literal it was made from.
  // Reading its datatype after the block shows that it does not point into a string owned by the
  // original.
  std::shared_ptr<const BRVLiteral> copy;
  {
    auto custom = typedIRI("1", "x:custom");
    copy = std::dynamic_pointer_cast<const BRVLiteral>(custom->copy());
  }
  EXPECT_EQ(*copy->datatype(), "x:custom");
}

// A row has at most one true column, because a form is valid only for the family of its own
// datatype. The date rows follow the Gregorian leap-year rule: 2000 is divisible by 400 and has a
// 29 February, 1900 is divisible by 100 only and has none. Years may have more than four digits,
// but then no leading zero, and zones end at 14:00 either way.
TEST(BRVTermValues, LexicalChecks) {
  struct Case {
    LiteralPtr literal;
    bool integer, double_, date;
  } cases[] = {
      {typed("+12", "integer"), true, false, false},
      {typed("-0", "integer"), true, false, false},
      {typed("1.0", "integer"), false, false, false},
      {typed("12a", "integer"), false, false, false},
      {typed("", "integer"), false, false, false},
      {typed(" 12", "integer"), false, false, false},
      {typed("12", "string"), false, false, false},  // not of the integer family
      {typed(kArabicTwelve, "integer"), false, false, false},  // XML Schema digits are ASCII
      {typed("3.25E-2", "double"), false, true, false},
      {typed("-7", "float"), false, true, false},
      // The XML Schema forms of doubles and floats.
      {typed("3E2", "double"), false, true, false},
      {typed("1E0", "double"), false, true, false},
      {typed("1e3", "float"), false, true, false},
      {typed("1.0E5", "double"), false, true, false},
      {typed("1.0e+5", "float"), false, true, false},
      {typed(".5", "double"), false, true, false},
      {typed("5.", "float"), false, true, false},
      {typed("-.5e-1", "double"), false, true, false},
      {typed("INF", "double"), false, true, false},
      {typed("+INF", "float"), false, true, false},
      {typed("-INF", "float"), false, true, false},
      {typed("NaN", "double"), false, true, false},
      {typed("-NaN", "double"), false, false, false},
      {typed("inf", "double"), false, false, false},
      {typed("Infinity", "double"), false, false, false},
      {typed("1.0E", "double"), false, false, false},
      {typed("E5", "double"), false, false, false},
      {typed(".", "double"), false, false, false},
      {typed(".e1", "double"), false, false, false},
      {typed("0x10", "double"), false, false, false},
      {typed(" 1", "double"), false, false, false},
      // Decimals: a point without digits on one side, no exponent.
      {typed("1.5E3", "decimal"), false, false, false},
      {typed("1.5", "decimal"), false, true, false},
      {typed("1.", "decimal"), false, true, false},
      {typed(".5", "decimal"), false, true, false},
      {typed("-.5", "decimal"), false, true, false},
      {typed(".", "decimal"), false, false, false},
      {typed("INF", "decimal"), false, false, false},
      {typed("1.5", "integer"), false, false, false},
      {typed("2013-02-28", "date"), false, false, true},
      {typed("2013-02-28Z", "date"), false, false, true},
      {typed("-0044-03-15+01:00", "date"), false, false, true},
      {typed("2013-2-28", "date"), false, false, false},
      // Calendar, clock and time-zone ranges.
      {typed("2002-13-40", "date"), false, false, false},
      {typed("2002-00-10", "date"), false, false, false},
      {typed("2002-02-30", "date"), false, false, false},
      {typed("2002-02-29", "date"), false, false, false},
      {typed("2000-02-29", "date"), false, false, true},
      {typed("1900-02-29", "date"), false, false, false},
      {typed("0000-01-01", "date"), false, false, true},
      {typed("12345-01-01", "date"), false, false, true},
      {typed("02002-01-01", "date"), false, false, false},
      {typed("2002-10-10+14:00", "date"), false, false, true},
      {typed("2002-10-10-14:00", "date"), false, false, true},
      {typed("2002-10-10+14:01", "date"), false, false, false},
      {typed("2002-10-10+13:60", "date"), false, false, false},
      {typed("2002-10-10+1:00", "date"), false, false, false},
      {typed("2013-02-28x", "date"), false, false, false},
      {typed("x2013-02-28", "date"), false, false, false},
      {typed("2013-02-28", "dateTime"), false, false, false},
      {plain("2013-02-28"), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal->description());
    // All three checks see every row, so "1.5" as xsd:integer must be refused as an integer and
    // must not pass as a double instead.
    EXPECT_EQ(isValidLexicalInteger(c.literal), c.integer);
    EXPECT_EQ(isValidLexicalDouble(c.literal), c.double_);
    EXPECT_EQ(isValidXSDDate(c.literal), c.date);
  }
}

TEST(BRVTermValues, LexicalFormsWithOtherScripts) {
  // XML Schema's digits are 0 to 9: other Unicode decimal digits make no valid form.
  std::string arabicDecimal = std::string(kArabicTwelve) + "." + kArabicTwelve;
  // These functions take the bare form without a datatype, so a refusal here can only come from
  // the characters themselves.
  EXPECT_FALSE(lexicalFormIsInteger(kArabicTwelve));
  EXPECT_FALSE(lexicalFormIsDecimal(arabicDecimal));
  EXPECT_FALSE(lexicalFormIsDouble(arabicDecimal + "E" + kArabicTwelve));
  EXPECT_FALSE(lexicalFormIsDecimal("\xC3\xA9"));
  EXPECT_FALSE(lexicalFormIsXSDDate("\xD9\xA2\xD9\xA0\xD9\xA1\xD9\xA3-02-28"));
}

// Hour 24 is valid only as the end of a day, with minutes and seconds zero: "24:00:00.0Z" passes
// and "24:00:01" does not. Seconds stop at 59, and a decimal point needs digits after it.
TEST(BRVTermValues, TimesAndDateTimesAreChecked) {
  struct Case {
    const char* form;
    const char* type;
    bool valid;
  } cases[] = {
      {"2002-10-10T12:00:00", "dateTime", true},
      {"2002-10-10T12:00:00.125-05:00", "dateTime", true},
      {"2002-10-10T24:00:00", "dateTime", true},
      {"2002-10-10T24:00:00.0Z", "dateTime", true},
      {"2002-10-10T24:00:01", "dateTime", false},
      {"2002-10-10T25:00:00", "dateTime", false},
      {"2002-10-10T12:60:00", "dateTime", false},
      {"2002-10-10T12:00:60", "dateTime", false},
      {"2002-10-10T12:00:00.", "dateTime", false},
      {"2002-10-10T12:00", "dateTime", false},
      {"2002-10-10", "dateTime", false},
      {"2002-02-30T12:00:00", "dateTime", false},
      {"12:00:00Z", "time", true},
      {"12:00:00.000Z", "time", true},
      {"24:00:00", "time", true},
      {"12:00:00+14:01", "time", false},
      {"2002-10-10T12:00:00", "time", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.type);
    // Valid values sort before the forms that are not ("0" is none, and the least form).
    auto literal = typed(c.form, c.type);
    // Validity is read off the sort order. A valid form gives -1 because it precedes the invalid
    // "0". An invalid one such as "2002-10-10T25:00:00" is compared with "0" as text and gives 1,
    // as "2" follows "0".
    EXPECT_EQ(literal->compare(typed("0", c.type).get()), c.valid ? -1 : 1);
  }
}

// Reading is lenient: leading spaces and a sign are accepted, and the rest is ignored from the
// first character that does not fit. Values out of range stop at the limits of int64_t instead of
// wrapping. Forms of the decimal and double types are read as numbers first and then cut towards
// zero, so "-7.9" gives -7 and "2.5E1" gives 25.
TEST(BRVTermValues, IntegerValue) {
  struct Case {
    LiteralPtr literal;
    int64_t expected;
  } cases[] = {
      {typed("42abc", "integer"), 42},
      {typed("  -17", "int"), -17},
      {typed("+007", "integer"), 7},
      {typed("abc", "integer"), 0},
      {typed("99999999999999999999", "integer"), std::numeric_limits<int64_t>::max()},
      {typed("-99999999999999999999", "integer"), std::numeric_limits<int64_t>::min()},
      {typed("7.9", "double"), 7},
      {typed("-7.9", "decimal"), -7},
      {typed("2.5E1", "float"), 25},
      {typed("NaN", "double"), 0},
      {typed("1.0E300", "double"), std::numeric_limits<int64_t>::max()},
      {typed("5", "string"), 0},
      {typed("5", "boolean"), 0},
      {typed("5", "decimalPlus"), 0},  // of the family, but not exactly a known type
      {plain("5"), 0},
      {tagged("5", "en"), 0},
      {typed(kArabicTwelve, "integer"), 0},  // only ASCII digits are read
  };
  for (const auto& c : cases) EXPECT_EQ(integerValue(c.literal), c.expected) << c.literal->description();
}

// The finite expected values, such as -0.25 and 3.25, are exact in binary, so plain equality is
// enough. As with integers, a valid prefix counts: "0x10" stops at the "x" and gives 0.
TEST(BRVTermValues, DoubleValue) {
  struct Case {
    LiteralPtr literal;
    double expected;
  } cases[] = {
      {typed("12", "short"), 12.0},
      {typed("1.5", "double"), 1.5},
      {typed("-2.5E-1", "float"), -0.25},
      {typed(" 3.25", "decimal"), 3.25},
      {typed("1.5E3", "decimal"), 1500.0},  // read like "%lE"
      {typed("1.5xyz", "double"), 1.5},
      {typed("INF", "double"), HUGE_VAL},
      {typed("-INF", "double"), -HUGE_VAL},
      {typed("0x10", "double"), 0.0},  // a decimal reading: no hexadecimal
      {typed("abc", "double"), 0.0},
      {typed("1.5", "string"), 0.0},
      {plain("1.5"), 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleValue(c.literal), c.expected) << c.literal->description();
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(doubleValue(typed("NaN", "double"))));
}

// The sign is kept apart from the year, and both "Z" and "-00:00" become "+00:00", while a missing
// zone stays empty. The search takes the first stretch that fits, so "12013-02-28" loses its
// leading 1 and gives the year 2013. Without a match the result still exists, with every part
// empty.
TEST(BRVTermValues, DateComponents) {
  struct Case {
    const char* form;
    BRVDateComponents expected;
  } cases[] = {
      {"2013-02-28-00:00", {"", "2013", "02", "28", "+00:00"}},
      {"2013-02-28", {"", "2013", "02", "28", ""}},
      {"2013-02-28Z", {"", "2013", "02", "28", "+00:00"}},
      {"-0044-03-15+01:00", {"-", "0044", "03", "15", "+01:00"}},
      {"2013-02-28-05:00", {"", "2013", "02", "28", "-05:00"}},
      // The first match anywhere; validity is not asked.
      {"on 2013-02-28 or so", {"", "2013", "02", "28", ""}},
      {"12013-02-28", {"", "2013", "02", "28", ""}},
      {"no date", {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    auto parts = xsdDateComponents(typed(c.form, "date"));
    ASSERT_TRUE(parts) << c.form;
    EXPECT_EQ(*parts, c.expected) << c.form;
  }
  // Neither the datatype nor the shape of the literal is asked.
  EXPECT_EQ(xsdDateComponents(plain("2001-01-02"))->day, "02");
  auto parts = xsdDateComponents(typed("2013-02-28Z", "date"));
  EXPECT_EQ(*parts->objectForKey("tz"), "+00:00");
  EXPECT_EQ(*parts->objectForKey("year"), "2013");
  // An unknown key gives a null pointer, which sets it apart from a known part that is empty.
  EXPECT_EQ(parts->objectForKey("hour"), nullptr);
}

// The relation is not symmetric: a language-tagged first argument accepts a plain second one, but
// a plain first argument refuses a tagged second one. Two tagged literals need the same language,
// and other datatypes than xsd:string are refused on either side.
TEST(BRVTermValues, ArgumentCompatibility) {
  struct Case {
    BRVTermPtr a, b;
    bool expected;
  } cases[] = {
      {tagged("a", "en"), tagged("b", "en"), true},
      {tagged("a", "en"), tagged("b", "fr"), false},
      {tagged("a", "en"), plain("b"), true},
      {tagged("a", "en"), typed("b", "string"), true},
      {plain("a"), tagged("b", "en"), false},
      {plain("a"), typed("b", "string"), true},
      {typed("a", "string"), plain("b"), true},
      {typed("1", "integer"), plain("b"), false},
      {plain("a"), typed("1", "integer"), false},
      {plain("a"), BRVIRI::initWithValue("x:a"), false},
      {BRVIRI::initWithValue("x:a"), plain("a"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isArgumentCompatibileWith(c.a, c.b), c.expected)
        << c.a->description() << " " << c.b->description();
  EXPECT_FALSE(isArgumentCompatibileWith(plain("a"), nullptr));
  EXPECT_FALSE(isArgumentCompatibileWith(nullptr, plain("a")));
}

// False has two meanings, told apart only by the error: a real false value, or a term that has no
// boolean value. Strings are judged by length, so "false" as xsd:string is true. Numbers are
// judged by the value their type can hold: "1E-50" is zero as a float, while the very long decimal
// is below the smallest double but still not zero, so it must not be converted to one.
TEST(BRVTermValues, EffectiveBooleanValue) {
  struct Case {
    BRVTermPtr term;
    bool expected;
    bool error;
  } cases[] = {
      {plain(""), false, false},
      {plain("x"), true, false},
      {tagged("x", "en"), true, false},
      {tagged("", "en"), false, false},
      {typed("", "string"), false, false},
      {typed("false", "string"), true, false},
      {typed("true", "boolean"), true, false},
      {typed("false", "boolean"), false, false},
      {typed("1", "boolean"), true, false},
      {typed("0", "boolean"), false, false},
      // Booleans and numbers whose form is not valid for their type are false.
      {typed("TRUE", "boolean"), false, false},
      {typed("yes", "boolean"), false, false},
      {typed("12abc", "integer"), false, false},
      {typed("1.5E3", "decimal"), false, false},
      {typed("1.5xyz", "double"), false, false},
      {typed("1E0", "double"), true, false},
      {typed("100000000000000000000", "integer"), true, false},
      {typed("-0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
             "decimal"),
       true, false},
      {typed("1E-50", "float"), false, false},  // zero as a 32-bit value
      {typed("0", "integer"), false, false},
      {typed("-3", "int"), true, false},
      {typed("abc", "integer"), false, false},
      {typed("0.0E0", "double"), false, false},
      {typed("NaN", "double"), false, false},
      {typed("NaN", "float"), false, false},
      {typed("0.5", "decimal"), true, false},
      {typed("-0.0", "decimal"), false, false},
      {typed("INF", "double"), true, false},
      {typed("2013-02-28", "date"), false, true},
      {typed("x", "dateTime"), false, true},
      {BRVLiteral::initWithValueDatatype("x", "x:custom"), false, true},
      // IRIs, blank nodes and variables have no effective boolean value.
      {BRVIRI::initWithValue("x:a"), false, true},
      {BRVBlank::initWithValue("b"), false, true},
      {BRVVariable::initWithValue("v"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term->description());
    // A fresh error for each row, so that an empty domain afterwards proves that this call set
    // nothing.
    Error error;
    EXPECT_EQ(effectiveBooleanValueWithError(c.term, &error), c.expected);
    if (c.error) {
      EXPECT_EQ(error.domain(), "us.ombrel.brevane.ebv");
      EXPECT_EQ(error.code(), 1);
      EXPECT_EQ(error.description(), "EBV TypeError");
      EXPECT_EQ(error.userInfo().size(), 1u);
    } else {
      EXPECT_TRUE(error.domain().empty());
    }
    // The member answers alike, and an absent error place is fine.
    EXPECT_EQ(c.term->effectiveBooleanValueWithError(nullptr), c.expected);
  }
}

TEST(BRVTermValues, EveryObjectAnswers) {
  const BRVObject* nothing = nullptr;
  // The values are chosen to mislead: the IRI is itself the name of xsd:integer and the others
  // read "1". A function that looked at the value before the kind of term would answer wrongly.
  BRVTermPtr others[] = {BRVIRI::initWithValue("http://www.w3.org/2001/XMLSchema#integer"),
                         BRVBlank::initWithValue("1"), BRVVariable::initWithValue("1")};
  std::vector<BRVAnyObject> objects{nullptr, nothing, BRVNull::null().get()};
  for (const auto& term : others) objects.emplace_back(term);
  LogCapture log;
  for (const BRVAnyObject& object : objects) {
    EXPECT_FALSE(isIntegerLiteral(object));
    EXPECT_FALSE(isDoubleLiteral(object));
    EXPECT_FALSE(isNumericLiteral(object));
    EXPECT_FALSE(isSimpleLiteral(object));
    EXPECT_FALSE(isValidLexicalInteger(object));
    EXPECT_FALSE(isValidLexicalDouble(object));
    EXPECT_FALSE(isValidXSDDate(object));
    EXPECT_EQ(integerValue(object), 0);
    EXPECT_EQ(doubleValue(object), 0.0);
    EXPECT_FALSE(xsdDateComponents(object));
    EXPECT_FALSE(isArgumentCompatibileWith(object, plain("a")));
    // Terms that are not literals have no effective boolean value; other objects are left alone.
    Error error;
    EXPECT_FALSE(effectiveBooleanValueWithError(object, &error));
    // The error is set exactly when the object is a term. For null and for BRVNull, term() is null
    // and the error has to stay empty.
    EXPECT_EQ(error.domain().empty(), object.term() == nullptr);
  }
  EXPECT_TRUE(log.lines().empty());
  // Through the generic object pointer too.
  BRVObjectPtr literal = typed("5", "integer");
  // The static type is only BRVObject here, so the literal has to be recognised at run time, from
  // the shared pointer and from the raw one.
  EXPECT_EQ(integerValue(literal), 5);
  EXPECT_EQ(integerValue(literal.get()), 5);
}

// The count starts at the beginning of the text and includes leading spaces: "  -2e3x" consumes
// two spaces and "-2e3", six characters. An exponent without digits is given back, so "1e"
// consumes one. Unlike the lexical check for xsd:double, this reader accepts "Infinity" and
// "-inf".
TEST(BRVTermValues, ReadLexicalDouble) {
  struct Case {
    const char* text;
    double expected;
    size_t consumed;
  } cases[] = {
      {"1.5", 1.5, 3},       {"  -2e3x", -2000, 6}, {"1e", 1, 1},     {".5", 0.5, 2},
      {"5.", 5, 2},          {"+", 0, 0},           {"", 0, 0},        {"e5", 0, 0},
      {"-inf", -HUGE_VAL, 4}, {"Infinity", HUGE_VAL, 8}, {"0x1p3", 0, 1},
  };
  for (const auto& c : cases) {
    // 99 is no expected count, so the test fails if the function leaves the count unwritten, even
    // where it should be 0.
    size_t consumed = 99;
    EXPECT_EQ(readLexicalDouble(c.text, &consumed), c.expected) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

}  // namespace
