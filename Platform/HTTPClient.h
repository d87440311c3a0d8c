#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Error.h"
#include "Platform/HTTPResponse.h"

using HTTPHeaderFieldList = std::vector<std::pair<std::string, std::string>>;

// How a client sends its requests.
struct HTTPClientConfiguration {
  // Sent with every request, in this order, before the request's own fields. A field given
  // here replaces the one the client would send itself (Accept, User-Agent); Host stays.
  HTTPHeaderFieldList additionalHeaders;
  // Seconds the connection may stay silent (also the connect time-out unless
  // connectTimeout is set).
  double requestTimeout = 60.0;
  // Seconds a connection may take to be made; 0 leaves it to the request time-out.
  double connectTimeout = 0.0;
  // Seconds the whole transfer may take, redirects included.
  double resourceTimeout = 60.0;
  long maximumConnectionsPerHost = 1;
  // Bytes a body may have; a longer one fails the request. 0: no limit.
  uint64_t maximumBodySize = 0;
  // Redirects followed before the request fails.
  long maximumRedirects = 16;

  // No additional headers, time-outs of 60 seconds, one connection per host.
  static HTTPClientConfiguration defaultConfiguration() { return {}; }
};

// Whether a synchronous request may be answered from the process's URL cache.
enum class HTTPCachePolicy {
  ReloadIgnoringCacheData,
  // A stored answer is used whatever its age; only without one is the network asked, and
  // that answer is stored.
  ReturnCacheDataElseLoad,
};

struct HTTPRequest {
  std::string URL;
  HTTPHeaderFieldList headerFields;
  HTTPCachePolicy cachePolicy = HTTPCachePolicy::ReloadIgnoringCacheData;
};

// An HTTP client for GET requests over http and https only, also after a redirect (any
// other scheme fails the request), with TLS peers and host names verified. Redirects are
// followed. Asynchronous tasks run one after the other on the client's own worker thread,
// which also runs their completions; so a client never holds more than one connection.
// Synchronous requests run on the caller's thread.
class HTTPClient {
 public:
  // Gets the downloaded body's path (a private file in the temporary folder, removed when
  // the completion returns), or none; the response, or none when no response arrived; and
  // the error, or none. A response comes with a body; an error comes alone.
  using DownloadCompletion = std::function<void(const std::string* location,
                                                const HTTPResponse* response,
                                                const Error* error)>;

  explicit HTTPClient(HTTPClientConfiguration configuration =
                          HTTPClientConfiguration::defaultConfiguration());
  // Cancels what has not finished (their completions get the cancellation error) and waits
  // for the worker. Must not run on the worker thread, that is inside a completion.
  ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  const HTTPClientConfiguration& configuration() const { return configuration_; }

  // Queues a GET whose body is streamed to a file; returns at once.
  void downloadTaskWithRequest(HTTPRequest request, DownloadCompletion completion);

  // A GET on the calling thread with the body in memory. None, with the error, when no
  // response arrived. Requests that allow it are answered from the URL cache (downloads
  // always load).
  std::optional<HTTPResponse> sendSynchronousRequest(const HTTPRequest& request,
                                                     std::string* body, Error* error) const;

  // The process's URL cache, in memory: successful (2xx) answers of requests that allow
  // caching, unless the answer says "no-store"; keyed by URL and request fields, oldest
  // dropped first beyond a few megabytes.
  static void removeAllCachedResponses();

  // Fails the running task and every queued one with the cancellation error.
  void invalidateAndCancel();
  // True when no task is queued or running.
  bool isIdle() const;

 private:
  struct Task {
    HTTPRequest request;
    DownloadCompletion completion;
  };
  void run();

  HTTPClientConfiguration configuration_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::thread worker_;
};

inline constexpr std::string_view kHTTPErrorDomain = "us.ombrel.platform.http";
// The code of a task failed by invalidateAndCancel; other codes are libcurl's.
inline constexpr long kHTTPErrorCancelled = -999;
// The code of a request whose body exceeded maximumBodySize.
inline constexpr long kHTTPErrorBodyTooLarge = -1000;
