/*
 * Builds SPARQL results documents as one string in memory, which the serialize methods then write
 * to a descriptor. Rows are pulled from the enumerator once, in order, and each bound term passes
 * through dataForTerm, which may take its text from the delegate. Element text gets the simple
 * escape; names, language tags and datatypes get the attribute escape, which is built on top of
 * it. Row and boolean documents share the same opening and closing text.
 */
#include "Quarvex/Serializers/QVXSPARQLResultsXMLSerializer.h"

#include <vector>

namespace {

constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\"?><sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n<head>\n";
constexpr std::string_view kDocumentEnd = "</sparql>\n";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string QVXSPARQLResultsXMLSerializer::xmlSimpleEscapeString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#x27;"; break;
      case '>': escaped += "&gt;"; break;
      case '<': escaped += "&lt;"; break;
      case '\r': escaped += "&#xD;"; break;
      case '\t': case '\n': escaped.push_back(c); break;
      default:
        // XML has no form, not even a reference, for the other C0 controls, U+FFFE and
        // U+FFFF: they become U+FFFD, so that the document still reads.
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += kReplacementCharacter;
        } else if (c == '\xEF' && text.substr(i, 3) >= "\xEF\xBF\xBE" &&
                   text.substr(i, 3) <= "\xEF\xBF\xBF") {
          escaped += kReplacementCharacter;
          // The loop's own step passes the first of the three bytes, so two more are skipped here.
          // A sequence cut short at the end of the text compares below the range and is copied as
          // it stands.
          i += 2;
        } else {
          escaped.push_back(c);
        }
        break;
    }
  }
  return escaped;
}

std::string QVXSPARQLResultsXMLSerializer::xmlAttributeEscapeString(std::string_view text) {
  std::string escaped;
  // Works on the output of the simple escape, so the ampersands of the references added here are
  // not escaped again.
  for (char c : xmlSimpleEscapeString(text)) {
    if (c == '\n') escaped += "&#xA;";
    else if (c == '\t') escaped += "&#x9;";
    else escaped.push_back(c);
  }
  return escaped;
}

std::optional<std::string> QVXSPARQLResultsXMLSerializer::dataForTerm(const BRVTerm& term) const {
  if (term.isVariable()) return std::nullopt;
  std::optional<std::string> substitute;
  // The delegate is fetched once and held for the call. A substitute, even an empty one, replaces
  // only the text: element, language and datatype still come from the term.
  if (auto current = delegate()) substitute = current->stringFromObject(&term);
  const std::string text = xmlSimpleEscapeString(substitute ? *substitute : term.value());

  switch (term.termType()) {
    case BRVTermTypeIRI:
      return "<uri>" + text + "</uri>";
    case BRVTermTypeBlank:
      return "<bnode>" + text + "</bnode>";
    case BRVTermTypeLiteral:
      // Language is tested before datatype, so a literal that has both is written with xml:lang
      // alone.
      if (const std::string* language = term.language()) {
        return "<literal xml:lang=\"" + xmlAttributeEscapeString(*language) + "\">" + text +
               "</literal>";
      }
      if (const std::string* datatype = term.datatype()) {
        return "<literal datatype=\"" + xmlAttributeEscapeString(*datatype) + "\">" + text +
               "</literal>";
      }
      return "<literal>" + text + "</literal>";
    case BRVTermTypeVariable:
      break;
  }
  return std::nullopt;
}

std::string QVXSPARQLResultsXMLSerializer::dataFromResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables) {
  // Column order is taken once and shared by the head and every row.
  std::vector<std::string> names = QVXVariableNames(withVariables);
  // Escaped once, because each row repeats them; names keeps the raw form, which is the key for
  // looking up a row.
  std::vector<std::string> escapedNames;
  escapedNames.reserve(names.size());
  for (const auto& name : names) escapedNames.push_back(xmlAttributeEscapeString(name));

  std::string data(kDocumentStart);
  for (const auto& name : escapedNames) {
    data += "\t<variable name=\"";
    data += name;
    data += "\"/>\n";
  }
  data += "</head>\n<results>\n";
  while (auto row = results.nextObject()) {
    data += "\t<result>\n";
    for (size_t i = 0; i < names.size(); ++i) {
      BRVTermPtr term = row->objectForKey(names[i]);
      // An unbound variable gets no binding element, so a row with nothing bound is an empty
      // result element.
      if (!term) continue;
      data += "\t\t<binding name=\"";
      data += escapedNames[i];
      data += "\">";
      if (auto element = dataForTerm(*term)) data += *element;
      data += "</binding>\n";
    }
    data += "\t</result>\n";
  }
  data += "</results>\n";
  data += kDocumentEnd;
  return data;
}

bool QVXSPARQLResultsXMLSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                     const BRVVariableSet& withVariables,
                                                     int toHandle) {
  // Nothing reaches the descriptor until the last row has been taken.
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}

std::string QVXSPARQLResultsXMLSerializer::dataFromBoolean(bool value) const {
  std::string data(kDocumentStart);
  data += "</head>\n";
  data += value ? "<boolean>true</boolean>\n" : "<boolean>false</boolean>\n";
  data += kDocumentEnd;
  return data;
}

bool QVXSPARQLResultsXMLSerializer::serializeBoolean(bool value, int toHandle) const {
  return QVXWriteToHandle(toHandle, dataFromBoolean(value));
}
