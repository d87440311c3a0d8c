#pragma once

#include <memory>
#include <optional>

#include "Brevane/BRVModelBase.h"
#include "Quarvex/Models/QVXQuadModel.h"

// Reads through to a quad model without being one: a base for test models that change how
// a model answers (the evaluator then takes its general road, not the memory store's ids).
class ForwardingReadModel : public BRVModelBase {
 public:
  explicit ForwardingReadModel(std::shared_ptr<QVXQuadModel> inner) : inner_(std::move(inner)) {}
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override {
    return inner_->enumerateGraphsUsingBlock(block, error);
  }
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                     const BRVTermPtr& g, const BRVQuadBlock& block, Error* error) const override {
    return inner_->enumerateQuadsMatchingSubject(s, p, o, g, block, error);
  }
  bool enumerateBindingsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                        const BRVTermPtr& g, const BRVBindingsBlock& block,
                                        Error* error) const override {
    return inner_->enumerateBindingsMatchingSubject(s, p, o, g, block, error);
  }
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                                 const BRVTermPtr&, const BRVTermPtr&,
                                                                 Error*) const override {
    return std::nullopt;
  }

 protected:
  std::shared_ptr<QVXQuadModel> inner_;
};
