/*
 * Sends SPARQL queries over HTTP and turns accepted answers into temporary files that the user
 * interface opens. A query is checked and built into a URL on the caller's thread, downloaded by a
 * client of its own, then checked, tagged and copied on that client's thread; opening the document
 * and showing a refusal are passed to the main thread. The client list is guarded by one mutex,
 * and a separate shared block lets client threads wait for an alert without hanging shutdown. The
 * endpoint, query and response headers travel both in the answer and as extended attributes of the
 * file.
 */
#include "Fennow/BRVSPARQLApplicationDelegate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Error.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/FileHandle.h"
#include "Platform/Format.h"
#include "Platform/JSONWriter.h"
#include "Platform/TemporaryDirectory.h"
#include "Platform/Text.h"
#include "Platform/UUID.h"
#include "Quarvex/QVXVersion.h"

namespace {

// Serves both as the Accept header sent and as the type an answer is checked against, so the two
// cannot drift apart.
constexpr std::string_view kResultsMediaType = "application/sparql-results+xml";
constexpr std::string_view kTemporaryFileErrorDomain = "us.ombrel.fennow.temporary-file";

// Explicit ranges keep these tests independent of the locale and well defined for negative char
// values, which the <cctype> functions do not accept.
bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Expects a character that passed isHexDigit(); anything that is neither a digit nor A to F is
// computed as if it were a to f.
int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

bool isUnreserved(char c) {
  return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The characters a URI may hold as they are (RFC 3986: unreserved and reserved).
bool isURICharacter(char c) {
  // "%" is left out on purpose: the caller handles it separately, since it is valid only in front
  // of two hexadecimal digits.
  return isUnreserved(c) || std::string_view(":/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// URLs are often typed or pasted with blanks around them, which are not part of them
// (RFC 3986, Appendix C).
std::string_view trimmedEndpoint(std::string_view endpoint) {
  auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!endpoint.empty() && isBlank(endpoint.front())) endpoint.remove_prefix(1);
  while (!endpoint.empty() && isBlank(endpoint.back())) endpoint.remove_suffix(1);
  return endpoint;
}

// A "file://" URL's path, or the string itself when it is a plain path.
std::string pathOfFile(const std::string& file) {
  constexpr std::string_view kFileScheme = "file://";
  // A plain path is returned without decoding, so a file whose name really contains "%20" is still
  // found.
  if (!startsWith(file, kFileScheme)) return file;
  std::string_view rest = std::string_view(file).substr(kFileScheme.size());
  if (startsWith(rest, "localhost/")) rest.remove_prefix(9);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Only a complete escape is decoded: "/a%20b" gives "/a b", while a trailing "%2" is copied as
    // it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && isHexDigit(rest[i + 1]) &&
        isHexDigit(rest[i + 2])) {
      path.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path;
}

// Deletes a temporary file at the latest when the last holder lets go of it.
class TemporaryFileRemover {
 public:
  explicit TemporaryFileRemover(std::string path) : path_(std::move(path)) {}
  ~TemporaryFileRemover() { remove(); }
  // Two copies would both delete the same path, so holders share one object through a shared_ptr
  // instead.
  TemporaryFileRemover(const TemporaryFileRemover&) = delete;
  TemporaryFileRemover& operator=(const TemporaryFileRemover&) = delete;
  void remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    // The empty path makes a second call, such as the one from the destructor, do nothing, so a
    // file created later under the same name is not deleted.
    path_.clear();
  }

 private:
  std::string path_;
};

}  // namespace

BRVSPARQLApplicationDelegate::BRVSPARQLApplicationDelegate(
    std::shared_ptr<BRVApplicationUserInterface> userInterface)
    : userInterface_(std::move(userInterface)) {}

// The order matters. Waiting client threads are released before their clients are destroyed,
// because destroying a client joins its thread; a thread still waiting for an alert that the main
// thread has to show would otherwise block a destructor running on that main thread forever.
BRVSPARQLApplicationDelegate::~BRVSPARQLApplicationDelegate() {
  closing_.store(true);
  {
    // Setting the flag under the mutex keeps a waiter from missing the notification between
    // testing its condition and going to sleep.
    std::lock_guard lock(hops_->mutex);
    hops_->closing = true;
  }
  hops_->changed.notify_all();
  std::vector<std::unique_ptr<HTTPClient>> clients;
  {
    // The clients are moved out so that the joins below run without holding the mutex.
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  // All are cancelled before the first is waited for, so their shutdowns overlap instead of adding
  // up.
  for (auto& client : clients) client->invalidateAndCancel();
  clients.clear();  // waits for each client's thread
}

std::string BRVSPARQLApplicationDelegate::encodeURIString(std::string_view string) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  // Three output characters per byte is the worst case, so the string does not grow while it is
  // filled.
  encoded.reserve(string.size() * 3);
  for (char c : string) {
    if (isUnreserved(c)) {
      encoded.push_back(c);
    } else {
      // Going through unsigned char keeps bytes above 0x7F from giving a negative index. "é" is C3
      // A9 in UTF-8 and becomes "%C3%A9"; a blank becomes "%20", not "+".
      const auto byte = static_cast<unsigned char>(c);
      encoded.push_back('%');
      encoded.push_back(kDigits[byte >> 4]);
      encoded.push_back(kDigits[byte & 0x0F]);
    }
  }
  return encoded;
}

bool BRVSPARQLApplicationDelegate::setExtendedAttributeValue(const std::string& value,
                                                             const std::string& forKey,
                                                             const std::string& onFile) const {
  return setExtendedAttribute(pathOfFile(onFile), forKey, value);
}

std::optional<std::string> BRVSPARQLApplicationDelegate::queryURLWithEndpoint(
    std::string_view endpoint, std::string_view query, std::string* alertText) {
  // Callers may pass no alertText; when a URL is returned, the string is left untouched.
  auto refuse = [&](std::string text) -> std::optional<std::string> {
    if (alertText) *alertText = std::move(text);
    return std::nullopt;
  };
  endpoint = trimmedEndpoint(endpoint);
  if (endpoint.empty()) return refuse(stringWithFormat("%@", "No endpoint URL given."));

  // scheme ":" "//" authority, where the scheme is letters, digits, "+", "-", ".".
  size_t colon = endpoint.find(':');
  // Only the syntax counts here, so "example.org:8080/sparql" has the scheme "example.org" and
  // gets the message about http and https, while "example.org/sparql" has no colon and is reported
  // as not valid.
  bool hasScheme = colon != std::string_view::npos && colon > 0 && isAsciiAlpha(endpoint[0]);
  for (size_t i = 0; hasScheme && i < colon; ++i) {
    const char c = endpoint[i];
    hasScheme = isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  }
  if (hasScheme) {
    const std::string_view scheme = endpoint.substr(0, colon);
    if (!equalsIgnoringAsciiCase(scheme, "http") && !equalsIgnoringAsciiCase(scheme, "https")) {
      return refuse(stringWithFormat("Only http and https endpoint URLs can be queried: %@",
                                     std::string(endpoint)));
    }
  }
  const std::string invalid =
      stringWithFormat("The endpoint URL is not a valid URL: %@", std::string(endpoint));
  if (!hasScheme) return refuse(invalid);

  // Nothing is repaired: a blank inside, a non-ASCII byte or a "%" without two hexadecimal digits
  // refuses the whole endpoint. The query is not affected, as it is encoded separately.
  for (size_t i = 0; i < endpoint.size(); ++i) {
    const char c = endpoint[i];
    if (c == '%') {
      if (i + 2 >= endpoint.size() || !isHexDigit(endpoint[i + 1]) ||
          !isHexDigit(endpoint[i + 2])) {
        return refuse(invalid);
      }
      i += 2;
    } else if (!isURICharacter(c)) {
      return refuse(invalid);
    }
  }

  std::string_view rest = endpoint.substr(colon + 1);
  if (!startsWith(rest, "//")) return refuse(invalid);
  rest.remove_prefix(2);
  // Without a path, query or fragment this is npos, and the authority is all of the rest.
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  // User information is skipped for the checks only; the URL is built from the endpoint and keeps
  // it.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // A bracketed IPv6 address contains colons itself, so the port is looked for after the "]". For
  // "[::1]:8080" the host is "[::1]" and the authority shrinks to ":8080". After all three
  // branches the authority holds just the colon and port, or nothing.
  if (startsWith(authority, "[")) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return refuse(invalid);
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return refuse(invalid);
  } else if (size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    authority.remove_prefix(portColon);
  } else {
    authority = {};
  }
  const bool bracketed = startsWith(host, "[");
  if (host.empty() || (!bracketed && host.find_first_of("[]") != std::string_view::npos)) {
    return refuse(invalid);
  }
  if (!authority.empty()) {  // ":" and the port
    // A colon with no digits after it passes, since RFC 3986 allows an empty port.
    for (char c : authority.substr(1)) {
      if (!isAsciiDigit(c)) return refuse(invalid);
    }
  }

  std::string url(endpoint.substr(0, endpoint.find('#')));
  const std::string parameter = "query=" + encodeURIString(query);
  if (url.find('?') == std::string::npos) {
    url += "?" + parameter;
  } else if (url.back() == '?' || url.back() == '&') {
    url += parameter;
  } else {
    url += "&" + parameter;
  }
  return url;
}

std::string BRVSPARQLApplicationDelegate::userAgent(
    const std::optional<std::string>& configuredUserAgent) {
  const std::string token = stringWithFormat("%@/%@", kQuarvexProductName, kQuarvexVersion);
  if (configuredUserAgent) return stringWithFormat("%@ %@", token, *configuredUserAgent);
  return token;
}

HTTPHeaderFieldList BRVSPARQLApplicationDelegate::requestHeaders(
    const HTTPHeaderFieldList& configuredHeaders) {
  std::optional<std::string> configuredAgent;
  // Field names compare without regard to case, and with several User-Agent fields the last one
  // wins. The other configured fields are not carried over.
  for (const auto& [field, value] : configuredHeaders) {
    if (equalsIgnoringAsciiCase(field, "User-Agent")) configuredAgent = value;
  }
  return {{"Accept", std::string(kResultsMediaType)},
          {"User-Agent", userAgent(configuredAgent)},
          {"Accept-Language", "*"}};
}

HTTPClientConfiguration BRVSPARQLApplicationDelegate::clientConfiguration() {
  HTTPClientConfiguration configuration = HTTPClientConfiguration::defaultConfiguration();
  // The default headers are read as the argument before the result replaces them, which is how an
  // agent configured there survives.
  configuration.additionalHeaders = requestHeaders(configuration.additionalHeaders);
  configuration.requestTimeout = 60.0;
  configuration.resourceTimeout = 60.0;
  configuration.maximumConnectionsPerHost = 1;
  return configuration;
}

std::optional<std::string> BRVSPARQLApplicationDelegate::refusalOfAnswer(
    const HTTPResponse* response, const Error* error) {
  // A missing response counts as status 0 and is refused below, so the code after that check can
  // use the response without testing it. Other success codes, such as 204, are refused too.
  const long status = response ? response->statusCode() : 0;
  if (status != 200) {
    logFormat("Expecting a 200 response, but got %03ld...", status);
    std::string reason;
    if (response) {
      reason = HTTPResponse::localizedStringForStatusCode(status);
    } else {
      reason = error ? error->description() : std::string("no response");
    }
    return stringWithFormat("SPARQL HTTP error: %@", reason);
  }
  const std::optional<std::string> contentType = response->valueForHTTPHeaderField("Content-Type");
  if (contentType) {
    logFormat("got response with content type %@", *contentType);
  } else {
    logFormat("got response with content type %@", nullptr);
  }
  if (!contentType) {
    return stringWithFormat("SPARQL HTTP error: %@", "No content-type in response header.");
  }
  // The media type itself, not a longer one that merely begins with it; any parameters
  // (a charset) may follow. Media types compare without regard to case.
  const std::string_view type(*contentType);
  // The size test comes first so that the later index stays in range.
  // "application/sparql-results+xml; charset=utf-8" passes; "application/sparql-results+xmlx" does
  // not, because the character after the type must be a blank, a tab or a semicolon.
  const bool accepted = type.size() >= kResultsMediaType.size() &&
                        equalsIgnoringAsciiCase(type.substr(0, kResultsMediaType.size()),
                                                kResultsMediaType) &&
                        (type.size() == kResultsMediaType.size() ||
                         std::string_view(" \t;").find(type[kResultsMediaType.size()]) !=
                             std::string_view::npos);
  if (!accepted) {
    return stringWithFormat("SPARQL HTTP error: %@",
                            stringWithFormat("Unexpected content-type: %@.", *contentType));
  }
  return std::nullopt;
}

std::string BRVSPARQLApplicationDelegate::responseHeaderJSON(const HTTPResponse& response) {
  // The ordered object keeps the fields in the order the response lists them instead of sorting by
  // name.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [field, value] : response.allHeaderFields()) fields[field] = value;
  return JSONWriter::stringWithJSONObject(fields, JSONWriter::Options::PrettyPrinted);
}

std::optional<std::string> BRVSPARQLApplicationDelegate::copyToTemporaryResultsFile(
    const std::string& source, Error* error) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Error::set(error, std::string(kTemporaryFileErrorDomain), errno,
               stringWithFormat("cannot read %@: %@", source, std::strerror(errno)));
    return std::nullopt;
  }
  // A name that exists already is never reused: the file must be ours alone.
  std::string path;
  int out = -1;
  // Only a name collision is worth another UUID; any other error, such as a missing folder or a
  // full disk, would just repeat and ends the loop at once.
  for (int attempt = 0; attempt < 8 && out < 0; ++attempt) {
    path = temporaryDirectory() + "/" +
           stringWithFormat("%@-%@.srx", "sparql-result", UUID::UUIDWithRandom().UUIDString());
    // O_EXCL makes the call fail if anything, even a symbolic link, already has the name, and mode
    // 0600 applies from the moment the file exists.
    out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    // Saved before the source is closed, since close() may overwrite errno.
    const int code = errno;
    ::close(in);
    Error::set(error, std::string(kTemporaryFileErrorDomain), code,
               stringWithFormat("cannot create %@: %@", path, std::strerror(code)));
    return std::nullopt;
  }

  Error failure;
  bool copied = true;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(in, chunk, sizeof chunk);
    // A signal arriving before any data was read is no failure; the read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = Error(std::string(kTemporaryFileErrorDomain), errno,
                      stringWithFormat("cannot read %@: %@", source, std::strerror(errno)));
      copied = false;
      break;
    }
    if (got == 0) break;
    if (!writeAllToFileDescriptor(out, std::string_view(chunk, static_cast<size_t>(got)),
                                  &failure)) {
      copied = false;
      break;
    }
  }
  ::close(in);
  // Some file systems report a failed write only on closing, so the result counts. The descriptor
  // is closed in either case, but an earlier failure keeps its own message.
  if (::close(out) != 0 && copied) {
    failure = Error(std::string(kTemporaryFileErrorDomain), errno,
                    stringWithFormat("cannot write %@: %@", path, std::strerror(errno)));
    copied = false;
  }
  if (!copied) {
    ::unlink(path.c_str());
    if (error) *error = failure;
    return std::nullopt;
  }
  // The copy carries where the answer came from, as the downloaded file does; a file
  // system without extended attributes still gets the answer.
  copyExtendedAttributes(source, path);
  return path;
}

bool BRVSPARQLApplicationDelegate::executeQuery(const std::string& query,
                                                const std::string& atEndpoint,
                                                std::function<void()> withCompletionHandler) {
  std::string alertText;
  auto url = queryURLWithEndpoint(atEndpoint, query, &alertText);
  // The answer's attribute names the endpoint as it was used.
  const std::string endpoint(trimmedEndpoint(atEndpoint));
  if (!url) {
    if (userInterface_) userInterface_->showAlert(alertText);
    return false;
  }

  auto client = std::make_unique<HTTPClient>(clientConfiguration());
  // The callback uses this object from the client's thread. That holds because the destructor
  // joins every listed client before the members go away.
  client->downloadTaskWithRequest(
      {*url, {}},
      [this, query, endpoint, handler = std::move(withCompletionHandler)](
          const std::string* location, const HTTPResponse* response, const Error* error) {
        handleDownload(query, endpoint, handler, location, response, error);
      });

  // The new client is listed only now that its task is queued, so it is never taken for a
  // finished one.
  std::vector<std::unique_ptr<HTTPClient>> finished;
  {
    // Idle clients are only moved aside under the lock and destroyed after it, so joining their
    // threads does not hold up isIdle(). The last finished client therefore stays listed until
    // another query starts.
    std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->isIdle()) {
        finished.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
    clients_.push_back(std::move(client));
  }
  finished.clear();  // joins threads that have nothing left to do
  return true;
}

// Runs on the client's thread. Each early return leaves the completion handler uncalled.
void BRVSPARQLApplicationDelegate::handleDownload(const std::string& query,
                                                  const std::string& endpoint,
                                                  const std::function<void()>& completionHandler,
                                                  const std::string* location,
                                                  const HTTPResponse* response,
                                                  const Error* error) {
  if (closing_.load()) return;
  if (auto refusal = refusalOfAnswer(response, error)) {
    alertFromClientThread(*refusal);
    return;
  }
  if (!location) return;  // a response always comes with its body

  BRVEndpointAnswer answer;
  answer.endpointURL = endpoint;
  answer.query = query;
  // The response cannot be null here, because refusalOfAnswer() returns a text for a missing one.
  answer.responseHeaders = responseHeaderJSON(*response);
  // Where the answer came from travels with the file; without extended attributes it still
  // opens.
  setExtendedAttributeValue(endpoint, kEndpointURLExtendedAttr, *location);
  setExtendedAttributeValue(query, kSPARQLQueryExtendedAttr, *location);
  setExtendedAttributeValue(answer.responseHeaders, kEndpointHTTPResponseHeaderExtendedAttr,
                            *location);
  logFormat("got response data %@", stringWithFormat("file://%@", *location));

  Error copyError;
  // Has to follow the tagging above, because the copy takes its extended attributes from the
  // downloaded file.
  auto copy = copyToTemporaryResultsFile(*location, &copyError);
  if (!copy) {
    logFormat("%@", copyError.description());
    alertFromClientThread(stringWithFormat("Failed to keep the SPARQL results: %@",
                                           copyError.description()));
    return;
  }
  answer.path = *copy;
  // With no user interface nobody would take over the copy, so it is deleted here.
  if (!userInterface_) {
    ::unlink(answer.path.c_str());
    return;
  }
  // Holds nothing of the delegate: the task may run after it is gone. The copy goes once
  // the document has read it, and also when the task is dropped without running.
  auto copyRemover = std::make_shared<TemporaryFileRemover>(answer.path);
  // The remover was built from the path before the answer is moved into the task. Inside the task,
  // the document is opened before its file is deleted, and the handler runs last.
  userInterface_->performOnMainThread([userInterface = userInterface_, answer = std::move(answer),
                                       completionHandler, copyRemover] {
    userInterface->openUntitledResultsDocument(answer);
    copyRemover->remove();
    if (completionHandler) completionHandler();
  });
}

// Must not run on the main thread: it blocks until a task there has finished.
void BRVSPARQLApplicationDelegate::alertFromClientThread(const std::string& messageText) {
  if (!userInterface_ || closing_.load()) return;
  // The alert is modal for the request too: this thread waits until it is dismissed, or
  // until the delegate closes, whichever comes first.
  auto dismissed = std::make_shared<bool>(false);
  // The task holds the shared block and the user interface instead of this object, which may be
  // gone by the time it runs.
  userInterface_->performOnMainThread(
      [userInterface = userInterface_, hops = hops_, dismissed, messageText] {
        {
          // The mutex is released before the alert opens; holding it while the alert is up would
          // block the destructor, which needs it to announce closing.
          std::lock_guard lock(hops->mutex);
          if (hops->closing) return;
        }
        userInterface->showAlert(messageText);
        {
          std::lock_guard lock(hops->mutex);
          *dismissed = true;
        }
        hops->changed.notify_all();
      });
  std::unique_lock lock(hops_->mutex);
  // The condition is tested before sleeping, so an alert dismissed before this line is reached is
  // not missed. If the task returns early because of closing, dismissed stays false and the
  // closing flag ends the wait.
  hops_->changed.wait(lock, [&] { return *dismissed || hops_->closing; });
}

bool BRVSPARQLApplicationDelegate::isIdle() const {
  std::lock_guard lock(mutex_);
  // Finished clients that are still listed do not count as running, and an empty list is idle.
  for (const auto& client : clients_) {
    if (!client->isIdle()) return false;
  }
  return true;
}
