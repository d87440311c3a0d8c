/*
 * Decides whether a statement whose object carries a language tag is the best among the language
 * versions in a store. It gathers the tags found under the same subject and predicate, and for
 * quads the same graph, scores each as the user's quality times the site's, and allows the
 * statement only if its own tag wins. Statements without a tag pass before the store is asked. The
 * list of preferred ranges is the only state; it sits behind a mutex and is replaced as a whole,
 * never edited in place.
 */
#include "Quarvex/Utilities/QVXLanguagePreference.h"

#include "Platform/PreferredLanguage.h"
#include "Platform/Text.h"
#include "Quarvex/DataSources/BRVQuadStore.h"
#include "Quarvex/DataSources/BRVTripleStore.h"

namespace {

// Null means there is no tag to compare: the object is missing, is not a literal, or has no
// language.
const std::string* tagOfObject(const BRVStatement& statement) {
  const BRVTermPtr& object = statement.object();
  return object && object->isLiteral() ? object->language() : nullptr;
}

void addTag(BRVStringSet& tags, const BRVStatement& statement) {
  if (const std::string* tag = tagOfObject(statement)) tags.insert(*tag);
}

}  // namespace

QVXLanguagePreference::QVXLanguagePreference()
    : QVXLanguagePreference(defaultPreferredLanguages()) {}

QVXLanguagePreference::QVXLanguagePreference(Ranges preferredLanguages)
    : prefLanguages_(std::make_shared<const Ranges>(std::move(preferredLanguages))) {}

std::shared_ptr<QVXLanguagePreference> QVXLanguagePreference::init() {
  return std::make_shared<QVXLanguagePreference>();
}

std::shared_ptr<QVXLanguagePreference> QVXLanguagePreference::initWithPreferredLanguages(
    Ranges preferredLanguages) {
  return std::make_shared<QVXLanguagePreference>(std::move(preferredLanguages));
}

QVXLanguagePreference::Ranges QVXLanguagePreference::defaultPreferredLanguages() {
  return Ranges{{preferredLanguage(), 1.0f}};
}

// Copies the shared pointer under the lock, so the caller can walk its list unlocked even while
// setPrefLanguages puts another in place.
std::shared_ptr<const QVXLanguagePreference::Ranges> QVXLanguagePreference::prefLanguages() const {
  std::lock_guard lock(mutex_);
  return prefLanguages_;
}

void QVXLanguagePreference::setPrefLanguages(std::shared_ptr<const Ranges> prefLanguages) {
  std::lock_guard lock(mutex_);
  prefLanguages_ = std::move(prefLanguages);
}

float QVXLanguagePreference::qvalueForLanguage(std::string_view language) const {
  if (std::shared_ptr<const Ranges> ranges = prefLanguages())
    for (const auto& [range, quality] : *ranges)
      if (startsWith(language, range)) return quality;
  // Small but not zero, so that the site's quality still ranks languages outside the preferences:
  // "en" comes to 0.001 and "fr" to 0.0009.
  return 0.001f;
}

float QVXLanguagePreference::siteQValueForLanguage(std::string_view language) const {
  return startsWith(language, "en") ? 1.0f : 0.9f;
}

BRVStringSet QVXLanguagePreference::availableLanguagesForTriple(
    const BRVTriple& triple, const BRVTripleStore& fromStore) const {
  BRVStringSet tags;
  // The object is passed as null so that the tags of the sibling objects are gathered, not just
  // that of the triple's own object.
  fromStore.enumerateTriplesMatchingSubject(
      triple.subject(), triple.predicate(), nullptr,
      [&](const BRVTriplePtr& found) { addTag(tags, *found); }, nullptr);
  return tags;
}

BRVStringSet QVXLanguagePreference::availableLanguagesForQuad(const BRVQuad& quad,
                                                              const BRVQuadStore& fromStore) const {
  BRVStringSet tags;
  fromStore.enumerateQuadsMatchingSubject(
      quad.subject(), quad.predicate(), nullptr, quad.graph(),
      [&](const BRVQuadPtr& found) { addTag(tags, *found); }, nullptr);
  return tags;
}

bool QVXLanguagePreference::allows(const BRVStatement& statement,
                                   const BRVStringSet& available) const {
  // The statement must have a tag, since the last line dereferences this pointer; both public
  // checks make sure of it before calling.
  const std::string* own = tagOfObject(statement);
  // Without any tag in the store nothing can win, and begin() below could not be dereferenced.
  if (available.empty()) return false;
  auto best = available.begin();
  float bestScore = qvalueForLanguage(*best) * siteQValueForLanguage(*best);
  for (auto tag = available.begin(); tag != available.end(); ++tag) {
    float score = qvalueForLanguage(*tag) * siteQValueForLanguage(*tag);
    // Strictly greater, so on a tie the tag met first in the set stays the winner. With "en" at
    // 1.0 and "de" at 0.5 preferred, "en" scores 1.0 and "de" 0.45, so only statements tagged "en"
    // are allowed where both exist.
    if (score > bestScore) {
      best = tag;
      bestScore = score;
    }
  }
  return *best == *own;
}

bool QVXLanguagePreference::languagePreferenceAllowsTriple(const BRVTriple& triple,
                                                           const BRVTripleStore& fromStore) const {
  if (!tagOfObject(triple)) return true;
  return allows(triple, availableLanguagesForTriple(triple, fromStore));
}

bool QVXLanguagePreference::languagePreferenceAllowsQuad(const BRVQuad& quad,
                                                         const BRVQuadStore& fromStore) const {
  // Also spares untagged quads the enumeration of the store.
  if (!tagOfObject(quad)) return true;
  return allows(quad, availableLanguagesForQuad(quad, fromStore));
}
