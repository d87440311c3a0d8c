#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Error.h"
#include "Platform/HTTPResponse.h"

struct BRVPluginClass;

// What SERVICE and LOAD may fetch and for how long: one process-wide setting.
struct QVXRemoteRequestSettings {
  double connectTimeout = 10.0;   // seconds to make the connection
  double requestTimeout = 60.0;   // seconds for the whole request, redirects included
  uint64_t maximumBodySize = 256ull * 1024 * 1024;
  long maximumRedirects = 16;
};

// The GETs that queries make. Only http and https URLs are fetched, also after a
// redirect; TLS peers are verified.
class QVXRemoteRequests {
 public:
  static QVXRemoteRequestSettings settings();
  static void setSettings(const QVXRemoteRequestSettings& settings);

  // Whether the URL names a scheme a query may fetch (http or https).
  static bool isFetchableURL(std::string_view url);
  // The text with every byte outside the unreserved set (letters, digits, "-", ".", "_",
  // "~") written as %XX.
  static std::string percentEncoded(std::string_view text);
  // The endpoint with "query=<encoded text>" as a query parameter, joined with "&" when
  // the endpoint has a query part already.
  static std::string queryURL(std::string_view endpoint, std::string_view queryText);

  // A GET with the request builder's fields and the Accept field when one is given. None,
  // with the error, when no response arrived.
  static std::optional<HTTPResponse> fetch(const std::string& url, std::optional<std::string> accept,
                                           std::string& body, Error* error);

  // The media type of a Content-Type value: lower case, without parameters.
  static std::string mediaType(std::string_view contentType);

  // The RDF reader for a source from the plug-in registry: the first whose file extension
  // ends the name, else the first that reads the media type; null when none does.
  static const BRVPluginClass* readerForSource(std::string_view name, std::string_view mediaType);
};
