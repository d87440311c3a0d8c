/*
 * Pins the observable behaviour of BRVLiteral: how literals are built, printed, compared,
 * promoted, canonicalised, copied and replaced. Tests mostly walk a local table of cases and run
 * the comparing calls in both operand directions, so a rule that depends on which side is asked
 * shows up. Three relations are kept apart throughout: isEqual asks for the same term,
 * isValueEqual for the same value, and compare gives an order that may separate values which
 * isValueEqual accepts as equal. State shared beyond a single test is limited to the two boolean
 * literals, which are handed out as the same objects on repeated calls.
 */
#include "Brevane/BRVLiteral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTermValues.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Log.h"
#include "Brevane/support/Literals.h"

namespace {

using namespace literals;

// A language tag is lowered on construction ("FR" reads back as "fr") and brings rdf::langString
// with it as the datatype. That datatype is visible through datatype() but left out of the printed
// form, since the tag already implies it. A plain literal reports null for both accessors, so
// callers have to test the pointers before reading through them.
TEST(BRVLiteral, ShapesAndPrintedForms) {
  struct Case {
    LiteralPtr literal;
    const char* printed;
    const char* language;  // null when none
    std::string datatype;  // empty when none
  } cases[] = {
      {plain("chat"), "\"chat\"", nullptr, ""},
      {tagged("chat", "FR"), "\"chat\"@fr", "fr", rdf::langString},
      {tagged("x", "en-GB"), "\"x\"@en-gb", "en-gb", rdf::langString},
      {typed("1", "integer"), "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>", nullptr,
       X("integer")},
      {BRVLiteral::initWithValueDatatype("v", "x:t"), "\"v\"^^<x:t>", nullptr, "x:t"},
      // Backslash, double quote, line feed and carriage return are escaped; the tab is not.
      {plain("a\"b\\c\nd\te\rf"), "\"a\\\"b\\\\c\\nd\te\\rf\"", nullptr, ""},
      {plain(""), "\"\"", nullptr, ""},
  };
  for (const auto& c : cases) {
    const BRVLiteral& l = *c.literal;
    EXPECT_EQ(l.description(), c.printed);
    EXPECT_EQ(l.termType(), BRVTermTypeLiteral);
    if (c.language) {
      // ASSERT leaves the whole test function when it fails, which protects the dereference on the
      // following line. The price is that later rows are not run, so the null check is the only
      // place here that uses it, while the plain comparisons use EXPECT and carry on.
      ASSERT_NE(l.language(), nullptr) << c.printed;
      EXPECT_EQ(*l.language(), c.language);
    } else {
      EXPECT_EQ(l.language(), nullptr) << c.printed;
    }
    if (c.datatype.empty()) {
      EXPECT_EQ(l.datatype(), nullptr) << c.printed;
    } else {
      ASSERT_NE(l.datatype(), nullptr) << c.printed;
      EXPECT_EQ(*l.datatype(), c.datatype);
    }
  }
  // The lexical form itself is not escaped.
  EXPECT_EQ(plain("a\"b")->value(), "a\"b");
}

// The double factory writes scientific notation with six fraction digits when that reads back to
// the same double, and more digits otherwise. For 1.2345678 six digits would give 1.234568E+00, a
// different number, so the result is 1.2345678E+00. The decimal factory follows the same idea
// without an exponent, because an xsd:decimal numeral cannot have one: 1e-7 becomes 0.0000001,
// while 1.5 keeps its padded form 1.500000.
TEST(BRVLiteral, FactoriesAndSharedBooleans) {
  struct Case {
    LiteralPtr literal;
    const char* form;
    std::string datatype;
  } cases[] = {
      {BRVLiteral::integerLiteralWithValue(-5), "-5", X("integer")},
      {BRVLiteral::integerLiteralWithValue(std::numeric_limits<int64_t>::min()),
       "-9223372036854775808", X("integer")},
      {BRVLiteral::doubleLiteralWithValue(0.25), "2.500000E-01", X("double")},
      {BRVLiteral::doubleLiteralWithValue(1.5), "1.500000E+00", X("double")},
      {BRVLiteral::doubleLiteralWithValue(3.0), "3.000000E+00", X("double")},
      // "%lE" would lose digits here, so enough are printed to read back the same double.
      {BRVLiteral::doubleLiteralWithValue(1.2345678), "1.2345678E+00", X("double")},
      {BRVLiteral::doubleLiteralWithValue(0.1 + 0.2), "3.0000000000000004E-01", X("double")},
      {BRVLiteral::doubleLiteralWithValue(std::nan("")), "NaN", X("double")},
      {BRVLiteral::doubleLiteralWithValue(HUGE_VAL), "INF", X("double")},
      {BRVLiteral::doubleLiteralWithValue(-HUGE_VAL), "-INF", X("double")},
      {BRVLiteral::decimalLiteralWithValue(1.5), "1.500000", X("decimal")},
      {BRVLiteral::decimalLiteralWithValue(-2), "-2.000000", X("decimal")},
      // "%lf" would print 0.000000 and 1234567.123457.
      {BRVLiteral::decimalLiteralWithValue(1e-7), "0.0000001", X("decimal")},
      {BRVLiteral::decimalLiteralWithValue(1234567.1234567), "1234567.1234567", X("decimal")},
      {BRVLiteral::decimalLiteralWithValue(0.001), "0.001000", X("decimal")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.literal->value(), c.form);
    ASSERT_NE(c.literal->datatype(), nullptr);
    EXPECT_EQ(*c.literal->datatype(), c.datatype);
  }
  // Every factory result reads back as the value it was made from.
  for (double value : {1e-300, 5e-324, 123456789.123456789, -0.1, 1e22, 2.0 / 3.0}) {
    // Exact equality is intended here, not a tolerance: the printed digits have to lead back to
    // the identical double. The inputs cover the hard ends of the range, such as 5e-324, the
    // smallest positive double, and 1e22, which the decimal factory has to spell out without an
    // exponent.
    EXPECT_EQ(BRVLiteral::doubleLiteralWithValue(value)->doubleValue(), value) << value;
    EXPECT_EQ(BRVLiteral::decimalLiteralWithValue(value)->doubleValue(), value) << value;
  }

  // Comparing the raw pointers proves that repeated calls hand out one object. Equality of the
  // terms alone would also hold for two separate literals.
  EXPECT_EQ(BRVLiteral::trueLiteral().get(), BRVLiteral::trueLiteral().get());
  EXPECT_EQ(BRVLiteral::falseLiteral().get(), BRVLiteral::falseLiteral().get());
  EXPECT_EQ(BRVLiteral::trueLiteral()->description(),
            "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>");
  EXPECT_TRUE(BRVLiteral::trueLiteral()->booleanValue());
  EXPECT_FALSE(BRVLiteral::falseLiteral()->booleanValue());

  // Each thread writes its own slot of the array, and both are joined before the slots are read,
  // so the test adds no data race of its own. The two calls may overlap and still have to deliver
  // the same object.
  const BRVLiteral* seen[4] = {};
  std::thread first([&] { seen[0] = BRVLiteral::trueLiteral().get(); });
  std::thread second([&] { seen[1] = BRVLiteral::trueLiteral().get(); });
  first.join();
  second.join();
  EXPECT_EQ(seen[0], seen[1]);
}

// Only the exact forms "true" and "1" with datatype xsd:boolean give true. Wrong case, a leading
// space, a missing datatype or xsd:string all give false, so a false result does not tell a valid
// false literal from one that is no boolean at all.
TEST(BRVLiteral, BooleanValueOfTheValidForms) {
  struct Case {
    LiteralPtr literal;
    bool expected;
  } cases[] = {
      {typed("true", "boolean"), true},  {typed("1", "boolean"), true},
      {typed("false", "boolean"), false}, {typed("0", "boolean"), false},
      {typed("TRUE", "boolean"), false}, {typed(" true", "boolean"), false},
      {plain("true"), false},            {typed("true", "string"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.literal->booleanValue(), c.expected) << c.literal->description();
}

// The size check and the nineteen names together fix the set exactly: a type added or dropped
// fails one of them. The address comparison shows that the set is returned by reference to one
// lasting object. Being absent from the set does not mean that a type has no values: xsd:boolean
// is refused here, yet boolean literals are compared by value in other tests.
TEST(BRVLiteral, SupportedDatatypes) {
  const auto& all = BRVLiteral::supportedDatatypes();
  EXPECT_EQ(all.size(), 19u);
  EXPECT_EQ(&all, &BRVLiteral::supportedDatatypes());
  for (const char* name : {"string", "date", "dateTime", "byte", "int", "integer", "long",
                           "short", "nonPositiveInteger", "nonNegativeInteger", "unsignedLong",
                           "unsignedInt", "unsignedShort", "unsignedByte", "positiveInteger",
                           "negativeInteger", "decimal", "float", "double"})
    EXPECT_TRUE(BRVLiteral::isSupportedDatatype(X(name))) << name;
  EXPECT_FALSE(BRVLiteral::isSupportedDatatype(X("boolean")));
  EXPECT_FALSE(BRVLiteral::isSupportedDatatype(rdf::langString));
}

// Term equality looks at form, datatype and tag, while value equality interprets the form: "01"
// and "1" as integers are two terms with one value. The same term is value equal to itself before
// any number is considered, which is why NaN as a double matches itself but not NaN as a float.
// The two dates with and without "Z" are not value equal, because a date without a time zone could
// denote any of several instants around the other.
TEST(BRVLiteral, EqualityAgainstValueEquality) {
  struct Case {
    BRVTermPtr a, b;
    bool equal, valueEqual;
  } cases[] = {
      {typed("1", "integer"), typed("1.0", "decimal"), false, true},
      {plain("1"), typed("1", "string"), true, true},  // one term
      {typed("01", "integer"), typed("1", "integer"), false, true},
      {typed("1", "integer"), typed("1.0E0", "double"), false, true},
      {typed("1", "int"), typed("1", "integer"), false, true},
      {typed("1.5", "float"), typed("1.50", "decimal"), false, true},
      {typed("2", "integer"), typed("1.0E0", "double"), false, false},
      {tagged("chat", "en"), tagged("chat", "EN"), true, true},
      {tagged("chat", "en"), tagged("chat", "fr"), false, false},
      {tagged("chat", "en"), plain("chat"), false, false},
      {tagged("chat", "en"), typed("chat", "string"), false, false},
      {plain("a"), plain("a"), true, true},
      {typed("a", "string"), typed("a", "string"), true, true},
      {typed("NaN", "double"), typed("NaN", "double"), true, true},  // the same term
      {typed("NaN", "double"), typed("NaN", "float"), false, false},  // NaN equals no number
      {typed("2013-02-28", "date"), typed("2013-02-28", "date"), true, true},
      {typed("2013-02-28", "date"), typed("2013-02-28Z", "date"), false, false},
      {typed("x", "date"), typed("y", "date"), false, false},
      {typed("1", "boolean"), typed("true", "boolean"), false, true},
      {typed("0", "boolean"), typed("false", "boolean"), false, true},
      {typed("1", "boolean"), typed("1", "integer"), false, false},
      {plain("x:a"), BRVIRI::initWithValue("x:a"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a->description() + " " + c.b->description());
    EXPECT_EQ(c.a->isEqual(*c.b), c.equal);
    EXPECT_EQ(c.b->isEqual(*c.a), c.equal);
    EXPECT_EQ(c.a->isValueEqual(c.b.get()), c.valueEqual);
    EXPECT_EQ(c.b->isValueEqual(c.a.get()), c.valueEqual);
    // The hash has to agree only for equal terms. Value-equal pairs such as "1" and "1.0" are left
    // out on purpose, since they are different terms and may hash differently without harm to a
    // hashed container keyed by isEqual.
    if (c.equal) {
      EXPECT_EQ(c.a->hash(), c.b->hash());
    }
  }
  EXPECT_FALSE(plain("a")->isValueEqual(nullptr));
}

// Results are exactly -1, 0 or 1, so callers may negate them to get the reverse order. Numbers of
// different types are compared exactly: 9007199254740993 is 2^53 + 1 and has no double of its own,
// so converting it first would make it tie with 9007199254740992.0 instead of ranking above it.
// NaN gets a fixed place below -INF, because the usual floating-point comparisons, which are false
// for NaN, would leave a sort without a consistent order.
TEST(BRVLiteral, Order) {
  struct Case {
    BRVTermPtr a, b;
    int64_t expected;
  } cases[] = {
      // Plain literals by form, and before every typed or tagged literal.
      {plain("a"), plain("b"), -1},
      {plain("z"), typed("a", "string"), 1},  // one kind of literal: by form
      {plain("z"), tagged("a", "en"), -1},
      {typed("a", "string"), plain("z"), -1},
      // Numbers by value, across the numeric types.
      {typed("10", "integer"), typed("9", "integer"), 1},
      {typed("9", "integer"), typed("10", "integer"), -1},
      {typed("1", "integer"), typed("1.0E0", "double"), 0},
      {typed("1", "integer"), typed("1.5", "decimal"), -1},
      {typed("2.5", "decimal"), typed("2", "short"), 1},
      {typed("-3", "byte"), typed("-2.5E0", "float"), -1},
      {typed("9007199254740993", "integer"), typed("9007199254740992.0", "double"), 1},
      // NaN before every number and equal to NaN.
      {typed("NaN", "double"), typed("-INF", "double"), -1},
      {typed("NaN", "double"), typed("-5", "integer"), -1},
      {typed("1", "integer"), typed("NaN", "float"), 1},
      {typed("NaN", "double"), typed("NaN", "float"), 0},
      // The numbers rank at the place of xsd:decimal among datatypes.
      {typed("5", "integer"), typed("2013-02-28", "date"), 1},      // #date < #decimal
      {typed("5", "integer"), typed("x", "token"), -1},             // #decimal < #token
      {typed("5", "integer"), typed("x", "string"), 1},             // simple literals first
      {typed("5", "double"), typed("true", "boolean"), 1},          // #boolean < #decimal
      {typed("5", "integer"), BRVLiteral::initWithValueDatatype("5", "x:t"), -1},  // h < x
      {tagged("a", "en"), typed("1", "integer"), -1},  // "http://www.w3.org/1999..." first
      // Other datatypes as strings, then forms; language tags take no part.
      {typed("b", "string"), typed("a", "token"), -1},
      {typed("b", "string"), typed("c", "string"), -1},
      {tagged("b", "en"), tagged("b", "fr"), 0},
      {tagged("a", "fr"), tagged("b", "en"), -1},
      // Literals after IRIs and blank nodes, before variables.
      {plain("a"), BRVIRI::initWithValue("x:z"), 1},
      {plain("a"), BRVBlank::initWithValue("z"), 1},
      {plain("a"), nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a->description() + " " + (c.b ? c.b->description() : "null"));
    EXPECT_EQ(c.a->compare(c.b.get()), c.expected);
    // A null operand sorts before the literal but cannot itself be asked, so the mirrored check is
    // skipped for that row.
    if (c.b) {
      EXPECT_EQ(c.b->compare(c.a.get()), -c.expected);
    }
  }
  LogCapture log;
  EXPECT_EQ(plain("a")->compare(BRVVariable::initWithValue("v").get()), -1);
  // The reverse form is reachable from every concrete class.
  EXPECT_EQ(typed("9", "integer")->compare(typed("10", "integer").get(), true), 1);
  // The second argument set to true flips the sign of the result. Unreversed, an IRI comes before
  // a literal, a blank node before an IRI and variable "a" before variable "b", so the three calls
  // here turn -1 into 1.
  EXPECT_EQ(BRVIRI::initWithValue("x:a")->compare(plain("a").get(), true), 1);
  EXPECT_EQ(BRVBlank::initWithValue("a")->compare(BRVIRI::initWithValue("x:a").get(), true), 1);
  EXPECT_EQ(BRVVariable::initWithValue("a")->compare(BRVVariable::initWithValue("b").get(), true), 1);
}

// Values as XML Schema defines them: exact integers and decimals, floats as 32-bit values,
// booleans, dates and times on the time line. Equality promotes as the operators do, while
// the order is exact, so that it stays a strict weak order.
TEST(BRVLiteral, ValuesFollowXMLSchema) {
  // Both results are needed in a row because they can disagree. Promotion makes equality
  // intransitive: the integers 9007199254740993 and 9007199254740992 each equal the double
  // 9007199254740992, yet differ from one another. An order built on that would be inconsistent
  // for sorting, so compare uses the exact values and gives 1 for the first pair. Likewise 0.1 as
  // a float lies slightly above 0.1 as a double, since each is a different rounding of the decimal
  // 0.1.
  struct Case {
    LiteralPtr a, b;
    bool valueEqual;
    int64_t order;
  } cases[] = {
      // Numeric forms with exponents without fraction, without digits on one side, special values.
      {typed("1E0", "double"), typed("1", "integer"), true, 0},
      {typed("1e3", "double"), typed("1000", "integer"), true, 0},
      {typed(".5", "double"), typed("0.5", "decimal"), true, 0},
      {typed("5.", "float"), typed("5", "integer"), true, 0},
      {typed(".5", "decimal"), typed("5.", "decimal"), false, -1},
      {typed("INF", "double"), typed("1E308", "double"), false, 1},
      {typed("-INF", "float"), typed("-1", "integer"), false, -1},
      // Promoted to a float, 10^41 becomes INF; exactly it is below.
      {typed("INF", "float"), typed("100000000000000000000000000000000000000000", "integer"), true, 1},
      {typed("NaN", "double"), typed("NaN", "float"), false, 0},
      // Unbounded integers, exact decimals.
      {typed("9223372036854775807", "integer"), typed("9223372036854775808", "integer"), false, -1},
      {typed("9223372036854775808", "integer"), typed("100000000000000000000", "integer"), false, -1},
      {typed("100000000000000000000", "integer"), typed("100000000000000000000.0", "decimal"), true, 0},
      {typed("-100000000000000000000", "integer"), typed("-99999999999999999999", "integer"), false, -1},
      {typed("0.1", "decimal"), typed("0.1000000000000000055511151231257827", "decimal"), false, -1},
      {typed("-0.1", "decimal"), typed("-0.10", "decimal"), true, 0},
      // A decimal meets a double as a double; the order sees 0.1 below the double nearest it.
      {typed("0.1", "decimal"), typed("0.1", "double"), true, -1},
      {typed("0.5", "decimal"), typed("0.5", "double"), true, 0},
      {typed("9007199254740993", "integer"), typed("9007199254740992", "double"), true, 1},
      // A float is a 32-bit value, also against a double.
      {typed("0.1", "float"), typed("0.1", "double"), false, 1},
      {typed("0.5", "float"), typed("0.5", "double"), true, 0},
      {typed("16777217", "integer"), typed("16777216", "float"), true, 1},
      // Ill-typed forms are no numbers.
      {typed("12abc", "integer"), typed("12", "integer"), false, 1},
      {typed("12abc", "integer"), typed("12", "double"), false, 1},
      {typed("1.5E3", "decimal"), typed("1500", "integer"), false, 1},
      // Booleans.
      {typed("1", "boolean"), typed("true", "boolean"), true, 0},
      {typed("0", "boolean"), typed("true", "boolean"), false, -1},
      {typed("yes", "boolean"), typed("true", "boolean"), false, 1},
      // Dates, date-times and times.
      {typed("2002-10-10Z", "date"), typed("2002-10-10+00:00", "date"), true, 0},
      {typed("2002-10-10-05:00", "date"), typed("2002-10-10Z", "date"), false, 1},
      {typed("2002-10-10T12:00:00-05:00", "dateTime"), typed("2002-10-10T17:00:00Z", "dateTime"), true, 0},
      {typed("2002-10-10T24:00:00Z", "dateTime"), typed("2002-10-11T00:00:00Z", "dateTime"), true, 0},
      {typed("2002-10-10T12:00:00.5Z", "dateTime"), typed("2002-10-10T12:00:00.45Z", "dateTime"), false, 1},
      {typed("12:00:00Z", "time"), typed("12:00:00.000Z", "time"), true, 0},
      {typed("23:00:00-05:00", "time"), typed("04:00:00Z", "time"), false, 1},  // the next day
      {typed("-0044-03-15", "date"), typed("-0043-03-15", "date"), false, -1},
      {typed("-1000-01-01", "date"), typed("0001-01-01", "date"), false, -1},
      {typed("10000-01-01", "date"), typed("9999-12-31", "date"), false, 1},
      // With a time zone against without: determinate beyond 14 hours; else not equal, and
      // the order reads the one without as UTC.
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-11T03:00:00", "dateTime"), false, -1},
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-10T12:00:00", "dateTime"), false, 0},
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-10T13:00:00", "dateTime"), false, -1},
      // Different date types are different values.
      {typed("2002-10-10", "date"), typed("2002-10-10T00:00:00", "dateTime"), false, -1},
  };
  // The mirrored calls require value equality to be symmetric and the order to be antisymmetric,
  // also for ill-typed forms. Such a form is not value equal to the valid literal beside it and
  // sorts after it: "12abc" as an integer comes after 12 whether that is an integer or a double.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a->description() + " " + c.b->description());
    EXPECT_EQ(c.a->isValueEqual(c.b.get()), c.valueEqual);
    EXPECT_EQ(c.b->isValueEqual(c.a.get()), c.valueEqual);
    EXPECT_EQ(c.a->compare(c.b.get()), c.order);
    EXPECT_EQ(c.b->compare(c.a.get()), -c.order);
  }
}

// xsd:decimal has no form for NaN or the infinities, so the factory returns null for them rather
// than an ill-typed literal. Callers passing a computed double must check the result before using
// it. The double factory differs, giving "NaN", "INF" and "-INF" for the same inputs.
TEST(BRVLiteral, DecimalFactoryRefusesNonFiniteValues) {
  EXPECT_EQ(BRVLiteral::decimalLiteralWithValue(std::numeric_limits<double>::quiet_NaN()), nullptr);
  EXPECT_EQ(BRVLiteral::decimalLiteralWithValue(HUGE_VAL), nullptr);
  EXPECT_EQ(BRVLiteral::decimalLiteralWithValue(-HUGE_VAL), nullptr);
  ASSERT_NE(BRVLiteral::decimalLiteralWithValue(1.5), nullptr);
  EXPECT_EQ(BRVLiteral::decimalLiteralWithValue(1.5)->value(), "1.500000");
}

// A literal given datatype xsd:string is stored as a simple literal, with the datatype dropped, so
// datatype() is null afterwards. Code that looks for strings must therefore use isSimpleLiteral or
// a null datatype and not wait for the xsd:string IRI. Equality, hash, both orders and the printed
// form have to agree, or one term could occur twice in a set.
TEST(BRVLiteral, SimpleLiteralsAndXSDStringAreOneTerm) {
  LiteralPtr simple = plain("chat");
  LiteralPtr typedString = typed("chat", "string");
  // Calling the constructor directly, past the factories, shows that the folding also holds for
  // objects made with make_shared.
  LiteralPtr fromConstructor =
      std::make_shared<const BRVLiteral>("chat", std::nullopt, X("string"));
  for (const LiteralPtr& literal : {typedString, fromConstructor}) {
    EXPECT_TRUE(literal->isEqual(*simple));
    EXPECT_EQ(literal->hash(), simple->hash());
    EXPECT_EQ(literal->compare(simple.get()), 0);
    EXPECT_EQ(compareTermsTotally(literal.get(), simple.get()), 0);
    EXPECT_EQ(literal->description(), "\"chat\"");
    EXPECT_EQ(literal->datatype(), nullptr);
    EXPECT_TRUE(literal->isSimpleLiteral());
  }
  EXPECT_EQ(BRVLiteral::initWithValueDatatype("chat", X("string"), true)->description(), "\"chat\"");
}

// With only a language passed in, the constructor itself lowers the tag and fills in
// rdf::langString. If that were left to the factories, a literal built directly would print,
// compare or hash as a different term from its factory-made twin.
TEST(BRVLiteral, ConstructorNormalisesLikeTheFactories) {
  auto built = std::make_shared<const BRVLiteral>("chat", std::string("FR"), std::nullopt);
  auto made = tagged("chat", "fr");
  ASSERT_NE(built->language(), nullptr);
  EXPECT_EQ(*built->language(), "fr");
  ASSERT_NE(built->datatype(), nullptr);
  EXPECT_EQ(*built->datatype(), rdf::langString);
  EXPECT_TRUE(built->isEqual(*made));
  EXPECT_EQ(built->compare(made.get()), 0);
  EXPECT_EQ(compareTermsTotally(built.get(), made.get()), 0);
  EXPECT_EQ(built->description(), made->description());
}

// An invalid xsd:date form still gets a place in the order, after the valid date beside it, and
// the comparison reports it. The last row has two invalid xsd:dateTime forms, for which nothing is
// logged, so the message belongs to xsd:date alone in these cases.
TEST(BRVLiteral, InvalidDatesAreLoggedWhenCompared) {
  struct Case {
    LiteralPtr a, b;
    int64_t expected;
    bool logged;
  } cases[] = {
      {typed("2013-02-28", "date"), typed("2013-03-01", "date"), -1, false},
      {typed("2013-2-28", "date"), typed("2013-03-01", "date"), 1, true},
      {typed("2013-02-28", "date"), typed("someday", "date"), -1, true},
      {typed("2013-2-28", "dateTime"), typed("x", "dateTime"), -1, false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.a->compare(c.b.get()), c.expected) << c.a->value();
    // The captured lines are compared as a whole vector, so a message logged twice fails just as a
    // missing one does. The capture is created inside the loop to tie the lines to the single
    // compare call of that row.
    std::vector<std::string> expected;
    if (c.logged) expected.push_back("-> not valid xsd:date lexical form");
    EXPECT_EQ(log.lines(), expected) << c.a->value();
  }
}

// Comparable means that asking for a value comparison has a definite answer. The same term
// qualifies even when its form is invalid, as "x" with "x" shows, but two different invalid forms
// do not. The time zone limit is strict: against 2002-10-10T12:00:00Z, the zoneless
// 2002-10-11T02:00:00 is exactly 14 hours away and stays undecided, while one second later it is
// comparable. The date 2002-10-12 is two days from 2002-10-10Z and so clears the limit.
TEST(BRVLiteral, Comparability) {
  struct Case {
    BRVTermPtr a, b;
    bool expected;
  } cases[] = {
      {typed("a", "string"), typed("b", "string"), true},  // simple literals
      {typed("a", "string"), typed("a", "string"), true},
      {typed("a", "token"), typed("b", "token"), false},
      {typed("2013-02-28", "date"), typed("2014-01-01", "date"), true},
      {typed("x", "dateTime"), typed("y", "dateTime"), false},  // not valid forms
      {typed("x", "dateTime"), typed("x", "dateTime"), true},
      {typed("1", "boolean"), typed("true", "boolean"), true},
      {typed("yes", "boolean"), typed("true", "boolean"), false},
      {typed("1E0", "double"), typed("1", "integer"), true},
      {typed(".5", "decimal"), typed("5.", "decimal"), true},
      {typed("12abc", "integer"), typed("12", "integer"), false},
      // A value with a time zone against one without: only beyond 14 hours.
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-10T12:00:00", "dateTime"), false},
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-11T02:00:00", "dateTime"), false},
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-11T02:00:01", "dateTime"), true},
      {typed("2002-10-10T12:00:00Z", "dateTime"), typed("2002-10-09T21:59:59", "dateTime"), true},
      {typed("2002-10-10Z", "date"), typed("2002-10-10", "date"), false},
      {typed("2002-10-10Z", "date"), typed("2002-10-12", "date"), true},
      {typed("12:00:00Z", "time"), typed("12:00:00", "time"), false},
      {typed("2002-10-10", "date"), typed("2002-10-10T00:00:00", "dateTime"), false},
      {typed("x", "integer"), typed("1", "integer"), false},
      // Both forms count: the answer does not depend on the order of the operands.
      {typed("1", "integer"), typed("x", "integer"), false},
      {typed("0", "integer"), typed("abc", "integer"), false},
      {typed("1", "integer"), typed("1.5E3", "decimal"), false},
      {typed("1", "integer"), typed("1.5E3", "double"), true},
      {typed("+1", "int"), typed("-2.5", "decimal"), true},
      {plain("a"), plain("b"), true},
      {plain("a"), typed("a", "string"), true},
      {typed("1", "integer"), typed("1", "string"), false},
      {tagged("a", "en"), tagged("a", "fr"), true},
      {tagged("a", "en"), tagged("b", "en"), false},
      {plain("a"), BRVIRI::initWithValue("x:a"), true},
      {BRVIRI::initWithValue("x:a"), plain("a"), true},
      {BRVIRI::initWithValue("x:a"), BRVIRI::initWithValue("x:b"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BRVLiteral::literalIsComparableWith(c.a.get(), c.b.get()), c.expected)
        << c.a->description() << " " << c.b->description();
    EXPECT_EQ(BRVLiteral::literalIsComparableWith(c.b.get(), c.a.get()), c.expected)
        << c.b->description() << " " << c.a->description();
  }
  EXPECT_FALSE(BRVLiteral::literalIsComparableWith(plain("a").get(), nullptr));
}

// The wider type wins, in the order integer, decimal, float, double. Types derived from integer
// count as integer, so short with long gives integer and not long. If either side is missing or
// not numeric there is no result, even when both sides are the same type, as with string and
// string.
TEST(BRVLiteral, NumericPromotion) {
  struct Case {
    const char* t1;  // a local name, or null for no datatype
    const char* t2;
    const char* expected;  // null for none
  } cases[] = {
      {"integer", "double", "double"},   {"double", "integer", "double"},
      {"float", "decimal", "float"},     {"int", "decimal", "decimal"},
      {"short", "long", "integer"},      {"integer", "integer", "integer"},
      {"decimal", "double", "double"},   {"double", "decimal", "double"},
      {"decimal", "float", "float"},     {"double", "float", "double"},
      {"boolean", "token", nullptr},     {"date", "integer", nullptr},
      {"integer", "dateTime", nullptr},  {"date", "double", nullptr},
      // Only two numeric types have a result, in either order.
      {"string", "int", nullptr},        {"int", "string", nullptr},
      {"boolean", "integer", nullptr},   {"integer", "boolean", nullptr},
      {"string", "string", nullptr},     {"boolean", "boolean", nullptr},
      {nullptr, "double", nullptr},      {"double", nullptr, nullptr},
      {"short", nullptr, nullptr},       {nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> t1, t2;
    if (c.t1) t1 = X(c.t1);
    if (c.t2) t2 = X(c.t2);
    // The function takes pointers, with null standing for no datatype. The optionals own the
    // strings and live until the end of the iteration, so the pointers stay valid during the call.
    auto result = BRVLiteral::promotedTypeForNumericTypes(t1 ? &*t1 : nullptr, t2 ? &*t2 : nullptr);
    SCOPED_TRACE(std::string(c.t1 ? c.t1 : "null") + " " + (c.t2 ? c.t2 : "null"));
    if (c.expected) {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, X(c.expected));
    } else {
      EXPECT_FALSE(result);
    }
  }
}

// Canonical integers and decimals are worked out on the digits, so length and precision are not
// limited by a machine type: "+00.500" loses its plus sign, the extra leading zero and the
// trailing zeros to become "0.5", and a zero loses its minus sign. Doubles and floats go through
// their value instead. As a float, 16777217 rounds to 16777216, and six fraction digits would give
// 1.677722E+07, which reads back as 16777220, so the longer 1.6777216E+07 is kept.
TEST(BRVLiteral, CanonicalForms) {
  struct Case {
    const char* form;
    const char* type;
    const char* canonical;
  } cases[] = {
      {"+0012", "int", "12"},
      {"+007", "integer", "7"},
      {"-0", "integer", "0"},
      {"-000", "long", "0"},
      {"0", "byte", "0"},
      {"-0042", "short", "-42"},
      // No 64-bit limit: the digits are kept.
      {"+000123456789012345678901234567890", "integer", "123456789012345678901234567890"},
      // Invalid forms stay as written.
      {"abc", "integer", "abc"},
      {"12a", "integer", "12a"},
      {" 12", "integer", " 12"},
      {"1.0", "integer", "1.0"},
      {"", "integer", ""},
      // xsd:decimal exactly, by string.
      {"3.50", "decimal", "3.5"},
      {"2.0", "decimal", "2"},
      {"1234567.1", "decimal", "1234567.1"},
      {"1234567.2", "decimal", "1234567.2"},
      {"+00.500", "decimal", "0.5"},
      {"-0.0", "decimal", "0"},
      {"-00", "decimal", "0"},
      {"-1.250", "decimal", "-1.25"},
      {"1000000", "decimal", "1000000"},
      {"0.000000000000000000000000001", "decimal", "0.000000000000000000000000001"},
      {".5", "decimal", "0.5"},
      {"-.50", "decimal", "-0.5"},
      {"5.", "decimal", "5"},
      {"1.5E3", "decimal", "1.5E3"},  // not a decimal numeral
      {".", "decimal", "."},
      {"1.2.3", "decimal", "1.2.3"},
      {"12a", "decimal", "12a"},
      // xsd:double and xsd:float: "%lE" when it reads back exactly, more digits otherwise.
      {"3.0", "double", "3.000000E+00"},
      {"1", "double", "1.000000E+00"},
      {"1", "float", "1.000000E+00"},
      {"-7", "float", "-7.000000E+00"},
      {"1.2345678", "double", "1.2345678E+00"},
      {"1.2345679", "double", "1.2345679E+00"},
      {"0.1", "double", "1.000000E-01"},
      {"1.0E400", "double", "INF"},
      {"NaN", "double", "NaN"},
      {"INF", "double", "INF"},
      {"+INF", "float", "INF"},
      {"-INF", "double", "-INF"},
      {"3E2", "double", "3.000000E+02"},
      {".5", "float", "5.000000E-01"},
      {"nan", "double", "nan"},  // not an xsd:double form
      {"0.1", "float", "1.000000E-01"},
      {"16777217", "float", "1.6777216E+07"},  // the nearest float, shortest form
      {"abc", "double", "abc"},
      {"1.5xyz", "double", "1.5xyz"},
      {"0x10", "double", "0x10"},
      {"-", "double", "-"},
      // Other supported types are not rewritten.
      {"2012-01-01", "date", "2012-01-01"},
      {"2012-01-01T00:00:00", "dateTime", "2012-01-01T00:00:00"},
      {" padded ", "string", " padded "},
      // Unsupported types are not rewritten.
      {"+01", "boolean", "+01"},
  };
  for (const auto& c : cases) {
    auto literal = BRVLiteral::initWithValueDatatype(c.form, X(c.type), true);
    EXPECT_EQ(literal->value(), c.canonical) << c.form << " " << c.type;
    // The string_view makes this a comparison of characters; comparing the two char pointers would
    // only compare addresses. Strings need their own branch because their datatype is dropped, and
    // dereferencing the null pointer in the other branch would be undefined.
    if (std::string_view(c.type) == "string") {
      EXPECT_EQ(literal->datatype(), nullptr);
    } else {
      EXPECT_EQ(*literal->datatype(), X(c.type));
    }
    // Canonicalising has to be asked for: with false, or with the argument left out, the form is
    // kept as written.
    EXPECT_EQ(BRVLiteral::initWithValueDatatype(c.form, X(c.type), false)->value(), c.form);
    EXPECT_EQ(BRVLiteral::initWithValueDatatype(c.form, X(c.type))->value(), c.form);
    // Comparing descriptions checks form and datatype at once, so canonicalising while building
    // and canonicalising a copy later have to lead to the same term.
    auto viaCopy = typed(c.form, c.type)->copyWithCanonicalization();
    EXPECT_EQ(viaCopy->description(), literal->description());
  }
  // Different values stay different once canonical.
  auto a = BRVLiteral::initWithValueDatatype("1234567.1", X("decimal"), true);
  auto b = BRVLiteral::initWithValueDatatype("1234567.2", X("decimal"), true);
  EXPECT_FALSE(a->isEqual(*b));
  EXPECT_NE(a->compare(b.get()), 0);
  // At six fraction digits both of these would print as 1.234568E+00 and collapse into one term.
  // Keeping the extra digits holds them apart and lets the first one read back as exactly
  // 1.2345678.
  auto c = BRVLiteral::initWithValueDatatype("1.2345678", X("double"), true);
  auto d = BRVLiteral::initWithValueDatatype("1.2345679", X("double"), true);
  EXPECT_FALSE(c->isEqual(*d));
  EXPECT_EQ(c->doubleValue(), 1.2345678);
}

// copy() makes a new object that is the same term, so the pointers differ while equality and the
// printed form hold. It leaves "+01" alone; only copyWithCanonicalization rewrites it to "1".
TEST(BRVLiteral, CopiesKeepTheShape) {
  for (const LiteralPtr& literal :
       {tagged("A", "en"), plain("A"), typed("+01", "integer"), typed("v", "boolean")}) {
    auto copy = literal->copy();
    EXPECT_NE(copy.get(), literal.get());
    EXPECT_TRUE(copy->isEqual(*literal));
    EXPECT_EQ(copy->description(), literal->description());
  }
  // A tagged literal keeps its tag, datatype and printed form when canonicalised.
  auto canonical = std::dynamic_pointer_cast<const BRVLiteral>(tagged("A", "en")->copyWithCanonicalization());
  // The cast yields null if the copy is not a literal, and the language and datatype read below
  // would then go through a null pointer, so the test stops here in that case.
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical->language(), "en");
  EXPECT_EQ(*canonical->datatype(), rdf::langString);
  EXPECT_EQ(canonical->description(), "\"A\"@en");
  // Typed copies are not canonicalised.
  EXPECT_EQ(typed("+01", "integer")->copy()->value(), "+01");
  EXPECT_EQ(typed("+01", "integer")->copyWithCanonicalization()->description(),
            "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>");
}

// A replacement returns the object stored in the map and not a copy of it, which keeps the shared
// boolean literals shared after rewriting. Keys may be literals as well as variables.
TEST(BRVLiteral, RewritingReturnsTheSharedLiteral) {
  BRVReplacementMap map;
  map.set(BRVVariable::initWithValue("flag"), BRVLiteral::trueLiteral());
  map.set(typed("1", "integer"), BRVLiteral::falseLiteral());
  EXPECT_EQ(BRVVariable::initWithValue("flag")->copyReplacingValues(map).get(),
            BRVLiteral::trueLiteral().get());
  EXPECT_EQ(typed("1", "integer")->copyReplacingValues(map).get(), BRVLiteral::falseLiteral().get());
  // Lookup is by term equality, not value equality.
  auto other = typed("01", "integer");
  // "01" and "1" are value equal as integers but different terms, so the entry for "1" does not
  // apply and the shared false literal must not come back.
  EXPECT_NE(other->copyReplacingValues(map).get(), BRVLiteral::falseLiteral().get());
}

}  // namespace
