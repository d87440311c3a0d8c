/*
 * Checks that the error logger writes one line per call, with domain, key and data separated by
 * colons.
 */
#include "Quarvex/Loggers/QVXErrorLogger.h"

#include <gtest/gtest.h>

#include "Brevane/BRVIRI.h"
#include "Platform/Log.h"

TEST(QVXErrorLogger, WritesDomainKeyAndData) {
  LogCapture capture;
  QVXErrorLogger logger;
  logger.logData("text", "key", "us.ombrel.test");
  auto iri = BRVIRI::initWithValue("x:a");
  logger.logData(iri.get(), "term", "domain");
  // The cast selects the object form of logData, and a null object must be written as "(null)".
  logger.logData(static_cast<const BRVObject*>(nullptr), "none", "domain");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"us.ombrel.test: key: text\n",
                                                       "domain: term: <x:a>\n",
                                                       "domain: none: (null)\n"}));
}
