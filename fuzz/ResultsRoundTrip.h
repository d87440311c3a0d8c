#pragma once

// What both results-reader targets check: the two forms of the reader agree, and the rows
// read, written as an XML results document, read back the same.

#include <cstdlib>
#include <string_view>
#include <vector>

#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Enumerator.h"
#include "Platform/Error.h"
#include "Quarvex/Serializers/QVXSPARQLResultsXMLSerializer.h"

namespace qvxfuzz {

// Whether the document may name characters the XML writer replaces (C0 controls, U+FFFE,
// U+FFFF), as bytes or as escapes; then only the shape of what reads back is compared.
inline bool mayHoldReplacedCharacters(std::string_view document) {
  for (unsigned char c : document)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  for (std::string_view needle :
       {"\\u", "\\U", "\\b", "\\f", "&#", "\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    if (document.find(needle) != std::string_view::npos) return true;
  return false;
}

template <typename Reader>
void checkResultsReader(std::string_view document) {
  Reader reader;
  BRVStringSet names;
  Error error;
  std::vector<BRVQueryBindings> rows;
  bool ok = reader.parseResultsFromData(
      document, names, [&](const BRVQueryBindings& row) { rows.push_back(row); }, &error);
  // The reader may be reused, and both forms agree on whether the document reads.
  BRVStringSet again;
  auto enumerator = reader.parseResultsFromData(document, again);
  if ((enumerator != nullptr) != ok) abort();
  if (!ok) return;
  if (enumerator->allObjects() != rows) abort();

  BRVVariableSet variables;
  std::vector<std::string> columns;
  for (const auto& name : names) {
    variables.insert(BRVVariable::initWithValue(name));
    columns.push_back(name);
  }
  bool isBoolean = rows.size() == 1 && rows[0].contains(".bool");
  QVXSPARQLResultsXMLSerializer writer;
  std::string written;
  if (isBoolean) {
    written = writer.dataFromBoolean(rows[0].objectForKey(".bool")->value() == "true");
  } else {
    ArrayEnumerator<BRVQueryBindings> enumerated(rows);
    written = writer.dataFromResults(enumerated, variables);
  }
  BRVStringSet readNames;
  auto reread = BRVSPARQLResultsXMLParser().parseResultsFromData(written, readNames);
  if (!reread) abort();
  auto rereadRows = reread->allObjects();
  if (isBoolean) {
    if (rereadRows != rows) abort();
    return;
  }
  if (rereadRows.size() != rows.size()) abort();
  // Names that differ only in replaced characters become one name.
  if (mayHoldReplacedCharacters(document)) return;
  if (readNames != names) abort();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].projecting(columns) != rereadRows[i]) abort();
}

}  // namespace qvxfuzz
