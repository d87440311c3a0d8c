/*
 * Picks one locale name from the environment and reduces it to a language tag, falling back to
 * English.
 */
#include "Platform/PreferredLanguage.h"

#include <cstdlib>
#include <string_view>

#include "Platform/Text.h"

namespace {

// Unset and empty variables look the same to the callers.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// "de_CH.UTF-8@euro" gives "de-ch".
std::string tagOfLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  // "C.UTF-8" has become "C" by now, so it gives "en" too.
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  std::string tag(name);
  for (char& c : tag)
    if (c == '_') c = '-';
  return lowercased(tag);
}

}  // namespace

std::string preferredLanguage() {
  std::string_view languages = variable("LANGUAGE");
  while (!languages.empty()) {
    size_t colon = languages.find(':');
    std::string_view first = languages.substr(0, colon);
    // Empty entries are skipped: ":fr:de" gives "fr".
    if (!first.empty()) return tagOfLocaleName(first);
    if (colon == std::string_view::npos) break;
    languages.remove_prefix(colon + 1);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (std::string_view value = variable(name); !value.empty()) return tagOfLocaleName(value);
  return "en";
}
