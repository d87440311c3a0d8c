#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVPluginClass.h"

// The one process-wide registry of reader, writer and data-source classes, held as their
// plug-in records. The Turtle reader is in it from the start; plug-in bundles found in the
// plug-in folders are loaded and their principal classes registered by every lookup that
// loads plug-ins, so a bundle installed while the process runs is found by the next lookup.
//
// A bundle is a folder whose name ends in ".plugin" holding one shared object ("*.so") that
// exports the C function `QVXPluginPrincipalClass`, of type `QVXPluginEntryPoint`, answering
// the record of its principal class. Code is loaded only from folders and files that the
// user or root owns and that nobody else can write, never through a symbolic link, at most
// `kMaximumDepth` folders below a plug-in folder; each bundle path is opened once per
// process.
//
// The kind lists and the name lookup return the key classes of each registered class's
// `classesImplementingProtocols`, so one registered class can bring several into view.
// Every operation may be called from any thread.
class QVXSPARQLPluginHandler {
 public:
  // The folder below each library folder that holds plug-in bundles.
  static constexpr std::string_view appSupportSubpath = "Application Support/Quarvex/PlugIns";
  // The suffix of a bundle.
  static constexpr std::string_view ext = ".plugin";
  static constexpr const char* kEntryPointName = "QVXPluginPrincipalClass";
  static constexpr int kMaximumDepth = 8;

  QVXSPARQLPluginHandler() = delete;

  // Adds a valid class to the set; false (and a log line) for an invalid one.
  static bool registerClass(const BRVPluginClass& pluginClass);
  // A snapshot of the set, in the order the classes were registered.
  static std::vector<const BRVPluginClass*> registeredClasses();
  // A class is valid when it answers `interfaceVersion` and `classesImplementingProtocols`;
  // otherwise "<name> is not a valid plugin class" is logged.
  static bool plugInClassIsValid(const BRVPluginClass& pluginClass);

  // These load plug-ins first.
  static std::vector<const BRVPluginClass*> dataSourceClasses();
  static std::vector<const BRVPluginClass*> parserClasses();
  static std::vector<const BRVPluginClass*> serializerClasses();
  // With no interface, every serializer class.
  static std::vector<const BRVPluginClass*> serializerClassesConformingToProtocol(
      std::optional<std::string_view> protocol);
  // The first class that handles the media type (or, for readers, whose extension the file
  // name ends with, letter case counting) and, when an interface is given, declares it.
  static const BRVPluginClass* parserForMediaType(std::string_view mediaType,
                                                  std::optional<std::string_view> conformingToProtocol);
  static const BRVPluginClass* serializerForMediaType(
      std::string_view mediaType, std::optional<std::string_view> conformingToProtocol);
  static const BRVPluginClass* parserForFilename(std::string_view filename,
                                                 std::optional<std::string_view> conformingToProtocol);
  static const BRVPluginClass* pluginClassWithName(std::string_view name);

  // Loads every bundle of `allBundles` that is not loaded yet and registers its principal
  // class.
  static void loadAllPlugins();
  // Every entry below the plug-in folders whose name ends in ".plugin", in folder order,
  // each folder walked in name order.
  static std::vector<std::string> allBundles();

  // The folders searched: "<user data folder>/<subpath>" ($XDG_DATA_HOME, or
  // ~/.local/share), "/usr/local/share/<subpath>" and "PlugIns" beside the running program.
  static std::vector<std::string> pluginFolders();
  // Replaces the folder list (for tests and embedders); none restores the standard one.
  static void setPluginFolders(std::optional<std::vector<std::string>> folders);
  // With loading off, lookups see only the classes registered in code.
  static void setPluginLoadingEnabled(bool enabled);
  static bool pluginLoadingEnabled();
};

extern "C" {
// The entry point every bundle exports.
typedef const BRVPluginClass* (*QVXPluginEntryPoint)(void);
}
