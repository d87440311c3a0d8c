#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/HTTPClient.h"

// The GET request that the engine and the editor send: a User-Agent made of product tokens
// ("Quarvex/0.0.3 Darwin/<system version>", further tokens in front) and answers taken
// from the URL cache when it holds one.
class QVXMutableURLRequest : public HTTPRequest {
 public:
  // A GET for the URL that uses a cached answer when there is one, with the User-Agent set
  // to userAgentTokens().
  static QVXMutableURLRequest requestWithURL(std::string URL);
  // "%@/%@ Darwin/%@" from "Quarvex", "0.0.3" and OSVersionNumber().
  static std::string userAgentTokens();

  // Puts "name/version" in front of the User-Agent, or makes it the whole User-Agent when
  // the request has none yet.
  void addUserAgentTokenName(std::string_view name, std::string_view version);

  // Field names compare without regard to ASCII case.
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
  // Replaces the field's value, or adds the field.
  void setValueForHTTPHeaderField(std::string value, std::string_view field);
};

// The system's version for the User-Agent: the kernel release that uname reports, read
// once per process.
const std::string& OSVersionNumber();
