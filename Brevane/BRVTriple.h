#pragma once

#include <concepts>

#include "Brevane/BRVStatement.h"

class BRVTriple final : public BRVStatement {
 public:
  // Null, with the log line "triple with nil subject", when the subject is null.
  static BRVTriplePtr initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);
  // The same for a subject that arrives as a plain object (a row value, the null
  // placeholder): anything that is not a term counts as no subject.
  template <typename T>
    requires std::same_as<T, BRVObject> || std::same_as<T, BRVNull>
  static BRVTriplePtr initWithSubject(const std::shared_ptr<const T>& subject,
                                      BRVTermPtr predicate, BRVTermPtr object) {
    BRVObjectPtr plain = subject;
    return initWithSubject(std::dynamic_pointer_cast<const BRVTerm>(plain), std::move(predicate),
                           std::move(object));
  }
  // Always a plain triple of the statement's subject, predicate and object.
  static BRVTriplePtr tripleFromQuad(const BRVStatement& quad);

  BRVTriple(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);

  bool isQuad() const override { return false; }
  std::vector<BRVTermPtr> allValues() const override;
  bool isEqual(const BRVObject& other) const override;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;
  // Null when the subject copies to null.
  BRVTriplePtr copy() const;
};
