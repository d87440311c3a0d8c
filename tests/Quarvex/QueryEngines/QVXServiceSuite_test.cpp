// The W3C SERVICE evaluation tests, with their endpoints stood in for by loopback servers
// that answer from the endpoints' data through the facade.
#include <httplib.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Platform/FileHandle.h"
#include "Platform/HTTPClient.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/Serializers/QVXSPARQLResultsXMLSerializer.h"
#include "tests/Quarvex/QueryEngines/support/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

const std::string kFolder = std::string(QVX_TEST_DATA_DIR) + "/rdf-tests/sparql/sparql11/service/";

// A missing file fails the test but does not stop it here: the fatal ASSERT macros need a function
// that returns void. The file's name is added to the failure message.
std::string contentsOf(const std::string& file) {
  std::string text;
  EXPECT_TRUE(readFileContents(kFolder + file, text)) << file;
  return text;
}

// Rows printed and sorted: the suite's answers hold no blank nodes.
std::vector<std::string> sortedRows(Enumerator<BRVQueryBindings>& rows) {
  // Reading uses the enumerator up, so each one can be passed here only once.
  std::vector<std::string> out;
  while (auto row = rows.nextObject()) out.push_back(row->description());
  // The order of solutions is not part of the answer, but the number of equal rows is: duplicates
  // stay, so the comparison is one of multisets.
  std::stable_sort(out.begin(), out.end());
  return out;
}

struct Endpoint {
  std::string iri;   // as the query names it
  std::string data;  // empty: no endpoint answers there
};

// File names are relative to kFolder. A null data means that the query runs over an empty model
// and gets its rows from the endpoints alone.
struct SuiteCase {
  const char* name;
  const char* query;
  const char* data;
  std::vector<Endpoint> endpoints;
  const char* result;
};

class ServiceSuite : public ::testing::TestWithParam<SuiteCase> {};

// The endpoints in the query text are replaced in two steps, because the server's port is known
// only once it runs: first by a PORT placeholder while the handlers are registered, then by the
// real address.
TEST_P(ServiceSuite, AnswersAsExpected) {
  const SuiteCase& test = GetParam();
  // The cases reuse paths such as /endpoint0, so an answer cached by an earlier case could be
  // taken for this one's if the port came up again.
  HTTPClient::removeAllCachedResponses();
  LoopbackServer server;
  std::map<std::string, std::shared_ptr<QVXQuadModel>> models;
  std::string queryText = contentsOf(test.query);
  for (size_t i = 0; i < test.endpoints.size(); ++i) {
    const Endpoint& endpoint = test.endpoints[i];
    // An endpoint without data stands for one that cannot be reached: a closed port.
    std::string path = "/endpoint" + formatInteger(static_cast<int64_t>(i));
    std::string standIn = endpoint.data.empty() ? "http://127.0.0.1:1/sparql" : "";
    if (!endpoint.data.empty()) {
      // The map is filled before the server starts. The handlers' lookups then find their keys and
      // insert nothing while requests are being served.
      models[path] = engine_fixture::modelWithTurtle(contentsOf(endpoint.data));
      // The path is captured by value because it ends with this loop pass; the map outlives the
      // loop and can be held by reference.
      server.server.Get(path, [&models, path](const httplib::Request& request, httplib::Response& response) {
        QVXQuery query(request.get_param_value("query"), engine_fixture::kBase);
        QVXQueryResultEnumerator results = query.executeWithModel(*models[path], nullptr);
        if (!results) {
          // A query that cannot be run must look like a failing endpoint, not like one with an
          // empty answer.
          response.status = 400;
          response.set_content("cannot run the query", "text/plain");
          return;
        }
        std::vector<BRVQueryBindings> rows;
        while (auto item = results->nextObject())
          if (auto* row = std::get_if<BRVQueryBindings>(&*item)) rows.push_back(*row);
        ArrayEnumerator<BRVQueryBindings> enumerator(std::move(rows));
        QVXSPARQLResultsXMLSerializer serializer;
        response.set_content(serializer.dataFromResults(enumerator, query.variables()),
                             "application/sparql-results+xml");
      });
    }
    // The angle brackets are part of the search, so only the complete IRI matches. The replacement
    // does not contain it, which lets the loop end.
    for (size_t at; (at = queryText.find("<" + endpoint.iri + ">")) != std::string::npos;)
      queryText.replace(at, endpoint.iri.size() + 2, "<" + (standIn.empty() ? "PORT" + path : standIn) + ">");
  }
  ASSERT_TRUE(server.start());
  // The 5 characters of <PORT go and the path stays: <PORT/endpoint0> becomes the server's address
  // followed by /endpoint0>.
  for (size_t at; (at = queryText.find("<PORT")) != std::string::npos;)
    queryText.replace(at, 5, "<" + server.url(""));

  auto model = engine_fixture::modelWithTurtle(test.data ? contentsOf(test.data) : "");
  LogCapture log;
  QVXQuery query(queryText, engine_fixture::kBase);
  QVXQueryResultEnumerator results = query.executeWithModel(*model, nullptr);
  // Null means that the query could not be run at all, and reading rows below would dereference
  // it.
  ASSERT_TRUE(results);
  std::vector<BRVQueryBindings> rows;
  while (auto item = results->nextObject())
    if (auto* row = std::get_if<BRVQueryBindings>(&*item)) rows.push_back(*row);
  ArrayEnumerator<BRVQueryBindings> actual(std::move(rows));

  BRVSPARQLResultsXMLParser reader;
  // Filled by the parser from the result file; only the rows are compared, not this set.
  BRVStringSet variables;
  EnumeratorPtr<BRVQueryBindings> expected = reader.parseResultsFromData(contentsOf(test.result), variables);
  ASSERT_TRUE(expected);
  EXPECT_EQ(sortedRows(actual), sortedRows(*expected));
}

// service5 names its endpoint by a variable, which is not planned.
INSTANTIATE_TEST_SUITE_P(
    W3C, ServiceSuite,
    ::testing::Values(
        SuiteCase{"service1", "service01.rq", "data01.ttl", {{"http://example.org/sparql", "data01endpoint.ttl"}},
                  "service01.srx"},
        SuiteCase{"service2", "service02.rq", nullptr,
                  {{"http://example1.org/sparql", "data02endpoint1.ttl"}, {"http://example2.org/sparql", "data02endpoint2.ttl"}},
                  "service02.srx"},
        SuiteCase{"service3", "service03.rq", nullptr,
                  {{"http://example1.org/sparql", "data03endpoint1.ttl"}, {"http://example2.org/sparql", "data03endpoint2.ttl"}},
                  "service03.srx"},
        SuiteCase{"service4a", "service04a.rq", "data04.ttl", {{"http://example.org/sparql", "data04endpoint.ttl"}},
                  "service04.srx"},
        SuiteCase{"service6", "service06.rq", nullptr,
                  {{"http://example1.org/sparql", "data06endpoint1.ttl"}, {"http://invalid.endpoint.org/sparql", ""}},
                  "service06.srx"},
        SuiteCase{"service7", "service07.rq", "data07.ttl", {{"http://invalid.endpoint.org/sparql", ""}},
                  "service07.srx"}),
    [](const ::testing::TestParamInfo<SuiteCase>& info) { return std::string(info.param.name); });

}  // namespace
