// Loads a BSBM-shaped Turtle file into the memory store and times SPARQL queries through the
// operation facade. A plain program whose output has the same tab-separated lines as the
// peer runner it is compared with:
//   engine, data, load_ms, triples, then "query NAME MEDIAN_MS MIN_MS COUNT RUNS" per query
// (COUNT: rows for SELECT, true/false for ASK, distinct triples for CONSTRUCT), and
// peak_kb, the peak resident memory of the process.
// One untimed warm-up run comes first; the timed region is parse, plan, evaluation and
// taking every result from the enumerator.
//
//   QVXOperationBSBM_bench DATA.ttl [RUNS] [QUERY.rq ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "Brevane/BRVStatement.h"
#include "Platform/FileHandle.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "StoreBenchSupport.h"

namespace fs = std::filesystem;

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::stable_sort(values.begin(), values.end());
  size_t m = values.size() / 2;
  return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// One run: the time and what the results count as.
std::pair<double, std::string> runOnce(const std::string& text, const std::string& base, BRVModel& model) {
  auto start = std::chrono::steady_clock::now();
  QVXQuery query(text, base);
  QVXQueryResultEnumerator results = query.executeWithModel(model, nullptr);
  std::vector<QVXQueryResult> items;
  if (results) items = results->allObjects();
  double ms = since(start);
  if (!results) return {ms, "error"};
  if (items.size() == 1 && std::holds_alternative<BRVQueryBindings>(items[0])) {
    const auto& row = std::get<BRVQueryBindings>(items[0]);
    if (row.count() == 1 && row.contains(kBRVBooleanResultKey)) return {ms, row.objectForKey(kBRVBooleanResultKey)->value()};
  }
  if (query.resultClass() == QVXPlanResultClass::Triple) {
    std::unordered_set<std::string> distinct;
    for (const auto& item : items)
      if (auto* statement = std::get_if<BRVStatementPtr>(&item)) distinct.insert((*statement)->description());
    return {ms, formatInteger(static_cast<int64_t>(distinct.size()))};
  }
  return {ms, formatInteger(static_cast<int64_t>(items.size()))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATA.ttl [RUNS] [QUERY.rq ...]\n", argv[0]);
    return 2;
  }
  std::string data = argv[1];
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> queries(argv + std::min(argc, 3), argv + argc);
  if (queries.empty()) {
    fs::path folder = fs::path(QVX_SOURCE_DIR) / "bench" / "bsbm";
    if (const char* shared = std::getenv("BSBM_QUERIES")) folder = shared;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".rq") queries.push_back(entry.path().string());
    std::stable_sort(queries.begin(), queries.end());
  }
  std::string base = "file://" + fs::absolute(data).lexically_normal().string();

  std::printf("engine\tquarvex\n");
  std::printf("data\t%s\n", fs::path(data).filename().c_str());
  auto start = std::chrono::steady_clock::now();
  auto store = QVXMemoryQuadStore::initWithDictionary(nlohmann::ordered_json{
      {"sources", nlohmann::ordered_json::array({{{"file", data}, {"syntax", "turtle"}, {"base_uri", base}, {"graph", base}}})}});
  double loadMs = since(start);
  if (!store) return 1;
  size_t triples = 0;
  store->enumerateQuadIDsMatching({0, 0, 0, 0}, [&](const QVXQuadIDs&) { ++triples; });
  std::printf("load_ms\t%.1f\n", loadMs);
  std::printf("triples\t%zu\n", triples);
  std::fflush(stdout);
  auto model = QVXQuadModel::initWithQuadStore(store);

  for (const std::string& file : queries) {
    std::string text;
    if (!readFileContents(file, text)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      continue;
    }
    std::string name = fs::path(file).stem().string();
    auto [firstMs, count] = runOnce(text, base, *model);
    std::vector<double> times;
    if (firstMs > 20000) times.push_back(firstMs);
    else
      for (int i = 0; i < runs; ++i) times.push_back(runOnce(text, base, *model).first);
    std::printf("query\t%s\t%.2f\t%.2f\t%s\t%zu\n", name.c_str(), median(times),
                *std::min_element(times.begin(), times.end()), count.c_str(), times.size());
    std::fflush(stdout);
  }
  std::printf("peak_kb\t%ld\n", statusKilobytes("VmHWM"));
  return 0;
}
