// The CSV and TSV results writers over rows of arbitrary terms. The input is read as fields
// ended by a 0 byte: first the number of variables (1 to 4, from the first byte) and their
// names, then for each row and variable a kind byte and the term's field(s). Whatever the
// terms, every TSV row is one line of one cell per variable, and every CSV record read back
// by RFC 4180 has one field per variable.
#include <cstdlib>
#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Enumerator.h"
#include "Quarvex/Serializers/QVXPrefixNameSerializerDelegate.h"
#include "Quarvex/Serializers/QVXSPARQLResultsCSVSerializer.h"
#include "Quarvex/Serializers/QVXSPARQLResultsTSVSerializer.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::csv_tsv {

namespace {

struct Input {
  std::string_view rest;
  bool done() const { return rest.empty(); }
  uint8_t byte() {
    if (rest.empty()) return 0;
    uint8_t b = static_cast<uint8_t>(rest.front());
    rest.remove_prefix(1);
    return b;
  }
  std::string field() {
    size_t end = rest.find('\0');
    std::string text(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return text;
  }
};

BRVTermPtr termOf(Input& in) {
  switch (in.byte() % 7) {
    case 0: return nullptr;
    case 1: return BRVIRI::initWithValue(in.field());
    case 2: return BRVBlank::initWithValue(in.field());
    case 3: return BRVLiteral::initWithValue(in.field());
    case 4: {
      std::string value = in.field();
      return BRVLiteral::initWithValueLanguage(std::move(value), in.field());
    }
    case 5: {
      std::string value = in.field();
      return BRVLiteral::initWithValueDatatype(std::move(value), in.field());
    }
    default: return BRVVariable::initWithValue(in.field());
  }
}

// The records of an RFC 4180 document, each as its number of fields.
std::vector<size_t> csvRecordSizes(std::string_view text) {
  std::vector<size_t> records;
  size_t fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') ++i;
        else quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++fields;
    } else if (c == '\n') {
      records.push_back(fields);
      fields = 1;
    }
  }
  if (quoted) abort();  // an unterminated quoted field
  return records;
}

template <typename Writer>
std::string write(const std::vector<BRVQueryBindings>& rows, const BRVVariableSet& variables,
                  BRVSerializerDelegatePtr delegate) {
  Writer writer;
  writer.setDelegate(std::move(delegate));
  ArrayEnumerator<BRVQueryBindings> enumerator(rows);
  return writer.dataFromResults(enumerator, variables);
}

}  // namespace

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  Input in{asText(data, size)};
  size_t count = 1 + in.byte() % 4;
  std::vector<std::string> names;
  BRVVariableSet variables;
  for (size_t i = 0; i < count; ++i) {
    names.push_back(in.field());
    variables.insert(BRVVariable::initWithValue(names.back()));
  }
  count = variables.size();  // names may repeat
  std::vector<BRVQueryBindings> rows;
  while (!in.done() && rows.size() < 64) {
    std::vector<BRVQueryBindings::Entry> entries;
    for (const auto& name : names) entries.emplace_back(name, termOf(in));
    rows.emplace_back(std::move(entries));
  }

  BRVSerializerDelegatePtr delegate;
  if (size % 2 == 1)
    delegate = QVXPrefixNameSerializerDelegate::initWithNamespaceDictionary(
        {{"ex", "http://example.org/"}, {"t\t\"x\n", "urn:"}});

  std::string tsv = write<QVXSPARQLResultsTSVSerializer>(rows, variables, delegate);
  size_t lines = 0, tabs = 0;
  for (char c : tsv) {
    if (c == '\n') {
      if (tabs != count - 1) abort();
      ++lines;
      tabs = 0;
    } else if (c == '\t') {
      ++tabs;
    }
  }
  if (lines != rows.size() + 1 || tabs != 0) abort();

  std::string csv = write<QVXSPARQLResultsCSVSerializer>(rows, variables, delegate);
  auto records = csvRecordSizes(csv);
  if (records.size() != rows.size() + 1) abort();
  for (size_t fields : records)
    if (fields != count) abort();
  return 0;
}

}  // namespace qvxfuzz::csv_tsv
