#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Brevane/BRVObject.h"
#include "Platform/Enumerator.h"

// An enumerator that asks a callback for each next item; a null result ends the
// enumeration. The callback is called anew on every request, so one that starts answering
// again after a null hands out more items. Without a callback it hands out nothing.
template <typename T = BRVObjectPtr>
  requires std::constructible_from<bool, const T&>
class BRVBlockEnumerator final : public Enumerator<T> {
 public:
  using Block = std::function<T()>;

  BRVBlockEnumerator() = default;
  explicit BRVBlockEnumerator(Block block) { setBlock(std::move(block)); }
  static std::unique_ptr<BRVBlockEnumerator> initWithBlock(Block block) {
    return std::make_unique<BRVBlockEnumerator>(std::move(block));
  }

  std::optional<T> nextObject() override {
    std::shared_ptr<const Block> block = current();
    if (!block || !*block) return std::nullopt;
    T item = (*block)();
    if (!item) return std::nullopt;
    return item;
  }

  Block block() const {
    auto current = this->current();
    return current ? *current : Block();
  }
  // Takes effect from the next request on, also when called from inside the callback.
  void setBlock(Block block) {
    auto next = std::make_shared<const Block>(std::move(block));
    std::lock_guard lock(mutex_);
    block_ = std::move(next);
  }

 private:
  std::shared_ptr<const Block> current() const {
    std::lock_guard lock(mutex_);
    return block_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const Block> block_;
};

extern template class BRVBlockEnumerator<BRVObjectPtr>;
