/*
 * Checks how the plug-in registry finds bundles on disk, decides whether to load them, and answers
 * lookups by name, file name and media type. Each test that needs a bundle points the registry at
 * a temporary folder, copies prebuilt plug-in code into it and runs a lookup, which is what
 * triggers loading. Asking for the registered classes only reports and loads nothing, so tests
 * take that count before a lookup and compare it afterwards. The registry is shared by the whole
 * process and keeps earlier classes, so absolute counts mean little here.
 */
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Brevane/BRVSPARQLResultsParser.h"
#include "Platform/Log.h"
#include "Quarvex/Serializers/BRVRDFParser.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<const BRVPluginClass*>& classes) {
  std::vector<std::string> result;
  for (const BRVPluginClass* c : classes) result.push_back(c->name);
  return result;
}

// Counts by address, since separately loaded copies of the plug-in may bring records with equal
// names.
size_t countOf(const std::vector<const BRVPluginClass*>& classes, const BRVPluginClass* c) {
  return size_t(std::count(classes.begin(), classes.end(), c));
}

// A plug-in folder of its own for each test; the registry keeps what it registered for the
// life of the process, so tests tell their bundles apart by record, not by name.
class PluginFolder {
 public:
  // Sets the mode explicitly because the umask could leave the folder group-writable or otherwise
  // different, and a group-writable folder is refused. The given list takes the place of the
  // standard folders, keeping plug-ins installed on the machine out of the tests.
  PluginFolder() : root_(temp_.path() + "/PlugIns") {
    fs::create_directory(root_);
    ::chmod(root_.c_str(), 0755);
    QVXSPARQLPluginHandler::setPluginFolders(std::vector<std::string>{root_});
  }
  // Brings back the standard folders. This runs before the members are destroyed, so the registry
  // stops pointing at the temporary folder before that goes away.
  ~PluginFolder() { QVXSPARQLPluginHandler::setPluginFolders(std::nullopt); }

  const std::string& root() const { return root_; }

  // A bundle holding a copy of the built plug-in code.
  std::string install(const std::string& relativeBundle, const char* code) const {
    std::string bundle = root_;
    // Creates one level at a time, as create_directory makes no parents, and gives each level its
    // mode. "Outer.plugin/Contents/Late.plugin" makes three folders, and the path of the innermost
    // is returned.
    for (const auto& part : fs::path(relativeBundle)) {
      bundle += "/" + part.string();
      fs::create_directory(bundle);
      ::chmod(bundle.c_str(), 0755);  // whatever the umask
    }
    // Throws if the bundle already holds code, so a test that replaces code has to do so itself.
    fs::copy_file(code, bundle + "/plugin.so");
    ::chmod((bundle + "/plugin.so").c_str(), 0755);
    return bundle;
  }

 private:
  // Must stay declared before root_, whose initializer takes its path from here.
  TemporaryFolder temp_;
  std::string root_;
};

// Searches only what is already registered, so a lookup has to come first. Returns the first
// record of that name, or null.
const BRVPluginClass* principalNamed(const char* name) {
  for (const BRVPluginClass* c : QVXSPARQLPluginHandler::registeredClasses())
    if (c->name == name) return c;
  return nullptr;
}

// Runs first (each test is also run alone by CTest): nothing has been loaded yet.
TEST(QVXSPARQLPluginHandlerTest, WithoutBundlesOnlyTheBuiltInClassesAreSeen) {
  PluginFolder folder;
  // Comparing names instead of a count makes a failure show which classes turned up.
  EXPECT_EQ(names(QVXSPARQLPluginHandler::parserClasses()), std::vector<std::string>{});
  EXPECT_TRUE(QVXSPARQLPluginHandler::serializerClasses().empty());
  EXPECT_TRUE(QVXSPARQLPluginHandler::dataSourceClasses().empty());
  EXPECT_EQ(QVXSPARQLPluginHandler::pluginClassWithName("QVXTestPluginReader"), nullptr);
}

TEST(QVXSPARQLPluginHandlerTest, ABundleBringsTheClassesItsPrincipalClassLists) {
  PluginFolder folder;
  folder.install("Test.plugin", QVX_TEST_PLUGIN_VALID);

  const BRVPluginClass* reader = QVXSPARQLPluginHandler::pluginClassWithName("QVXTestPluginReader");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(QVXSPARQLPluginHandler::pluginClassWithName("QVXTestPluginPrincipal"), nullptr)
      << "the principal class does not list itself";
  EXPECT_EQ(countOf(QVXSPARQLPluginHandler::parserClasses(), reader), 1u);
  EXPECT_EQ(countOf(QVXSPARQLPluginHandler::serializerClasses(), reader), 0u);

  // One file name lookup; without a protocol, a class of any protocol will do.
  struct Lookup {
    const char* filename;
    std::optional<std::string_view> protocol;
    bool found;
  };
  // The extension must match whole and in the same case: ".tpl" is found, also at the end of a
  // URL, but ".TPL" and ".tplx" are not. The last case has the right extension and fails on the
  // protocol alone.
  for (const Lookup& l : {Lookup{"data.tpl", BRVRDFParser::kProtocolName, true},
                          Lookup{"http://example.org/data.tpl", std::nullopt, true},
                          Lookup{"data.TPL", BRVRDFParser::kProtocolName, false},
                          Lookup{"data.tplx", std::nullopt, false},
                          Lookup{"data.tpl", BRVSPARQLResultsParser::kProtocolName, false}}) {
    SCOPED_TRACE(l.filename);
    EXPECT_EQ(QVXSPARQLPluginHandler::parserForFilename(l.filename, l.protocol),
              l.found ? reader : nullptr);
  }
  EXPECT_EQ(QVXSPARQLPluginHandler::parserForMediaType("text/x-test-plugin", std::nullopt), reader);
  EXPECT_EQ(QVXSPARQLPluginHandler::parserForMediaType("text/x-test-plugin",
                                                       BRVSPARQLResultsParser::kProtocolName),
            nullptr);
  EXPECT_EQ(QVXSPARQLPluginHandler::parserForMediaType("TEXT/X-TEST-PLUGIN", std::nullopt),
            nullptr);
  // The reader handles this media type for parsing only, so the search for a serializer finds
  // nothing.
  EXPECT_EQ(QVXSPARQLPluginHandler::serializerForMediaType("text/x-test-plugin", std::nullopt),
            nullptr);

  // Every lookup walks the folders again but registers the principal class once.
  const BRVPluginClass* principal = principalNamed("QVXTestPluginPrincipal");
  ASSERT_NE(principal, nullptr);
  EXPECT_EQ(countOf(QVXSPARQLPluginHandler::registeredClasses(), principal), 1u);
}

TEST(QVXSPARQLPluginHandlerTest, ABundleInstalledAfterALookupIsFoundByTheNext) {
  PluginFolder folder;
  // Looks once while the folder is still empty; a registry that scanned only the first time would
  // miss the bundle installed below.
  QVXSPARQLPluginHandler::parserClasses();
  size_t before = QVXSPARQLPluginHandler::registeredClasses().size();

  // Deep below the folder, inside another bundle.
  std::string bundle = folder.install("Outer.plugin/Contents/Late.plugin", QVX_TEST_PLUGIN_VALID);
  // The outer bundle is listed before the one inside it even though it holds no code, while the
  // plain Contents folder is not listed.
  EXPECT_EQ(QVXSPARQLPluginHandler::allBundles(),
            (std::vector<std::string>{folder.root() + "/Outer.plugin", bundle}));
  QVXSPARQLPluginHandler::parserClasses();
  // Only the inner bundle has code, so exactly one class is added.
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before + 1);
}

TEST(QVXSPARQLPluginHandlerTest, EachBundlePathIsOpenedOncePerProcess) {
  PluginFolder folder;
  std::string bundle = folder.install("Test.plugin", QVX_TEST_PLUGIN_VALID);
  QVXSPARQLPluginHandler::parserClasses();
  size_t before = QVXSPARQLPluginHandler::registeredClasses().size();

  // New code at the same path is not loaded: the first answer stands.
  // (Put in place by a rename, as an installer would: the loaded file stays as it was.)
  fs::copy_file(QVX_TEST_PLUGIN_INVALID, bundle + "/new");
  fs::rename(bundle + "/new", bundle + "/plugin.so");
  // Capturing starts after the first load, so only what the second lookup writes is seen.
  LogCapture log;
  QVXSPARQLPluginHandler::parserClasses();
  // The empty log is the telling check: the replacement's principal class would be refused with a
  // message, leaving the count below unchanged either way.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before);
}

TEST(QVXSPARQLPluginHandlerTest, AnInvalidPrincipalClassIsRefusedOnEveryLookup) {
  PluginFolder folder;
  folder.install("Invalid.plugin", QVX_TEST_PLUGIN_INVALID);
  LogCapture log;
  size_t before = QVXSPARQLPluginHandler::registeredClasses().size();
  QVXSPARQLPluginHandler::parserClasses();
  QVXSPARQLPluginHandler::pluginClassWithName("QVXTestPluginInvalid");
  // One line for each of the two lookups: a refused class is tried again each time, and counting
  // the registered classes adds no line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"QVXTestPluginInvalid is not a valid plugin class",
                                                   "QVXTestPluginInvalid is not a valid plugin class"}));
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before);
}

TEST(QVXSPARQLPluginHandlerTest, RegisterClassRefusesAClassWithoutInterfaceVersion) {
  static const BRVPluginClassMap none;
  // Static because the registry keeps addresses of the records it accepts. Only the interface
  // version is left out, so that alone must cause the refusal.
  static const BRVPluginClass incomplete{.name = "Incomplete",
                                         .classesImplementingProtocols = [] () -> const BRVPluginClassMap& { return none; }};
  LogCapture log;
  size_t before = QVXSPARQLPluginHandler::registeredClasses().size();
  EXPECT_FALSE(QVXSPARQLPluginHandler::registerClass(incomplete));
  EXPECT_TRUE(log.contains("Incomplete is not a valid plugin class"));
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before);
}

// Code comes only from folders and files that nobody but the user or root can change.
TEST(QVXSPARQLPluginHandlerTest, CodeFromFoldersOthersCanWriteIsNotLoaded) {
  // Each case changes one thing in a bundle that would otherwise load.
  struct Case {
    const char* name;
    void (*spoil)(const std::string& root, const std::string& bundle);
  };
  const Case cases[] = {
      {"group-writable plug-in folder", [](const std::string& root, const std::string&) {
         ::chmod(root.c_str(), 0775);
       }},
      {"world-writable folder on the way", [](const std::string& root, const std::string&) {
         ::chmod((root + "/Shared").c_str(), 0777);
       }},
      {"group-writable bundle", [](const std::string&, const std::string& bundle) {
         ::chmod(bundle.c_str(), 0775);
       }},
      {"group-writable code", [](const std::string&, const std::string& bundle) {
         ::chmod((bundle + "/plugin.so").c_str(), 0775);
       }},
      {"bundle reached through a link", [](const std::string& root, const std::string& bundle) {
         // The folder's new name has no .plugin ending, so the bundle can be reached as one only
         // through the link left at its old path. The modes stay as they were.
         fs::rename(bundle, root + "/Elsewhere");
         fs::create_directory_symlink(root + "/Elsewhere", bundle);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the modes changed by one do not carry over to the next.
    PluginFolder folder;
    std::string bundle = folder.install("Shared/Test.plugin", QVX_TEST_PLUGIN_VALID);
    c.spoil(folder.root(), bundle);
    size_t before = QVXSPARQLPluginHandler::registeredClasses().size();
    QVXSPARQLPluginHandler::parserClasses();
    EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before);
  }
}

TEST(QVXSPARQLPluginHandlerTest, LoadingCanBeTurnedOff) {
  PluginFolder folder;
  folder.install("Test.plugin", QVX_TEST_PLUGIN_VALID);
  // The switch holds for the whole process, so it has to be turned on again before the test ends
  // or later tests would load nothing.
  QVXSPARQLPluginHandler::setPluginLoadingEnabled(false);
  size_t before = QVXSPARQLPluginHandler::registeredClasses().size();
  QVXSPARQLPluginHandler::parserClasses();
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before);
  QVXSPARQLPluginHandler::setPluginLoadingEnabled(true);
  QVXSPARQLPluginHandler::parserClasses();
  // The bundle passed over while loading was off does not count as already opened, so the next
  // lookup loads it.
  EXPECT_EQ(QVXSPARQLPluginHandler::registeredClasses().size(), before + 1);
}

TEST(QVXSPARQLPluginHandlerTest, TheStandardFoldersAreTheUsersTheLocalAndTheProgramsOwn) {
  // No PluginFolder here: a folder list set by one would be returned in place of the standard
  // folders.
  ScopedEnvironment data("XDG_DATA_HOME", "/home/someone/.data");
  std::vector<std::string> folders = QVXSPARQLPluginHandler::pluginFolders();
  // Stops the test on a wrong size, because the lines below index into the list.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/home/someone/.data/Application Support/Quarvex/PlugIns");
  EXPECT_EQ(folders[1], "/usr/local/share/Application Support/Quarvex/PlugIns");
  // On Linux this link names the running program, so the expected folder lies beside the test
  // binary wherever it was built.
  EXPECT_EQ(folders[2], (fs::read_symlink("/proc/self/exe").parent_path() / "PlugIns").string());
}

}  // namespace
