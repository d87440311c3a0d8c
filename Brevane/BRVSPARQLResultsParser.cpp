/*
 * Turns text from a results document into a boolean answer or a literal term, and prepares such
 * text for error messages; the functions keep no state and report bad input through the return
 * value, with a reason in `problem` for literals.
 */
#include "Brevane/BRVSPARQLResultsParser.h"

#include "Brevane/BRVLiteral.h"
#include "Platform/Text.h"

namespace {

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<bool> BRVSPARQLResultsParser::booleanAnswer(std::string_view text) {
  // Inner white space would survive the collapse and make no boolean form anyway.
  while (!text.empty() && isXMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXMLSpace(text.back())) text.remove_suffix(1);
  // Matching is exact after the trimming: " 1\n" gives true, while "TRUE" and an empty text give
  // no answer.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

BRVTermPtr BRVSPARQLResultsParser::literalTerm(std::string value, const std::string* language,
                                               const std::string* datatype,
                                               std::string& problem) {
  if (language) {
    if (language->empty()) {
      problem = "a literal with an empty language tag";
      return nullptr;
    }
    return BRVLiteral::initWithValueLanguage(std::move(value), *language);
  }
  if (datatype) {
    if (*datatype == rdf::langString) {
      problem = "a literal of datatype rdf:langString without a language tag";
      return nullptr;
    }
    return BRVLiteral::initWithValueDatatype(std::move(value), *datatype);
  }
  return BRVLiteral::initWithValue(std::move(value));
}

std::string BRVSPARQLResultsParser::boundedForMessage(std::string_view text, size_t limit) {
  return quotedPrefix(text, limit);
}

std::string BRVSPARQLResultsParser::quotedForMessage(std::string_view text) {
  std::string shown = boundedForMessage(text);
  if (shown.size() == text.size()) return "\"" + shown + "\"";
  // A shortened text ends in three dots, and the closing quote goes before them, so the dots do
  // not read as part of the quoted text.
  shown.insert(shown.size() - 3, "\"");
  return "\"" + shown;
}
