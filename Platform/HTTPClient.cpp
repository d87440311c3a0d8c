/*
 * Runs HTTP GETs through libcurl, either one after another on a worker thread that writes bodies
 * to temporary files, or on the caller's thread into memory. Both ways set up a `Transfer` and
 * pass it to `perform`, whose callbacks get body bytes, header lines and progress through that
 * struct. The client's mutex guards the queue and the running and stopping flags, while the
 * cancellation flag is atomic so that a transfer can poll it without the lock. Synchronous
 * requests that ask for it go through a cache shared by the process, which has its own mutex.
 */
#include "Platform/HTTPClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Platform/TemporaryDirectory.h"
#include "Platform/Text.h"

namespace {

// Clients may be constructed on several threads at once; `call_once` makes the others wait until
// the global set-up has finished.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, shared between `perform` and the libcurl callbacks. The flags record why
// a callback stopped the transfer, since libcurl's own code for a refused write doesn't tell the
// cases apart.
struct Transfer {
  // Where the body goes: a file or memory.
  int fd = -1;
  std::string* body = nullptr;
  bool writeFailed = false;
  uint64_t limit = 0;  // 0: none
  uint64_t received = 0;
  bool tooLarge = false;
  const std::atomic<bool>* cancelled = nullptr;
  HTTPResponse::HeaderFields headers;
  // Key, as spelled in `headers`, of the field that a folded line would continue.
  std::string lastField;
};

// Takes one piece of the body. libcurl expects the full length back and treats another count as a
// write error, so both failure paths set their flag before returning 0.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // Counted before anything is stored: with a limit of 100 and 90 bytes received, a piece of 20
  // makes 110 and is refused whole.
  transfer->received += length;
  if (transfer->limit && transfer->received > transfer->limit) {
    transfer->tooLarge = true;
    return 0;  // makes libcurl fail the transfer
  }
  // Memory takes precedence; the descriptor is used only when no string was set.
  if (transfer->body) {
    transfer->body->append(data, length);
    return length;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t written = ::write(transfer->fd, data + done, length - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      transfer->writeFailed = true;
      return 0;  // makes libcurl fail the transfer
    }
    done += static_cast<size_t>(written);
  }
  return length;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Gets one header line per call, line ending included. It returns the full length even for lines
// it ignores, because a different count would fail the transfer.
size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  if (startsWith(line, "HTTP/")) {
    // A new response (after a redirect or an interim answer): its fields replace the old.
    transfer->headers.clear();
    transfer->lastField.clear();
    return length;
  }
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    // An obsolete folded continuation of the previous field.
    auto it = transfer->headers.find(transfer->lastField);
    if (it != transfer->headers.end()) {
      std::string_view more = trimmed(line);
      if (!more.empty()) {
        it.value().push_back(' ');
        it.value().append(more);
      }
    }
    return length;
  }
  size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is passed over here.
  if (colon == std::string_view::npos) return length;
  std::string field(trimmed(line.substr(0, colon)));
  std::string value(trimmed(line.substr(colon + 1)));
  if (field.empty()) return length;
  // Repeated fields are one field whose values are joined; matched without regard to case.
  for (auto it = transfer->headers.begin(); it != transfer->headers.end(); ++it) {
    if (equalsIgnoringAsciiCase(it->first, field)) {
      // "Accept: a" followed by "accept: b" becomes one field "Accept" with the value "a, b".
      it.value().append(", ").append(value);
      // Keeps the stored spelling, not the one just received, because the folded-line lookup goes
      // by this key.
      transfer->lastField = it->first;
      return length;
    }
  }
  transfer->headers.insert({field, value});
  transfer->lastField = field;
  return length;
}

// Called by libcurl during the transfer; a non-zero answer aborts it with
// CURLE_ABORTED_BY_CALLBACK, which `perform` reports as a cancellation. Without a flag the
// transfer can't be cancelled.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->cancelled && transfer->cancelled->load() ? 1 : 0;
}

// The URL cache of the process.
class URLCache {
 public:
  static URLCache& shared() {
    static URLCache cache;
    return cache;
  }

  // Joins the URL and the request's fields, one per line, in the order given. The same fields in
  // another order or letter case make a different key. The client's additional headers are not
  // part of it.
  static std::string keyOfRequest(const HTTPRequest& request) {
    std::string key = request.URL;
    for (const auto& [field, value] : request.headerFields) key += "\n" + field + ": " + value;
    return key;
  }

  bool find(const std::string& key, HTTPResponse& response, std::string& body) {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.key != key) continue;
      // Copied out while the lock is held, since another thread may drop the entry as soon as it
      // is released.
      response = entry.response;
      body = entry.body;
      return true;
    }
    return false;
  }

  void store(std::string key, const HTTPResponse& response, const std::string& body) {
    if (response.statusCode() < 200 || response.statusCode() > 299) return;
    if (auto control = response.valueForHTTPHeaderField("Cache-Control")) {
      std::string lower;
      // Lowers ASCII letters by hand, independent of the locale, so "No-Store" is recognised as
      // well.
      for (char c : *control) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      if (lower.find("no-store") != std::string::npos) return;
    }
    // One large answer must not push out everything else.
    if (body.size() > kCapacity / 20) return;
    std::lock_guard lock(mutex_);
    // Removes an older answer for the same key first, so a key occurs at most once and `size_`
    // stays the sum of the stored bodies. The new entry goes to the back and counts as the
    // youngest.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key == key) {
        size_ -= it->body.size();
        entries_.erase(it);
        break;
      }
    }
    size_ += body.size();
    entries_.push_back({std::move(key), response, body});
    while (size_ > kCapacity && !entries_.empty()) {
      size_ -= entries_.front().body.size();
      entries_.pop_front();
    }
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    size_ = 0;
  }

 private:
  struct Entry {
    std::string key;
    HTTPResponse response;
    std::string body;
  };
  // Measured in body bytes; keys and headers are not counted. A twentieth of it, the largest body
  // that is stored, is 209,715 bytes.
  static constexpr size_t kCapacity = 4 * 1024 * 1024;
  std::mutex mutex_;
  std::deque<Entry> entries_;
  size_t size_ = 0;
};

// Rounds up so that a tiny positive time-out doesn't become 0, which libcurl takes as not set:
// 0.0004 seconds gives 1. The negated test sends NaN to 0 along with zero and negative values.
long milliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<long>(std::ceil(seconds * 1000.0));
}

// Runs one GET. Fills `response` and answers true when a response arrived with its body.
bool perform(const HTTPClientConfiguration& configuration, const HTTPRequest& request,
             Transfer& transfer, CURL* curl, HTTPResponse& response, Error* error) {
  // Clears the options of the previous request but keeps the handle's live connections, so the
  // worker can reuse them from task to task.
  curl_easy_reset(curl);
  char message[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for time-outs, which would not work in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Peers are verified whatever libcurl's build defaults are.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // `perform` treats running out of redirects like other libcurl failures: the error carries
  // libcurl's code and message.
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, configuration.maximumRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   milliseconds(configuration.connectTimeout > 0 ? configuration.connectTimeout
                                                                 : configuration.requestTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(configuration.resourceTimeout));
  if (configuration.requestTimeout > 0) {
    // Silent for the request time-out: less than one byte per second over that long.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::ceil(configuration.requestTimeout)));
  }
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS,
                   configuration.maximumConnectionsPerHost > 0
                       ? configuration.maximumConnectionsPerHost
                       : 1L);

  curl_slist* fields = nullptr;
  // Adds one field to the list, or silently leaves it out when its name or value holds a forbidden
  // character. A colon is refused in names only, since values may contain one.
  auto addField = [&](const std::pair<std::string, std::string>& field) {
    // Line breaks would let a value add fields of its own.
    if (field.first.find_first_of("\r\n:") != std::string::npos ||
        field.second.find_first_of("\r\n") != std::string::npos) {
      return;
    }
    // "Name;" is libcurl's way to send a field with an empty value.
    std::string line =
        field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
    fields = curl_slist_append(fields, line.c_str());
  };
  for (const auto& field : configuration.additionalHeaders) addField(field);
  for (const auto& field : request.headerFields) addField(field);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);

  transfer.limit = configuration.maximumBodySize;
  // Lets libcurl refuse a body whose announced length is over the limit before it is received.
  // Bodies without an announced length are caught by the count in `writeBody`.
  if (transfer.limit)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // The progress callback, and with it cancellation, works only while NOPROGRESS is 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(curl);
  // The handle outlives this call on the worker, so it must let go of the list before the list is
  // freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(fields);

  if (code != CURLE_OK) {
    // The flag is tested before the code because a refusal by `writeBody` reaches this point as a
    // plain write error.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      Error::set(error, std::string(kHTTPErrorDomain), kHTTPErrorBodyTooLarge,
                 stringWithFormat("the answer is larger than %@ bytes",
                                  formatInteger(static_cast<int64_t>(configuration.maximumBodySize))));
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
      Error::set(error, std::string(kHTTPErrorDomain), kHTTPErrorCancelled, "cancelled");
    } else if (transfer.writeFailed) {
      Error::set(error, std::string(kHTTPErrorDomain), code,
                 stringWithFormat("cannot write the downloaded data: %@", std::strerror(errno)));
    } else {
      // The error buffer has the more specific text when libcurl filled it; otherwise the general
      // text for the code is used.
      std::string description = message[0] ? std::string(trimmed(message))
                                            : std::string(curl_easy_strerror(code));
      Error::set(error, std::string(kHTTPErrorDomain), code, description);
    }
    return false;
  }
  // A status such as 404 also counts as an answer: the transfer itself succeeded, and the caller
  // has to look at the status.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const char* effective = nullptr;
  // The URL of the last request made, which differs from the one asked for after a redirect.
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  response = HTTPResponse(status, effective ? effective : request.URL, std::move(transfer.headers));
  return true;
}

Error cancellationError() {
  return Error(std::string(kHTTPErrorDomain), kHTTPErrorCancelled, "cancelled");
}

}  // namespace

HTTPClient::HTTPClient(HTTPClientConfiguration configuration)
    : configuration_(std::move(configuration)),
      cancelled_(std::make_shared<std::atomic<bool>>(false)) {
  initialiseCurlOnce();
}

// The flags are set under the lock so that the worker can't miss the wake-up between testing its
// condition and going to sleep. The lock is released before the join, because the worker needs it
// to finish.
HTTPClient::~HTTPClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled_->store(true);
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HTTPClient::downloadTaskWithRequest(HTTPRequest request, DownloadCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the same lock that `invalidateAndCancel` takes, so a task is either queued
    // before the cancellation and failed by the worker, or refused here.
    if (!stopping_ && !cancelled_->load()) {
      queue_.push_back({std::move(request), std::move(completion)});
      // The thread is started by the first task; a client used only for synchronous requests has
      // none. It stays joinable until the destructor, so no second one is started.
      if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
      wake_.notify_all();
      return;
    }
  }
  // An invalidated client runs nothing; the completion still hears of it, on the caller's
  // thread since there is no worker to hand it to.
  Error error = cancellationError();
  // Called after the lock is released, so the completion may use the client again without
  // deadlock.
  if (completion) completion(nullptr, nullptr, &error);
}

// The worker's loop: takes tasks in the order queued, runs them without holding the lock, and
// reuses one libcurl handle for them all.
void HTTPClient::run() {
  CURL* curl = curl_easy_init();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means the client is stopping. While tasks remain the loop goes on, so
      // their completions still run, with the cancellation error.
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the removal from the queue, so `isIdle` can't see the task as
      // neither queued nor running.
      running_ = true;
    }

    Error error;
    bool answered = false;
    HTTPResponse response;
    std::string location;
    if (cancelled_->load()) {
      error = cancellationError();
    } else if (!curl) {
      error = Error(std::string(kHTTPErrorDomain), CURLE_FAILED_INIT, "cannot start libcurl");
    } else {
      location = temporaryDirectory() + "/download-XXXXXX";
      // Replaces the X's in `location` itself, which afterwards holds the real path, and creates
      // the file readable and writable by its owner only.
      int fd = ::mkostemp(location.data(), O_CLOEXEC);
      if (fd < 0) {
        error = Error(std::string(kHTTPErrorDomain), CURLE_WRITE_ERROR,
                      stringWithFormat("cannot create a file for the download in %@: %@",
                                       temporaryDirectory(), std::strerror(errno)));
        // No file was made, so the clean-up below must not try to remove one.
        location.clear();
      } else {
        Transfer transfer;
        transfer.fd = fd;
        transfer.cancelled = cancelled_.get();
        answered = perform(configuration_, task.request, transfer, curl, response, &error);
        // Closed before the completion sees the path. Some file systems report a failed write only
        // at this point, so a failed close turns an answer into an error.
        if (::close(fd) != 0 && answered) {
          answered = false;
          error = Error(std::string(kHTTPErrorDomain), CURLE_WRITE_ERROR,
                        stringWithFormat("cannot write the downloaded data: %@",
                                         std::strerror(errno)));
        }
      }
    }
    if (task.completion) {
      if (answered) {
        task.completion(&location, &response, nullptr);
      } else {
        task.completion(nullptr, nullptr, &error);
      }
    }
    // Runs after success and failure alike; a completion that wants to keep the file must move or
    // copy it before it returns.
    if (!location.empty()) ::unlink(location.c_str());
    {
      std::lock_guard lock(mutex_);
      // Cleared after the completion has returned, so `isIdle` is still false inside it.
      running_ = false;
    }
  }
  if (curl) curl_easy_cleanup(curl);
}

// Tries the cache if the request allows it, then runs the transfer on a handle of its own, so that
// calls on different threads share no libcurl handle.
std::optional<HTTPResponse> HTTPClient::sendSynchronousRequest(const HTTPRequest& request,
                                                               std::string* body,
                                                               Error* error) const {
  const bool cached = request.cachePolicy == HTTPCachePolicy::ReturnCacheDataElseLoad;
  if (cached) {
    HTTPResponse response;
    std::string stored;
    // A hit returns without any network access and without looking at the cancellation flag.
    if (URLCache::shared().find(URLCache::keyOfRequest(request), response, stored)) {
      if (body) *body = std::move(stored);
      return response;
    }
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    Error::set(error, std::string(kHTTPErrorDomain), CURLE_FAILED_INIT, "cannot start libcurl");
    return std::nullopt;
  }
  // Collected apart from the caller's string, which therefore keeps its old content when the
  // request fails.
  std::string received;
  Transfer transfer;
  transfer.body = &received;
  transfer.cancelled = cancelled_.get();
  HTTPResponse response;
  bool answered = perform(configuration_, request, transfer, curl, response, error);
  curl_easy_cleanup(curl);
  if (!answered) return std::nullopt;
  // Must come before the body is moved to the caller below, or an empty body would be stored.
  if (cached) URLCache::shared().store(URLCache::keyOfRequest(request), response, received);
  if (body) *body = std::move(received);
  return response;
}

void HTTPClient::removeAllCachedResponses() { URLCache::shared().clear(); }

// Raises the flag that running transfers poll, synchronous ones included. It is not lowered again,
// so the client takes no further downloads. Returns without waiting for the tasks to fail.
void HTTPClient::invalidateAndCancel() {
  std::lock_guard lock(mutex_);
  cancelled_->store(true);
}

// Both are read under one lock, which gives a consistent answer for that moment; synchronous
// requests don't count.
bool HTTPClient::isIdle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !running_;
}
