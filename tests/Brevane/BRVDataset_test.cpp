/*
 * Checks how a dataset's default graphs, its optional list of named graphs and its availability
 * type together decide which graphs it offers from a model. The tests build a dataset, ask it for
 * the graphs available from a small four-quad model and compare printed forms, so order counts as
 * well as content. They also derive narrowed datasets from existing ones and push and pop the
 * current defaults.
 */
#include "Brevane/BRVDataset.h"

#include <gtest/gtest.h>

#include "Brevane/BRVIRI.h"
#include "Brevane/support/TinyModel.h"

namespace {

BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }

// Keeps the list's order and its repeats, so comparing two printed lists also checks enumeration
// order and duplicates.
std::vector<std::string> printed(const BRVGraphList& graphs) {
  std::vector<std::string> out;
  for (const auto& graph : graphs) out.push_back(graph->description());
  return out;
}

// Graphs <x:a>, <x:b>, <x:c> in that enumeration order (<x:b> holds two quads).
TinyModel threeGraphs() {
  auto q = [](const char* g) {
    return BRVQuad::initWithSubject(iri("x:s"), iri("x:p"), iri("x:o"), iri(g));
  };
  return TinyModel({q("x:a"), q("x:b"), q("x:b"), q("x:c")});
}

TEST(BRVDataset, UnrestrictedOffersTheModelsOtherGraphs) {
  // Without a second argument the dataset has no named list and is unrestricted; a second
  // argument, even an empty one, makes it restricted.
  auto dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a")});
  EXPECT_EQ(dataset->availabilityType(), BRVDatasetAvailabilityUnrestricted);
  EXPECT_FALSE(dataset->graphs());
  // <x:a> is left out because it is already a default graph, and <x:b> appears once though two
  // quads name it.
  EXPECT_EQ(printed(dataset->availableGraphsFromModel(threeGraphs())),
            (std::vector<std::string>{"<x:b>", "<x:c>"}));
  EXPECT_EQ(dataset->description(), "BRVDataset[<x:a>]");

  // A failing graph enumeration shows only as a shorter list.
  TinyModel failing = threeGraphs();
  // The first two graphs, <x:a> and <x:b>, still arrive; <x:a> is dropped as a default, which
  // leaves <x:b>.
  failing.failAfter(2);
  EXPECT_EQ(printed(dataset->availableGraphsFromModel(failing)), (std::vector<std::string>{"<x:b>"}));

  EXPECT_EQ(BRVDataset::initDatasetWithDefaultGraphs({})->description(), "BRVDataset[]");
}

TEST(BRVDataset, RestrictedOffersItsOwnListWhateverTheModelHolds) {
  auto dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a")}, {iri("x:b"), iri("x:z")});
  EXPECT_EQ(dataset->availabilityType(), BRVDatasetAvailabilityRestricted);
  // <x:z> is offered though no quad names it, and <x:c> is not, though the model holds it.
  EXPECT_EQ(printed(dataset->availableGraphsFromModel(threeGraphs())),
            (std::vector<std::string>{"<x:b>", "<x:z>"}));
  EXPECT_EQ(dataset->description(), "BRVDataset(Restricted)[<x:a>]");

  auto two = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a"), iri("x:b")}, {});
  EXPECT_EQ(two->description(), "BRVDataset(Restricted)[<x:a>, <x:b>]");
  EXPECT_TRUE(two->availableGraphsFromModel(threeGraphs()).empty());

  // Made restricted afterwards, without a list of its own: no named graphs at all.
  auto late = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a")});
  late->setAvailabilityType(BRVDatasetAvailabilityRestricted);
  EXPECT_TRUE(late->availableGraphsFromModel(threeGraphs()).empty());
  EXPECT_EQ(late->description(), "BRVDataset(Restricted)[<x:a>]");
}

TEST(BRVDataset, Narrowing) {
  auto restricted =
      BRVDataset::initDatasetWithDefaultGraphs({iri("x:a"), iri("x:b")}, {iri("x:b"), iri("x:c")});
  auto unrestricted = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a")});
  // For a restricted source the result is the requested list cut down to the source's defaults, in
  // the requested order and without repeats: {b, a, b} against {a, b} gives {b, a}. An
  // unrestricted source takes the list as given.
  struct Case {
    const char* name;
    const BRVDataset& source;
    BRVGraphList to;
    std::vector<std::string> defaults;
  } cases[] = {
      {"restricted keeps its defaults only", *restricted, {iri("x:b"), iri("x:c")}, {"<x:b>"}},
      {"restricted to a named graph", *restricted, {iri("x:c")}, {}},
      {"restricted collapses repeats", *restricted, {iri("x:b"), iri("x:a"), iri("x:b")}, {"<x:b>", "<x:a>"}},
      {"unrestricted takes the list", *unrestricted, {iri("x:c")}, {"<x:c>"}},
      {"unrestricted keeps repeats", *unrestricted, {iri("x:c"), iri("x:c")}, {"<x:c>", "<x:c>"}},
  };
  for (const auto& c : cases) {
    auto narrowed = BRVDataset::datasetFromDataset(c.source, c.to);
    EXPECT_EQ(printed(narrowed->defaultGraphs()), c.defaults) << c.name;
    EXPECT_EQ(narrowed->availabilityType(), c.source.availabilityType()) << c.name;
    EXPECT_EQ(narrowed->graphs().has_value(), c.source.graphs().has_value()) << c.name;
    if (narrowed->graphs()) {
      EXPECT_EQ(printed(*narrowed->graphs()), printed(*c.source.graphs())) << c.name;
    }
    // The narrowed dataset starts with a single level of defaults, so one pop empties it.
    EXPECT_EQ(narrowed->defaultGraphsStack().size(), 1u) << c.name;
  }
  // The sources are unchanged.
  EXPECT_EQ(printed(restricted->defaultGraphs()), (std::vector<std::string>{"<x:a>", "<x:b>"}));
  EXPECT_EQ(printed(unrestricted->defaultGraphs()), (std::vector<std::string>{"<x:a>"}));
}

TEST(BRVDataset, DefaultGraphStack) {
  auto dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:a")});
  dataset->pushDefaultGraphs({iri("x:z")});
  EXPECT_EQ(printed(dataset->defaultGraphs()), (std::vector<std::string>{"<x:z>"}));
  EXPECT_EQ(dataset->description(), "BRVDataset[<x:z>]");
  // The current defaults are what the model's graphs are measured against.
  EXPECT_EQ(printed(dataset->availableGraphsFromModel(threeGraphs())),
            (std::vector<std::string>{"<x:a>", "<x:b>", "<x:c>"}));
  // The pop brings back the defaults that the push had hidden.
  dataset->popDefaultGraphs();
  EXPECT_EQ(printed(dataset->defaultGraphs()), (std::vector<std::string>{"<x:a>"}));
  dataset->popDefaultGraphs();
  dataset->popDefaultGraphs();  // nothing left: stays empty
  EXPECT_TRUE(dataset->defaultGraphs().empty());
  EXPECT_EQ(dataset->description(), "BRVDataset[]");
}

}  // namespace
