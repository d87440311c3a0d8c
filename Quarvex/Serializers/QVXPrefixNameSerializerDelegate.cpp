/*
 * Replaces an IRI's leading namespace with a prefix, using a map from namespace to prefix. The map
 * is swapped whole and not edited in place, and the mutex guards the shared pointer to it.
 */
#include "Quarvex/Serializers/QVXPrefixNameSerializerDelegate.h"

#include "Brevane/BRVIRI.h"

QVXPrefixNameSerializerDelegate::QVXPrefixNameSerializerDelegate(
    const QVXSPARQLPrefixMap& namespaceDictionary) {
  QVXSPARQLPrefixMap inverted;
  for (const auto& [prefix, namespaceIRI] : namespaceDictionary)
    inverted.insert_or_assign(namespaceIRI, prefix);
  prefixes_ = std::make_shared<const QVXSPARQLPrefixMap>(std::move(inverted));
}

std::shared_ptr<const QVXSPARQLPrefixMap> QVXPrefixNameSerializerDelegate::prefixes() const {
  std::lock_guard lock(mutex_);
  return prefixes_;
}

void QVXPrefixNameSerializerDelegate::setPrefixes(QVXSPARQLPrefixMap prefixes) {
  // The new map is built before the lock is taken, so the lock covers just the pointer assignment.
  auto shared = std::make_shared<const QVXSPARQLPrefixMap>(std::move(prefixes));
  std::lock_guard lock(mutex_);
  prefixes_ = std::move(shared);
}

std::optional<std::string> QVXPrefixNameSerializerDelegate::stringFromObject(
    const BRVObject* object) const {
  // The cast gives null for a null object as well as for other kinds of term, and both yield no
  // text.
  auto* iri = dynamic_cast<const BRVIRI*>(object);
  if (!iri) return std::nullopt;
  const std::string& value = iri->value();
  // The first match wins, not the longest.
  for (const auto& [namespaceIRI, prefix] : *prefixes()) {
    if (value.starts_with(namespaceIRI)) return prefix + ":" + value.substr(namespaceIRI.size());
  }
  return std::nullopt;
}
