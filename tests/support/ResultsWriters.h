#pragma once

// Helpers of the results-writer tests.

#include <initializer_list>
#include <string>
#include <vector>

#include "Brevane/BRVVariable.h"
#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"

// Variable terms in the order given.
inline BRVVariableSet variables(std::initializer_list<const char*> names) {
  BRVVariableSet set;
  for (const char* name : names) set.insert(BRVVariable::initWithValue(name));
  return set;
}

// The document a new writer of the class makes of the rows.
template <typename Writer>
std::string writeResults(const std::vector<BRVQueryBindings>& rows, const BRVVariableSet& vars,
                         BRVSerializerDelegatePtr delegate = nullptr) {
  Writer writer;
  writer.setDelegate(std::move(delegate));
  ArrayEnumerator<BRVQueryBindings> enumerator(rows);
  return writer.dataFromResults(enumerator, vars);
}
