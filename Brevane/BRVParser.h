#pragma once

#include <tsl/ordered_set.h>

#include <string>
#include <string_view>

struct BRVPluginClass;

// Sets of names whose order reaches output (media types, extensions, result variables):
// insertion order.
using BRVStringSet = tsl::ordered_set<std::string>;

// The interface of every reader. A reader is created over a data buffer and a base IRI
// (`initWithData` of each class, or its plug-in class record); what it reads is up to the
// interfaces that extend this one (SPARQL results here, RDF in the engine).
class BRVParser {
 public:
  static constexpr std::string_view kProtocolName = "BRVParser";

  virtual ~BRVParser();

  // The class-level metadata of the reader's own class (media types, file extensions,
  // interfaces), so that a caller holding only an instance can ask for it.
  virtual const BRVPluginClass& pluginClass() const = 0;
};
