#pragma once

#include <locale.h>

#include <string>

// The C locale, made once per process, for conversions that must not follow the
// process locale (a Qt program sets it from the environment).
locale_t cLocale();

// snprintf under the C locale, with exactly one argument.
std::string cLocaleFormat(const char* spec, double value);
std::string cLocaleFormat(const char* spec, long long value);
std::string cLocaleFormat(const char* spec, unsigned long long value);
