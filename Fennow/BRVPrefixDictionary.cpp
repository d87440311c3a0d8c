/*
 * Serves the prefix list from three sources in turn: the cache file, read again at each request,
 * the list held in memory from this run's download, and the registry. A request that starts the
 * download returns at once with nothing; the client's thread later parses the answer, writes the
 * cache file and publishes the list under the mutex. That mutex guards the overrides, the lists,
 * the flags and the client, and is not recursive, so methods that lock it are called before it is
 * taken.
 */
#include "Fennow/BRVPrefixDictionary.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Platform/Error.h"
#include "Platform/FileHandle.h"
#include "Platform/Format.h"
#include "Platform/HTTPClient.h"
#include "Platform/JSONWriter.h"
#include "Platform/Log.h"
#include "Platform/Regex.h"
#include "Platform/UserDefaults.h"
#include "Platform/XDGDirectories.h"
#include "Quarvex/Utilities/QVXMutableURLRequest.h"

namespace {

constexpr const char* kCacheFolderName = "us.ombrel.Fennow";
constexpr const char* kProductName = "Fennow";
constexpr const char* kProductVersion = "v0.0.1-9-gb3d5e20";

// Creates every missing folder of the path; the last one gets `mode`.
bool makeFolders(const std::string& path, mode_t mode) {
  // Starting at 1 skips the root slash: for "/home/u/.cache/x" this makes "/home", "/home/u" and
  // "/home/u/.cache", and the last folder follows after the loop.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string parent = path.substr(0, slash);
    // Missing XDG base folders are made private, as the base-directory rules ask.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  // EEXIST also comes back for a plain file, so the type is checked; errno is set because the
  // caller logs it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

BRVPrefixDictionary& BRVPrefixDictionary::shared() {
  // Destroyed at exit, which stops a download that is still running.
  static BRVPrefixDictionary dictionary;
  return dictionary;
}

BRVPrefixDictionary::BRVPrefixDictionary() = default;

BRVPrefixDictionary::~BRVPrefixDictionary() {
  std::unique_ptr<HTTPClient> client;
  {
    // The client is taken out under the lock but cancelled and destroyed outside it: the
    // download's handler needs the same mutex, and waiting for its thread while holding it would
    // deadlock.
    std::lock_guard lock(mutex_);
    client = std::move(client_);
  }
  if (client) client->invalidateAndCancel();
  client.reset();  // waits for its thread
}

void BRVPrefixDictionary::setCacheDirectory(std::string folder) {
  std::lock_guard lock(mutex_);
  cacheFolderOverride_ = std::move(folder);
}

void BRVPrefixDictionary::setRegistryURL(std::string url) {
  std::lock_guard lock(mutex_);
  registryURLOverride_ = std::move(url);
}

// An empty override or setting counts as unset.
std::string BRVPrefixDictionary::registryURL() const {
  {
    std::lock_guard lock(mutex_);
    if (!registryURLOverride_.empty()) return registryURLOverride_;
  }
  std::optional<std::string> configured =
      UserDefaults::standardUserDefaults().stringForKey(kRegistryURLKey);
  return configured && !configured->empty() ? *configured : std::string(kDefaultRegistryURL);
}

std::optional<std::string> BRVPrefixDictionary::cacheDirectory() const {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    folder = cacheFolderOverride_;
  }
  if (folder.empty()) folder = xdgCacheHome() + "/" + kCacheFolderName;
  if (!makeFolders(folder, 0750)) {
    logMessage(stringWithFormat("Failed to create cache directory: %@", std::strerror(errno)));
    return std::nullopt;
  }
  return folder;
}

std::optional<BRVPrefixMap> BRVPrefixDictionary::prefixesFromJSON(std::string_view text,
                                                                  std::string_view source) {
  // Without exceptions, malformed text yields a discarded value, which is not an object and so
  // fails the test below. An empty object passes and gives an empty list, which is still a result.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  bool usable = parsed.is_object();
  for (auto it = parsed.begin(); usable && it != parsed.end(); ++it)
    usable = it.value().is_string();
  if (!usable) {
    logMessage(stringWithFormat("Ignoring the prefix list from %@: not a JSON object of strings",
                                std::string(source)));
    return std::nullopt;
  }
  // Read again in document order, which the plain object does not keep.
  nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text, nullptr, false);
  BRVPrefixMap prefixes;
  for (auto it = ordered.begin(); it != ordered.end(); ++it)
    prefixes[it.key()] = it.value().get<std::string>();
  return prefixes;
}

std::optional<BRVPrefixMap> BRVPrefixDictionary::loadCachedPrefixes() const {
  std::optional<std::string> folder = cacheDirectory();
  if (!folder) return std::nullopt;
  std::string path = *folder + "/" + kCacheFileName;
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  std::string text;
  if (!readFileContents(path, text)) return std::nullopt;
  return prefixesFromJSON(text, path);
}

bool BRVPrefixDictionary::storeCachedPrefixes(const BRVPrefixMap& prefixes) const {
  std::optional<std::string> folder = cacheDirectory();
  if (!folder) return false;
  std::string json;
  try {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [prefix, space] : prefixes) object[prefix] = space;
    json = JSONWriter::stringWithJSONObject(object, JSONWriter::Options::PrettyPrinted);
  } catch (const std::exception& failure) {
    logMessage(stringWithFormat("Error writing prefixes cache file: %@", failure.what()));
    return false;
  }
  const std::string path = *folder + "/" + kCacheFileName;
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces the cache in one step; a reader sees the old list or the new one, not half of one.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    logMessage(stringWithFormat("Failed to open prefix cache file for writing: %@",
                                std::strerror(errno)));
    return false;
  }
  Error error;
  bool written = ::fchmod(fd, 0640) == 0 && writeAllToFileDescriptor(fd, json, &error);
  // A failed fchmod leaves the error empty, so errno fills it in before close can change it.
  if (!written && error.description().empty()) error = Error("posix", errno, std::strerror(errno));
  // Close can report a delayed write error, but an earlier failure keeps its own message.
  if (::close(fd) != 0 && written) {
    written = false;
    error = Error("posix", errno, std::strerror(errno));
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = Error("posix", errno, std::strerror(errno));
  }
  if (!written) {
    ::unlink(temporary.c_str());
    logMessage(stringWithFormat("Error writing prefixes cache file: %@", error.description()));
    return false;
  }
  return true;
}

std::optional<BRVPrefixMap> BRVPrefixDictionary::loadPrefixDictionary() {
  std::optional<BRVPrefixMap> cached = loadCachedPrefixes();
  // registryURL() takes the mutex itself, so it has to run before the lock below; with a cached
  // list the address is not needed.
  std::string registry = cached ? std::string() : registryURL();
  std::lock_guard lock(mutex_);
  slot_ = std::move(cached);
  if (!slot_) {
    // A failed download leaves downloaded_ empty while downloadStarted_ stays true, so later
    // requests return nothing rather than try again, unless a cache file turns up.
    if (downloaded_)
      slot_ = downloaded_;
    else if (!downloadStarted_)
      startDownload(std::move(registry));
  }
  return slot_;
}

void BRVPrefixDictionary::startDownload(std::string base) {
  // Called with the lock held.
  downloadStarted_ = true;
  downloadRunning_ = true;
  while (!base.empty() && base.back() == '/') base.pop_back();
  QVXMutableURLRequest request = QVXMutableURLRequest::requestWithURL(base + kRegistryPath);
  request.addUserAgentTokenName(kProductName, kProductVersion);
  request.setValueForHTTPHeaderField("text/json", "Accept");

  HTTPClientConfiguration configuration = HTTPClientConfiguration::defaultConfiguration();
  // A machine without network must never wait long for this.
  configuration.connectTimeout = 10.0;
  configuration.requestTimeout = 60.0;
  configuration.resourceTimeout = 60.0;
  client_ = std::make_unique<HTTPClient>(configuration);
  client_->downloadTaskWithRequest(
      std::move(request), [this, url = base + kRegistryPath](const std::string* location,
                                                              const HTTPResponse* response,
                                                              const Error*) {
        // Runs on the client's thread. No file, a status outside 200 to 299, an unreadable file or
        // a bad list all leave this empty.
        std::optional<BRVPrefixMap> prefixes;
        std::string body;
        if (location && response && response->statusCode() >= 200 &&
            response->statusCode() <= 299 && readFileContents(*location, body))
          prefixes = prefixesFromJSON(body, url);
        // Stored before the lock is taken, since cacheDirectory() locks the same mutex. The result
        // can be ignored because the list is kept in downloaded_ as well.
        if (prefixes) storeCachedPrefixes(*prefixes);
        {
          std::lock_guard lock(mutex_);
          downloaded_ = std::move(prefixes);
          downloadRunning_ = false;
        }
        finished_.notify_all();
      });
}

bool BRVPrefixDictionary::downloadStarted() const {
  std::lock_guard lock(mutex_);
  return downloadStarted_;
}

bool BRVPrefixDictionary::waitUntilDownloadFinished(double seconds) {
  // The predicate is tested first, so this returns at once when nothing runs, and again after each
  // wake-up; false means the time ran out.
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return !downloadRunning_; });
}

std::vector<std::string> BRVPrefixDictionary::completionsForWord(
    std::string_view word, const std::optional<BRVPrefixMap>& prefixes) {
  // Only a whole word ending in its one colon passes: "foaf:" is looked up as "foaf", while "foaf"
  // and "foaf:name" give nothing.
  if (!Regex::shared("^(\\w+):$").matchesEntirely(word)) return {};
  if (!prefixes) return {};
  std::string prefix(word.substr(0, word.find(':')));
  auto it = prefixes->find(prefix);
  if (it == prefixes->end()) return {};
  return {stringWithFormat(" <%@>\n", it->second)};
}
