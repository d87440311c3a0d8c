/*
 * Tests how a preference for languages scores tags and then decides which language-tagged
 * statements pass. A tag gets a quality from the ranges of the user and a second value from the
 * site, and a statement is measured against the other tags the store holds for the same subject
 * and predicate, and within the same graph for quads. Statements whose object has no language tag
 * pass in each case tried here. The store must therefore be filled before a statement is judged.
 */
#include "Quarvex/Utilities/QVXLanguagePreference.h"

#include <gtest/gtest.h>

#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/support/ListTripleStore.h"
#include "Quarvex/support/Terms.h"
#include "support/TemporaryFolder.h"

using namespace terms;

namespace {

TEST(QVXLanguagePreferenceTest, ScoresTagsByQualityAndSite) {
  struct Case {
    QVXLanguagePreference::Ranges preference;
    const char* tag;
    float quality;
    float site;
  };
  // A tag that no range matches gets 0.001 and not zero, so it can still win when nothing better
  // is there. The site value depends on the tag alone: 1.0 for the English tags and 0.9 for the
  // others.
  const Case cases[] = {
      {{{"en", 1.0f}}, "en", 1.0f, 1.0f},
      {{{"en", 1.0f}}, "en-gb", 1.0f, 1.0f},
      {{{"en", 1.0f}}, "eng", 1.0f, 1.0f},  // a plain prefix, not a subtag match
      {{{"en", 1.0f}}, "de", 0.001f, 0.9f},
      {{{"de", 1.0f}}, "de", 1.0f, 0.9f},
      {{{"de", 1.0f}}, "en", 0.001f, 1.0f},
      {{{"de", 0.5f}, {"en", 0.4f}}, "de", 0.5f, 0.9f},
      {{{"de", 0.5f}, {"en", 0.4f}}, "en", 0.4f, 1.0f},
      {{{"en-GB", 1.0f}}, "en-gb", 0.001f, 1.0f},  // letter case counts
      {{{"d", 0.3f}, {"de", 0.8f}}, "de-ch", 0.3f, 0.9f},  // the first matching range decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    QVXLanguagePreference preference(c.preference);
    EXPECT_EQ(preference.qvalueForLanguage(c.tag), c.quality);
    EXPECT_EQ(preference.siteQValueForLanguage(c.tag), c.site);
  }
}

TEST(QVXLanguagePreferenceTest, TheDefaultPreferenceIsTheUsersLanguage) {
  // Has to come before the preference is built, because the default constructor takes the language
  // from the environment.
  ScopedEnvironment language("LANGUAGE", "de_AT.UTF-8");
  QVXLanguagePreference preference;
  ASSERT_EQ(preference.prefLanguages()->size(), 1u);
  // "de_AT.UTF-8" loses its encoding, the underscore becomes a hyphen and the letters become lower
  // case.
  EXPECT_EQ(preference.prefLanguages()->begin()->first, "de-at");
  EXPECT_EQ(preference.qvalueForLanguage("de-at"), 1.0f);
}

// For one subject and predicate exactly one language passes.
TEST(QVXLanguagePreferenceTest, LetsOnlyTheBestLanguageOfASubjectAndPredicateThrough) {
  auto s = iri("http://example.org/s");
  auto label = iri("http://example.org/label");
  auto de = triple(s, label, lang("Hund", "de"));
  auto en = triple(s, label, lang("dog", "en"));
  auto en2 = triple(s, label, lang("hound", "en"));
  auto link = triple(s, label, iri("http://example.org/o"));
  auto node = triple(s, label, blank("b1"));
  auto plain = triple(s, label, lit("Hund"));
  auto lonely = triple(iri("http://example.org/other"), label, lang("Katze", "de"));
  // The last statement has another subject, so its German label has no English rival and passes
  // under each preference.
  ListTripleStore store({de, en, en2, link, node, plain, lonely});

  struct Case {
    QVXLanguagePreference::Ranges preference;
    std::vector<bool> passes;  // de, en, en2, link, node, plain, lonely
  };
  // With German preferred, the quality of 1.0 against 0.001 outweighs the lower site value of 0.9.
  // Two statements in the winning language both pass, since the choice is between languages and
  // not between statements. An empty preference ends like one that matches nothing.
  const Case cases[] = {
      {{{"de", 1.0f}}, {true, false, false, true, true, true, true}},
      {{{"en", 1.0f}}, {false, true, true, true, true, true, true}},
      // Neither matches: 0.001 each, and the site factor favours English.
      {{{"fr", 1.0f}}, {false, true, true, true, true, true, true}},
      {{}, {false, true, true, true, true, true, true}},
  };
  // The order must match the columns of passes, as the loop pairs the two by index.
  const BRVTriplePtr statements[] = {de, en, en2, link, node, plain, lonely};
  for (const Case& c : cases) {
    QVXLanguagePreference preference(c.preference);
    for (size_t i = 0; i < std::size(statements); ++i) {
      SCOPED_TRACE(statements[i]->description());
      EXPECT_EQ(preference.languagePreferenceAllowsTriple(*statements[i], store), c.passes[i]);
    }
  }
}

TEST(QVXLanguagePreferenceTest, AStoreThatNoLongerHoldsTheTagLetsNothingThrough) {
  ListTripleStore empty({});
  QVXLanguagePreference preference(QVXLanguagePreference::Ranges{{"de", 1.0f}});
  auto t = triple(iri("http://example.org/s"), iri("http://example.org/p"), lang("Hund", "de"));
  // The preference matches German fully, but the tags to choose from come from the store. With
  // none found there is no winner, and the statement is refused.
  EXPECT_FALSE(preference.languagePreferenceAllowsTriple(*t, empty));
}

TEST(QVXLanguagePreferenceTest, QuadsCompeteOnlyWithinTheirGraph) {
  auto store = QVXMemoryQuadStore::init();
  auto s = iri("http://example.org/s");
  auto p = iri("http://example.org/p");
  auto g1 = iri("http://example.org/g1");
  auto g2 = iri("http://example.org/g2");
  auto de1 = quad(s, p, lang("Hund", "de"), g1);
  auto en1 = quad(s, p, lang("dog", "en"), g1);
  auto de2 = quad(s, p, lang("Hund", "de"), g2);
  // Only g1 holds both languages; g2 has the German label alone.
  for (const auto& q : {de1, en1, de2}) ASSERT_TRUE(store->addQuad(q, nullptr));

  QVXLanguagePreference preference(QVXLanguagePreference::Ranges{{"en", 1.0f}});
  // The same German label is refused in g1, where English competes, and passes in g2, although the
  // store holds an English one in the other graph.
  EXPECT_FALSE(preference.languagePreferenceAllowsQuad(*de1, *store));
  EXPECT_TRUE(preference.languagePreferenceAllowsQuad(*en1, *store));
  EXPECT_TRUE(preference.languagePreferenceAllowsQuad(*de2, *store));
  // Copies the tags into a sorted vector, so the expected lists do not depend on the order in
  // which the set yields them.
  auto sorted = [](const BRVStringSet& set) {
    std::vector<std::string> tags(set.begin(), set.end());
    std::stable_sort(tags.begin(), tags.end());
    return tags;
  };
  EXPECT_EQ(sorted(preference.availableLanguagesForQuad(*de1, *store)),
            (std::vector<std::string>{"de", "en"}));
  EXPECT_EQ(sorted(preference.availableLanguagesForQuad(*de2, *store)),
            std::vector<std::string>{"de"});
}

}  // namespace
