#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/Serializers/QVXSerializerOutput.h"

// What every writer class answers alike: the plug-in operations built from the constants
// that `Derived` declares (kClassName, kMediaType and kProtocols, a list of interface
// names), and the delegate field. `Interface` is the writer interface it implements.
template <typename Derived, typename Interface>
class QVXWriterClass : public Interface {
 public:
  static uint32_t interfaceVersion() { return 0; }
  static const BRVStringSet& handledSerializerMediaTypes() {
    static const BRVStringSet types{std::string(Derived::kMediaType)};
    return types;
  }
  static const std::string& preferredMediaTypes() {
    static const std::string type(Derived::kMediaType);
    return type;
  }
  static const BRVProtocolSet& implementedProtocols() {
    static const BRVProtocolSet protocols = [] {
      BRVProtocolSet names;
      for (std::string_view name : Derived::kProtocols) names.insert(std::string(name));
      return names;
    }();
    return protocols;
  }
  static const BRVPluginClassMap& classesImplementingProtocols() {
    return classesImplementingProtocolsOfItself<Derived>();
  }
  static const BRVPluginClass& plugin() {
    static const BRVPluginClass record =
        serializerPluginClass<Derived>(std::string(Derived::kClassName));
    return record;
  }
  const BRVPluginClass& pluginClass() const override { return plugin(); }

  BRVSerializerDelegatePtr delegate() const override { return delegate_.get(); }
  void setDelegate(BRVSerializerDelegatePtr delegate) override {
    delegate_.set(std::move(delegate));
  }

 private:
  QVXSerializerDelegateField delegate_;
};
