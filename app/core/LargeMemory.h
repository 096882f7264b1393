#pragma once
// Memory for the arrays of a large list (a million alarms): zero-filled, and from two megabytes on
// a mapping of its own that the kernel is asked to back with huge pages (unless the caller asks
// for small ones) where it takes such requests. First touching 60 MB then costs a few dozen page faults instead of fifteen thousand,
// which on a virtual machine is most of the time a load takes. Smaller sizes come from the heap.

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace korv {

class CLargeMemory {
 public:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  // Whether a mapping asks for huge pages. A huge page is zeroed whole at its first touch, and
  // where memory is short the kernel may compact for it first: worth it for arrays that will be
  // filled, not for the first block of a list that may stay small. Nor for arrays that several
  // threads fill side by side: their huge-page faults at the same moment stall one another (on a
  // virtual machine for up to several hundred milliseconds), where small-page faults do not.
  enum class Pages { kHuge, kSmall };

  CLargeMemory() = default;
  explicit CLargeMemory(std::size_t bytes, Pages pages = Pages::kHuge);  // throws std::bad_alloc
  ~CLargeMemory();
  CLargeMemory(CLargeMemory&& other) noexcept { Swap(other); }
  CLargeMemory& operator=(CLargeMemory&& other) noexcept {
    CLargeMemory gone(std::move(other));
    Swap(gone);
    return *this;
  }
  CLargeMemory(const CLargeMemory&) = delete;
  CLargeMemory& operator=(const CLargeMemory&) = delete;

  void* Data() const { return data_; }
  // Faults every page in now, on this thread (see Pages).
  void Touch();
  std::size_t Size() const { return size_; }
  // What all mappings of the process hold now (heap memory is the allocator's to tell).
  static std::size_t MappedBytes();

 private:
  void Swap(CLargeMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
  }
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length; 0 for heap memory
};

// A fixed number of elements whose all-zero bytes are their empty state, in CLargeMemory.
template <typename T>
class CLargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  CLargeArray() = default;
  explicit CLargeArray(std::size_t count, CLargeMemory::Pages pages = CLargeMemory::Pages::kHuge)
      : memory_(count * sizeof(T), pages), size_(count) {}
  // The count goes with the memory: an array moved from is empty, not a count over nothing.
  CLargeArray(CLargeArray&& other) noexcept
      : memory_(std::move(other.memory_)), size_(std::exchange(other.size_, std::size_t{0})) {}
  CLargeArray& operator=(CLargeArray&& other) noexcept {
    memory_ = std::move(other.memory_);
    size_ = std::exchange(other.size_, std::size_t{0});
    return *this;
  }

  void Touch() { memory_.Touch(); }
  T* begin() { return static_cast<T*>(memory_.Data()); }
  T* end() { return begin() + size_; }
  const T* begin() const { return static_cast<const T*>(memory_.Data()); }
  const T* end() const { return begin() + size_; }
  T& operator[](std::size_t i) { return begin()[i]; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  CLargeMemory memory_;
  std::size_t size_ = 0;
};

}  // namespace korv
