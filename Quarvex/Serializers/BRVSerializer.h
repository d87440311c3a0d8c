#pragma once

#include <memory>
#include <string_view>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/Serializers/BRVSerializerDelegate.h"

// The root of the writers. Output is a byte buffer (std::string); the operations taking a
// handle write the same bytes to an open file descriptor instead and answer whether every
// byte was written. Writers themselves cannot fail.
//
// Every writer class also answers the plug-in questions as static member functions:
// `handledSerializerMediaTypes()` (a set of media types), `preferredMediaTypes()` (one media
// type), `interfaceVersion()`, `implementedProtocols()`, `classesImplementingProtocols()`,
// and `plugin()`, the class's record.
class BRVSerializer {
 public:
  static constexpr std::string_view kProtocolName = "BRVSerializer";

  virtual ~BRVSerializer() = default;

  virtual BRVSerializerDelegatePtr delegate() const = 0;
  virtual void setDelegate(BRVSerializerDelegatePtr delegate) = 0;

  // The class-level metadata of the writer's own class.
  virtual const BRVPluginClass& pluginClass() const = 0;
};
