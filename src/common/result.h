#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

namespace corvanta {

// Either a value or the error that stopped its making. Readers return one
// instead of throwing, so that front ends decide how to show the error.
//
// get() is the way to reach the value: null when there is none. value()
// is for code that has just checked ok(); called on an error it ends the
// program with a message (a fault of the caller, never of the input), and
// it never throws.
template <typename T, typename E>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T* get() { return std::get_if<0>(&state_); }
  const T* get() const { return std::get_if<0>(&state_); }
  const E* errorIf() const { return std::get_if<1>(&state_); }

  T& value() & { return *checked(get()); }
  const T& value() const& { return *checked(get()); }
  T&& value() && { return std::move(*checked(get())); }
  const E& error() const { return *checked(errorIf()); }

 private:
  template <typename P>
  static P* checked(P* p) {
    if (p == nullptr) {
      std::fputs("corvanta: a result was read without a check of what it holds\n", stderr);
      std::abort();
    }
    return p;
  }

  std::variant<T, E> state_;
};

}  // namespace corvanta
