#pragma once

#include <memory>

#include "Quarvex/Serializers/BRVSerializerDelegate.h"

// The root of the writers. Output is a byte buffer (std::string); the operations taking a
// handle write the same bytes to an open file descriptor instead and answer whether every
// byte was written. Writers themselves cannot fail.
//
// Every writer class also answers, as static member functions, the plug-in questions
// `handledSerializerMediaTypes()` (a set of media types) and `preferredMediaTypes()` (one
// media type), besides `interfaceVersion()`, `implementedProtocols()` and
// `classesImplementingProtocols()`.
class BRVSerializer {
 public:
  virtual ~BRVSerializer() = default;

  virtual BRVSerializerDelegatePtr delegate() const = 0;
  virtual void setDelegate(BRVSerializerDelegatePtr delegate) = 0;
};
