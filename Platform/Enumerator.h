#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Hands out items one at a time; nextObject() answers none once the enumeration is over.
template <typename T>
class Enumerator {
 public:
  virtual ~Enumerator() = default;
  virtual std::optional<T> nextObject() = 0;

  // Drains what is left.
  std::vector<T> allObjects() {
    std::vector<T> items;
    while (auto item = nextObject()) items.push_back(std::move(*item));
    return items;
  }
};

template <typename T>
using EnumeratorPtr = std::unique_ptr<Enumerator<T>>;

// An enumerator over items collected beforehand.
template <typename T>
class ArrayEnumerator final : public Enumerator<T> {
 public:
  explicit ArrayEnumerator(std::vector<T> items) : items_(std::move(items)) {}
  std::optional<T> nextObject() override {
    if (next_ >= items_.size()) return std::nullopt;
    return std::move(items_[next_++]);
  }

 private:
  std::vector<T> items_;
  size_t next_ = 0;
};

// An enumerator driven by a generator function; the generator answers none at the end.
template <typename T>
class FunctionEnumerator final : public Enumerator<T> {
 public:
  explicit FunctionEnumerator(std::function<std::optional<T>()> next) : next_(std::move(next)) {}
  std::optional<T> nextObject() override {
    if (done_ || !next_) return std::nullopt;
    auto item = next_();
    if (!item) done_ = true;
    return item;
  }

 private:
  std::function<std::optional<T>()> next_;
  bool done_ = false;
};
