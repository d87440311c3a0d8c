/*
 * Finds plug-in bundles on disk, loads the shared object of each, and answers lookups for data
 * source, parser and serializer classes. Lookups by kind or name first run loadAllPlugins, which
 * opens bundles not seen before and registers their principal classes, and then work on a copy of
 * the class list. A registered class acts as a lister: its classesImplementingProtocols names the
 * key classes, and those are what these lookups return. One mutex guards the registry and is
 * released while plug-in code runs, so that code may call back in here.
 */
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Brevane/BRVSPARQLResultsParser.h"
#include "Platform/Format.h"
#include "Platform/Text.h"
#include "Quarvex/PluginFramework/QVXDataSourceClass.h"
#include "Quarvex/Serializers/BRVQuadsSerializer.h"
#include "Quarvex/Serializers/BRVRDFParser.h"
#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/BRVTriplesSerializer.h"

namespace {

constexpr std::string_view kTripleStoreProtocol = "BRVTripleStore";
constexpr std::string_view kQuadStoreProtocol = "BRVQuadStore";

using ClassList = std::vector<const BRVPluginClass*>;

// A bundle path that has been opened, or is being opened by `loadingThread`.
struct OpenedBundle {
  // Still null once done is true if the bundle gave no class.
  const BRVPluginClass* principal = nullptr;
  std::thread::id loadingThread;
  bool done = false;
};

// The mutex guards all other members, and bundleOpened is waited on with it.
struct Registry {
  std::mutex mutex;
  ClassList classes;
  // No value means the default folders, whereas an empty list means no folders at all.
  std::optional<std::vector<std::string>> folders;
  bool loadingEnabled = true;
  std::condition_variable bundleOpened;
  std::unordered_map<std::string, OpenedBundle> bundles;
};

Registry& registry() {
  // Never destroyed: plug-in code may still ask during exit.
  static Registry* shared = new Registry;
  return *shared;
}

// Returns a copy so that callers can run the records' functions without the lock. The mutex is not
// recursive, so a function that registered a class under it would block itself.
ClassList snapshot() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.classes;
}

// Folders and files that code may come from: no link, owned by the user or root, writable
// by nobody else.
bool isTrusted(const struct stat& status) {
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return false;
  // Mode 0755 passes, while 0775 fails on the group's write bit and 0757 on that of others.
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isTrustedFolder(const std::string& path) {
  struct stat status;
  // lstat looks at the link itself, so a link to a folder does not count as a folder.
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && isTrusted(status);
}

std::vector<std::string> entryNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that is missing or cannot be read counts as empty.
  if (!dir) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorting fixes the order of loading and so of registration, which
  // decides the winner when several classes fit a lookup.
  std::stable_sort(names.begin(), names.end());
  return names;
}

// Collects matching paths, each before its contents, as a matching folder is itself entered too. A
// plain file with the right ending is also collected, and is turned down later by
// sharedObjectOfBundle.
void walk(const std::string& folder, int depth, std::vector<std::string>& bundles) {
  for (const std::string& name : entryNames(folder)) {
    std::string path = folder + "/" + name;
    struct stat status;
    // Skipping links means that a link back to a parent folder cannot make the walk loop.
    if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
    if (endsWith(name, QVXSPARQLPluginHandler::ext)) bundles.push_back(path);
    // The plug-in folder's own entries are at depth 1. With a limit of 2, the entries of its
    // subfolders would still be seen, but nothing below them.
    if (S_ISDIR(status.st_mode) && isTrusted(status) &&
        depth < QVXSPARQLPluginHandler::kMaximumDepth)
      walk(path, depth + 1, bundles);
  }
}

// The bundle's one shared object, when the bundle is a trusted folder holding exactly one.
std::optional<std::string> sharedObjectOfBundle(const std::string& bundle) {
  if (!isTrustedFolder(bundle)) return std::nullopt;
  std::optional<std::string> found;
  for (const std::string& name : entryNames(bundle)) {
    if (!endsWith(name, ".so")) continue;
    // With two shared objects there is no telling which one to load, so neither is.
    if (found) return std::nullopt;
    found = bundle + "/" + name;
  }
  return found;
}

// Loads the shared object and asks it for its principal class. Every folder from the
// plug-in folder down is trusted, so nobody else can swap the file between the check and
// the load.
const BRVPluginClass* loadSharedObject(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  bool trusted = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && isTrusted(status);
  ::close(fd);
  if (!trusted) return nullptr;
  // Loaded code stays loaded.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves all symbols during the load, so a plug-in with a missing one fails here and
  // not at some later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  if (!handle) return nullptr;
  auto entry = reinterpret_cast<QVXPluginEntryPoint>(
      ::dlsym(handle, QVXSPARQLPluginHandler::kEntryPointName));
  // A library without the entry point and an entry point that answers null look the same to the
  // caller.
  return entry ? entry() : nullptr;
}

// The principal class of the bundle at `path`, opening it the first time it is asked for.
// No lock is held while the code loads, so that the plug-in's own start-up may use the
// registry; another thread asking for the same path meanwhile waits for the answer.
const BRVPluginClass* principalClassOfBundle(const std::string& path) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  for (;;) {
    if (auto found = r.bundles.find(path); found != r.bundles.end()) {
      // This is the thread that is loading the bundle, come back through a lookup made by the
      // plug-in's start-up code. Waiting would mean waiting for itself, so it gets no class for
      // now.
      if (found->second.loadingThread == std::this_thread::get_id()) return nullptr;
      // The wait releases the mutex, and an insertion by another thread may then rehash the table
      // and invalidate the iterator. The path is therefore looked up afresh each time.
      r.bundleOpened.wait(lock, [&] { return r.bundles[path].done; });
      return r.bundles[path].principal;
    }
    // The disk is read without the lock, so two threads may both get this far. The try_emplace
    // below lets one of them claim the path, and the other goes round again to wait.
    lock.unlock();
    std::optional<std::string> sharedObject = sharedObjectOfBundle(path);
    lock.lock();
    if (!sharedObject) return nullptr;  // looked at again by the next lookup
    auto [entry, claimed] = r.bundles.try_emplace(path);
    if (!claimed) continue;  // another thread is opening it
    entry->second.loadingThread = std::this_thread::get_id();
    lock.unlock();
    const BRVPluginClass* principal = loadSharedObject(*sharedObject);
    lock.lock();
    OpenedBundle& opened = r.bundles[path];
    opened.principal = principal;
    // A failed load is recorded as done as well, with a null principal, so the bundle is not tried
    // again in this process.
    opened.done = true;
    // With the id cleared, a later call from this same thread is not mistaken for a nested one. It
    // reaches the wait, whose condition already holds.
    opened.loadingThread = std::thread::id();
    r.bundleOpened.notify_all();
    return principal;
  }
}

bool setHolds(const BRVProtocolSet& set, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (set.contains(std::string(name))) return true;
  return false;
}

bool isParser(const BRVPluginClass&, const BRVProtocolSet& protocols) {
  return setHolds(protocols, {BRVRDFParser::kProtocolName, BRVSPARQLResultsParser::kProtocolName});
}

bool isSerializer(const BRVPluginClass&, const BRVProtocolSet& protocols) {
  return setHolds(protocols, {BRVTriplesSerializer::kProtocolName,
                              BRVQuadsSerializer::kProtocolName,
                              BRVSPARQLResultsSerializer::kProtocolName});
}

// Here the class's own declaration counts, not the interfaces its lister names.
bool isDataSource(const BRVPluginClass& keyClass, const BRVProtocolSet&) {
  const QVXDataSourceClass* dataSource = QVXDataSourceClass::forPluginClass(keyClass);
  // Both operations must be declared, as well as the protocol list, before the class is offered as
  // a data source.
  if (!keyClass.implementedProtocols || !dataSource || !dataSource->usage ||
      !dataSource->initWithDictionary)
    return false;
  return keyClass.conformsToProtocol(kTripleStoreProtocol) ||
         keyClass.conformsToProtocol(kQuadStoreProtocol);
}

// The result follows registration order, then the order within each lister. A key class named by
// two listers appears twice.
ClassList keyClassesOfKind(bool (*ofKind)(const BRVPluginClass&, const BRVProtocolSet&)) {
  QVXSPARQLPluginHandler::loadAllPlugins();
  ClassList result;
  for (const BRVPluginClass* registered : snapshot())
    for (const auto& [keyClass, protocols] : registered->classesImplementingProtocols())
      if (ofKind(*keyClass, protocols)) result.push_back(keyClass);
  return result;
}

bool conforms(const BRVPluginClass& pluginClass, std::optional<std::string_view> protocol) {
  // Without a requested protocol every class passes.
  return !protocol || pluginClass.conformsToProtocol(*protocol);
}

using SetGetter = const BRVStringSet& (*)();

// The member pointer says which getter to ask, so one search serves parsers and serializers. The
// first fit wins, and a candidate without that getter is passed over.
const BRVPluginClass* firstHandlingMediaType(const ClassList& classes,
                                             SetGetter BRVPluginClass::*handled,
                                             std::string_view mediaType,
                                             std::optional<std::string_view> protocol) {
  for (const BRVPluginClass* candidate : classes) {
    auto handledTypes = candidate->*handled;
    if (!handledTypes || !handledTypes().contains(std::string(mediaType))) continue;
    if (conforms(*candidate, protocol)) return candidate;
  }
  return nullptr;
}

std::string userDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as the XDG base directory specification asks, and HOME is tried
  // next. With HOME=/home/u the result is /home/u/.local/share.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

std::string programFolder() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts off silently, so a result that fills the buffer may be
  // incomplete and is refused.
  if (length <= 0 || size_t(length) >= path.size()) return {};
  path.resize(size_t(length));
  size_t slash = path.rfind('/');
  // For /opt/app/bin/tool this gives /opt/app/bin. A program directly under / gives an empty
  // string, and pluginFolders then leaves its folder out.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Both functions must be present because lookups call classesImplementingProtocols without
// checking it again.
bool QVXSPARQLPluginHandler::plugInClassIsValid(const BRVPluginClass& pluginClass) {
  if (pluginClass.interfaceVersion && pluginClass.classesImplementingProtocols) return true;
  logFormat("%@ is not a valid plugin class", pluginClass.name);
  return false;
}

bool QVXSPARQLPluginHandler::registerClass(const BRVPluginClass& pluginClass) {
  if (!plugInClassIsValid(pluginClass)) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Only the address is kept, so the record must live as long as the process uses the registry.
  // Comparing addresses makes repeated registration harmless, which loadAllPlugins relies on.
  if (std::find(r.classes.begin(), r.classes.end(), &pluginClass) == r.classes.end())
    r.classes.push_back(&pluginClass);
  return true;
}

std::vector<const BRVPluginClass*> QVXSPARQLPluginHandler::registeredClasses() {
  // Unlike the lookups below, this loads nothing and returns the listers themselves.
  return snapshot();
}

std::vector<const BRVPluginClass*> QVXSPARQLPluginHandler::dataSourceClasses() {
  return keyClassesOfKind(isDataSource);
}

std::vector<const BRVPluginClass*> QVXSPARQLPluginHandler::parserClasses() {
  return keyClassesOfKind(isParser);
}

std::vector<const BRVPluginClass*> QVXSPARQLPluginHandler::serializerClasses() {
  return keyClassesOfKind(isSerializer);
}

std::vector<const BRVPluginClass*> QVXSPARQLPluginHandler::serializerClassesConformingToProtocol(
    std::optional<std::string_view> protocol) {
  ClassList result;
  for (const BRVPluginClass* candidate : serializerClasses())
    if (conforms(*candidate, protocol)) result.push_back(candidate);
  return result;
}

const BRVPluginClass* QVXSPARQLPluginHandler::parserForMediaType(
    std::string_view mediaType, std::optional<std::string_view> conformingToProtocol) {
  return firstHandlingMediaType(parserClasses(), &BRVPluginClass::handledParserMediaTypes,
                                mediaType, conformingToProtocol);
}

const BRVPluginClass* QVXSPARQLPluginHandler::serializerForMediaType(
    std::string_view mediaType, std::optional<std::string_view> conformingToProtocol) {
  return firstHandlingMediaType(serializerClasses(),
                                &BRVPluginClass::handledSerializerMediaTypes, mediaType,
                                conformingToProtocol);
}

const BRVPluginClass* QVXSPARQLPluginHandler::parserForFilename(
    std::string_view filename, std::optional<std::string_view> conformingToProtocol) {
  // Parsers are tried in registration order, so an earlier parser wins even if a later one handles
  // a longer ending of the same name.
  for (const BRVPluginClass* candidate : parserClasses()) {
    if (!candidate->handledFileExtensions) continue;
    for (const std::string& extension : candidate->handledFileExtensions())
      if (endsWith(filename, extension) && conforms(*candidate, conformingToProtocol))
        return candidate;
  }
  return nullptr;
}

// Compares the names of the key classes; a lister is found only if it also lists itself.
const BRVPluginClass* QVXSPARQLPluginHandler::pluginClassWithName(std::string_view name) {
  loadAllPlugins();
  for (const BRVPluginClass* registered : snapshot())
    for (const auto& entry : registered->classesImplementingProtocols())
      if (entry.first->name == name) return entry.first;
  return nullptr;
}

// Runs on every lookup, so a bundle added while the program runs is found by the next one. Bundles
// opened before are answered from the registry without loading again. The mutex must not be held
// by the caller.
void QVXSPARQLPluginHandler::loadAllPlugins() {
  if (!pluginLoadingEnabled()) return;
  for (const std::string& path : allBundles()) {
    const BRVPluginClass* principal = principalClassOfBundle(path);
    if (principal) registerClass(*principal);
  }
}

std::vector<std::string> QVXSPARQLPluginHandler::allBundles() {
  std::vector<std::string> bundles;
  // Folders are taken in the order of pluginFolders, so classes from the user's folder are
  // registered ahead of those from later folders when loaded in the same pass.
  for (const std::string& folder : pluginFolders())
    if (isTrustedFolder(folder)) walk(folder, 1, bundles);
  return bundles;
}

std::vector<std::string> QVXSPARQLPluginHandler::pluginFolders() {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The list is copied while the lock is held, since setPluginFolders may replace it at any
    // moment.
    if (r.folders) return *r.folders;
  }
  std::vector<std::string> folders;
  std::string subpath(appSupportSubpath);
  if (std::string user = userDataFolder(); !user.empty()) folders.push_back(user + "/" + subpath);
  folders.push_back("/usr/local/share/" + subpath);
  if (std::string program = programFolder(); !program.empty())
    folders.push_back(program + "/PlugIns");
  return folders;
}

void QVXSPARQLPluginHandler::setPluginFolders(std::optional<std::vector<std::string>> folders) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Affects later searches only; classes registered from the former folders stay.
  r.folders = std::move(folders);
}

void QVXSPARQLPluginHandler::setPluginLoadingEnabled(bool enabled) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Switching off stops further loading, but classes already registered are still found.
  r.loadingEnabled = enabled;
}

bool QVXSPARQLPluginHandler::pluginLoadingEnabled() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.loadingEnabled;
}
