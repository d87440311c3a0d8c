/*
 * Builds the null placeholder and its text on first use, each once per process.
 */
#include "Brevane/BRVObject.h"

const std::shared_ptr<const BRVNull>& BRVNull::null() {
  static const auto instance = std::make_shared<const BRVNull>();
  return instance;
}

const std::string& BRVNull::description() const {
  static const std::string text = "<null>";
  return text;
}
