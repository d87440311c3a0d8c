/*
 * Checks a settings store that keeps its values as one JSON object in a file. A set is on disk
 * when it returns, and two instances on one path see each other's changes without a reload call.
 * Unreadable content and wrongly shaped values count as absent, and a failed write is reported
 * through the log and an Error. The tests look at the file itself where the store's own answer
 * would not prove what was written.
 */
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Error.h"
#include "Platform/Log.h"
#include "support/TemporaryFolder.h"

namespace {

std::string contentsOf(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  // Nothing in the fixture makes config/fennow, so the first set has to create both folders.
  std::string path() const { return folder.file("config/fennow/settings.json"); }
};

TEST_F(UserDefaultsTest, SettingsLiveUnderTheXDGConfigurationFolder) {
  {
    ScopedEnvironment config("XDG_CONFIG_HOME", folder.path());
    EXPECT_EQ(UserDefaults::pathForDomain("fennow"), folder.path() + "/fennow/settings.json");
  }
  // A relative XDG_CONFIG_HOME is ignored, and .config under HOME takes its place.
  ScopedEnvironment config("XDG_CONFIG_HOME", "not/absolute");
  ScopedEnvironment home("HOME", folder.path());
  EXPECT_EQ(UserDefaults::configurationDirectory(), folder.path() + "/.config");
}

TEST_F(UserDefaultsTest, ASetIsWrittenAtOnceAndReadsBack) {
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.stringArrayForKey("defaultEndpointURLs"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path()));

  const std::vector<std::string> urls{"http://a.example/sparql", "https://b.example/q"};
  ASSERT_TRUE(defaults.setStringArray(urls, "defaultEndpointURLs"));
  auto written = nlohmann::json::parse(contentsOf(path()));
  EXPECT_EQ(written["defaultEndpointURLs"], nlohmann::json(urls));
  EXPECT_EQ(defaults.stringArrayForKey("defaultEndpointURLs"), urls);

  // Another instance (another process) sees it, and its changes are seen here.
  UserDefaults other(path());
  EXPECT_EQ(other.stringArrayForKey("defaultEndpointURLs"), urls);
  // This write has to carry over the array that the first instance stored; writing only its own
  // key would lose it.
  ASSERT_TRUE(other.setObject("value", "name"));
  EXPECT_EQ(defaults.stringForKey("name"), "value");
  EXPECT_EQ(defaults.stringArrayForKey("defaultEndpointURLs"), urls);

  ASSERT_TRUE(defaults.removeObjectForKey("name"));
  EXPECT_EQ(other.objectForKey("name"), std::nullopt);

  // Only the settings file remains: the temporary files were renamed over it.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("config/fennow"))) {
    EXPECT_EQ(entry.path().filename(), "settings.json");
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(UserDefaultsTest, ValuesOfTheWrongShapeAreAbsent) {
  UserDefaults defaults(path());
  ASSERT_TRUE(defaults.setObject(nlohmann::ordered_json::array({"a", 1}), "mixed"));
  ASSERT_TRUE(defaults.setObject(42, "number"));
  // One element that is not a string makes the entire array absent; it is not shortened to "a".
  // objectForKey still returns a value as it was stored.
  EXPECT_EQ(defaults.stringArrayForKey("mixed"), std::nullopt);
  EXPECT_EQ(defaults.stringArrayForKey("number"), std::nullopt);
  EXPECT_EQ(defaults.stringForKey("number"), std::nullopt);
  EXPECT_EQ(defaults.objectForKey("number"), nlohmann::ordered_json(42));
}

TEST_F(UserDefaultsTest, AnUnreadableFileCountsAsEmpty) {
  std::filesystem::create_directories(folder.file("config/fennow"));
  std::ofstream(path()) << "{ not json";
  // Capturing starts before the store exists, so the message is caught whether construction or the
  // first read logs it.
  LogCapture log;
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.objectForKey("anything"), std::nullopt);
  EXPECT_TRUE(log.contains("settings file " + path() + " is not a JSON object; ignoring it"));
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  // A folder where the file should be cannot be replaced; a file where the folder should be
  // cannot hold one.
  std::filesystem::create_directories(folder.file("blocked/settings.json"));
  std::ofstream(folder.file("plain")) << "x";
  for (const std::string& target :
       {folder.file("blocked/settings.json"), folder.file("plain/fennow/settings.json")}) {
    UserDefaults defaults(target);
    LogCapture log;
    Error error;
    EXPECT_FALSE(defaults.setObject("lost", "key", &error)) << target;
    EXPECT_EQ(error.domain(), kUserDefaultsErrorDomain);
    EXPECT_NE(error.description().find(target), std::string::npos);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("cannot write settings file " + target + ": ", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("blocked/settings.json")));
  // The one entry is the settings.json folder itself; a temporary file left beside it would make
  // two.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(folder.file("blocked"))) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

}  // namespace
