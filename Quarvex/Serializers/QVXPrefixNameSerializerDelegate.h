#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"
#include "Quarvex/Serializers/BRVSerializerDelegate.h"

// Writes IRIs as prefixed names: the first namespace, in the dictionary's order, that the IRI
// begins with gives "prefix:rest". Other terms, and IRIs under no namespace, get no text.
class QVXPrefixNameSerializerDelegate final : public BRVSerializerDelegate {
 public:
  QVXPrefixNameSerializerDelegate() = default;
  // From prefix (without ":") to namespace; stored the other way round. When two prefixes
  // share a namespace, the later one wins.
  explicit QVXPrefixNameSerializerDelegate(const QVXSPARQLPrefixMap& namespaceDictionary);
  static std::shared_ptr<QVXPrefixNameSerializerDelegate> initWithNamespaceDictionary(
      const QVXSPARQLPrefixMap& namespaceDictionary) {
    return std::make_shared<QVXPrefixNameSerializerDelegate>(namespaceDictionary);
  }

  // Namespace to prefix.
  std::shared_ptr<const QVXSPARQLPrefixMap> prefixes() const;
  void setPrefixes(QVXSPARQLPrefixMap prefixes);

  std::optional<std::string> stringFromObject(const BRVObject* object) const override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const QVXSPARQLPrefixMap> prefixes_ = std::make_shared<QVXSPARQLPrefixMap>();
};
