#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/regex.h>
#include <unicode/unistr.h>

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

// Every match of the ICU pattern replaced ($1 for a group).
inline std::string replacedAll(const std::string& text, const char* pattern, const char* replacement) {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher keeps a reference to its input.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), input, 0, status);
  icu::UnicodeString result = matcher.replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
  std::string out;
  result.toUTF8String(out);
  return U_SUCCESS(status) ? out : text;
}

// The group of the first match of the ICU pattern, or none.
inline std::optional<std::string> firstMatch(const std::string& text, const char* pattern, int group = 1) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), input, UREGEX_MULTILINE, status);
  if (U_FAILURE(status) || !matcher.find()) return std::nullopt;
  std::string out;
  matcher.group(group, status).toUTF8String(out);
  return out;
}

// Printed forms with the usual namespaces abbreviated: integers and booleans bare, xsd:,
// rdf: and ":" for <http://x/>.
inline std::string shortened(std::string text) {
  text = replacedAll(text, "\"([0-9]+)\"\\^\\^<http://www\\.w3\\.org/2001/XMLSchema#integer>", "$1");
  text = replacedAll(text, "\"(true|false)\"\\^\\^<http://www\\.w3\\.org/2001/XMLSchema#boolean>", "$1");
  text = replacedAll(text, "<http://www\\.w3\\.org/2001/XMLSchema#([^>]*)>", "xsd:$1");
  text = replacedAll(text, "<http://www\\.w3\\.org/1999/02/22-rdf-syntax-ns#([^>]*)>", "rdf:$1");
  return replacedAll(text, "<http://x/([^>]*)>", ":$1");
}

// The short form on one line: expression tree values print over several lines, here
// joined with one blank between their parts.
inline std::string flat(std::string text) { return replacedAll(shortened(std::move(text)), "\\s*\\n\\s*", " "); }

// Parses an operation; the algebra in the short printed form, or "error: " and the message.
inline std::string parsedOperation(std::string_view text) {
  QVXSPARQLParser parser;
  Error error;
  QVXTreePtr tree = parser.parseSPARQLOperation(text, "http://x/", nullptr, &error);
  return tree ? flat(tree->conciseDescription()) : "error: " + error.description();
}

}  // namespace parserfixtures
