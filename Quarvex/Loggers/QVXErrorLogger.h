#pragma once

#include "Quarvex/Loggers/BRVLogger.h"

// Writes each entry to the system log as "domain: key: data".
class QVXErrorLogger final : public BRVLogger {
 public:
  // A missing object prints "(null)".
  void logData(const BRVObject* data, const std::string& key, const std::string& domain) override;
  void logData(const std::string& data, const std::string& key, const std::string& domain) override;
};
