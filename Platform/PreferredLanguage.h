#pragma once

#include <string>

// The user's first preferred language, as a lower-case tag ("de-ch"), from the locale's
// environment: the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES or LANG, whichever is
// set first. The codeset and modifier are dropped and "_" becomes "-"; the C and POSIX
// locales, or none at all, give "en". Read anew on every call, so a test sets it through
// the environment.
std::string preferredLanguage();
