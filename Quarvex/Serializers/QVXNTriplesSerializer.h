#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Brevane/BRVTerm.h"
#include "Quarvex/Serializers/BRVTriplesSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes triples as N-Triples, one line per triple in the enumerator's order. The class also
// offers the term encoding that the N-Quads writer shares.
//
// Output is always valid N-Triples that reads back into the same statements: a statement
// that has no N-Triples form (a variable, a literal subject, a non-IRI predicate, an IRI
// holding a character that IRIs forbid, a malformed language tag or blank-node label) is
// left out with a log line.
class QVXNTriplesSerializer final
    : public QVXWriterClass<QVXNTriplesSerializer, BRVTriplesSerializer> {
 public:
  static constexpr std::string_view kClassName = "QVXNTriplesSerializer";
  static constexpr std::string_view kMediaType = "application/n-triples";
  static constexpr std::string_view kProtocols[] = {BRVTriplesSerializer::kProtocolName};

  // The string with the escapes of N-Triples strings: \t \n \r \" \\ always; when escaping
  // Unicode, every other character outside printable ASCII as \uXXXX or \UXXXXXXXX. Bytes
  // that are not UTF-8 become \uFFFD (logged).
  static std::string nTriplesEncodingOfString(std::string_view string, bool escapingUnicode = true);
  // The term's N-Triples form; none for a variable and for a term that has no valid form.
  static std::optional<std::string> nTriplesEncodingOfTerm(const BRVTerm& term,
                                                           bool escapingUnicode = true);

  // Appends the term's form. Strict: false, with nothing appended, for a term that has no
  // valid N-Triples form. Lenient: never fails, characters that IRIs forbid are written as
  // \u escapes and tags and labels as they are (the form of a results cell).
  static bool appendTerm(std::string& out, const BRVTerm& term, bool escapingUnicode,
                         bool strict = true);
  // Appends the statement's line ("%@ %@ %@ .\n", with the graph before the dot for a quad);
  // false, with nothing appended and a log line, when it has no N-Triples form.
  static bool appendStatement(std::string& out, const BRVStatement& statement,
                              bool escapingUnicode);

  bool escapeUnicode() const { return escapeUnicode_; }
  void setEscapeUnicode(bool escapeUnicode) { escapeUnicode_ = escapeUnicode; }

  std::string dataFromTriples(Enumerator<BRVTriplePtr>& triples) override;
  // One write per line as each is formed; false at the first write that fails.
  bool serializeTriples(Enumerator<BRVTriplePtr>& triples, int toHandle) override;
  std::string dataFromEnumerator(Enumerator<BRVTriplePtr>& triples) {
    return dataFromTriples(triples);
  }

 private:
  bool escapeUnicode_ = true;
};

// The lines of statements of any kind, one write per line; shared by both writers.
template <typename Statement>
bool QVXSerializeStatements(Enumerator<Statement>& statements, int toHandle, bool escapingUnicode) {
  QVXNoPipeSignal output;
  std::string line;
  while (auto statement = statements.nextObject()) {
    if (!*statement) continue;
    line.clear();
    if (!QVXNTriplesSerializer::appendStatement(line, **statement, escapingUnicode)) continue;
    if (!output.write(toHandle, line)) return false;
  }
  return true;
}

template <typename Statement>
std::string QVXDataFromStatements(Enumerator<Statement>& statements, bool escapingUnicode) {
  std::string data;
  while (auto statement = statements.nextObject()) {
    if (*statement) QVXNTriplesSerializer::appendStatement(data, **statement, escapingUnicode);
  }
  return data;
}
