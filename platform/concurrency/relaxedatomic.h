#pragma once
// A value that several threads write and read one whole value at a time, with no
// ordering between values: the threads of this program meet only in such plain
// process-wide variables and never wait for each other. Reads and writes look like
// those of the plain variable they stand for.

#include <atomic>

namespace platform {

template <typename T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T initial = T{}) noexcept : value_(initial) {}
  RelaxedAtomic(const RelaxedAtomic&) = delete;
  RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

  T load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
  operator T() const noexcept { return load(); }
  RelaxedAtomic& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  // Only one thread ever increments a counter (the scene loop), so a relaxed
  // read-modify-write is all that is needed.
  T operator++() noexcept { return value_.fetch_add(1, std::memory_order_relaxed) + 1; }

 private:
  std::atomic<T> value_;
};

}  // namespace platform
