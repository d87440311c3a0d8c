/*
 * Checks TMPDIR on disk before using it, with /tmp as the fallback.
 */
#include "Platform/TemporaryDirectory.h"

#include <sys/stat.h>

#include <cstdlib>

std::string temporaryDirectory() {
  const char* configured = std::getenv("TMPDIR");
  std::string path;
  if (configured && configured[0] == '/') {
    struct stat info;
    // stat follows links, so a link to a folder counts.
    if (::stat(configured, &info) == 0 && S_ISDIR(info.st_mode)) path = configured;
  }
  if (path.empty()) path = "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
