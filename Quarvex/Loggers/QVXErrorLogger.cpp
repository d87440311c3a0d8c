/*
 * Formats each entry as one line for logMessage; both overloads put the domain first, although it
 * is the last argument, and end with a newline.
 */
#include "Quarvex/Loggers/QVXErrorLogger.h"

#include "Platform/Format.h"

BRVLogger::~BRVLogger() = default;

void QVXErrorLogger::logData(const BRVObject* data, const std::string& key,
                             const std::string& domain) {
  logMessage(stringWithFormat("%@: %@: %@\n", domain, key, data));
}

void QVXErrorLogger::logData(const std::string& data, const std::string& key,
                             const std::string& domain) {
  logMessage(stringWithFormat("%@: %@: %@\n", domain, key, data));
}
