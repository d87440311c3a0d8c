/*
 * Wraps the Linux calls for extended attributes, adding the namespace to names on the way in and
 * stripping it from listed names on the way out. Reading and listing ask for the size first and
 * then fetch, starting over when the data grew in between, up to four rounds. Copying is built on
 * listing, reading and setting, one attribute at a time, and failures of the system calls reach
 * the caller's error with their errno.
 */
#include "Platform/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "Platform/Error.h"
#include "Platform/Format.h"

namespace {

// Returns false so that a bool function can report and return in one statement.
bool fail(Error* error, std::string_view what, const std::string& path, int code) {
  Error::set(error, std::string(kExtendedAttributeErrorDomain), code,
             stringWithFormat("%@ %@: %@", what, path, std::strerror(code)));
  return false;
}

}  // namespace

std::string extendedAttributeSystemName(std::string_view name) {
  std::string full(kExtendedAttributeNamespace);
  full.append(name);
  return full;
}

bool setExtendedAttribute(const std::string& path, std::string_view name, std::string_view value,
                          Error* error) {
  const std::string full = extendedAttributeSystemName(name);
  if (::setxattr(path.c_str(), full.c_str(), value.data(), value.size(), 0) != 0) {
    return fail(error, "cannot set extended attribute " + full + " on", path, errno);
  }
  return true;
}

std::optional<std::string> extendedAttribute(const std::string& path, std::string_view name,
                                             Error* error) {
  const std::string full = extendedAttributeSystemName(name);
  // The attribute may change between the two calls; a buffer that turned out too small is
  // asked for again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = ::getxattr(path.c_str(), full.c_str(), nullptr, 0);
    if (size < 0) {
      fail(error, "cannot read extended attribute " + full + " of", path, errno);
      return std::nullopt;
    }
    // An attribute with an empty value exists, so this is an empty string and not none. Fetching
    // with size 0 would only ask for the size again.
    if (size == 0) return std::string();
    std::string buffer(static_cast<size_t>(size), '\0');
    ssize_t read = ::getxattr(path.c_str(), full.c_str(), buffer.data(), buffer.size());
    if (read >= 0) {
      // The value may have shrunk since its size was asked.
      buffer.resize(static_cast<size_t>(read));
      return buffer;
    }
    // ERANGE means the value outgrew the buffer, and the next round asks for the new size; other
    // errors end the attempt.
    if (errno != ERANGE) {
      fail(error, "cannot read extended attribute " + full + " of", path, errno);
      return std::nullopt;
    }
  }
  fail(error, "cannot read extended attribute " + full + " of", path, ERANGE);
  return std::nullopt;
}

bool removeExtendedAttribute(const std::string& path, std::string_view name, Error* error) {
  const std::string full = extendedAttributeSystemName(name);
  if (::removexattr(path.c_str(), full.c_str()) != 0) {
    return fail(error, "cannot remove extended attribute " + full + " of", path, errno);
  }
  return true;
}

std::vector<std::string> extendedAttributeNames(const std::string& path, Error* error) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      fail(error, "cannot list extended attributes of", path, errno);
      return {};
    }
    std::string buffer(static_cast<size_t>(size), '\0');
    // A length of 0 would make listxattr report the size instead of filling the buffer, so an
    // empty list skips the call.
    ssize_t read = size == 0 ? 0 : ::listxattr(path.c_str(), buffer.data(), buffer.size());
    if (read < 0) {
      if (errno == ERANGE) continue;
      fail(error, "cannot list extended attributes of", path, errno);
      return {};
    }
    std::vector<std::string> names;
    std::string_view list(buffer.data(), static_cast<size_t>(read));
    // The list holds names that each end in a zero byte: "user.a", zero, "security.b", zero yields
    // just "a".
    while (!list.empty()) {
      size_t end = list.find('\0');
      std::string_view entry = list.substr(0, end);
      if (entry.substr(0, kExtendedAttributeNamespace.size()) == kExtendedAttributeNamespace) {
        names.emplace_back(entry.substr(kExtendedAttributeNamespace.size()));
      }
      // Without this, end + 1 would wrap to 0, remove nothing and loop forever.
      if (end == std::string_view::npos) break;
      list.remove_prefix(end + 1);
    }
    return names;
  }
  fail(error, "cannot list extended attributes of", path, ERANGE);
  return {};
}

bool copyExtendedAttributes(const std::string& fromPath, const std::string& toPath,
                            Error* error) {
  Error listError;
  auto names = extendedAttributeNames(fromPath, &listError);
  // No names is also the answer for a file without attributes, so the domain tells a failure
  // apart. The local error makes this work when the caller passed null.
  if (!listError.domain().empty()) {
    if (error) *error = listError;
    return false;
  }
  bool copied = true;
  // A failure does not stop the loop, so the remaining attributes are still copied. Once one has
  // failed, null is passed on, which keeps the first failure in the caller's error.
  for (const auto& name : names) {
    auto value = extendedAttribute(fromPath, name, copied ? error : nullptr);
    if (!value || !setExtendedAttribute(toPath, name, *value, copied ? error : nullptr)) {
      copied = false;
    }
  }
  return copied;
}
