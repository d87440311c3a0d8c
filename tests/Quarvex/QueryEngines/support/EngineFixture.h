/*
 * Takes engine tests from Turtle and query text to lists of strings they can compare. The model is
 * filled by parsing into a single graph, queries run through QVXOperation, and the enumerator is
 * drained into printed rows. kBase is both the default graph's name and the base for relative
 * IRIs, so data and queries meet without naming a graph.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Error.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"

// A memory store loaded from Turtle into one graph, and queries run through the facade.
namespace engine_fixture {

inline constexpr const char* kBase = "http://example.org/";

inline std::shared_ptr<QVXQuadModel> modelWithTurtle(const std::string& turtle, const std::string& graph = kBase) {
  auto store = QVXMemoryQuadStore::init();
  auto graphTerm = BRVIRI::initWithValue(graph);
  auto parser = QVXTurtleParser::initWithData(turtle, BRVIRI::initWithValue(kBase));
  Error error;
  bool ok = parser->enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& triple) { store->addQuad(BRVQuad::quadFromTriple(*triple, graphTerm), nullptr); },
      &error);
  // This expectation does not end the test: the model is returned even after a parse error, with
  // the triples read so far.
  EXPECT_TRUE(ok) << error.description();
  return QVXQuadModel::initWithQuadStore(store);
}

// The rows in the enumerator's order, each printed as its description.
inline std::vector<std::string> rowsOf(QVXQueryResultEnumerator results) {
  std::vector<std::string> out;
  // The marker keeps a failed evaluation apart from one that succeeded without rows.
  if (!results) return {"(no result)"};
  while (auto item = results->nextObject()) {
    if (auto* row = std::get_if<BRVQueryBindings>(&*item)) out.push_back(row->description());
    else if (auto* statement = std::get_if<BRVStatementPtr>(&*item)) out.push_back((*statement)->description());
    else out.push_back(std::get<bool>(*item) ? "YES" : "NO");
  }
  return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> items) {
  std::stable_sort(items.begin(), items.end());
  return items;
}

inline std::vector<std::string> run(BRVModel& model, const std::string& query) {
  QVXOperation operation(query, kBase);
  return rowsOf(operation.executeWithModel(model, nullptr));
}

}  // namespace engine_fixture
