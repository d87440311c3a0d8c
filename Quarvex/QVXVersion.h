#pragma once

#include <string_view>

// The product token that the engine announces in HTTP requests.
inline constexpr std::string_view kQuarvexProductName = "Quarvex";
inline constexpr std::string_view kQuarvexVersion = "0.0.3";

// Returns the version compiled into the shared library, for callers that must
// report the library they actually loaded rather than the header they saw.
const char* QVXLibraryVersion();
