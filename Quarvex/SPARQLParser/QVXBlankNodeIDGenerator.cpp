#include "Quarvex/SPARQLParser/QVXBlankNodeIDGenerator.h"

#include <cstdint>

#include "Platform/Format.h"

namespace {
// "b", any number of underscores, at least one digit: the space the generated labels
// ("b" and digits) live in, with the written labels that would reach into it.
bool isInGeneratedSpace(std::string_view label) {
  if (label.size() < 2 || label[0] != 'b') return false;
  size_t i = 1;
  while (i < label.size() && label[i] == '_') ++i;
  if (i == label.size()) return false;
  for (; i < label.size(); ++i) {
    if (label[i] < '0' || label[i] > '9') return false;
  }
  return true;
}
}  // namespace

std::string blankNodeLabelForWrittenLabel(std::string_view label) {
  if (!isInGeneratedSpace(label)) return std::string(label);
  std::string shifted = "b_";
  shifted.append(label.substr(1));
  return shifted;
}

std::string writtenLabelForBlankNodeLabel(std::string_view label) {
  if (!isInGeneratedSpace(label) || label[1] != '_') return std::string(label);
  return "b" + std::string(label.substr(2));
}

QVXBlankNodeIDGenerator makeBlankNodeIDGenerator() {
  auto counter = std::make_shared<uint64_t>(0);
  return [counter](const std::string* label) -> std::shared_ptr<const BRVBlank> {
    if (label) return BRVBlank::initWithValue(blankNodeLabelForWrittenLabel(*label));
    ++*counter;
    return BRVBlank::initWithValue(stringWithFormat("b%lu", *counter));
  };
}
