// A plug-in bundle's code for the registry's tests. Built twice: with QVX_TEST_PLUGIN_VALID
// its principal class lists a reader class (but not itself); with QVX_TEST_PLUGIN_INVALID
// its principal class lacks `interfaceVersion`.

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"

namespace {

[[maybe_unused]] uint32_t interfaceVersion() { return 0; }

const BRVProtocolSet& readerProtocols() {
  static const BRVProtocolSet protocols{"BRVRDFParser"};
  return protocols;
}

const BRVStringSet& mediaTypes() {
  static const BRVStringSet types{"text/x-test-plugin"};
  return types;
}

const BRVStringSet& extensions() {
  static const BRVStringSet types{".tpl"};
  return types;
}

// Needs no `interfaceVersion`: only registered classes are tested for validity.
const BRVPluginClass& listedReader() {
  static const BRVPluginClass record{
      .name = "QVXTestPluginReader",
      .implementedProtocols = &readerProtocols,
      .handledParserMediaTypes = &mediaTypes,
      .handledFileExtensions = &extensions,
  };
  return record;
}

const BRVPluginClassMap& principalClasses() {
  static const BRVPluginClassMap classes{{&listedReader(), readerProtocols()}};
  return classes;
}

const BRVPluginClass& principal() {
#ifdef QVX_TEST_PLUGIN_INVALID
  static const BRVPluginClass record{
      .name = "QVXTestPluginInvalid",
      .classesImplementingProtocols = &principalClasses,
  };
#else
  static const BRVPluginClass record{
      .name = "QVXTestPluginPrincipal",
      .interfaceVersion = &interfaceVersion,
      .classesImplementingProtocols = &principalClasses,
  };
#endif
  return record;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const BRVPluginClass* QVXPluginPrincipalClass() {
  return &principal();
}
