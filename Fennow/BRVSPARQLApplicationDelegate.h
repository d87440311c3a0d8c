#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fennow/BRVApplicationUserInterface.h"
#include "Platform/HTTPClient.h"

class Error;

// The extended attributes of the files the editor writes (the platform layer stores them
// under the "user." namespace).
inline constexpr const char kEndpointURLExtendedAttr[] = "us.ombrel.fennow.endpoint-url";
inline constexpr const char kSPARQLQueryExtendedAttr[] = "us.ombrel.fennow.sparql-query";
inline constexpr const char kEndpointHTTPResponseHeaderExtendedAttr[] =
    "us.ombrel.fennow.http-response-header";

// Runs a query against a remote SPARQL endpoint with the protocol's GET form, accepts only a
// SPARQL results XML answer, marks the answer with where it came from and hands it to the
// user interface as a new untitled results document. Free of any toolkit: everything the
// user sees goes through BRVApplicationUserInterface.
class BRVSPARQLApplicationDelegate {
 public:
  explicit BRVSPARQLApplicationDelegate(std::shared_ptr<BRVApplicationUserInterface> userInterface);
  // Cancels the requests still running and waits for their threads.
  ~BRVSPARQLApplicationDelegate();
  BRVSPARQLApplicationDelegate(const BRVSPARQLApplicationDelegate&) = delete;
  BRVSPARQLApplicationDelegate& operator=(const BRVSPARQLApplicationDelegate&) = delete;

  // Percent-encoding for a query-string value: ASCII letters, digits and "-._~" stay, every
  // other byte of the UTF-8 form becomes "%" and two upper-case hexadecimal digits.
  static std::string encodeURIString(std::string_view string);

  // Sets the extended attribute `forKey` of the file (a path or a "file://" URL) to the
  // value's UTF-8 bytes, replacing an existing one. False when the system refuses.
  bool setExtendedAttributeValue(const std::string& value, const std::string& forKey,
                                 const std::string& onFile) const;

  // The URL that sends `query` to the endpoint: the endpoint with "?query=" and the encoded
  // query, or "&query=" when the endpoint already has a query part (a fragment is dropped:
  // it never reaches the server). Only absolute http and https URLs; otherwise none, with
  // the text of the alert to show in `alertText`. Blanks around the endpoint are dropped.
  static std::optional<std::string> queryURLWithEndpoint(std::string_view endpoint,
                                                         std::string_view query,
                                                         std::string* alertText);

  // "Quarvex/0.0.3", in front of a User-Agent that the configuration already carries.
  static std::string userAgent(const std::optional<std::string>& configuredUserAgent);
  // Exactly: Accept, User-Agent, Accept-Language.
  static HTTPHeaderFieldList requestHeaders(const HTTPHeaderFieldList& configuredHeaders = {});
  // The headers above, time-outs of 60 seconds, one connection per host.
  static HTTPClientConfiguration clientConfiguration();

  // None when the answer is accepted (status exactly 200 and a SPARQL results XML media
  // type, parameters allowed); otherwise the alert's message text. Logs as it checks.
  static std::optional<std::string> refusalOfAnswer(const HTTPResponse* response,
                                                    const Error* error);

  // Every response header field as a pretty-printed JSON object.
  static std::string responseHeaderJSON(const HTTPResponse& response);

  // Copies the file, with its extended attributes, to "sparql-result-<UUID>.srx" in the
  // user's temporary folder, created anew and readable by its owner only. None, with the
  // error, when the copy could not be made complete (nothing is left behind then).
  static std::optional<std::string> copyToTemporaryResultsFile(const std::string& source,
                                                               Error* error);

  // Starts the request and returns at once; false (after an alert) when none was started.
  // The answer is handled on the HTTP client's thread; when it is accepted and opened, the
  // handler runs once on the main thread. It does not run for a refused answer.
  bool executeQuery(const std::string& query, const std::string& atEndpoint,
                    std::function<void()> withCompletionHandler);

  // True when no request is running.
  bool isIdle() const;

 private:
  void handleDownload(const std::string& query, const std::string& endpoint,
                      const std::function<void()>& completionHandler, const std::string* location,
                      const HTTPResponse* response, const Error* error);
  void alertFromClientThread(const std::string& messageText);

  // Shared with the tasks sent to the main thread, which may outlive the delegate: a client
  // thread waiting for its alert is let go when the delegate closes.
  struct Hops {
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
  };

  std::shared_ptr<BRVApplicationUserInterface> userInterface_;
  std::shared_ptr<Hops> hops_ = std::make_shared<Hops>();
  std::atomic<bool> closing_{false};
  mutable std::mutex mutex_;
  // One client per query; finished ones are dropped when the next query starts.
  std::vector<std::unique_ptr<HTTPClient>> clients_;
};
