// The W3C SPARQL 1.1 syntax suite: every positive test parses, every negative one fails,
// except the cases listed with their reasons in sparql11-syntax-exceptions.txt. A listed
// case that gives the expected answer fails the test too, so the list only shrinks.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/FileHandle.h"
#include "Platform/Log.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/SPARQLParser/support/ParserFixtures.h"
#include "support/RDFTestManifest.h"

namespace {

using parserfixtures::firstMatch;

const std::string kSuite = std::string(QVX_TEST_DATA_DIR) + "/rdf-tests/sparql/sparql11/";
const char* const kFolders[] = {"syntax-query", "syntax-update-1", "syntax-update-2", "syntax-fed"};

struct SuiteCase {
  std::string path;  // folder/file, as in the exception list
  bool positive;
};

// The manifest entries: each starts with its subject at the beginning of a line and holds
// its type and its action somewhere below.
std::vector<SuiteCase> readManifest(const std::string& folder) {
  std::string text;
  EXPECT_TRUE(readFileContents(kSuite + folder + "/manifest.ttl", text)) << folder;
  std::vector<size_t> starts;
  for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
    if (text[line] == ':' || text[line] == '<') starts.push_back(line);
    if (text.find('\n', line) == std::string::npos) break;
  }
  std::vector<SuiteCase> cases;
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    std::string body = text.substr(starts[i], end - starts[i]);
    std::optional<std::string> type = firstMatch(body, "(?:rdf:type|\\ba)\\s+mf:(\\w+)");
    std::optional<std::string> file = firstMatch(body, "mf:action\\s+<([^>]+)>");
    if (!type || type->find("SyntaxTest") == std::string::npos || !file) continue;
    cases.push_back({folder + "/" + *file, type->find("Positive") != std::string::npos});
  }
  return cases;
}

std::vector<SuiteCase> allCases() {
  std::vector<SuiteCase> cases;
  for (const char* folder : kFolders) {
    std::vector<SuiteCase> more = readManifest(folder);
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

// "folder/file  reason": the cases whose answer differs on purpose.
std::map<std::string, std::string> readExceptions() {
  std::map<std::string, std::string> exceptions =
      rdftests::readExceptions(std::string(QVX_TEST_DATA_DIR) + "/sparql11-syntax-exceptions.txt");
  for (const auto& [path, reason] : exceptions) EXPECT_FALSE(reason.empty()) << path << " is listed without a reason";
  return exceptions;
}

// The parse the file's extension calls for: updates for .ru, queries for .rq.
QVXTreePtr parseFile(const std::string& path, std::string& message) {
  std::string text;
  if (!readFileContents(kSuite + path, text)) {
    message = "unreadable";
    return nullptr;
  }
  QVXSPARQLParser parser;
  Error error;
  std::string base = "http://example.org/suite/" + path;
  bool update = path.size() > 3 && path.compare(path.size() - 3, 3, ".ru") == 0;
  QVXTreePtr tree = update ? parser.parseSPARQLUpdate(text, base, nullptr, &error)
                           : parser.parseSPARQLQuery(text, base, nullptr, &error);
  if (!tree) message = error.description();
  return tree;
}

TEST(QVXSPARQLParserSuite, SyntaxTestsGiveTheExpectedAnswer) {
  std::vector<SuiteCase> cases = allCases();
  ASSERT_EQ(cases.size(), 152u);
  std::map<std::string, std::string> exceptions = readExceptions();
  std::set<std::string> seen;
  size_t passed = 0;
  for (const SuiteCase& c : cases) {
    seen.insert(c.path);
    std::string message;
    QVXTreePtr tree;
    {
      LogCapture quiet;
      tree = parseFile(c.path, message);
    }
    bool asExpected = (tree != nullptr) == c.positive;
    bool listed = exceptions.count(c.path) != 0;
    if (asExpected && !listed) {
      ++passed;
    } else if (asExpected && listed) {
      ADD_FAILURE() << c.path << " gives the expected answer now; take it off the exception list";
    } else if (!listed) {
      ADD_FAILURE() << c.path << (c.positive ? " should parse: " + message : " should fail but parses");
    }
  }
  for (const auto& [path, reason] : exceptions) {
    EXPECT_TRUE(seen.count(path)) << path << " is listed but not in the suite";
  }
  RecordProperty("passed", int(passed));
}

// The renderer writes patterns (triples, OPTIONAL, GRAPH, SERVICE) as SELECT * queries:
// every largest part of a parsed query that it writes must parse again.
TEST(QVXSPARQLParserSuite, RenderedAlgebraParsesAgain) {
  size_t rendered = 0;
  for (const SuiteCase& c : allCases()) {
    if (!c.positive || c.path.compare(c.path.size() - 3, 3, ".rq") != 0) continue;
    std::string message;
    QVXTreePtr tree;
    {
      LogCapture quiet;
      tree = parseFile(c.path, message);
    }
    if (!tree) continue;
    std::vector<const QVXTree*> stack{tree.get()};
    while (!stack.empty()) {
      const QVXTree* node = stack.back();
      stack.pop_back();
      std::optional<std::string> text;
      {
        LogCapture quiet;
        text = QVXTree::sparqlForAlgebra(*node);
      }
      if (!text) {
        for (const QVXTreePtr& argument : node->arguments()) stack.push_back(argument.get());
        continue;
      }
      ++rendered;
      QVXSPARQLParser parser;
      Error error;
      EXPECT_TRUE(parser.parseSPARQLQuery(*text, "http://example.org/", nullptr, &error))
          << c.path << ": " << error.description() << "\n" << *text;
    }
  }
  EXPECT_GT(rendered, 30u);
  RecordProperty("rendered", int(rendered));
}

}  // namespace
