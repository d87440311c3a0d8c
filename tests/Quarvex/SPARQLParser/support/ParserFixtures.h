#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "Brevane/BRVIRI.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

namespace parserfixtures {

// A parser reading the text, with base <http://x/> and one query scope open, for calling
// single rules.
struct ParserOver {
  explicit ParserOver(std::string_view text)
      : parser(std::make_shared<QVXSPARQLLexer>(text), BRVIRI::initWithValue("http://x/")) {
    parser.beginQueryScope();
  }
  QVXSPARQLParser parser;
};

inline QVXTreePtr parseGroup(std::string_view text, QVXSPARQLErrorList& errors) {
  ParserOver over(text);
  QVXTreePtr tree = over.parser.parseGroupGraphPatternWithError(errors);
  return errors.empty() ? tree : nullptr;
}

// Printed forms with the usual namespaces abbreviated: integers and booleans bare, xsd:,
// rdf: and ":" for <http://x/>.
inline std::string shortened(std::string text) {
  static const std::regex integer("\"([0-9]+)\"\\^\\^<http://www\\.w3\\.org/2001/XMLSchema#integer>");
  static const std::regex boolean("\"(true|false)\"\\^\\^<http://www\\.w3\\.org/2001/XMLSchema#boolean>");
  static const std::regex xsd("<http://www\\.w3\\.org/2001/XMLSchema#([^>]*)>");
  static const std::regex rdf("<http://www\\.w3\\.org/1999/02/22-rdf-syntax-ns#([^>]*)>");
  static const std::regex base("<http://x/([^>]*)>");
  text = std::regex_replace(text, integer, "$1");
  text = std::regex_replace(text, boolean, "$1");
  text = std::regex_replace(text, xsd, "xsd:$1");
  text = std::regex_replace(text, rdf, "rdf:$1");
  return std::regex_replace(text, base, ":$1");
}

// The short form on one line: expression tree values print over several lines, here
// joined with one blank between their parts.
inline std::string flat(std::string text) {
  static const std::regex lines("\\s*\n\\s*");
  return std::regex_replace(shortened(std::move(text)), lines, " ");
}

// Parses an operation; the algebra in the short printed form, or "error: " and the message.
inline std::string parsedOperation(std::string_view text) {
  QVXSPARQLParser parser;
  Error error;
  QVXTreePtr tree = parser.parseSPARQLOperation(text, "http://x/", nullptr, &error);
  return tree ? flat(tree->conciseDescription()) : "error: " + error.description();
}

}  // namespace parserfixtures
