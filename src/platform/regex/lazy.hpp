#pragma once
// A part of a compiled expression that is built on first use, once, however many threads ask for
// it together. Internal to the regex unit.

#include <mutex>
#include <optional>

namespace mv::regex::detail {

template <class T>
class Lazy {
 public:
  Lazy() = default;
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  // The value, built by `make` on the first call; a `make` that throws leaves it to the next call.
  template <class Make>
  const T& get(Make&& make) const {
    std::call_once(once_, [&] { value_.emplace(make()); });
    return *value_;
  }

 private:
  mutable std::once_flag once_;
  mutable std::optional<T> value_;
};

}  // namespace mv::regex::detail
