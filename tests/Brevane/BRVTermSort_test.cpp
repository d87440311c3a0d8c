// Sorting mixed terms must be safe: std::stable_sort with an inconsistent comparator is
// undefined behaviour. The sample holds every kind of term that ORDER BY and the editor's
// columns meet (variables are never sorted with other terms).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVTermValues.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"

namespace {

const std::string kXSD = "http://www.w3.org/2001/XMLSchema#";

// The list is the same on every call and holds repeats, such as two NaN doubles, so a result of 0
// also occurs between separate objects.
std::vector<BRVTermPtr> mixedTerms() {
  std::vector<BRVTermPtr> terms;
  auto typed = [&](std::string form, const char* type) {
    terms.push_back(BRVLiteral::initWithValueDatatype(std::move(form), kXSD + type));
  };
  const char* integerTypes[] = {"integer", "int", "long", "short", "byte", "nonNegativeInteger"};
  // One value turns up under several datatypes: 1 is "1" as xsd:nonNegativeInteger at i = 1,
  // "1.00" as xsd:decimal at i = 4 and the double 3 / 3.0 at i = 3. Adding 40 keeps the index from
  // going negative, since % takes the sign of its left operand.
  for (int i = -40; i <= 40; ++i) {
    typed(formatInteger(i), integerTypes[(i + 40) % 6]);
    typed(formatDouble(i / 4.0, 'f', 2), "decimal");
    typed(formatDouble(i / 3.0, 'E'), i % 2 ? "double" : "float");
  }
  // One form can be valid for some of the three datatypes only: "1.5E3" is a double but neither an
  // integer nor a decimal, and "abc" is none of them.
  for (const char* special : {"NaN", "NaN", "INF", "-INF", "abc", "1.5E3", "-0", "+0"}) {
    typed(special, "double");
    typed(special, "integer");
    typed(special, "decimal");
  }
  // This integer is 2^53 + 1, which no double can hold: converted, it would round to the
  // 9007199254740992 of the next line, and the two could not be told apart.
  typed("9007199254740993", "integer");
  typed("9007199254740992.0", "double");
  typed("9223372036854775807", "long");
  typed("1.0E300", "double");
  typed("1", "decimalish");  // numeric by the start of its datatype
  // Exact numbers beyond doubles and the 64-bit range, and floats as 32-bit values.
  for (const char* exact : {"9223372036854775808", "100000000000000000000", "-100000000000000000001",
                            "0.1", "0.1000000000000000055511151231257827", ".5", "5."}) {
    typed(exact, "integer");
    typed(exact, "decimal");
  }
  // "1.0000000000000002" is just above 1 as a double but exactly 1 as a 32-bit float.
  for (const char* binary : {"0.1", "1E0", "1e20", ".5", "5.", "+INF", "1.0000000000000002"}) {
    typed(binary, "float");
    typed(binary, "double");
  }
  // The first two are the same instant. In XML Schema a dateTime without a zone is not ordered
  // against a zoned one less than fourteen hours away, yet sorting needs an answer: 06:00 on the
  // 11th is only thirteen hours after 17:00Z.
  for (const char* dateTime : {"2002-10-10T12:00:00-05:00", "2002-10-10T17:00:00Z", "2002-10-10T17:00:00",
                               "2002-10-11T06:00:00", "2002-10-10T24:00:00Z", "-0044-03-15T00:00:00"})
    typed(dateTime, "dateTime");
  for (const char* time : {"12:00:00Z", "12:00:00.000Z", "12:00:00", "23:30:00-05:00", "00:00:00.5"})
    typed(time, "time");
  for (const char* date : {"2002-10-10Z", "2002-10-10+00:00", "2002-10-10", "2002-13-40", "12345-01-01"})
    typed(date, "date");
  for (const char* date : {"2013-02-28", "2013-02-28Z", "2013-2-28", "-0044-03-15", "someday"}) {
    typed(date, "date");
    typed(date, "dateTime");
  }
  for (const char* text : {"", "a", "B", "b", "\xC3\xA9", "10", "9", "a\"b"}) {
    terms.push_back(BRVLiteral::initWithValue(text));
    typed(text, "string");
    typed(text, "boolean");
    terms.push_back(BRVLiteral::initWithValueLanguage(text, "en"));
    terms.push_back(BRVLiteral::initWithValueLanguage(text, "FR"));
    terms.push_back(BRVLiteral::initWithValueDatatype(text, "x:custom"));
    terms.push_back(BRVLiteral::initWithValueDatatype(text, "http://a.example/z"));
    terms.push_back(BRVIRI::initWithValue(std::string("x:") + text));
    terms.push_back(BRVBlank::initWithValue(std::string("b") + text));
  }
  terms.push_back(BRVLiteral::trueLiteral());
  terms.push_back(BRVLiteral::falseLiteral());
  return terms;
}

TEST(BRVTermSort, TheOrderIsAStrictWeakOrder) {
  LogCapture log;  // invalid dates are logged on every comparison
  std::vector<BRVTermPtr> terms = mixedTerms();
  ASSERT_GT(terms.size(), 250u);
  const size_t n = terms.size();

  // Each ordered pair is compared once and kept, because the triple loop below visits up to 64
  // million combinations of the 400 terms.
  std::vector<std::vector<int64_t>> order(n, std::vector<int64_t>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) order[i][j] = terms[i]->compare(terms[j].get());

  for (size_t i = 0; i < n; ++i) {
    // This includes NaN, which floating-point comparison calls unequal to itself; a sort needs
    // each term to be equivalent to itself.
    ASSERT_EQ(order[i][i], 0) << terms[i]->description();
    for (size_t j = 0; j < n; ++j) {
      ASSERT_TRUE(order[i][j] >= -1 && order[i][j] <= 1);
      ASSERT_EQ(order[i][j], -order[j][i])
          << terms[i]->description() << " " << terms[j]->description();
    }
  }
  // Transitivity of "before" and of "equivalent".
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      // Only chains where i is not after j and j is not after k matter. If either step is strict,
      // i must come strictly before k: 0 and then -1 must give -1, while 0 and 0 must give 0.
      if (order[i][j] > 0) continue;
      for (size_t k = 0; k < n; ++k) {
        if (order[j][k] > 0) continue;
        int64_t expected = (order[i][j] == 0 && order[j][k] == 0) ? 0 : -1;
        if (expected == 0) {
          ASSERT_EQ(order[i][k], 0) << terms[i]->description() << " " << terms[j]->description()
                                    << " " << terms[k]->description();
        } else {
          ASSERT_EQ(order[i][k], -1) << terms[i]->description() << " "
                                     << terms[j]->description() << " "
                                     << terms[k]->description();
        }
      }
    }
}

TEST(BRVTermSort, LessIsTotalOverDistinctTerms) {
  LogCapture log;
  std::vector<BRVTermPtr> terms = mixedTerms();
  // These tie by value or by form but are different terms: "1" and "01" have one value, and the
  // "chat" literals differ only in language.
  terms.push_back(BRVLiteral::initWithValueDatatype("1", kXSD + "integer"));
  terms.push_back(BRVLiteral::initWithValueDatatype("01", kXSD + "integer"));
  terms.push_back(BRVLiteral::initWithValueDatatype("1.0", kXSD + "decimal"));
  terms.push_back(BRVLiteral::initWithValueLanguage("chat", "en"));
  terms.push_back(BRVLiteral::initWithValueLanguage("chat", "fr"));
  std::vector<BRVTermPtr> distinct;
  for (const BRVTermPtr& term : terms) {
    bool seen = false;
    for (const BRVTermPtr& other : distinct) seen = seen || term->isEqual(*other);
    if (!seen) distinct.push_back(term);
  }
  // A tie between unequal terms would make the set too small; an order between equal terms would
  // make it too large.
  std::set<BRVTermPtr, BRVTermLess> set(terms.begin(), terms.end());
  EXPECT_EQ(set.size(), distinct.size());
  // Sorted, every neighbour strictly follows its predecessor and the term order agrees.
  std::vector<BRVTermPtr> sorted(set.begin(), set.end());
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    ASSERT_EQ(compareTermsTotally(sorted[i].get(), sorted[i + 1].get()), -1);
    ASSERT_EQ(compareTermsTotally(sorted[i + 1].get(), sorted[i].get()), 1);
    // 0 is allowed: the total order may separate terms that compare as equivalent, but it must not
    // reverse a pair.
    ASSERT_LE(sorted[i]->compare(sorted[i + 1].get()), 0)
        << sorted[i]->description() << " " << sorted[i + 1]->description();
  }
  for (const BRVTermPtr& term : distinct) EXPECT_EQ(compareTermsTotally(term.get(), term->copy().get()), 0);
}

TEST(BRVTermSort, StableSortGivesANonDecreasingSequence) {
  LogCapture log;
  std::vector<BRVTermPtr> terms = mixedTerms();
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(terms.begin(), terms.end(), random);
    std::vector<BRVTermPtr> sorted = terms;
    std::stable_sort(sorted.begin(), sorted.end(), BRVTermLess());
    ASSERT_EQ(sorted.size(), terms.size());
    // Every pair is checked, since looking at neighbours alone could hide a comparison that is not
    // transitive.
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
      for (size_t j = i + 1; j < sorted.size(); ++j)
        ASSERT_LE(sorted[i]->compare(sorted[j].get()), 0)
            << sorted[i]->description() << " " << sorted[j]->description();
    // Reversed order sorts the other way.
    std::vector<BRVTermPtr> reversed = terms;
    std::stable_sort(reversed.begin(), reversed.end(), [](const BRVTermPtr& a, const BRVTermPtr& b) {
      return a->compare(b.get(), true) < 0;
    });
    for (size_t i = 0; i + 1 < reversed.size(); ++i)
      ASSERT_GE(reversed[i]->compare(reversed[i + 1].get()), 0);
  }
}

TEST(BRVTermSort, KindsAndGroupsComeInOrder) {
  LogCapture log;
  std::vector<BRVTermPtr> terms = mixedTerms();
  std::stable_sort(terms.begin(), terms.end(), BRVTermLess());
  // Blank nodes, IRIs, plain literals, then typed literals with the numbers in one run that
  // starts with NaN.
  auto stage = [](const BRVTermPtr& term) {
    if (term->isBlank()) return 0;
    if (term->isIRI()) return 1;
    return term->datatype() ? 3 : 2;
  };
  for (size_t i = 0; i + 1 < terms.size(); ++i) ASSERT_LE(stage(terms[i]), stage(terms[i + 1]));
  // Forms that are not valid numbers ("abc" as xsd:integer) stay with their datatype.
  auto number = [](const BRVTermPtr& term) {
    // isLiteral is asked first because the static_cast is valid only for a BRVLiteral.
    return term->isLiteral() && static_cast<const BRVLiteral&>(*term).isValidNumber();
  };
  size_t first = terms.size(), last = 0;
  for (size_t i = 0; i < terms.size(); ++i)
    if (number(terms[i])) {
      first = std::min(first, i);
      last = i;
    }
  for (size_t i = first; i <= last; ++i) ASSERT_TRUE(number(terms[i])) << i;
  EXPECT_EQ(terms[first]->value(), "NaN");
  EXPECT_TRUE(std::isnan(doubleValue(terms[first])));
  // Infinity also occurs as "+INF", so value alone does not decide the last place; the tie-break
  // of BRVTermLess has to put "INF" after it.
  EXPECT_EQ(terms[last]->value(), "INF");
}

}  // namespace
