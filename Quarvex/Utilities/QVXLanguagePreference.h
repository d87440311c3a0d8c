#pragma once

#include <tsl/ordered_map.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Brevane/BRVParser.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"

class BRVQuadStore;
class BRVTripleStore;

// Decides which language-tagged literal of a subject and predicate a reader sees: of the tags
// that occur among the literal objects of the same subject and predicate (and graph, for
// quads), only the best-scoring one passes. A tag's score is its quality value times a site
// factor that favours English. Statements whose object is no tagged literal always pass.
class QVXLanguagePreference {
 public:
  // From a language range (a plain prefix of tags, letter case counting) to its quality
  // value. The first range that matches a tag decides, in insertion order.
  using Ranges = tsl::ordered_map<std::string, float>;

  // Prefers the user's language (preferredLanguage()) with quality 1.
  QVXLanguagePreference();
  explicit QVXLanguagePreference(Ranges preferredLanguages);
  static std::shared_ptr<QVXLanguagePreference> init();
  static std::shared_ptr<QVXLanguagePreference> initWithPreferredLanguages(Ranges preferredLanguages);
  // The one-entry preference of the user's language.
  static Ranges defaultPreferredLanguages();

  std::shared_ptr<const Ranges> prefLanguages() const;
  void setPrefLanguages(std::shared_ptr<const Ranges> prefLanguages);

  // The quality value of the first range that is a prefix of the tag; 0.001 when none is.
  float qvalueForLanguage(std::string_view language) const;
  // 1 for tags that begin with "en", 0.9 for the others.
  float siteQValueForLanguage(std::string_view language) const;

  // The tags among the literal objects of the statement's subject and predicate (and graph).
  BRVStringSet availableLanguagesForTriple(const BRVTriple& triple,
                                           const BRVTripleStore& fromStore) const;
  BRVStringSet availableLanguagesForQuad(const BRVQuad& quad, const BRVQuadStore& fromStore) const;

  bool languagePreferenceAllowsTriple(const BRVTriple& triple,
                                      const BRVTripleStore& fromStore) const;
  bool languagePreferenceAllowsQuad(const BRVQuad& quad, const BRVQuadStore& fromStore) const;

 private:
  bool allows(const BRVStatement& statement, const BRVStringSet& available) const;

  mutable std::mutex mutex_;
  std::shared_ptr<const Ranges> prefLanguages_;
};

using QVXLanguagePreferencePtr = std::shared_ptr<QVXLanguagePreference>;
