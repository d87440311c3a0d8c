#pragma once

#include <memory>
#include <string>

#include "Brevane/BRVObject.h"

// Where programs that link the engine can send keyed data. The engine's own code writes
// nothing through it; stores, models and planners only hold one.
class BRVLogger {
 public:
  virtual ~BRVLogger();
  virtual void logData(const BRVObject* data, const std::string& key, const std::string& domain) = 0;
  // Plain text as data.
  virtual void logData(const std::string& data, const std::string& key,
                       const std::string& domain) = 0;
};

using BRVLoggerPtr = std::shared_ptr<BRVLogger>;
