/*
 * Gives each store a printed form from its run-time class and its address.
 */
#include "Quarvex/DataSources/BRVStoreObject.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Platform/Format.h"

BRVStoreObject::~BRVStoreObject() = default;

std::string BRVStoreObject::description() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free as the deleter. If it fails, the mangled name
  // is printed instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return stringWithFormat("<%@: 0x%lx>", status == 0 && name ? name.get() : mangled,
                          reinterpret_cast<uintptr_t>(this));
}
