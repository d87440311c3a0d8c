// Reading large results documents: SERVICE answers and saved results files.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Platform/Numbers.h"

namespace {

// Sizes both documents and is also the row count that readDocument expects back, so the two uses
// must stay equal.
constexpr int kRows = 100000;
// jsonDocument spells out the same names in its head, and both row loops bind them by literal
// name; a change here has to be made there too.
const char* const kVariables[] = {"s", "p", "o", "n", "b"};

// Every term kind: two IRIs, a literal (plain or with a language tag), a typed literal and a
// blank node.
std::string xmlDocument(int rows) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n"
      "<sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n<head>\n";
  for (const char* v : kVariables) doc += std::string("  <variable name=\"") + v + "\"/>\n";
  doc += "</head>\n<results>\n";
  for (int i = 0; i < rows; ++i) {
    std::string n = formatInteger(i);
    doc += "  <result>\n";
    doc += "    <binding name=\"s\"><uri>http://example.org/resource/item" + n + "</uri></binding>\n";
    doc += "    <binding name=\"p\"><uri>http://example.org/ontology/property" +
           formatInteger(i % 17) + "</uri></binding>\n";
    // Rows 0, 4, 8 and so on carry the language tag, which is 25,000 of the 100,000.
    if (i % 4 == 0)
      doc += "    <binding name=\"o\"><literal xml:lang=\"en\">label of item " + n +
             "</literal></binding>\n";
    else
      doc += "    <binding name=\"o\"><literal>label of item " + n + "</literal></binding>\n";
    doc += "    <binding name=\"n\"><literal datatype=\"http://www.w3.org/2001/XMLSchema#integer\">" +
           n + "</literal></binding>\n";
    doc += "    <binding name=\"b\"><bnode>b" + n + "</bnode></binding>\n";
    doc += "  </result>\n";
  }
  doc += "</results>\n</sparql>\n";
  return doc;
}

// Writes the same rows as xmlDocument, with the same values, tags and datatypes, so the timings of
// the two readers can be set side by side.
std::string jsonDocument(int rows) {
  std::string doc = "{\n  \"head\": { \"vars\": [ \"s\", \"p\", \"o\", \"n\", \"b\" ] },\n"
                    "  \"results\": {\n    \"bindings\": [\n";
  for (int i = 0; i < rows; ++i) {
    std::string n = formatInteger(i);
    // The separator goes before every row but the first, since JSON allows no comma after the last
    // element.
    if (i > 0) doc += ",\n";
    doc += "      {\n";
    doc += "        \"s\": { \"type\": \"uri\", \"value\": \"http://example.org/resource/item" + n +
           "\" },\n";
    doc += "        \"p\": { \"type\": \"uri\", \"value\": \"http://example.org/ontology/property" +
           formatInteger(i % 17) + "\" },\n";
    if (i % 4 == 0)
      doc += "        \"o\": { \"type\": \"literal\", \"xml:lang\": \"en\", \"value\": \"label of item " +
             n + "\" },\n";
    else
      doc += "        \"o\": { \"type\": \"literal\", \"value\": \"label of item " + n + "\" },\n";
    doc += "        \"n\": { \"type\": \"literal\", \"datatype\": "
           "\"http://www.w3.org/2001/XMLSchema#integer\", \"value\": \"" +
           n + "\" },\n";
    doc += "        \"b\": { \"type\": \"bnode\", \"value\": \"b" + n + "\" }\n";
    doc += "      }";
  }
  doc += "\n    ]\n  }\n}\n";
  return doc;
}

// Reader needs a default constructor and the callback form of parseResultsFromData; the loop is
// otherwise identical for both formats.
template <typename Reader>
void readDocument(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    // As the editor does: every row appended to a list that outlives the read.
    std::vector<BRVQueryBindings> rows;
    // A new reader and an empty name set for each pass, so nothing collected in one pass carries
    // over to the next.
    Reader reader;
    BRVStringSet variables;
    bool ok = reader.parseResultsFromData(
        doc, variables, [&](const BRVQueryBindings& row) { rows.push_back(row); }, nullptr);
    // Guards against timing a read that failed or stopped early: a document of 100,000 rows must
    // deliver exactly that many.
    if (!ok || rows.size() != static_cast<size_t>(kRows)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rows.data());
    // Releasing the rows is the owner's business, not the reader's.
    state.PauseTiming();
    // Assigning an empty vector destroys the rows while the clock is stopped; left to the end of
    // the scope, their destruction would be timed.
    rows = {};
    state.ResumeTiming();
  }
  // Totals over the whole run: 5 iterations count as 500,000 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
  // kIsRate divides the total by the elapsed time, which is wall time because the benchmarks are
  // registered with UseRealTime.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                benchmark::Counter::kIsRate);
}

void BM_ReadXMLResults(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count; the document is built on the first call only.
  static const std::string doc = xmlDocument(kRows);
  readDocument<BRVSPARQLResultsXMLParser>(state, doc);
}
BENCHMARK(BM_ReadXMLResults)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadJSONResults(benchmark::State& state) {
  static const std::string doc = jsonDocument(kRows);
  readDocument<BRVSPARQLResultsJSONParser>(state, doc);
}
BENCHMARK(BM_ReadJSONResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
