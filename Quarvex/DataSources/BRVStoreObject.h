#pragma once

#include <string>

// What the store and model interfaces share: a printed form for messages. Interfaces are
// tested for at run time with dynamic_cast, so a class that implements both a read and a
// mutable interface has one printed form (the base is virtual).
class BRVStoreObject {
 public:
  virtual ~BRVStoreObject();
  // "<ClassName: 0x...>" unless a class says more.
  virtual std::string description() const;
};
