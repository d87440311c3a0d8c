/*
 * Puts values into the four locale variables and checks the language tag drawn from them: LANGUAGE
 * goes before LC_ALL, then LC_MESSAGES, then LANG.
 */
#include "Platform/PreferredLanguage.h"

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace {

TEST(PreferredLanguageTest, ComesFromTheFirstLocaleVariableThatIsSet) {
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    const char* tag;
  };
  // The first non-empty entry of a colon list decides, cut at its dot or at sign: "de_CH.UTF-8:fr"
  // gives de-ch. C, POSIX and no value at all give en.
  const Case cases[] = {
      {"de_CH.UTF-8:fr", "it_IT.UTF-8", "", "", "de-ch"},
      {":fr_FR", "", "", "", "fr-fr"},
      {"", "pt_BR.ISO-8859-1@euro", "es_ES", "nl_NL", "pt-br"},
      {"", "", "es_ES.UTF-8", "nl_NL", "es-es"},
      {"", "", "", "sr_RS@latin", "sr-rs"},
      {"", "", "", "C.UTF-8", "en"},
      {"", "", "", "POSIX", "en"},
      {"", "", "", "", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ScopedEnvironment language("LANGUAGE", c.language);
    ScopedEnvironment all("LC_ALL", c.all);
    ScopedEnvironment messages("LC_MESSAGES", c.messages);
    ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(preferredLanguage(), c.tag);
  }
}

}  // namespace
