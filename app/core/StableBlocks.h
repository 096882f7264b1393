#pragma once
// A growing sequence whose elements never move: they live in blocks of two megabytes, so a
// pointer to one stays good while the sequence grows, and a million elements cost a few dozen
// blocks. A block is zero-filled memory until its elements are added (see LargeMemory.h), so a
// load writes each element once and the unused end of the last block is never touched.

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "app/core/LargeMemory.h"

namespace korv {

template <typename T>
class CStableBlocks {
  static_assert(std::is_trivially_destructible_v<T>, "elements are dropped with their blocks");

 public:
  T& emplace_back() {
    // A list that stays within its first block keeps small pages: it may hold a dozen alarms.
    if (size_ % kPerBlock == 0) {
      blocks_.emplace_back(kBlockBytes, blocks_.empty() ? CLargeMemory::Pages::kSmall : CLargeMemory::Pages::kHuge);
    }
    T* added = ::new (Slot(size_)) T();
    ++size_;
    return *added;
  }
  T& operator[](std::size_t i) { return *std::launder(static_cast<T*>(Slot(i))); }
  const T& operator[](std::size_t i) const { return *std::launder(static_cast<const T*>(Slot(i))); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kBlockBytes = sizeof(T) < CLargeMemory::kHugePage ? CLargeMemory::kHugePage : sizeof(T);
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(T);
  void* Slot(std::size_t i) const {
    return static_cast<unsigned char*>(blocks_[i / kPerBlock].Data()) + (i % kPerBlock) * sizeof(T);
  }

  std::vector<CLargeMemory> blocks_;
  std::size_t size_ = 0;
};

}  // namespace korv
