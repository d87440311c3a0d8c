#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "Brevane/BRVDataset.h"
#include "Brevane/BRVModel.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Enumerator.h"

// Called with a key (an IRI) and its count.
using QVXServiceDescriptionCallback = std::function<void(const std::string& key, uint64_t count)>;

// Collects the statistics of one graph: how often each predicate is used and how many
// instances each class has (IRIs only), and calls back for the most used ones, most used
// first and equal counts in key order. With n keys, the first n / quantile + 1 of them are
// listed (all of them for quantile 1, never more than n); a quantile of 0 counts as 1.
void _generate_service_description(const BRVModel& model, const BRVTermPtr& graph,
                                   uint64_t quantile,
                                   const QVXServiceDescriptionCallback& predicateCallback,
                                   const QVXServiceDescriptionCallback& classCallback);

// Describes a model as a SPARQL endpoint advertises it: a service description whose default
// graph carries VoID statistics of the dataset's first default graph and the model's
// last-modified date.
class QVXServiceDescriptionGenerator {
 public:
  using Clock = std::function<BRVDate()>;

  // Ages are measured against the system clock.
  QVXServiceDescriptionGenerator();
  explicit QVXServiceDescriptionGenerator(Clock clock);

  std::string serviceDescriptionStringForModel(const BRVModel& model, const BRVDataset& dataset,
                                               uint64_t quantile) const;
  // The triples of that text, read with the base IRI "http://example.org/".
  EnumeratorPtr<BRVTriplePtr> serviceDescriptionTriplesForModel(const BRVModel& model,
                                                                const BRVDataset& dataset,
                                                                uint64_t quantile) const;
  // A plain-text summary.
  void printServiceDescriptionToFile(FILE* file, const BRVModel& model, const BRVDataset& dataset,
                                     uint64_t quantile) const;
  // How long ago the date was in the local calendar, such as "2 days, 3 hours"; empty for
  // less than a minute.
  std::string lastModifiedAgo(BRVDate date) const;

  static constexpr std::string_view kTriplesBaseIRI = "http://example.org/";

 private:
  Clock clock_;
};
