/*
 * Works out the user's base folders afresh on every call, from the environment first, then the
 * password database, and "/" as the last resort for home.
 */
#include "Platform/XDGDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string baseDirectory(const char* variable, const char* belowHome) {
  const char* configured = std::getenv(variable);
  if (configured && configured[0] == '/') return configured;
  std::string home = homeDirectory();
  // Home may already end in a slash: "/" gives "/.config", and "/home/u" gives "/home/u/.config".
  if (home.back() != '/') home.push_back('/');
  return home + belowHome;
}

}  // namespace

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string xdgConfigHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }
std::string xdgCacheHome() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }
std::string xdgStateHome() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }
