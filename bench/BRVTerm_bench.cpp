/*
 * Times the building of single literals and the sorting of large term lists with BRVTermLess. The
 * sort inputs are built before the timed loop from generators with fixed seeds, so runs are
 * comparable. Each timed pass then copies the list and sorts the copy, which means the figures
 * include the copying.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Numbers.h"

namespace {

// The index cycles through five kinds of term, so 100,000 terms hold 20,000 of each, interleaved.
// Numbers stay below 100,000, so values can repeat and the sort also meets ties.
std::vector<BRVTermPtr> sample(size_t count) {
  std::mt19937 random(1);
  std::vector<BRVTermPtr> terms;
  terms.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    int64_t n = int64_t(random() % 100000);
    switch (i % 5) {
      case 0: terms.push_back(BRVLiteral::initWithValueDatatype(formatInteger(n), xsd::integer)); break;
      case 1: terms.push_back(BRVLiteral::doubleLiteralWithValue(double(n) / 7)); break;
      case 2: terms.push_back(BRVLiteral::initWithValueLanguage("label " + formatInteger(n), "en")); break;
      case 3: terms.push_back(BRVLiteral::initWithValue("text " + formatInteger(n))); break;
      default: terms.push_back(BRVIRI::initWithValue("http://example.org/" + formatInteger(n)));
    }
  }
  return terms;
}

void BM_TypedLiteralConstruction(benchmark::State& state) {
  // Counting on across iterations gives each literal a new lexical form: "1", "2", "3" and so on.
  int64_t n = 0;
  for (auto _ : state) {
    auto literal = BRVLiteral::initWithValueDatatype(formatInteger(++n), xsd::integer);
    benchmark::DoNotOptimize(literal);
  }
}
BENCHMARK(BM_TypedLiteralConstruction);

void BM_CanonicalDoubleLiteral(benchmark::State& state) {
  for (auto _ : state) {
    auto literal = BRVLiteral::initWithValueDatatype("1.2345678", xsd::double_, true);
    benchmark::DoNotOptimize(literal);
  }
}
BENCHMARK(BM_CanonicalDoubleLiteral);

void BM_SortMixedTerms(benchmark::State& state) {
  auto terms = sample(size_t(state.range(0)));
  for (auto _ : state) {
    // Sorting the list in place would hand every pass after the first an already sorted input.
    auto sorted = terms;
    std::stable_sort(sorted.begin(), sorted.end(), BRVTermLess());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_SortMixedTerms)->Arg(100000);

// Decimals compare by their digits and date-times by their time line.
void BM_SortDecimalsAndDateTimes(benchmark::State& state) {
  std::mt19937 random(2);
  std::vector<BRVTermPtr> terms;
  for (int64_t i = 0; i < state.range(0); ++i) {
    int64_t n = int64_t(random() % 1000000);
    if (i % 2) {
      terms.push_back(BRVLiteral::initWithValueDatatype(
          formatInteger(n / 1000) + "." + formatInteger(n % 1000), xsd::decimal));
    } else {
      // The offsets keep days in 10 to 27 and hours in 10 to 22, so both have two digits without
      // padding. For n = 123456 the day is 10 + 12 = 22 and the hour 10 + 8 = 18. Only 18 * 13 =
      // 234 distinct times exist, so ties are frequent.
      std::string day = formatInteger(10 + n % 18), hour = formatInteger(10 + n % 13);
      terms.push_back(BRVLiteral::initWithValueDatatype("2002-10-" + day + "T" + hour + ":00:00Z",
                                                        xsd::dateTime));
    }
  }
  for (auto _ : state) {
    auto sorted = terms;
    std::stable_sort(sorted.begin(), sorted.end(), BRVTermLess());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_SortDecimalsAndDateTimes)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
