/*
 * Lays out result rows as a ruled plain-text table with a row-number column and one left-aligned
 * column per variable. It needs two passes: the first reads all rows, forms their cells and
 * measures them; the second pads each cell to its column's final width. Widths count UTF-16 units.
 */
#include "Quarvex/Serializers/QVXSPARQLResultsTextTableSerializer.h"

#include <cmath>
#include <optional>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace {

// [+-]?[0-9]+ that fits in 64 bits.
std::optional<int64_t> integerOfLexicalForm(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // The negative range reaches one further than the positive, so the magnitude 9223372036854775808
  // is allowed only after a minus sign.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = uint64_t(c - '0');
    // Tests before multiplying, so the magnitude cannot overflow. For a positive number at
    // 922337203685477580, a next digit of 7 passes and 8 is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // The magnitude of INT64_MIN has no positive int64_t form, so it cannot be reached by negation.
  if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
  return int64_t(magnitude);
}

void appendPadded(std::string& out, std::string_view text, size_t width, bool right) {
  size_t length = utf16Length(text);
  size_t blanks = length < width ? width - length : 0;
  if (right) out.append(blanks, ' ');
  out += text;
  if (!right) out.append(blanks, ' ');
}

}  // namespace

// The delegate's text comes first, even for integers. An xsd:integer is then shown by value, so
// "+007" is formatted from 7, while a form that is malformed or too large stays as written.
std::string QVXSPARQLResultsTextTableSerializer::stringForTerm(const BRVTerm* term) const {
  if (!term) return "";
  if (auto substitute = delegate()) {
    if (auto text = substitute->stringFromObject(term)) return *text;
  }
  if (term->isLiteral() && term->datatype() && *term->datatype() == xsd::integer) {
    // Only a value that the form really holds is shown as a number.
    if (auto value = integerOfLexicalForm(term->value())) return formatInteger(*value);
    return term->value();
  }
  return term->description();
}

std::string QVXSPARQLResultsTextTableSerializer::dataFromResults(
    Enumerator<BRVQueryBindings>& results, const BRVVariableSet& withVariables) {
  std::vector<BRVQueryBindings> rows = results.allObjects();
  std::vector<std::string> names = QVXVariableNames(withVariables);

  // The cells are formed once and kept for the second pass.
  std::vector<size_t> widths;
  // Starting from the header names keeps a column wide enough for its title when its cells are
  // shorter or there are no rows.
  for (const auto& name : names) widths.push_back(utf16Length(name));
  std::vector<std::vector<std::string>> cells(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    cells[r].reserve(names.size());
    for (size_t c = 0; c < names.size(); ++c) {
      BRVTermPtr term = rows[r].objectForKey(names[c]);
      cells[r].push_back(stringForTerm(term.get()));
      if (term) widths[c] = std::max(widths[c], utf16Length(cells[r].back()));
    }
  }
  // Counts the digits of the largest row number: 9 rows give 1, 10 give 2. Zero rows are set apart
  // because log10(0) is minus infinity.
  size_t numberWidth = rows.empty() ? 1 : size_t(std::log10(double(rows.size())) + 1);
  // The 5 covers "| " before the number and " | " after it; each column adds its width and another
  // " | ". The rule is one shorter because each line ends in a blank: widths 1 and 3 make a
  // 12-character line and 11 dashes.
  size_t lineLength = numberWidth + 5;
  for (size_t width : widths) lineLength += width + 3;
  const std::string rule = std::string(lineLength - 1, '-') + "\n";

  std::string data = rule;
  data += "| ";
  appendPadded(data, "#", numberWidth, true);
  data += " | ";
  for (size_t c = 0; c < names.size(); ++c) {
    appendPadded(data, names[c], widths[c], false);
    data += " | ";
  }
  data += "\n";
  data += rule;
  for (size_t r = 0; r < rows.size(); ++r) {
    data += "| ";
    appendPadded(data, formatUnsigned(r + 1), numberWidth, true);
    data += " | ";
    for (size_t c = 0; c < names.size(); ++c) {
      appendPadded(data, cells[r][c], widths[c], false);
      data += " | ";
    }
    data += "\n";
  }
  data += rule;
  return data;
}

bool QVXSPARQLResultsTextTableSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables,
                                                           int toHandle) {
  // Nothing reaches the handle until the table is complete, since the last row can still widen a
  // column.
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}
