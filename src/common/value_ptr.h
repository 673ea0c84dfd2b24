#pragma once

#include <memory>
#include <utility>

namespace corvanta {

// An optional, heap-held value with value semantics: copying copies the
// value. Empty costs one pointer, which is why records use it for large
// members that most instances do not have (spectrum sweeps of a data point).
template <typename T>
class ValuePtr {
 public:
  ValuePtr() = default;
  explicit ValuePtr(T value) : value_(std::make_unique<T>(std::move(value))) {}
  ValuePtr(const ValuePtr& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  ValuePtr(ValuePtr&&) noexcept = default;
  ValuePtr& operator=(const ValuePtr& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  ValuePtr& operator=(ValuePtr&&) noexcept = default;
  ~ValuePtr() = default;

  explicit operator bool() const { return value_ != nullptr; }
  bool hasValue() const { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T* get() { return value_.get(); }
  const T* get() const { return value_.get(); }
  void reset() { value_.reset(); }
  T& emplace(T value) {
    value_ = std::make_unique<T>(std::move(value));
    return *value_;
  }

  friend bool operator==(const ValuePtr& a, const ValuePtr& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace corvanta
