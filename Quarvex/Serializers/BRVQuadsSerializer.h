#pragma once

#include <string>
#include <string_view>

#include "Brevane/BRVQuad.h"
#include "Platform/Enumerator.h"
#include "Quarvex/Serializers/BRVSerializer.h"

// Writes quads. The enumerator is read once, to the end.
class BRVQuadsSerializer : public virtual BRVSerializer {
 public:
  static constexpr std::string_view kProtocolName = "BRVQuadsSerializer";

  virtual std::string dataFromQuads(Enumerator<BRVQuadPtr>& quads) = 0;
  virtual bool serializeQuads(Enumerator<BRVQuadPtr>& quads, int toHandle) = 0;
};
