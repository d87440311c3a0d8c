/*
 * Checks that a request starts with a single User-Agent header, and how adding tokens and setting
 * header fields change it later. The expected agent text is put together from the kernel release
 * of the running machine.
 */
#include "Quarvex/Utilities/QVXMutableURLRequest.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace {

std::string kernelRelease() {
  // EXPECT_EQ does not stop the function, so the braces matter: should uname fail, release is an
  // empty string and not indeterminate bytes.
  struct utsname names {};
  EXPECT_EQ(::uname(&names), 0);
  return names.release;
}

TEST(QVXMutableURLRequestTest, CarriesOnlyTheUserAgentAndUsesTheCache) {
  QVXMutableURLRequest request = QVXMutableURLRequest::requestWithURL("http://example.org/x");
  EXPECT_EQ(request.URL, "http://example.org/x");
  EXPECT_EQ(request.cachePolicy, HTTPCachePolicy::ReturnCacheDataElseLoad);
  // ASSERT, not EXPECT, because the next lines index element 0.
  ASSERT_EQ(request.headerFields.size(), 1u);
  EXPECT_EQ(request.headerFields[0].first, "User-Agent");
  EXPECT_EQ(request.headerFields[0].second, "Quarvex/0.0.3 Darwin/" + kernelRelease());
  EXPECT_EQ(QVXMutableURLRequest::userAgentTokens(), request.headerFields[0].second);
  // Read once: every request shows the same string object's text.
  EXPECT_EQ(&OSVersionNumber(), &OSVersionNumber());
}

TEST(QVXMutableURLRequestTest, AddedTokensGoInFrontMostRecentFirst) {
  QVXMutableURLRequest request = QVXMutableURLRequest::requestWithURL("http://example.org/");
  const std::string engine = QVXMutableURLRequest::userAgentTokens();
  request.addUserAgentTokenName("Fennow", "v0.0.1");
  EXPECT_EQ(request.valueForHTTPHeaderField("user-agent"), "Fennow/v0.0.1 " + engine);
  request.addUserAgentTokenName("M", "W");
  // The second token goes before the first inside the same field, which is why the field count
  // below stays 1.
  EXPECT_EQ(request.valueForHTTPHeaderField("User-Agent"), "M/W Fennow/v0.0.1 " + engine);
  EXPECT_EQ(request.headerFields.size(), 1u);

  // A request not made by requestWithURL gets the token alone.
  QVXMutableURLRequest bare;
  bare.addUserAgentTokenName("N", "V");
  EXPECT_EQ(bare.valueForHTTPHeaderField("User-Agent"), "N/V");

  request.setValueForHTTPHeaderField("text/json", "Accept");
  // Names match without regard to case, so this replaces the Accept value. The two fields counted
  // below are User-Agent and Accept.
  request.setValueForHTTPHeaderField("text/plain", "accept");
  EXPECT_EQ(request.valueForHTTPHeaderField("Accept"), "text/plain");
  EXPECT_EQ(request.headerFields.size(), 2u);
  EXPECT_EQ(request.valueForHTTPHeaderField("Accept-Language"), std::nullopt);
}

}  // namespace
