// The class-level metadata of the statement and results writers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quarvex/Serializers/QVXNQuadsSerializer.h"
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"
#include "Quarvex/Serializers/QVXSPARQLResultsCSVSerializer.h"
#include "Quarvex/Serializers/QVXSPARQLResultsTSVSerializer.h"
#include "Quarvex/Serializers/QVXSPARQLResultsTextTableSerializer.h"

namespace {

// Checks one writer's class record against its expected name, media type and protocols. The name
// is added to the messages because the same lines run for every writer.
template <typename Writer>
void expectRecord(const char* name, const char* mediaType, std::vector<std::string> protocols) {
  const BRVPluginClass& record = Writer::plugin();
  EXPECT_EQ(record.name, name);
  EXPECT_EQ(record.interfaceVersion(), 0u) << name;
  EXPECT_THAT(std::vector<std::string>(record.handledSerializerMediaTypes().begin(),
                                       record.handledSerializerMediaTypes().end()),
              testing::ElementsAre(mediaType))
      << name;
  EXPECT_EQ(record.preferredMediaTypes(), mediaType) << name;
  // The protocols are copied in the order the set yields them and compared as a list, so a caller
  // must pass them in that same order.
  EXPECT_EQ(std::vector<std::string>(record.implementedProtocols().begin(),
                                     record.implementedProtocols().end()),
            protocols)
      << name;
  // Asserted because the next line dereferences begin(), which an empty map does not allow. A
  // fatal failure leaves only this function, so the writers after it are still checked.
  ASSERT_EQ(record.classesImplementingProtocols().size(), 1u) << name;
  EXPECT_EQ(record.classesImplementingProtocols().begin()->first, &record) << name;
  // These classes write only, so their record has nothing to create a reader with.
  EXPECT_EQ(record.initWithData, nullptr) << name;
  Writer writer;
  // Compared by address: an instance must hand out the class's own record.
  EXPECT_EQ(&writer.pluginClass(), &record) << name;
}

TEST(QVXSerializerPlugins, ClassMetadata) {
  expectRecord<QVXNTriplesSerializer>("QVXNTriplesSerializer", "application/n-triples",
                                      {"BRVTriplesSerializer"});
  // The only writer here with two protocols.
  expectRecord<QVXNQuadsSerializer>("QVXNQuadsSerializer", "application/n-quads",
                                    {"BRVQuadsSerializer", "BRVMixedSerializer"});
  expectRecord<QVXSPARQLResultsCSVSerializer>("QVXSPARQLResultsCSVSerializer", "text/csv",
                                              {"BRVSPARQLResultsSerializer"});
  expectRecord<QVXSPARQLResultsTSVSerializer>("QVXSPARQLResultsTSVSerializer",
                                              "text/tab-separated-values",
                                              {"BRVSPARQLResultsSerializer"});
  expectRecord<QVXSPARQLResultsTextTableSerializer>("QVXSPARQLResultsTextTableSerializer",
                                                    "text/plain", {"BRVSPARQLResultsSerializer"});
}

}  // namespace
