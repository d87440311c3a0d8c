// Answers on which the engine once disagreed with a peer engine (bench/differential), each
// reduced to a small query over a small graph.

#include <gtest/gtest.h>

#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace engine_fixture;

namespace {

TEST(QVXDifferentialCases, Answers) {
  auto model = modelWithTurtle(R"(
@prefix : <http://example.org/> .
:a :p :b .
:c :q :d .
)");
  struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> rows;
  } cases[] = {
      {"two fixed patterns that hold give one empty row", "SELECT * WHERE { :a :p :b . :c :q :d }", {"{}"}},
      {"two fixed patterns, one missing, give none", "SELECT * WHERE { :a :p :b . :c :q :a }", {}},
      {"ASK of two fixed patterns", "ASK { :a :p :b . :c :q :d }",
       {"{.bool: \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>}"}},
      {"!sameTerm with a variable the group does not bind filters the row out",
       "SELECT * WHERE { ?x :p ?y . { ?z :q ?w . FILTER(!sameTerm(?z, ?x)) } }", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sorted(run(*model, std::string("PREFIX : <http://example.org/> ") + c.query)), c.rows) << c.name;
}

}  // namespace
