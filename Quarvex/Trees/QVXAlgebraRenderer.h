#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Brevane/BRVTerm.h"

class QVXTree;

// Writes an algebra tree (triples, basic graph patterns, OPTIONAL, GRAPH and SERVICE) back
// as SPARQL text for a remote endpoint. Terms are written so that the text parses again:
// IRIs with the characters an IRI reference excludes percent-encoded, and variables whose
// names SPARQL does not accept (the planner's ".b1" for a blank node) as blank nodes, or
// as fresh variables where a blank node may not stand (the name of a GRAPH or SERVICE).
class QVXAlgebraRenderer {
 public:
  // Looks through the whole tree once for the names already in use.
  explicit QVXAlgebraRenderer(const QVXTree& root);

  // The text of `node` at the indent level, or none (logged) when a node cannot be written.
  std::optional<std::string> render(const QVXTree& node, bool& isProjected, uint64_t indentLevel);

  // The SPARQL text of one term.
  std::string termText(const BRVTerm& term, bool namePosition = false);

  static bool isValidVariableName(std::string_view name);
  static bool isValidBlankLabel(std::string_view label);
  static std::string escapedIRI(std::string_view iri);

 private:
  std::string fresh(std::string_view name, std::unordered_set<std::string>& used);
  std::string_view indent(uint64_t level);

  std::unordered_set<std::string> variableNames_;
  std::unordered_set<std::string> blankLabels_;
  std::unordered_set<std::string> namePositionVariables_;
  std::unordered_map<std::string, std::string> variableAsBlank_;
  std::unordered_map<std::string, std::string> variableAsVariable_;
  std::unordered_map<std::string, std::string> blankAsBlank_;
  std::deque<std::string> indents_;
};
