#pragma once

#include <tsl/ordered_map.h>

#include <optional>
#include <string>
#include <string_view>

// The answer to an HTTP request: the status of the last response (after the redirects that
// were followed), its URL and its header fields.
class HTTPResponse {
 public:
  // Field name as received to value; repeated fields are joined with ", ". Received order.
  using HeaderFields = tsl::ordered_map<std::string, std::string>;

  HTTPResponse() = default;
  HTTPResponse(long statusCode, std::string URL, HeaderFields headerFields)
      : statusCode_(statusCode), URL_(std::move(URL)), headerFields_(std::move(headerFields)) {}

  long statusCode() const { return statusCode_; }
  const std::string& URL() const { return URL_; }
  const HeaderFields& allHeaderFields() const { return headerFields_; }
  // Field names compare without regard to ASCII case.
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;

  // The reason phrase of a status code, in lower case ("not found"); "server error" or
  // "client error" and the like for codes without a phrase of their own.
  static std::string localizedStringForStatusCode(long statusCode);

 private:
  long statusCode_ = 0;
  std::string URL_;
  HeaderFields headerFields_;
};
