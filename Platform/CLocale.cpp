/*
 * Formats numbers alike whatever locale the process runs in, by switching only the calling thread
 * to one shared C locale around snprintf and back.
 */
#include "Platform/CLocale.h"

#include <cstdio>

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

namespace {

template <typename T>
std::string formatIn(const char* spec, T value) {
  locale_t previous = uselocale(cLocale());
  char buffer[128];
  int n = std::snprintf(buffer, sizeof buffer, spec, value);
  std::string result;
  if (n < 0) {
    result.clear();
  } else if (size_t(n) < sizeof buffer) {
    result.assign(buffer, size_t(n));
  } else {
    // snprintf returns the full length even when it cut the text: 200 characters overflow the 128
    // bytes, so a second call writes them straight into the string.
    result.resize(size_t(n));
    std::snprintf(result.data(), size_t(n) + 1, spec, value);
  }
  uselocale(previous);
  return result;
}

}  // namespace

std::string cLocaleFormat(const char* spec, double value) { return formatIn(spec, value); }
std::string cLocaleFormat(const char* spec, long long value) { return formatIn(spec, value); }
std::string cLocaleFormat(const char* spec, unsigned long long value) {
  return formatIn(spec, value);
}
