/*
 * Builds and sends the GETs that queries make, and picks a reader for what comes back. fetch
 * checks the scheme, takes a copy of the shared settings under their lock and runs one synchronous
 * request with them. queryURL prepares an address for it, and mediaType reduces a Content-Type
 * value to the form that readerForSource looks up.
 */
#include "Quarvex/QueryEngines/QVXRemoteRequests.h"

#include <mutex>

#include "Brevane/BRVPluginClass.h"
#include "Platform/HTTPClient.h"
#include "Platform/Text.h"
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"
#include "Quarvex/Serializers/BRVRDFParser.h"
#include "Quarvex/Utilities/QVXMutableURLRequest.h"

namespace {

std::mutex& settingsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Created on first use and shared by the whole process; settings and setSettings reach it only
// while holding settingsMutex.
QVXRemoteRequestSettings& storedSettings() {
  static QVXRemoteRequestSettings settings;
  return settings;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

QVXRemoteRequestSettings QVXRemoteRequests::settings() {
  // The copy is made before the lock is released, so callers work on values that later changes do
  // not touch.
  std::lock_guard lock(settingsMutex());
  return storedSettings();
}

void QVXRemoteRequests::setSettings(const QVXRemoteRequestSettings& settings) {
  std::lock_guard lock(settingsMutex());
  storedSettings() = settings;
}

bool QVXRemoteRequests::isFetchableURL(std::string_view url) {
  // Eight characters are enough for the longer prefix, and lowering them makes the check ignore
  // case.
  std::string lower = lowercased(url.substr(0, 8));
  return startsWith(lower, "http://") || startsWith(lower, "https://");
}

std::string QVXRemoteRequests::percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The bytes are taken as unsigned so that values above 127 give a valid index into kHex. A
  // space, 0x20, becomes %20.
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string QVXRemoteRequests::queryURL(std::string_view endpoint, std::string_view queryText) {
  // A fragment is never sent; the parameter goes before it.
  std::string_view base = endpoint.substr(0, endpoint.find('#'));
  std::string url(base);
  // An endpoint without "?" gets "?", one ending in "?" or "&" gets nothing, and one ending in
  // "?a=1" gets "&". back() is reached only when a "?" was found, so base is not empty there.
  url += base.find('?') == std::string_view::npos ? "?" : (base.back() == '?' || base.back() == '&' ? "" : "&");
  url += "query=";
  url += percentEncoded(queryText);
  return url;
}

std::optional<HTTPResponse> QVXRemoteRequests::fetch(const std::string& url, std::optional<std::string> accept,
                                                     std::string& body, Error* error) {
  if (!isFetchableURL(url)) {
    Error::set(error, std::string(kHTTPErrorDomain), 1, "only http and https URLs are fetched: " + url);
    return std::nullopt;
  }
  QVXRemoteRequestSettings current = settings();
  HTTPClientConfiguration configuration;
  configuration.connectTimeout = current.connectTimeout;
  configuration.requestTimeout = current.requestTimeout;
  // The request timeout also limits the whole transfer.
  configuration.resourceTimeout = current.requestTimeout;
  configuration.maximumBodySize = current.maximumBodySize;
  configuration.maximumRedirects = current.maximumRedirects;
  HTTPClient client(configuration);
  QVXMutableURLRequest request = QVXMutableURLRequest::requestWithURL(url);
  if (accept) request.setValueForHTTPHeaderField(std::move(*accept), "Accept");
  return client.sendSynchronousRequest(request, &body, error);
}

std::string QVXRemoteRequests::mediaType(std::string_view contentType) {
  // "Text/Turtle ; charset=UTF-8" is cut at the semicolon, trimmed and lowered to "text/turtle".
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return lowercased(type);
}

const BRVPluginClass* QVXRemoteRequests::readerForSource(std::string_view name, std::string_view mediaType) {
  // The name wins over the media type; with no match by name and an empty media type, no second
  // lookup is made.
  if (const BRVPluginClass* reader = QVXSPARQLPluginHandler::parserForFilename(name, BRVRDFParser::kProtocolName))
    return reader;
  if (mediaType.empty()) return nullptr;
  return QVXSPARQLPluginHandler::parserForMediaType(mediaType, BRVRDFParser::kProtocolName);
}
