// Runs the query evaluation tests of W3C SPARQL test manifests through the operation facade.
//
//   sparql_evaluation_runner [--expected-failures FILE] MANIFEST...
//
// Each manifest (and every manifest it includes) is read with the project's Turtle reader.
// For each mf:QueryEvaluationTest the data files go into a memory store (qt:data into the
// query's default graph, qt:graphData into graphs named by their IRIs, graphs named in FROM
// and FROM NAMED into graphs of their IRIs when the file exists), the query runs, and the
// answer is compared with mf:result: rows as a multiset with blank nodes matched by graph
// isomorphism (in order too when the query orders its rows), statements by isomorphism;
// typed literals compare in canonical form, so that a value written another valid way
// still matches.
//
// For each mf:UpdateEvaluationTest the store gets ut:data (into the request's default graph,
// its base IRI) and ut:graphData (into graphs named by their labels), the request runs, and
// the whole store is compared by isomorphism with the result's ut:data and ut:graphData.
//
// One line per test (PASS, FAIL with a reason, XFAIL with the listed reason) and a summary.
// The exit status is 1 when a test fails that the list does not name, or when a listed
// test passes, so that the list only shrinks.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVGraphIsomorphism.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Platform/FileHandle.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "tests/runners/RowComparison.h"
#include "support/RDFTestManifest.h"

namespace fs = std::filesystem;

namespace {

// Namespace prefixes, to which a local name is appended to get a full IRI, as in kMF + "entries".
const std::string kMF = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
const std::string kQT = "http://www.w3.org/2001/sw/DataAccess/tests/test-query#";
const std::string kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kRDFS = "http://www.w3.org/2000/01/rdf-schema#";
const std::string kUT = "http://www.w3.org/2009/sparql/tests/test-update#";

std::string fileIRI(const fs::path& path) { return "file://" + fs::absolute(path).lexically_normal().string(); }

std::string localPath(const std::string& iri) {
  return iri.starts_with("file://") ? iri.substr(7) : iri;
}

// Appends the file's statements to the given list. On failure it sets the problem and returns
// false, and statements read before a syntax error may already be in the list, so callers must
// then discard it.
bool readTurtle(const std::string& iri, std::vector<BRVTriplePtr>& triples, std::string& problem) {
  std::string data;
  Error error;
  if (!readFileContents(localPath(iri), data, &error)) {
    problem = "cannot read " + fs::path(localPath(iri)).filename().string();
    return false;
  }
  // The file's own IRI is the base, so relative references in a manifest or data file resolve to
  // its neighbours.
  QVXTurtleParser parser(data, BRVIRI::initWithValue(iri));
  if (!parser.enumerateTriplesWithBlock([&](const BRVTriplePtr& triple) { triples.push_back(triple); }, &error)) {
    problem = "cannot parse " + fs::path(localPath(iri)).filename().string() + ": " + error.description();
    return false;
  }
  return true;
}

// A manifest's statements by subject and predicate, objects in document order.
struct Graph {
  // Subjects are keyed by their printed form, since they may be IRIs or blank nodes. Predicates
  // are keyed by their plain value, which is what the constants above build.
  std::map<std::string, std::map<std::string, std::vector<BRVTermPtr>>> bySubject;

  void add(const BRVTriplePtr& triple) {
    bySubject[triple->subject()->description()][triple->predicate()->value()].push_back(triple->object());
  }
  // Gives an empty list for an unknown subject or predicate. The subject itself must not be null.
  std::vector<BRVTermPtr> values(const BRVTermPtr& subject, const std::string& predicate) const {
    auto s = bySubject.find(subject->description());
    if (s == bySubject.end()) return {};
    auto p = s->second.find(predicate);
    return p == s->second.end() ? std::vector<BRVTermPtr>{} : p->second;
  }
  // The first object in document order, or null when there is none.
  BRVTermPtr value(const BRVTermPtr& subject, const std::string& predicate) const {
    auto all = values(subject, predicate);
    return all.empty() ? nullptr : all[0];
  }
  // Follows an RDF collection from its head through rdf:rest to rdf:nil. A null head gives an
  // empty list, so callers can pass a property that may be absent. A missing rest also ends the
  // walk, and the counter ends it for a list that loops back on itself.
  std::vector<BRVTermPtr> list(BRVTermPtr head) const {
    std::vector<BRVTermPtr> items;
    for (size_t guard = 0; head && head->value() != kRDF + "nil" && guard < 100000; ++guard) {
      if (BRVTermPtr first = value(head, kRDF + "first")) items.push_back(first);
      head = value(head, kRDF + "rest");
    }
    return items;
  }
};

struct GraphData {
  std::string file;  // IRI of the file
  std::string name;  // IRI of the graph
};

struct TestCase {
  std::string name;  // folder of the manifest relative to the top one, "/", the entry's fragment
  // The IRI of the query or request file. It also serves as the base IRI for parsing and as the
  // name of the default graph.
  std::string query;
  std::vector<std::string> data;
  std::vector<GraphData> graphData;
  // The IRI of the expected result file, whose extension decides how it is read. Empty when the
  // entry names none.
  std::string result;
  std::string problem;  // set when the entry cannot be run as written
  // Update tests: the request is `query`, the data `data` and `graphData`.
  bool update = false;
  std::vector<std::string> resultData;
  std::vector<GraphData> resultGraphData;
};

// ut:data and ut:graphData of an update test's action or result.
void readUpdateData(const Graph& graph, const BRVTermPtr& node, std::vector<std::string>& data,
                    std::vector<GraphData>& graphData) {
  // An entry may lack its action or result, and then there is nothing to add.
  if (!node) return;
  for (const BRVTermPtr& file : graph.values(node, kUT + "data")) data.push_back(file->value());
  for (const BRVTermPtr& entry : graph.values(node, kUT + "graphData")) {
    // Each graph is a node naming its file and, in a label, the graph. Without a label the file's
    // IRI names the graph, and without a file the node is skipped.
    BRVTermPtr file = graph.value(entry, kUT + "graph");
    BRVTermPtr label = graph.value(entry, kRDFS + "label");
    if (file) graphData.push_back({file->value(), label ? label->value() : file->value()});
  }
}

void collectTests(const std::string& manifestIRI, const fs::path& top, std::vector<TestCase>& tests,
                  std::set<std::string>& seen) {
  // Marked as seen before it is read, so manifests that include each other end the recursion and
  // one included twice gives its tests once.
  if (!seen.insert(manifestIRI).second) return;
  std::vector<BRVTriplePtr> triples;
  std::string problem;
  if (!readTurtle(manifestIRI, triples, problem)) {
    // An unreadable manifest is reported and adds no tests, while the others are still collected.
    std::fprintf(stderr, "%s\n", problem.c_str());
    return;
  }
  Graph graph;
  for (const auto& triple : triples) graph.add(triple);
  BRVTermPtr manifest = BRVIRI::initWithValue(manifestIRI);
  // Included manifests come first, so their tests precede this manifest's own. The top folder is
  // passed on unchanged because all names are relative to it.
  for (const BRVTermPtr& include : graph.list(graph.value(manifest, kMF + "include")))
    collectTests(include->value(), top, tests, seen);

  // Builds the name that is printed and looked up in the list of expected failures. With top /s,
  // the entry #b1 of /s/bind/manifest.ttl is "bind/b1", and an entry of a manifest directly in /s
  // is just "b1".
  fs::path folder = fs::path(localPath(manifestIRI)).parent_path();
  std::string prefix = fs::relative(folder, top).lexically_normal().string();
  prefix = prefix == "." ? "" : prefix + "/";
  for (const BRVTermPtr& entry : graph.list(graph.value(manifest, kMF + "entries"))) {
    // Entries of other kinds, such as syntax tests, are passed over and do not appear in the
    // totals.
    BRVTermPtr type = graph.value(entry, kRDF + "type");
    if (!type || (type->value() != kMF + "QueryEvaluationTest" && type->value() != kMF + "UpdateEvaluationTest"))
      continue;
    TestCase test;
    const std::string& iri = entry->value();
    test.name = prefix + (iri.find('#') != std::string::npos ? iri.substr(iri.rfind('#') + 1) : iri);
    if (type->value() == kMF + "UpdateEvaluationTest") {
      test.update = true;
      BRVTermPtr action = graph.value(entry, kMF + "action");
      // The action may be missing, and looking up a null subject would dereference it.
      if (BRVTermPtr request = action ? graph.value(action, kUT + "request") : nullptr) test.query = request->value();
      readUpdateData(graph, action, test.data, test.graphData);
      readUpdateData(graph, graph.value(entry, kMF + "result"), test.resultData, test.resultGraphData);
      // The entry is kept with its problem, so it is reported as a failure and does not vanish
      // from the totals.
      if (test.query.empty()) test.problem = "no request";
      tests.push_back(std::move(test));
      continue;
    }
    BRVTermPtr action = graph.value(entry, kMF + "action");
    BRVTermPtr result = graph.value(entry, kMF + "result");
    if (result) test.result = result->value();
    if (action) {
      if (BRVTermPtr query = graph.value(action, kQT + "query")) test.query = query->value();
      for (const BRVTermPtr& data : graph.values(action, kQT + "data")) test.data.push_back(data->value());
      for (const BRVTermPtr& data : graph.values(action, kQT + "graphData")) {
        // Graph data comes in two forms: a plain IRI is both file and graph name, while a node
        // gives the file in qt:graph and the name in its label.
        if (data->isIRI()) {
          test.graphData.push_back({data->value(), data->value()});
        } else if (BRVTermPtr file = graph.value(data, kQT + "graph")) {
          BRVTermPtr label = graph.value(data, kRDFS + "label");
          test.graphData.push_back({file->value(), label ? label->value() : file->value()});
        }
      }
    }
    if (test.query.empty()) test.problem = "no query";
    tests.push_back(std::move(test));
  }
}

// Reads one data file into the named graph. The format is judged by the extension, and a file with
// another one, such as .rdf, gives a problem text that becomes the test's reason.
bool load(QVXMemoryQuadStore& store, const std::string& file, const std::string& graph, std::string& problem) {
  std::string path = localPath(file);
  if (!path.ends_with(".ttl") && !path.ends_with(".nt")) {
    problem = "data in a format without a reader: " + fs::path(path).filename().string();
    return false;
  }
  std::vector<BRVTriplePtr> triples;
  if (!readTurtle(file, triples, problem)) return false;
  // Triples carry no graph, so each is turned into a quad with this term.
  BRVTermPtr graphTerm = BRVIRI::initWithValue(graph);
  for (const auto& triple : triples) store.addQuad(BRVQuad::quadFromTriple(*triple, graphTerm), nullptr);
  return true;
}

// Reads a result file that is not Turtle: .srj as JSON, any other extension as XML. A file that
// cannot be read or parsed fails the test with a reason of its own, distinct from wrong rows.
bool readExpectedRows(const std::string& file, std::vector<BRVQueryBindings>& rows, std::string& problem) {
  std::string data;
  if (!readFileContents(localPath(file), data)) {
    problem = "cannot read the expected result";
    return false;
  }
  // The parsers want a place for the variable names, but the comparison works on rows alone.
  BRVStringSet variables;
  Error error;
  BRVBindingsBlock collect = [&](const BRVQueryBindings& row) { rows.push_back(row); };
  bool ok;
  if (file.ends_with(".srj")) {
    BRVSPARQLResultsJSONParser parser;
    ok = parser.parseResultsFromData(data, variables, collect, &error);
  } else {
    BRVSPARQLResultsXMLParser parser;
    ok = parser.parseResultsFromData(data, variables, collect, &error);
  }
  if (!ok) problem = "cannot read the expected result: " + error.description();
  return ok;
}

// A result set written in RDF (the rs: vocabulary): one row per rs:solution, from each
// rs:binding's rs:variable to its rs:value.
std::vector<BRVQueryBindings> rowsOfRDFResultSet(const std::vector<BRVTriplePtr>& triples) {
  const std::string rs = "http://www.w3.org/2001/sw/DataAccess/tests/result-set#";
  Graph graph;
  for (const auto& triple : triples) graph.add(triple);
  std::vector<BRVQueryBindings> rows;
  // Walks the statements and not the index, so rows come in document order. A solution without
  // bindings still gives an empty row, which counts in the comparison.
  for (const auto& triple : triples) {
    if (triple->predicate()->value() != rs + "solution") continue;
    std::vector<BRVQueryBindings::Entry> entries;
    for (const BRVTermPtr& binding : graph.values(triple->object(), rs + "binding")) {
      BRVTermPtr variable = graph.value(binding, rs + "variable");
      BRVTermPtr value = graph.value(binding, rs + "value");
      // A binding lacking its variable or value is left out of the row, as an unbound variable
      // would be.
      if (variable && value) entries.emplace_back(variable->value(), value);
    }
    rows.emplace_back(std::move(entries));
  }
  return rows;
}

// Returns the first captured line with the prefix, or an empty string.
std::string firstLogLine(const LogCapture& log, const char* prefix) {
  for (const std::string& line : log.lines())
    if (line.starts_with(prefix)) return line;
  return "";
}

// What the log says is missing: operations not built yet and expressions that could not be
// evaluated, each once, as ", "-separated names.
std::string missingParts(const LogCapture& log) {
  std::vector<std::string> names;
  for (const std::string& line : log.lines()) {
    // The numbers are the lengths of the prefixes. An expression's name ends at the first space,
    // line break or parenthesis, so "Cannot evaluate expression foo(?x)" gives "foo". Without such
    // a character the rest of the line is taken.
    std::string name;
    if (line.starts_with("Not built yet: ")) name = line.substr(15);
    else if (line.starts_with("Cannot evaluate expression ")) name = line.substr(27, line.find_first_of(" \n(", 27) - 27);
    else if (line.starts_with("Cannot evaluate query plan type ")) name = line.substr(32);
    // A search through the vector keeps the names in the order in which they were logged, which a
    // set would not.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The statements of data files as quads: ut:data in `defaultGraph`, graph data in its graph.
bool quadsOfFiles(const std::vector<std::string>& data, const std::vector<GraphData>& graphData,
                  const std::string& defaultGraph, std::vector<BRVStatementPtr>& quads, std::string& problem) {
  // Reads one file and appends its statements as quads of the named graph. The outer function
  // stops at the first file that fails, leaving the reason in the problem text.
  auto add = [&](const std::string& file, const std::string& name) {
    std::vector<BRVTriplePtr> triples;
    if (!readTurtle(file, triples, problem)) return false;
    BRVTermPtr graph = BRVIRI::initWithValue(name);
    for (const auto& triple : triples) quads.push_back(BRVQuad::quadFromTriple(*triple, graph));
    return true;
  };
  for (const std::string& file : data)
    if (!add(file, defaultGraph)) return false;
  for (const GraphData& file : graphData)
    if (!add(file.file, file.name)) return false;
  return true;
}

// Loads the initial data, runs the request, and compares the whole store with the expected state.
// Returns an empty string on success, else the reason.
std::string runUpdateTest(const TestCase& test) {
  std::string requestText;
  if (!readFileContents(localPath(test.query), requestText)) return "cannot read the request";
  auto store = QVXMemoryQuadStore::init();
  std::string problem;
  std::vector<BRVStatementPtr> before;
  // The request's IRI names the default graph here and for the expected state below, so quads the
  // request leaves alone agree in their graph term.
  if (!quadsOfFiles(test.data, test.graphData, test.query, before, problem)) return problem;
  // The cast holds because quadsOfFiles puts nothing but quads into the list.
  for (const BRVStatementPtr& quad : before) store->addQuad(std::static_pointer_cast<const BRVQuad>(quad), nullptr);
  auto model = QVXQuadModel::initWithQuadStore(store);

  // Capturing starts after the data is loaded and before the request runs, so the messages
  // searched for missing parts belong to the request.
  LogCapture log;
  QVXUpdate update(requestText, test.query);
  Error error;
  QVXQueryResultEnumerator results = update.executeWithModel(*model, &error);
  if (!results) {
    // An error with a domain is reported as a parse error. Without one, the log is the remaining
    // source for a reason.
    if (!error.domain().empty()) return "parse error: " + error.description();
    std::string missing = missingParts(log);
    return missing.empty() ? "the update failed" : "the update failed; missing: " + missing;
  }
  // Draws the results to the end, so that work done while they are enumerated is finished before
  // the store is read.
  results->allObjects();

  std::vector<BRVStatementPtr> expected;
  if (!quadsOfFiles(test.resultData, test.resultGraphData, test.query, expected, problem)) return problem;
  std::vector<BRVStatementPtr> actual;
  // Null in all four positions matches every quad, in whatever graph.
  model->enumerateQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr,
                                       [&](const BRVQuadPtr& quad) { actual.push_back(quad); }, nullptr);
  // Expected files may state the same quad twice, for example when two go into one graph. Dropping
  // the copies makes the list a set, and the new order does not matter to isomorphism.
  BRVStatementSet unique(expected.begin(), expected.end());
  expected.assign(unique.begin(), unique.end());
  if (!BRVGraphIsomorphism::graphEnumerator(expected, actual, true, nullptr))
    return stringWithFormat("the store differs (expected %lu quads, got %lu)", expected.size(), actual.size());
  return "";
}

// The reason a test fails, or empty when it passes.
std::string runTest(const TestCase& test) {
  // A problem found while collecting is the reason, and nothing is run.
  if (!test.problem.empty()) return test.problem;
  if (test.update) return runUpdateTest(test);
  std::string queryText;
  if (!readFileContents(localPath(test.query), queryText)) return "cannot read the query";

  auto store = QVXMemoryQuadStore::init();
  std::string problem;
  // The data goes into the graph named by the query's IRI, the same IRI that is the base of the
  // query below.
  for (const std::string& data : test.data)
    if (!load(*store, data, test.query, problem)) return problem;
  for (const GraphData& data : test.graphData)
    if (!load(*store, data.file, data.name, problem)) return problem;
  // The web as the suite's files: graphs named in FROM and FROM NAMED.
  static const std::regex kFrom(R"(FROM\s+(?:NAMED\s+)?<([^>]*)>)", std::regex::icase);
  // Looks at the raw text because the graphs must be loaded before the query runs. Only references
  // in angle brackets match, not prefixed names.
  for (auto it = std::sregex_iterator(queryText.begin(), queryText.end(), kFrom); it != std::sregex_iterator(); ++it) {
    auto iri = BRVIRI::initWithValue((*it)[1].str(), BRVIRI::initWithValue(test.query).get());
    // A named graph without a local file is left unloaded and is no failure here, but a file that
    // exists and cannot be loaded is.
    if (iri && fs::exists(localPath(iri->value())) && !load(*store, iri->value(), iri->value(), problem))
      return problem;
  }
  auto model = QVXQuadModel::initWithQuadStore(store);

  // Created after loading, so messages about the data files are not taken for missing parts of the
  // query engine.
  LogCapture log;
  QVXQuery query(queryText, test.query);
  Error error;
  QVXQueryResultEnumerator results = query.executeWithModel(*model, &error);
  if (!results) {
    // The reasons go from the most specific to the least: a parse error, parts named in the log, a
    // planning message, and last the bare "no result".
    if (!error.domain().empty()) return "parse error: " + error.description();
    std::string missing = missingParts(log);
    if (!missing.empty()) return "no result; missing: " + missing;
    std::string cannot = firstLogLine(log, "cannot plan");
    return cannot.empty() ? "no result" : cannot;
  }
  std::vector<QVXQueryResult> items = results->allObjects();
  // Taken after all results are drawn, since expressions may be evaluated, and their failures
  // logged, only while rows are produced.
  std::string missing = missingParts(log);

  std::string reason;
  // A Turtle result can mean two things: the expected graph when the query yields triples, or
  // otherwise a table of rows written in the result-set vocabulary. The query's own result class
  // decides.
  bool rdfResult = test.result.ends_with(".ttl") || test.result.ends_with(".nt");
  if (rdfResult && query.resultClass() != QVXPlanResultClass::Triple) {
    std::vector<BRVTriplePtr> expectedTriples;
    if (!readTurtle(test.result, expectedTriples, problem)) return problem;
    std::vector<BRVQueryBindings> expected = rowsOfRDFResultSet(expectedTriples);
    std::vector<BRVQueryBindings> actual;
    for (auto& item : items)
      if (auto* row = std::get_if<BRVQueryBindings>(&item)) actual.push_back(*row);
    // Order is not compared because these rows come in the order of the file's statements, which
    // does not express the order of the solutions.
    reason = rowcomparison::rowsDifference(expected, actual, false);
  } else if (rdfResult) {
    std::vector<BRVTriplePtr> expectedTriples;
    if (!readTurtle(test.result, expectedTriples, problem)) return problem;
    // Copied into a list of the base statement type, which the isomorphism check takes for both
    // sides.
    std::vector<BRVStatementPtr> expected(expectedTriples.begin(), expectedTriples.end());
    std::vector<BRVStatementPtr> actual;
    for (auto& item : items)
      if (auto* statement = std::get_if<BRVStatementPtr>(&item)) actual.push_back(*statement);
    // A graph is a set.
    BRVStatementSet unique(actual.begin(), actual.end());
    actual.assign(unique.begin(), unique.end());
    if (!BRVGraphIsomorphism::graphEnumerator(expected, actual, true, nullptr))
      reason = stringWithFormat("statements differ (expected %lu, got %lu)", expected.size(), actual.size());
  } else {
    std::vector<BRVQueryBindings> expected;
    if (!readExpectedRows(test.result, expected, problem)) return problem;
    std::vector<BRVQueryBindings> actual;
    for (auto& item : items)
      if (auto* row = std::get_if<BRVQueryBindings>(&item)) actual.push_back(*row);
    // Row order counts when the query text contains ORDER BY, in any letter case and with any
    // white space between the words. Otherwise the rows are compared as a multiset.
    static const std::regex kOrderBy(R"(ORDER\s+BY)", std::regex::icase);
    reason = rowcomparison::rowsDifference(expected, actual, std::regex_search(queryText, kOrderBy));
  }
  // Missing parts are added only to explain a failure. A test with the right answer passes even if
  // the log names some.
  if (!reason.empty() && !missing.empty()) reason += "; missing: " + missing;
  return reason;
}

}  // namespace

// Exits with 2 when the arguments are unusable, which keeps that case apart from 1 for test
// outcomes.
int main(int argc, char** argv) {
  std::string exceptionsPath;
  std::vector<std::string> manifests;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The option takes the next argument as its value, and the last one given wins. As the final
    // argument it has no value and is taken for a manifest.
    if (arg == "--expected-failures" && i + 1 < argc) exceptionsPath = argv[++i];
    else manifests.push_back(arg);
  }
  if (manifests.empty()) {
    std::fprintf(stderr, "usage: %s [--expected-failures FILE] MANIFEST...\n", argv[0]);
    return 2;
  }

  // name -> reason
  std::map<std::string, std::string> expectedFailures;
  if (!exceptionsPath.empty()) {
    if (!fs::exists(exceptionsPath)) {
      std::fprintf(stderr, "cannot read %s\n", exceptionsPath.c_str());
      return 2;
    }
    expectedFailures = rdftests::readExceptions(exceptionsPath);
  }

  // A listed test that passes is counted both as passed and as unexpected, which is why the total
  // below leaves the latter out.
  size_t passed = 0, failed = 0, expectedFailed = 0, unexpected = 0;
  // Gathers names over all manifests, so that a list entry is called stale only when none of them
  // has the test.
  std::set<std::string> names;
  for (const std::string& manifest : manifests) {
    fs::path top = fs::path(manifest).parent_path();
    std::vector<TestCase> tests;
    // Fresh for each manifest argument, so a manifest reachable from two arguments runs under
    // both, with names relative to each one's folder.
    std::set<std::string> seen;
    collectTests(fileIRI(manifest), fs::absolute(top).lexically_normal(), tests, seen);
    for (const TestCase& test : tests) {
      names.insert(test.name);
      std::string reason;
      // An exception becomes the reason for this one test. The remaining tests still run, and the
      // case can be listed like any other failure.
      try {
        reason = runTest(test);
      } catch (const std::exception& e) {
        reason = std::string("exception: ") + e.what();
      }
      // The reason and the list together give four outcomes: pass, listed pass, expected failure
      // and failure.
      auto listed = expectedFailures.find(test.name);
      if (reason.empty()) {
        ++passed;
        if (listed != expectedFailures.end()) {
          ++unexpected;
          std::printf("UNEXPECTED PASS %s (listed: %s)\n", test.name.c_str(), listed->second.c_str());
        } else {
          std::printf("PASS %s\n", test.name.c_str());
        }
      } else if (listed != expectedFailures.end()) {
        ++expectedFailed;
        std::printf("XFAIL %s: %s\n", test.name.c_str(), reason.c_str());
      } else {
        ++failed;
        std::printf("FAIL %s: %s\n", test.name.c_str(), reason.c_str());
      }
    }
  }
  size_t stale = 0;
  // Entries that match no test, perhaps misspelt or renamed, are reported so that the list stays
  // in step with the manifests.
  for (const auto& [name, reason] : expectedFailures)
    if (!names.count(name)) {
      ++stale;
      std::printf("LISTED BUT NOT FOUND %s\n", name.c_str());
    }
  // With 10 passes, one of them listed, 2 failures and 3 expected failures, the total is 15 and
  // the listed pass is shown separately.
  std::printf("%zu tests: %zu passed, %zu failed, %zu expected failures, %zu listed tests passed, %zu listed tests not found\n",
              passed + failed + expectedFailed, passed, failed, expectedFailed, unexpected, stale);
  // Expected failures alone leave the status at 0, while a stale list entry is enough to make it
  // 1.
  return failed == 0 && unexpected == 0 && stale == 0 ? 0 : 1;
}
