// The registry from many threads at once: every kind of lookup while classes are registered,
// the folder list is set again and a bundle appears in the folder. Run under ThreadSanitizer
// (preset "tsan") this shows races; in any build it checks what every thread was answered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "Brevane/BRVSPARQLResultsParser.h"
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "Quarvex/Serializers/BRVRDFParser.h"
#include "support/Soak.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kThreads = 8;
constexpr int kRounds = 150;

TEST(QVXSPARQLPluginHandlerSoak, LookupsWhileClassesRegisterAndABundleArrives) {
  TemporaryFolder temp;
  const std::string root = temp.path() + "/PlugIns";
  fs::create_directory(root);
  ::chmod(root.c_str(), 0755);
  const std::vector<std::string> folders{root};
  QVXSPARQLPluginHandler::setPluginFolders(folders);

  // The bundle is made beside the plug-in folder and moved in whole, so a lookup never meets
  // half a copy.
  const std::string staged = temp.path() + "/Soak.plugin";
  fs::create_directory(staged);
  ::chmod(staged.c_str(), 0755);
  fs::copy_file(QVX_TEST_PLUGIN_VALID, staged + "/plugin.so");
  ::chmod((staged + "/plugin.so").c_str(), 0755);

  static const BRVPluginClassMap none;
  static const std::vector<BRVPluginClass> records = [] {
    std::vector<BRVPluginClass> made;
    for (int i = 0; i < 64; ++i)
      made.push_back(BRVPluginClass{
          .name = "SoakClass",
          .interfaceVersion = [] { return uint32_t(0); },
          .classesImplementingProtocols = []() -> const BRVPluginClassMap& { return none; }});
    return made;
  }();
  const size_t before = QVXSPARQLPluginHandler::registeredClasses().size();
  const BRVPluginClass* turtle = &QVXTurtleParser::plugin();

  // Set before the move and after it: a lookup may find the bundle between the two.
  std::atomic<bool> moving{false};
  std::atomic<bool> installed{false};
  std::vector<int> wrong(kThreads, 0);
  std::vector<int> sawReaderBeforeInstall(kThreads, 0);
  std::vector<int> missedReaderAfterInstall(kThreads, 0);
  runTogether(kThreads, [&](size_t t) {
    for (int round = 0; round < kRounds; ++round) {
      switch (t % 4) {
        case 0:  // registers, and once moves the bundle in
          if (t == 0 && round == kRounds / 3) {
            moving.store(true);
            fs::rename(staged, root + "/Soak.plugin");
            installed.store(true);
          }
          for (size_t i = t / 4; i < records.size(); i += kThreads / 4)
            if (round == int(i % size_t(kRounds)))
              QVXSPARQLPluginHandler::registerClass(records[i]);
          break;
        case 1:  // the folder list, set again to what it is
          QVXSPARQLPluginHandler::setPluginFolders(folders);
          if (QVXSPARQLPluginHandler::pluginFolders() != folders) ++wrong[t];
          break;
        default:
          break;
      }
      bool wasInstalled = installed.load();
      if (QVXSPARQLPluginHandler::parserForFilename("data.ttl", BRVRDFParser::kProtocolName) !=
          turtle)
        ++wrong[t];
      if (QVXSPARQLPluginHandler::parserForMediaType(
              "text/turtle", BRVSPARQLResultsParser::kProtocolName) != nullptr)
        ++wrong[t];
      if (QVXSPARQLPluginHandler::pluginClassWithName("QVXTurtleParser") != turtle) ++wrong[t];
      std::vector<const BRVPluginClass*> parsers = QVXSPARQLPluginHandler::parserClasses();
      if (std::count(parsers.begin(), parsers.end(), turtle) != 1) ++wrong[t];
      QVXSPARQLPluginHandler::serializerClassesConformingToProtocol(std::nullopt);
      QVXSPARQLPluginHandler::dataSourceClasses();
      QVXSPARQLPluginHandler::registeredClasses();
      const BRVPluginClass* reader =
          QVXSPARQLPluginHandler::parserForMediaType("text/x-test-plugin", std::nullopt);
      if (reader && !moving.load()) ++sawReaderBeforeInstall[t];
      if (!reader && wasInstalled) ++missedReaderAfterInstall[t];
    }
  });
  QVXSPARQLPluginHandler::setPluginFolders(std::nullopt);

  for (size_t t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(wrong[t], 0);
    EXPECT_EQ(sawReaderBeforeInstall[t], 0);
    EXPECT_EQ(missedReaderAfterInstall[t], 0) << "a bundle in the folder is loaded by a lookup";
  }
  std::vector<const BRVPluginClass*> registered = QVXSPARQLPluginHandler::registeredClasses();
  EXPECT_EQ(registered.size(), before + records.size() + 1) << "the principal class once";
  for (const BRVPluginClass& record : records)
    EXPECT_EQ(std::count(registered.begin(), registered.end(), &record), 1);
}

}  // namespace
