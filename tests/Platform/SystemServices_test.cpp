// The small stand-ins: UUIDs, the temporary folder and the JSON writer.
#include <gtest/gtest.h>

#include <set>

#include "Platform/JSONWriter.h"
#include "Platform/TemporaryDirectory.h"
#include "Platform/UUID.h"
#include "support/TemporaryFolder.h"

namespace {

TEST(UUID, IsARandomVersion4UUIDInUpperCaseStandardForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string text = UUID::UUIDWithRandom().UUIDString();
    ASSERT_EQ(text.size(), 36u);
    for (size_t j = 0; j < text.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(text[j], '-') << text;
      } else {
        EXPECT_TRUE((text[j] >= '0' && text[j] <= '9') || (text[j] >= 'A' && text[j] <= 'F'))
            << text;
      }
    }
    // Position 14 opens the third group and holds the version; position 19 opens the fourth, where
    // the variant bits 10 leave only 8, 9, A or B.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(UUID, PrintsItsBytes) {
  std::array<uint8_t, 16> bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(UUID(bytes).UUIDString(), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(TemporaryDirectory, FollowsTMPDIRWhenItNamesAFolder) {
  TemporaryFolder folder;
  {
    // The slash at the end is there to be dropped: the result has to equal the plain path.
    ScopedEnvironment tmp("TMPDIR", folder.path() + "/");
    EXPECT_EQ(temporaryDirectory(), folder.path());
  }
  // An empty value, a relative path and a folder that does not exist fall back to /tmp.
  for (const char* unusable : {"", "relative/path", "/no/such/folder/anywhere"}) {
    ScopedEnvironment tmp("TMPDIR", unusable);
    EXPECT_EQ(temporaryDirectory(), "/tmp") << unusable;
  }
}

TEST(JSONWriter, KeepsOrderAndUtf8AndSurvivesBrokenText) {
  // ordered_json keeps insertion order, so Server stays before Content-Type; the plain json type
  // would sort the keys.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["Server"] = "ünïcode";
  object["Content-Type"] = "application/sparql-results+xml";
  // Byte FF cannot occur in UTF-8 and has to come out as U+FFFD, bytes EF BF BD, where nlohmann's
  // default dump would throw. The literal is split because \xffb would be read as one escape.
  object["X-Broken"] = std::string("a\xff" "b");
  EXPECT_EQ(JSONWriter::stringWithJSONObject(object),
            "{\"Server\":\"ünïcode\",\"Content-Type\":\"application/sparql-results+xml\","
            "\"X-Broken\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_EQ(JSONWriter::stringWithJSONObject(object, JSONWriter::Options::PrettyPrinted),
            "{\n  \"Server\": \"ünïcode\",\n  \"Content-Type\": "
            "\"application/sparql-results+xml\",\n  \"X-Broken\": \"a\xEF\xBF\xBD" "b\"\n}");
}

}  // namespace
