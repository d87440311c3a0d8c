#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class Error;

// User defaults kept as one JSON object in a settings file under the XDG configuration
// folder. Every change is written to the file at once (a temporary file renamed over the
// old one, so a failed write never leaves half a file); reads pick up changes that another
// process wrote since.
class UserDefaults {
 public:
  // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
  static std::string configurationDirectory();
  // "<configuration folder>/<domain>/settings.json".
  static std::string pathForDomain(std::string_view domain);

  // The defaults of the program, in the domain "fennow"; the path is fixed at first use.
  static UserDefaults& standardUserDefaults();
  static constexpr std::string_view kStandardDomain = "fennow";

  explicit UserDefaults(std::string path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& path() const { return path_; }

  std::optional<nlohmann::ordered_json> objectForKey(std::string_view key) const;
  // None when the key is missing or does not hold an array of strings.
  std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;

  // Each returns whether the settings file was written.
  bool setObject(nlohmann::ordered_json value, std::string_view key, Error* error = nullptr);
  bool setStringArray(const std::vector<std::string>& value, std::string_view key,
                      Error* error = nullptr);
  bool removeObjectForKey(std::string_view key, Error* error = nullptr);
  // Writes the current settings to the file.
  bool synchronize(Error* error = nullptr);

 private:
  void reloadIfChanged() const;
  bool writeLocked(Error* error);

  std::string path_;
  mutable std::mutex mutex_;
  mutable nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  // What the file looked like when it was last read or written.
  mutable bool seen_ = false;
  mutable ino_t inode_ = 0;
  mutable off_t size_ = 0;
  mutable long long modified_ = 0;
};

inline constexpr std::string_view kUserDefaultsErrorDomain = "us.ombrel.platform.defaults";
