#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Error;

// Extended attributes of files. Names are given without a namespace; Linux keeps the
// attributes an unprivileged program may write under "user.", which is put in front here.
// Values are raw bytes (UTF-8 text without a terminating zero where the caller stores text).

inline constexpr std::string_view kExtendedAttributeNamespace = "user.";

// The name as the system stores it: "user." followed by `name`.
std::string extendedAttributeSystemName(std::string_view name);

// Sets (creating or replacing) the attribute. False, with the system's message in `error`,
// when the file system refuses it.
bool setExtendedAttribute(const std::string& path, std::string_view name, std::string_view value,
                          Error* error = nullptr);

// The attribute's bytes: its size is asked first, then it is read into a buffer of that size
// and the bytes actually read are returned. None when the file has no such attribute or
// cannot be read.
std::optional<std::string> extendedAttribute(const std::string& path, std::string_view name,
                                             Error* error = nullptr);

bool removeExtendedAttribute(const std::string& path, std::string_view name,
                             Error* error = nullptr);

// The names of the file's attributes in our namespace, without the namespace.
std::vector<std::string> extendedAttributeNames(const std::string& path, Error* error = nullptr);

// Copies every attribute of our namespace from one file to another; true when all were
// copied.
bool copyExtendedAttributes(const std::string& fromPath, const std::string& toPath,
                            Error* error = nullptr);

// The error domain of the failures above; the code is the system's errno.
inline constexpr std::string_view kExtendedAttributeErrorDomain = "us.ombrel.platform.xattr";
