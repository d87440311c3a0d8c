#pragma once

// The entries of a W3C RDF test-suite manifest, read with the Turtle reader itself.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Platform/FileHandle.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"

namespace rdftests {

inline const std::string kDataDir = std::string(QVX_TEST_DATA_DIR) + "/rdf-tests/";

struct ManifestEntry {
  std::string id;      // the fragment of the entry's IRI, unique where names are not
  std::string name;    // mf:name
  std::string type;    // the local name of its rdf:type, "TestTurtleEval" for example
  std::string action;  // IRIs
  std::string result;
};

// A suite in tests/data/rdf-tests/<folder>, whose files stand for IRIs under `baseIRI`.
struct Suite {
  std::string folder;
  std::string baseIRI;

  std::string localPath(const std::string& iri) const {
    std::string rest = iri.starts_with(baseIRI) ? iri.substr(baseIRI.size()) : iri;
    return kDataDir + folder + "/" + rest;
  }

  // Reads the file that stands for `iri`: true when it parsed; the triples and the error go
  // to the places given.
  bool parse(const std::string& iri, std::vector<BRVStatementPtr>* triples, Error* error,
             QVXBlankNodeIDGenerator generator = nullptr) const {
    std::string data;
    if (!readFileContents(localPath(iri), data, error)) return false;
    QVXTurtleParser parser(data, BRVIRI::initWithValue(iri));
    if (generator) parser.setBnodeIDGenerator(std::move(generator));
    return parser.enumerateTriplesWithBlock(
        [&](const BRVTriplePtr& triple) {
          if (triples) triples->push_back(triple);
        },
        error);
  }

  // The entries in the order of mf:entries; empty when the manifest cannot be read.
  std::vector<ManifestEntry> entries() const {
    const std::string mf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    std::vector<BRVStatementPtr> triples;
    Error error;
    if (!parse(baseIRI + "manifest.ttl", &triples, &error)) return {};
    // subject's printed form -> predicate IRI -> first object
    std::map<std::string, std::map<std::string, BRVTermPtr>> graph;
    std::string manifest;
    for (const auto& triple : triples) {
      graph[triple->subject()->description()].emplace(triple->predicate()->value(),
                                                       triple->object());
      if (triple->predicate()->value() == rdf + "type" &&
          triple->object()->value() == mf + "Manifest")
        manifest = triple->subject()->description();
    }
    auto value = [&](const BRVTermPtr& node, const std::string& predicate) -> BRVTermPtr {
      auto s = graph.find(node->description());
      if (s == graph.end()) return nullptr;
      auto p = s->second.find(predicate);
      return p == s->second.end() ? nullptr : p->second;
    };
    std::vector<ManifestEntry> out;
    auto head = graph[manifest][mf + "entries"];
    for (BRVTermPtr list = head; list && list->value() != rdf + "nil";
         list = value(list, rdf + "rest")) {
      BRVTermPtr test = value(list, rdf + "first");
      if (!test) break;
      ManifestEntry entry;
      entry.id = test->value().substr(test->value().rfind('#') + 1);
      if (auto name = value(test, mf + "name")) entry.name = name->value();
      if (auto type = value(test, rdf + "type"))
        entry.type = type->value().substr(type->value().rfind('#') + 1);
      if (auto action = value(test, mf + "action")) entry.action = action->value();
      if (auto result = value(test, mf + "result")) entry.result = result->value();
      out.push_back(std::move(entry));
    }
    return out;
  }
};

// An expected-failure list: one "name reason" a line; "#" starts a comment line.
inline std::map<std::string, std::string> readExceptions(const std::string& path) {
  std::string text;
  readFileContents(path, text);
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t gap = line.find_first_of(" \t");
    std::string name = line.substr(0, gap);
    size_t reason = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
    out[name] = reason == std::string::npos ? "" : line.substr(reason);
  }
  return out;
}

}  // namespace rdftests
