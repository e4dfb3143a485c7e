#pragma once
// The middleware's owning pointers. SmartPtr shares ownership of an object the program
// created; ManagedPtr is how the middleware hands out the objects it owns (executions,
// sessions, proxies). Both keep the object alive while any copy exists, and both throw
// instead of dereferencing nothing.

#include <memory>
#include <stdexcept>
#include <utility>

namespace DCT::Utils {

class NullPointerError : public std::logic_error {
 public:
  NullPointerError() : std::logic_error("dereferenced an empty middleware pointer") {}
};

template <typename T>
class SharedHandle {
 public:
  SharedHandle() = default;
  explicit SharedHandle(T* raw) : p_(raw) {}
  explicit SharedHandle(std::shared_ptr<T> p) : p_(std::move(p)) {}
  T* operator->() const { return &checked(); }
  T& operator*() const { return checked(); }
  T* get() const { return p_.get(); }
  bool isValid() const { return p_ != nullptr; }
  explicit operator bool() const { return isValid(); }
  void reset() { p_.reset(); }
  const std::shared_ptr<T>& shared() const { return p_; }

  friend bool operator==(const SharedHandle& a, const SharedHandle& b) { return a.p_ == b.p_; }

 private:
  T& checked() const {
    if (!p_) throw NullPointerError();
    return *p_;
  }
  std::shared_ptr<T> p_;
};

template <typename T>
class SmartPtr : public SharedHandle<T> {
 public:
  using SharedHandle<T>::SharedHandle;
  SmartPtr() = default;
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  SmartPtr(const SmartPtr<U>& other) : SharedHandle<T>(other.shared()) {}
};

template <typename T>
class ManagedPtr : public SharedHandle<T> {
 public:
  using SharedHandle<T>::SharedHandle;
  ManagedPtr() = default;
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  ManagedPtr(const ManagedPtr<U>& other) : SharedHandle<T>(other.shared()) {}
};

}  // namespace DCT::Utils
