#pragma once

#include <memory>
#include <optional>
#include <string>

class BRVObject;

// Lets a writer's caller substitute the text written for a term (prefixed names for IRIs,
// for example).
class BRVSerializerDelegate {
 public:
  virtual ~BRVSerializerDelegate() = default;

  // The text to write in place of the object's own form, or none to let the writer use its
  // own form.
  virtual std::optional<std::string> stringFromObject(const BRVObject* object) const = 0;
};

using BRVSerializerDelegatePtr = std::shared_ptr<BRVSerializerDelegate>;
