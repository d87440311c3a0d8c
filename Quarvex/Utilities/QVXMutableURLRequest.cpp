/*
 * Builds and edits the header list of an HTTP request, treating the User-Agent as a list of
 * product tokens. The factory stores the basic tokens through the header setter; a further token
 * is added by reading the stored value, prefixing it and writing it back. Getter and setter search
 * with the same case-blind comparison, so a field set under another spelling changes the existing
 * entry.
 */
#include "Quarvex/Utilities/QVXMutableURLRequest.h"

#include <sys/utsname.h>

#include "Platform/Format.h"
#include "Platform/Text.h"
#include "Quarvex/QVXVersion.h"

namespace {
constexpr std::string_view kUserAgentField = "User-Agent";
}

QVXMutableURLRequest QVXMutableURLRequest::requestWithURL(std::string URL) {
  QVXMutableURLRequest request;
  request.URL = std::move(URL);
  request.cachePolicy = HTTPCachePolicy::ReturnCacheDataElseLoad;
  request.setValueForHTTPHeaderField(userAgentTokens(), kUserAgentField);
  return request;
}

std::string QVXMutableURLRequest::userAgentTokens() {
  return stringWithFormat("%@/%@ Darwin/%@", kQuarvexProductName, kQuarvexVersion,
                          OSVersionNumber());
}

void QVXMutableURLRequest::addUserAgentTokenName(std::string_view name,
                                                 std::string_view version) {
  std::optional<std::string> agent = valueForHTTPHeaderField(kUserAgentField);
  std::string token = stringWithFormat("%@/%@", std::string(name), std::string(version));
  // With "Quarvex/0.0.3 Darwin/23.1.0" stored, the token "Editor/2" gives "Editor/2 Quarvex/0.0.3
  // Darwin/23.1.0".
  setValueForHTTPHeaderField(agent ? stringWithFormat("%@ %@", token, *agent) : token,
                             kUserAgentField);
}

std::optional<std::string> QVXMutableURLRequest::valueForHTTPHeaderField(
    std::string_view field) const {
  for (const auto& [name, value] : headerFields)
    if (equalsIgnoringAsciiCase(name, field)) return value;
  return std::nullopt;
}

void QVXMutableURLRequest::setValueForHTTPHeaderField(std::string value,
                                                      std::string_view field) {
  for (auto& [name, current] : headerFields) {
    if (equalsIgnoringAsciiCase(name, field)) {
      // The entry keeps its position and the spelling it was first stored with.
      current = std::move(value);
      return;
    }
  }
  headerFields.emplace_back(std::string(field), std::move(value));
}

const std::string& OSVersionNumber() {
  // Thread-safe once-only initialisation; the release does not change while we run.
  static const std::string version = [] {
    struct utsname names {};
    // An empty release counts as a failure too, so the Darwin token has some text after its slash.
    if (::uname(&names) != 0 || names.release[0] == '\0') return std::string("unknown");
    return std::string(names.release);
  }();
  return version;
}
