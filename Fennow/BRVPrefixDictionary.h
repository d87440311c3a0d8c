#pragma once

#include <tsl/ordered_map.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HTTPClient;

// Prefix (without colon) to namespace IRI, in the order of the registry's list.
using BRVPrefixMap = tsl::ordered_map<std::string, std::string>;

// The namespace prefixes that the editor completes: read from "Prefixes.json" in the cache
// folder "$XDG_CACHE_HOME/us.ombrel.Fennow" at every request, and downloaded from the prefix
// registry at most once per run when no usable cache exists. The download never blocks the
// caller: it runs on a thread of its own with time-outs, and a request made before it has
// finished finds nothing. A list downloaded in this run stays available for the run even
// when the cache cannot be written or read back.
class BRVPrefixDictionary {
 public:
  // The settings key of the registry's base URL and its default, the public registry.
  static constexpr const char* kRegistryURLKey = "prefixRegistryURL";
  static constexpr const char* kDefaultRegistryURL = "http://prefix.cc";
  static constexpr const char* kRegistryPath = "/popular/all.file.json";
  static constexpr const char* kCacheFileName = "Prefixes.json";

  // The one dictionary of the program.
  static BRVPrefixDictionary& shared();

  BRVPrefixDictionary();
  // Cancels a download still running and waits for its thread.
  ~BRVPrefixDictionary();
  BRVPrefixDictionary(const BRVPrefixDictionary&) = delete;
  BRVPrefixDictionary& operator=(const BRVPrefixDictionary&) = delete;

  // In place of the XDG cache folder and of the registry setting (tests, scripts).
  void setCacheDirectory(std::string folder);
  void setRegistryURL(std::string url);
  // The registry's base URL: the one set here, else the setting, else the default.
  std::string registryURL() const;

  // The cached list, else the list downloaded in this run, else nothing; the first request
  // that finds neither starts the download.
  std::optional<BRVPrefixMap> loadPrefixDictionary();
  // The parsed cache file, or none when it is missing or not a JSON object of strings.
  std::optional<BRVPrefixMap> loadCachedPrefixes() const;
  // Writes the cache file through a temporary file renamed over it. False, after a log
  // line, when any step fails.
  bool storeCachedPrefixes(const BRVPrefixMap& prefixes) const;
  // The cache folder, created (0750) when missing; none, after a log line, when it cannot be.
  std::optional<std::string> cacheDirectory() const;

  // A JSON object whose values are all strings, or none after a log line naming `source`.
  static std::optional<BRVPrefixMap> prefixesFromJSON(std::string_view text,
                                                      std::string_view source);
  // The completion of a partial word: " <namespace>\n" when the word is a known prefix and
  // its colon ("foaf:"), nothing otherwise.
  static std::vector<std::string> completionsForWord(std::string_view word,
                                                     const std::optional<BRVPrefixMap>& prefixes);

  // Whether the download of this run has been started / has ended.
  bool downloadStarted() const;
  // Waits at most `seconds` for a started download to end; true when none is running.
  bool waitUntilDownloadFinished(double seconds);

 private:
  void startDownload(std::string registryURL);

  std::string cacheFolderOverride_;
  std::string registryURLOverride_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::optional<BRVPrefixMap> slot_;
  std::optional<BRVPrefixMap> downloaded_;
  bool downloadStarted_ = false;
  bool downloadRunning_ = false;
  std::unique_ptr<HTTPClient> client_;
};
