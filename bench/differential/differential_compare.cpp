// Runs each case of a folder on the engine and compares the answer with the peer's.
//
//   differential_compare CASES
//
// A case is a folder CASES/NNNNN with data.ttl, query.rq and the peer's answer (peer.srj, or
// peer.error when the peer refused the query). The data goes into the query's default graph;
// rows compare as the W3C runner compares them, in order too when the query's first line is
// "# ordered". One line per disagreement (our rows go to ours.txt in the case) and a count.
// The exit status is 1 when a case disagrees.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "Platform/Error.h"
#include "Platform/FileHandle.h"
#include "Platform/Log.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "tests/runners/RowComparison.h"

namespace fs = std::filesystem;

namespace {

const char* kBase = "http://example.org/base/";

std::string readText(const fs::path& path) {
  std::string text;
  readFileContents(path.string(), text);
  return text;
}

void writeText(const fs::path& path, const std::string& text) {
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

std::string rowsText(const std::vector<BRVQueryBindings>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (const auto& [name, term] : row) text += "?" + name + "=" + term->description() + " ";
    text += "\n";
  }
  return text;
}

// Empty when both engines agree.
std::string compareCase(const fs::path& dir) {
  std::string query = readText(dir / "query.rq");
  bool peerFailed = fs::exists(dir / "peer.error");

  auto store = QVXMemoryQuadStore::init();
  Error error;
  QVXTurtleParser parser(readText(dir / "data.ttl"), BRVIRI::initWithValue(kBase));
  BRVTermPtr graph = BRVIRI::initWithValue(kBase);
  if (!parser.enumerateTriplesWithBlock(
          [&](const BRVTriplePtr& triple) { store->addQuad(BRVQuad::quadFromTriple(*triple, graph), nullptr); },
          &error))
    return "cannot read the data: " + error.description();
  auto model = QVXQuadModel::initWithQuadStore(store);

  LogCapture log;
  QVXQuery operation(query, kBase);
  QVXQueryResultEnumerator results = operation.executeWithModel(*model, &error);
  if (!results) {
    if (peerFailed) return {};
    std::string why = error.domain().empty() ? "no result" : "parse error: " + error.description();
    if (!log.lines().empty()) why += "; log: " + log.lines().front();
    return "we fail, the peer answers: " + why;
  }
  std::vector<BRVQueryBindings> ours;
  for (auto& item : results->allObjects())
    if (auto* row = std::get_if<BRVQueryBindings>(&item)) ours.push_back(*row);
  writeText(dir / "ours.txt", rowsText(ours));
  if (peerFailed) return "the peer fails, we answer: " + readText(dir / "peer.error");

  std::string peerText = readText(dir / "peer.srj");
  if (peerText.find("\"boolean\":") != std::string::npos) {
    // An ASK answer is one row binding ".bool".
    bool peerTrue = peerText.find("\"boolean\":true") != std::string::npos;
    BRVTermPtr answer = ours.size() == 1 ? ours[0].objectForKey(".bool") : nullptr;
    if (!answer) return "no boolean answer";
    return (answer->value() == "true") == peerTrue ? "" : "booleans differ";
  }
  std::vector<BRVQueryBindings> peer;
  BRVStringSet variables;
  BRVSPARQLResultsJSONParser reader;
  if (!reader.parseResultsFromData(peerText, variables, [&](const BRVQueryBindings& row) { peer.push_back(row); },
                                   &error))
    return "cannot read the peer's answer: " + error.description();
  return rowcomparison::rowsDifference(peer, ours, query.starts_with("# ordered"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: differential_compare CASES\n");
    return 2;
  }
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(argv[1]))
    if (fs::exists(entry.path() / "query.rq")) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  size_t differ = 0;
  for (const auto& dir : cases) {
    std::string why = compareCase(dir);
    if (why.empty()) continue;
    ++differ;
    std::printf("DIFFER\t%s\t%s\n", dir.filename().c_str(), why.c_str());
  }
  std::printf("cases\t%zu\tdiffer\t%zu\n", cases.size(), differ);
  return differ ? 1 : 0;
}
