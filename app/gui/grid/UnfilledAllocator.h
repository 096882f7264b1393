#pragma once
// An allocator whose elements made without a value are left as the memory holds them: a vector
// that grows by a million rows is then written once, by whoever fills it, instead of first being
// zeroed. Elements made with a value are made as usual.

#include <memory>
#include <new>
#include <utility>

namespace korv {

template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  using value_type = T;
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

}  // namespace korv
