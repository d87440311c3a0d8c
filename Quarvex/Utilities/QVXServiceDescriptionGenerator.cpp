/*
 * Measures an RDF graph and renders the result as Turtle, as triples or as a plain-text summary.
 * Both text forms start from one Description, which is filled by counting IRIs in query rows,
 * sorting them by use and cutting the list by the quantile. The triples are obtained by parsing
 * the generated Turtle again, so the two cannot drift apart. The age in the summary is worked out
 * separately, by stepping through the local calendar from the older time to the newer.
 */
#include "Quarvex/Utilities/QVXServiceDescriptionGenerator.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "Quarvex/Utilities/W3CDTFSupport.h"

namespace {

using Counts = std::map<std::string, uint64_t>;
using Listed = std::vector<std::pair<std::string, uint64_t>>;

constexpr std::string_view kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Adds one to an IRI's count for each matching row. The caller must pass a variable called `name`
// in one of the positions, because the row is read under that key. Literals, blank nodes and
// unbound rows are passed over.
void countIRIs(const BRVModel& model, const BRVTermPtr& subject, const BRVTermPtr& predicate,
               const BRVTermPtr& object, const BRVTermPtr& graph, const char* name, Counts& counts) {
  model.enumerateBindingsMatchingSubject(
      subject, predicate, object, graph,
      [&](const BRVQueryBindings& row) {
        BRVTermPtr term = row.objectForKey(name);
        if (term && term->isIRI()) ++counts[term->value()];
      },
      nullptr);
}

// Most used first, equal counts in key order.
Listed sortedByCount(const Counts& counts) {
  // The map hands its entries over in key order, and the stable sort keeps that order among equal
  // counts; an unstable sort could list ties differently from run to run.
  Listed listed(counts.begin(), counts.end());
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return listed;
}

// Requires a quantile above zero, since it divides by it; _generate_service_description replaces 0
// before calling.
void callForSelected(const Counts& counts, uint64_t quantile,
                     const QVXServiceDescriptionCallback& callback) {
  Listed listed = sortedByCount(counts);
  // The limit is itself a valid index: 10 keys with quantile 4 give limit 2, so keys 0, 1 and 2
  // are reported. With quantile 1 the limit is 10, one past the last key, and the size test in the
  // loop ends it; that test also covers an empty list.
  uint64_t limit = listed.size() / quantile;
  for (uint64_t i = 0; i <= limit && i < listed.size(); ++i)
    callback(listed[i].first, listed[i].second);
}

// An IRI between angle brackets, with the characters an IRI reference cannot hold as
// \u escapes, so that no key can end the reference early.
std::string iriReference(std::string_view iri) {
  std::string out = "<";
  for (unsigned char c : iri) {
    if (c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
        c == '^' || c == '`' || c == '\\')
      out += stringWithFormat("\\u%04X", unsigned(c));
    else
      out += char(c);
  }
  return out + ">";
}

// The measurements shared by the Turtle and plain-text forms. Without a default graph the lists
// stay empty and the triple count stays 0.
struct Description {
  BRVGraphList defaultGraphs;
  Listed predicates;
  Listed classes;
  uint64_t triples = 0;
  std::optional<BRVDate> modified;
};

Description describe(const BRVModel& model, const BRVDataset& dataset, uint64_t quantile) {
  Description d;
  d.defaultGraphs = dataset.defaultGraphs();
  // Only the first default graph is measured, even when the dataset names several; the
  // modification date below is asked for without naming a graph.
  if (!d.defaultGraphs.empty()) {
    Counts predicates;
    Counts classes;
    _generate_service_description(
        model, d.defaultGraphs.front(), quantile,
        [&](const std::string& key, uint64_t count) { predicates[key] = count; },
        [&](const std::string& key, uint64_t count) { classes[key] = count; });
    // The callbacks arrive ordered by count, but the maps file them by key, so the order by count
    // has to be made again.
    d.predicates = sortedByCount(predicates);
    d.classes = sortedByCount(classes);
    d.triples =
        model.countQuadsMatchingSubject(nullptr, nullptr, nullptr, d.defaultGraphs.front(), nullptr);
  }
  d.modified = model.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  return d;
}

std::string w3cdtf(const std::optional<BRVDate>& date) {
  return date ? W3CDTFSupport::getW3CDTFString(*date) : std::string();
}

// The local calendar fields of a time, and adding to them.
std::tm localFields(std::time_t time) {
  std::tm fields{};
  ::localtime_r(&time, &fields);
  return fields;
}

// Works on its own copy of the fields and lets mktime carry any excess: month index 11 plus 2
// becomes February of the next year. Daylight saving is reset to unknown because the new date may
// fall on the other side of a clock change, and the old flag would then shift the result by an
// hour. Returns -1 when mktime fails.
std::time_t adding(std::tm fields, int std::tm::*unit, int amount) {
  fields.*unit += amount;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

}  // namespace

void _generate_service_description(const BRVModel& model, const BRVTermPtr& graph,
                                   uint64_t quantile,
                                   const QVXServiceDescriptionCallback& predicateCallback,
                                   const QVXServiceDescriptionCallback& classCallback) {
  if (quantile == 0) quantile = 1;
  Counts predicates;
  Counts classes;
  countIRIs(model, nullptr, BRVVariable::initWithValue("p"), nullptr, graph, "p", predicates);
  // Classes are the objects of rdf:type statements, so a subject with two classes adds one to each
  // of them.
  countIRIs(model, BRVVariable::initWithValue("s"), BRVIRI::initWithValue(std::string(kRDFType)),
            BRVVariable::initWithValue("class"), graph, "class", classes);
  callForSelected(predicates, quantile, predicateCallback);
  callForSelected(classes, quantile, classCallback);
}

QVXServiceDescriptionGenerator::QVXServiceDescriptionGenerator()
    : QVXServiceDescriptionGenerator([] { return std::chrono::system_clock::now(); }) {}

// The clock is passed in so that ages can be measured against a fixed time.
QVXServiceDescriptionGenerator::QVXServiceDescriptionGenerator(Clock clock)
    : clock_(std::move(clock)) {}

std::string QVXServiceDescriptionGenerator::serviceDescriptionStringForModel(
    const BRVModel& model, const BRVDataset& dataset, uint64_t quantile) const {
  Description d = describe(model, dataset, quantile);
  std::string text;
  text += "@prefix sd: <http://www.w3.org/ns/sparql-service-description#> .\n";
  text += "@prefix void: <http://rdfs.org/ns/void#> .\n\n";
  text += "@prefix dcterms: <http://purl.org/dc/terms/> .\n\n";
  text += "[] a sd:Service ;\n\tsd:endpoint <> ;\n\tsd:supportedLanguage sd:SPARQL11Query ;\n";
  text += stringWithFormat(
      "\tsd:defaultDataset [\n\t\ta sd:Dataset ;\n\t\tsd:defaultGraph <#default> ;\n\t\tdcterms:modified \"%@\" ;\n\t] .\n\n",
      w3cdtf(d.modified));
  text += "<#default> a sd:Graph, void:Dataset ;\n";
  // Each statement about the graph ends in ";", including the last one before the closing ".".
  // Turtle permits that, so the text stays well formed when there are no partitions at all.
  text += stringWithFormat("\tvoid:triples %llu ;\n", d.triples);
  auto partitions = [&](const Listed& listed, std::string_view partition, std::string_view keyed,
                        std::string_view counted) {
    for (const auto& [key, count] : listed)
      text += stringWithFormat("\tvoid:%@ [\n\t\tvoid:%@ %@ ;\n\t\tvoid:%@ %llu ;\n\t] ;\n", partition,
                               keyed, iriReference(key), counted, count);
  };
  partitions(d.classes, "classPartition", "class", "entities");
  text += "\n\n";
  partitions(d.predicates, "propertyPartition", "property", "triples");
  text += "\t.\n";
  return text;
}

EnumeratorPtr<BRVTriplePtr> QVXServiceDescriptionGenerator::serviceDescriptionTriplesForModel(
    const BRVModel& model, const BRVDataset& dataset, uint64_t quantile) const {
  std::string text = serviceDescriptionStringForModel(model, dataset, quantile);
  std::vector<BRVTriplePtr> triples;
  std::unique_ptr<QVXTurtleParser> reader =
      QVXTurtleParser::initWithData(text, BRVIRI::initWithValue(std::string(kTriplesBaseIRI)));
  reader->enumerateTriplesWithBlock([&](const BRVTriplePtr& triple) { triples.push_back(triple); },
                                    nullptr);
  // The triples are gathered first and moved into the enumerator, so it does not depend on the
  // parser or the text, which both end with this call.
  return std::make_unique<ArrayEnumerator<BRVTriplePtr>>(std::move(triples));
}

void QVXServiceDescriptionGenerator::printServiceDescriptionToFile(FILE* file,
                                                                   const BRVModel& model,
                                                                   const BRVDataset& dataset,
                                                                   uint64_t quantile) const {
  Description d = describe(model, dataset, quantile);
  std::string text;
  // Lists each default graph, while the figures below it come from the first one alone. A null
  // graph prints as an empty name.
  for (const BRVTermPtr& graph : d.defaultGraphs)
    text += stringWithFormat("Default graph : %s\n", graph ? graph->value() : std::string());
  text += stringWithFormat("Triples       : %lld\n", d.triples);
  if (d.modified)
    text += stringWithFormat("Last-Modified : %s (%s ago)\n\n", w3cdtf(d.modified),
                             lastModifiedAgo(*d.modified));
  else
    text += "Last-Modified : unknown\n\n";
  text += "Predicates:\n";
  for (const auto& [key, count] : d.predicates) text += stringWithFormat("\t%8llu\t%s\n", count, key);
  text += "Classes:\n";
  for (const auto& [key, count] : d.classes) text += stringWithFormat("\t%8llu\t%s\n", count, key);
  std::fputs(text.c_str(), file);
}

std::string QVXServiceDescriptionGenerator::lastModifiedAgo(BRVDate date) const {
  // Rounding down to whole seconds first fixes the result for fractions; to_time_t alone may round
  // or truncate, depending on the library.
  std::time_t from = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(date));
  std::time_t to = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(clock_()));
  int sign = 1;
  // A date after the clock's time is measured the other way round and its counts are made
  // negative.
  if (from > to) {
    std::swap(from, to);
    sign = -1;
  }
  // Whole units, largest first, each counted on from where the larger ones left off.
  struct Unit {
    int std::tm::*field;
    const char* format;
  };
  const Unit units[] = {{&std::tm::tm_year, "%d year%@"},
                        {&std::tm::tm_mon, "%d month%@"},
                        {&std::tm::tm_mday, "%d day%@"},
                        {&std::tm::tm_hour, "%d hour%@"},
                        {&std::tm::tm_min, "%d minute%@"}};
  std::tm start = localFields(from);
  std::tm end = localFields(to);
  std::string text;
  // From 31 January 10:00 to 1 March 12:00 in a common year, without a clock change: one month on
  // would be "31 February", which mktime turns into 3 March, too late, so months are left out.
  // Then 29 days reach 1 March 10:00 and 2 hours remain, giving "29 days, 2 hours".
  for (const Unit& unit : units) {
    // A guess at or above the answer, brought down until it fits.
    std::time_t at = std::mktime(&start);
    // The extra 1 matters for days: across a spring clock change one calendar day lasts 23 hours,
    // which the division alone would count as 0. The loop below only lowers the guess, so it must
    // not start too low.
    int64_t guess = unit.field == &std::tm::tm_year ? end.tm_year - start.tm_year
                    : unit.field == &std::tm::tm_mon
                        ? int64_t(end.tm_year - start.tm_year) * 12 + end.tm_mon - start.tm_mon
                    : unit.field == &std::tm::tm_mday ? (to - at) / 86400 + 1
                    : unit.field == &std::tm::tm_hour ? (to - at) / 3600 + 1
                                                      : (to - at) / 60 + 1;
    int amount = int(std::clamp<int64_t>(guess, 0, INT32_MAX / 2));
    while (amount > 0) {
      std::time_t moved = adding(start, unit.field, amount);
      if (moved != -1 && moved <= to) break;
      --amount;
    }
    if (amount == 0) continue;
    // Moves the starting point on by the units just counted, so the next smaller unit measures
    // only what is left. The fields are then normalised, since the plain addition can leave a
    // month or day out of range.
    start.*unit.field += amount;
    start.tm_isdst = -1;
    std::time_t normal = std::mktime(&start);
    start = localFields(normal);
    int value = sign * amount;
    if (!text.empty()) text += ", ";
    text += stringWithFormat(unit.format, value, value > 1 ? "s" : "");
  }
  return text;
}
