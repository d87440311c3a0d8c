/*
 * Keeps settings as one JSON object in a file and caches it in values_. Reads and changes by key
 * first call reloadIfChanged, which parses the file again when its inode, size or modification
 * time differs from the remembered ones. Changes then go through writeLocked, which writes the
 * whole object to a temporary file and renames it over the old one. The public methods that touch
 * the cache take mutex_; reloadIfChanged and writeLocked rely on it being held.
 */
#include "Platform/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Error.h"
#include "Platform/FileHandle.h"
#include "Platform/Format.h"
#include "Platform/JSONWriter.h"
#include "Platform/XDGDirectories.h"

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p, private to the user for the folders it creates.
bool makeDirectories(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Ends the recursion when there is no parent left to create.
  if (path.empty() || path == "/") return false;
  if (!makeDirectories(parentOf(path))) return false;
  // EEXIST is no failure: another process may have created the folder since the stat above.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Reports an errno value both to the caller's Error and to the log, and returns false so that
// callers can return its result directly.
bool fail(Error* error, const std::string& path, int code) {
  Error::set(error, std::string(kUserDefaultsErrorDomain), code,
             stringWithFormat("cannot write settings file %@: %@", path, std::strerror(code)));
  logFormat("cannot write settings file %@: %@", path, std::strerror(code));
  return false;
}

}  // namespace

std::string UserDefaults::configurationDirectory() { return xdgConfigHome(); }

std::string UserDefaults::pathForDomain(std::string_view domain) {
  return configurationDirectory() + "/" + std::string(domain) + "/settings.json";
}

UserDefaults& UserDefaults::standardUserDefaults() {
  // The path is worked out on the first call, so later changes to the environment do not move the
  // file.
  static UserDefaults defaults(pathForDomain(kStandardDomain));
  return defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}

void UserDefaults::reloadIfChanged() const {
  struct stat info;
  if (::stat(path_.c_str(), &info) != 0) {
    // No file (yet, or any more): nothing is stored.
    if (seen_) {
      values_ = nlohmann::ordered_json::object();
      seen_ = false;
    }
    return;
  }
  const long long modified =
      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  // The inode helps to notice a file replaced by rename even when its size and time are the same.
  if (seen_ && info.st_ino == inode_ && info.st_size == size_ && modified == modified_) return;
  // Remembered before reading, so a file that is unreadable or malformed is logged once per change
  // and not on every access. If the file changes after the stat, the next call sees the difference
  // and loads it again.
  seen_ = true;
  inode_ = info.st_ino;
  size_ = info.st_size;
  modified_ = modified;

  std::string text;
  if (!S_ISREG(info.st_mode) || !readFileContents(path_, text)) {
    logFormat("cannot read settings file %@", path_);
    values_ = nlohmann::ordered_json::object();
    return;
  }
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    logFormat("settings file %@ is not a JSON object; ignoring it", path_);
    values_ = nlohmann::ordered_json::object();
    return;
  }
  values_ = std::move(parsed);
}

std::optional<nlohmann::ordered_json> UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  reloadIfChanged();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Returns a copy made under the lock, so later changes do not affect the caller.
  return *it;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(
    std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const auto& item : *value) {
    // One item of another type rejects the whole array, while an empty array gives an empty list.
    if (!item.is_string()) return std::nullopt;
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool UserDefaults::setObject(nlohmann::ordered_json value, std::string_view key, Error* error) {
  std::lock_guard lock(mutex_);
  // Loads the file's current state first, so that writing the whole object keeps keys that another
  // process has stored meanwhile.
  reloadIfChanged();
  values_[std::string(key)] = std::move(value);
  return writeLocked(error);
}

bool UserDefaults::setStringArray(const std::vector<std::string>& value, std::string_view key,
                                  Error* error) {
  // Takes no lock here because setObject takes it.
  return setObject(nlohmann::ordered_json(value), key, error);
}

bool UserDefaults::removeObjectForKey(std::string_view key, Error* error) {
  std::lock_guard lock(mutex_);
  reloadIfChanged();
  // An absent key erases nothing, but the file is written all the same.
  values_.erase(std::string(key));
  return writeLocked(error);
}

bool UserDefaults::synchronize(Error* error) {
  std::lock_guard lock(mutex_);
  return writeLocked(error);
}

bool UserDefaults::writeLocked(Error* error) {
  const std::string folder = parentOf(path_);
  if (!makeDirectories(folder)) return fail(error, path_, errno ? errno : ENOTDIR);

  // Placed beside the target so that the rename stays within one file system and replaces the file
  // atomically: readers find either the old content or the new. mkstemp fills in the X characters
  // in place.
  std::string temporary = path_ + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail(error, path_, errno);
  std::string text =
      JSONWriter::stringWithJSONObject(values_, JSONWriter::Options::PrettyPrinted) + "\n";
  // Synced before the rename, so that after a crash the final name does not point to content that
  // never reached the disk.
  bool written = writeAllToFileDescriptor(fd, text) && ::fsync(fd) == 0;
  // Saved at once because close may overwrite errno; close's own error counts only if the write
  // had succeeded.
  int code = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    // Here written means that the rename failed. Its errno must be taken before unlink can change
    // it.
    if (written) code = errno;
    ::unlink(temporary.c_str());
    return fail(error, path_, code);
  }
  struct stat info;
  // Remembers the state of the file just written, so the next access does not parse it again.
  if (::stat(path_.c_str(), &info) == 0) {
    seen_ = true;
    inode_ = info.st_ino;
    size_ = info.st_size;
    modified_ = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  }
  return true;
}
