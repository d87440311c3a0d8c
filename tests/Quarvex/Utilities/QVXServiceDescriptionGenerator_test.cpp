/*
 * Checks the service description made from a model and a dataset in three forms: Turtle text, a
 * plain summary and triples. Small models are filled with quads from the term builders, and the
 * generator's output is compared with exact text or searched for fragments. Where the age of the
 * data matters, the current time comes from a function handed to the generator and the process
 * time zone is fixed first. The rule for which keys get listed is tested through the free
 * function, which reports predicates and classes to two callbacks.
 */
#include "Quarvex/Utilities/QVXServiceDescriptionGenerator.h"

#include <gtest/gtest.h>

#include <ctime>

#include "Brevane/support/TinyModel.h"
#include "Platform/FileHandle.h"
#include "Platform/Numbers.h"
#include "Quarvex/Utilities/W3CDTFSupport.h"
#include "Quarvex/support/Terms.h"
#include "support/TemporaryFolder.h"

using namespace terms;
using namespace std::chrono;

namespace {

const std::string kEx = "http://example.org/";
const std::string kType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

BRVTermPtr ex(const std::string& name) { return iri(kEx + name); }

// The process zone for one test.
class ScopedTimeZone {
 public:
  // The member is initialised before the body runs, so tzset already reads the new TZ value.
  explicit ScopedTimeZone(const char* zone) : tz_("TZ", zone) { ::tzset(); }
  ~ScopedTimeZone() { ::tzset(); }

 private:
  ScopedEnvironment tz_;
};

std::string readFile(const std::string& path) {
  std::string bytes;
  readFileContents(path, bytes);
  return bytes;
}

// The text must be one the reader accepts, because the optional is dereferenced unchecked.
BRVDate at(const char* w3cdtf) { return *W3CDTFSupport::dateWithW3CDTFString(w3cdtf); }

// Two people and a dog in <g>, and one more statement in <other>.
std::vector<BRVQuadPtr> smallGraph() {
  // The expected counts follow from this list: <g> has 6 quads, 3 of them with the type predicate,
  // 2 with name and 1 with knows, giving 2 Persons and 1 Dog. The Cat must not show up in any
  // count for <g>.
  auto g = ex("g");
  return {quad(ex("a"), iri(kType), ex("Person"), g),
          quad(ex("a"), ex("name"), lit("A"), g),
          quad(ex("b"), iri(kType), ex("Person"), g),
          quad(ex("b"), ex("name"), lit("B"), g),
          quad(ex("b"), ex("knows"), ex("a"), g),
          quad(ex("c"), iri(kType), ex("Dog"), g),
          quad(ex("d"), iri(kType), ex("Cat"), ex("other"))};
}

TEST(QVXServiceDescriptionGeneratorTest, WritesTheDescriptionOfTheFirstDefaultGraph) {
  ScopedTimeZone zone("Europe/Berlin");
  TinyModel model(smallGraph());
  model.setLastModified(at("2013-05-17T10:30:00Z"));
  // The order matters: the counts describe the first graph, so they give 6 triples and not 7,
  // while the summary further down names both graphs.
  BRVDataset dataset({ex("g"), ex("other")});
  // The fixed clock is 26 hours after the modification date, which the summary shows as "1 day, 2
  // hours ago".
  QVXServiceDescriptionGenerator generator([] { return at("2013-05-18T12:30:00Z"); });

  EXPECT_EQ(generator.serviceDescriptionStringForModel(model, dataset, 1),
            "@prefix sd: <http://www.w3.org/ns/sparql-service-description#> .\n"
            "@prefix void: <http://rdfs.org/ns/void#> .\n\n"
            "@prefix dcterms: <http://purl.org/dc/terms/> .\n\n"
            "[] a sd:Service ;\n\tsd:endpoint <> ;\n\tsd:supportedLanguage sd:SPARQL11Query ;\n"
            "\tsd:defaultDataset [\n\t\ta sd:Dataset ;\n\t\tsd:defaultGraph <#default> ;\n"
            "\t\tdcterms:modified \"2013-05-17T10:30:00Z\" ;\n\t] .\n\n"
            "<#default> a sd:Graph, void:Dataset ;\n"
            "\tvoid:triples 6 ;\n"
            "\tvoid:classPartition [\n\t\tvoid:class <http://example.org/Person> ;\n"
            "\t\tvoid:entities 2 ;\n\t] ;\n"
            "\tvoid:classPartition [\n\t\tvoid:class <http://example.org/Dog> ;\n"
            "\t\tvoid:entities 1 ;\n\t] ;\n"
            "\n\n"
            "\tvoid:propertyPartition [\n"
            "\t\tvoid:property <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ;\n"
            "\t\tvoid:triples 3 ;\n\t] ;\n"
            "\tvoid:propertyPartition [\n\t\tvoid:property <http://example.org/name> ;\n"
            "\t\tvoid:triples 2 ;\n\t] ;\n"
            "\tvoid:propertyPartition [\n\t\tvoid:property <http://example.org/knows> ;\n"
            "\t\tvoid:triples 1 ;\n\t] ;\n"
            "\t.\n");

  TemporaryFolder folder;
  std::string path = folder.file("summary.txt");
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // The summary goes to an open stream that stays the caller's to close.
  generator.printServiceDescriptionToFile(file, model, dataset, 1);
  // Closing flushes the stream's buffer, so it has to come before the file is read back.
  std::fclose(file);
  EXPECT_EQ(readFile(path),
            "Default graph : http://example.org/g\n"
            "Default graph : http://example.org/other\n"
            "Triples       : 6\n"
            "Last-Modified : 2013-05-17T10:30:00Z (1 day, 2 hours ago)\n\n"
            "Predicates:\n"
            "\t       3\thttp://www.w3.org/1999/02/22-rdf-syntax-ns#type\n"
            "\t       2\thttp://example.org/name\n"
            "\t       1\thttp://example.org/knows\n"
            "Classes:\n"
            "\t       2\thttp://example.org/Person\n"
            "\t       1\thttp://example.org/Dog\n");
}

TEST(QVXServiceDescriptionGeneratorTest, AnEmptyGraphHasNoPartitions) {
  TinyModel model({});
  BRVDataset dataset({ex("g")});
  std::string text = QVXServiceDescriptionGenerator().serviceDescriptionStringForModel(model, dataset, 1);
  EXPECT_NE(text.find("\tvoid:triples 0 ;\n"), std::string::npos);
  EXPECT_EQ(text.find("Partition"), std::string::npos);
  // With no partitions the blank lines between the two groups and the closing full stop are still
  // written.
  EXPECT_TRUE(text.ends_with("\n\n\t.\n"));
  // No date from the model: an empty one, and the statement stays.
  EXPECT_NE(text.find("\t\tdcterms:modified \"\" ;\n"), std::string::npos);
}

// The cases fit this rule: with a quantile above zero, the number of distinct keys is divided by
// it, rounded down, and one is added, up to all keys. Three keys and quantile 2 give 1 + 1 = 2,
// ten keys and 10 give 2, five keys and 10 give 1. Quantile 0 lists all. Equal counts are ordered
// by key, so p1 comes first among the three predicates used twice.
TEST(QVXServiceDescriptionGeneratorTest, ListsTheFirstKeysByCountThenByKey) {
  struct Case {
    std::vector<uint64_t> uses;  // of the predicates p0, p1, ...
    uint64_t quantile;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{5, 3, 1}, 2, {"p0", "p1"}},
      {{5, 3, 1}, 1, {"p0", "p1", "p2"}},
      {{5, 3, 1}, 0, {"p0", "p1", "p2"}},
      {{1, 3, 5}, 3, {"p2", "p1"}},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10, {"p0", "p1"}},
      {{1, 2, 2, 2, 1}, 10, {"p1"}},
      {{}, 1, {}},
  };
  for (const Case& c : cases) {
    std::vector<BRVQuadPtr> quads;
    // Predicate p<i> is used uses[i] times, with a new subject each time so that the quads stay
    // distinct. The uses {5, 3, 1} make 9 quads over 3 predicates.
    for (size_t i = 0; i < c.uses.size(); ++i)
      for (uint64_t n = 0; n < c.uses[i]; ++n)
        quads.push_back(quad(ex("s" + formatUnsigned(n)), ex("p" + formatUnsigned(i)), lit("o"), ex("g")));
    TinyModel model(quads);
    std::vector<std::string> listed;
    _generate_service_description(
        model, ex("g"), c.quantile,
        [&](const std::string& key, uint64_t) { listed.push_back(key.substr(kEx.size())); },
        [](const std::string&, uint64_t) {});
    EXPECT_EQ(listed, c.listed) << "quantile " << c.quantile;
  }
}

TEST(QVXServiceDescriptionGeneratorTest, KeysCannotBreakOutOfTheirIRI) {
  auto g = ex("g");
  // Written as it stands, this class IRI would end at its ">" and the rest would be read as
  // further Turtle. The second quad has a literal as its class, which cannot stand in an IRI
  // position and must be left out.
  TinyModel model({quad(ex("a"), iri(kType), iri("http://example.org/x> ; <http://evil/"), g),
                   quad(ex("b"), iri(kType), lit("a literal class"), g)});
  BRVDataset dataset({g});
  QVXServiceDescriptionGenerator generator;
  std::string text = generator.serviceDescriptionStringForModel(model, dataset, 1);
  EXPECT_NE(text.find("void:class <http://example.org/x\\u003E\\u0020;\\u0020\\u003Chttp://evil/> ;"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("a literal class"), std::string::npos);
}

TEST(QVXServiceDescriptionGeneratorTest, TheTriplesFormNamesTheBaseAsEndpoint) {
  TinyModel model(smallGraph());
  BRVDataset dataset({ex("g")});
  auto triples = QVXServiceDescriptionGenerator().serviceDescriptionTriplesForModel(model, dataset, 1);
  bool endpoint = false;
  bool defaultGraph = false;
  // The enumerator ends with an empty result, and a present one holds a pointer, hence the double
  // dereference.
  while (auto t = triples->nextObject()) {
    const BRVTriple& triple = **t;
    if (triple.predicate()->value() == "http://www.w3.org/ns/sparql-service-description#endpoint")
      endpoint = triple.subject()->isBlank() && triple.object()->value() == "http://example.org/";
    // The default graph has two types, sd:Graph and void:Dataset, so the object is tested as well
    // as the subject.
    if (triple.subject()->value() == "http://example.org/#default" &&
        triple.object()->value() == "http://rdfs.org/ns/void#Dataset")
      defaultGraph = true;
  }
  EXPECT_TRUE(endpoint);
  EXPECT_TRUE(defaultGraph);
}

TEST(QVXServiceDescriptionGeneratorTest, TellsTheAgeInTheLocalCalendar) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    const char* date;
    const char* now;
    const char* age;
  };
  // Seconds are not told, so an age of 59 seconds is empty text. In the daylight saving case,
  // 11:00Z is 12:00 in Berlin on the first day and 10:00Z is again 12:00 on the next, hence one
  // day and no hours. A date after the clock's time gives negative numbers, and -2 keeps the
  // singular "hour".
  const Case cases[] = {
      {"2013-05-17T10:30:00Z", "2013-05-18T12:30:00Z", "1 day, 2 hours"},
      {"2013-05-17T10:30:00Z", "2013-05-17T11:31:00Z", "1 hour, 1 minute"},
      {"2013-05-17T10:30:00Z", "2013-05-17T10:30:59Z", ""},
      // Winter to summer time: the wall clocks are an hour further apart.
      {"2011-02-17T10:30:00Z", "2013-05-20T10:35:00Z", "2 years, 3 months, 3 days, 1 hour, 5 minutes"},
      // The clocks went forward: 23 hours, but one calendar day.
      {"2013-03-30T11:00:00Z", "2013-03-31T10:00:00Z", "1 day"},
      {"2013-05-18T12:30:00Z", "2013-05-17T10:30:00Z", "-1 day, -2 hour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    BRVDate now = at(c.now);
    QVXServiceDescriptionGenerator generator([now] { return now; });
    EXPECT_EQ(generator.lastModifiedAgo(at(c.date)), c.age);
  }
}

}  // namespace
