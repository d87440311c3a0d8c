#pragma once

#include <array>
#include <cstdint>
#include <string>

// A random (version 4) UUID.
class UUID {
 public:
  // A new UUID from the system's random source.
  static UUID UUIDWithRandom();
  explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  const std::array<uint8_t, 16>& bytes() const { return bytes_; }
  // The standard form: upper-case hexadecimal digits grouped 8-4-4-4-12 with hyphens.
  std::string UUIDString() const;

 private:
  std::array<uint8_t, 16> bytes_;
};
