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

// Writes an algebra tree (triples, basic graph patterns, OPTIONAL with its condition, GRAPH
// and SERVICE) back as SPARQL text for a remote endpoint. Terms are written so that the text
// parses again and means what the tree means: IRIs with the characters an IRI reference
// excludes percent-encoded; variables whose names SPARQL does not accept (the planner's ".b1"
// for a blank node) as blank nodes where all their occurrences lie in one basic graph
// pattern, and otherwise as fresh variables. A tree with a part that has no such text (a
// blank node as a predicate or a graph name, a malformed language tag, a blank node in two
// basic graph patterns, an expression or node type the renderer does not write) gives none.
class QVXAlgebraRenderer {
 public:
  // Where a term stands; each place admits different kinds of term.
  enum class Place { Node, Predicate, Name, Expression };

  // Looks through the whole tree once for the names in use and where each occurs.
  explicit QVXAlgebraRenderer(const QVXTree& root);

  // The text of `node` at the indent level, or none (logged) when a node cannot be written.
  std::optional<std::string> render(const QVXTree& node, bool& isProjected, uint64_t indentLevel);

  // The SPARQL text of one term in a place, or none when it cannot stand there.
  std::optional<std::string> termText(const BRVTerm& term, Place place = Place::Node);

  static bool isValidVariableName(std::string_view name);
  static bool isValidBlankLabel(std::string_view label);
  // The shape of a BCP 47 tag: subtags of 1 to 8 letters or digits joined by "-", the first
  // of letters only.
  static bool isWellFormedLanguageTag(std::string_view tag);
  static std::string escapedIRI(std::string_view iri);

 private:
  // Where the occurrences of a name lie: all in the basic graph pattern `group`, or (with
  // `spread`) in more than one, or somewhere outside any.
  struct Occurrences {
    const QVXTree* group = nullptr;
    bool spread = false;
  };
  static void noteOccurrence(std::unordered_map<std::string, Occurrences>& map,
                             const std::string& name, const QVXTree* group);

  std::string fresh(std::string_view name, std::unordered_set<std::string>& used);
  std::string_view indent(uint64_t level);

  std::unordered_set<std::string> variableNames_;
  std::unordered_set<std::string> blankLabels_;
  std::unordered_map<std::string, Occurrences> blankNodeVariables_;
  std::unordered_map<std::string, Occurrences> blanks_;
  std::unordered_map<std::string, std::string> variableAsBlank_;
  std::unordered_map<std::string, std::string> variableAsVariable_;
  std::unordered_map<std::string, std::string> blankAsBlank_;
  std::deque<std::string> indents_;  // by level; a deque keeps the texts in place as it grows
};
