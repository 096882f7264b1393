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
    if (size_ % kPerBlock == 0) AddBlock();
    T* added = ::new (Slot(size_)) T();
    ++size_;
    return *added;
  }
  // Room for count more elements at the end; returns the first one's index. Each is then made by
  // MakeAt before it is used: the makes of different elements may run side by side, and so touch
  // the fresh memory on as many threads.
  // pages: of the blocks made for it (see LargeMemory.h).
  std::size_t Extend(std::size_t count, CLargeMemory::Pages pages) {
    const std::size_t first = size_;
    while (blocks_.size() * kPerBlock < first + count) AddBlock(pages);
    size_ = first + count;
    return first;
  }
  T& MakeAt(std::size_t i) { return *::new (Slot(i)) T(); }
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
  // A list that stays within its first block keeps small pages: it may hold a dozen alarms.
  void AddBlock(CLargeMemory::Pages pages = CLargeMemory::Pages::kHuge) {
    blocks_.emplace_back(kBlockBytes, blocks_.empty() ? CLargeMemory::Pages::kSmall : pages);
  }
  void* Slot(std::size_t i) const {
    return static_cast<unsigned char*>(blocks_[i / kPerBlock].Data()) + (i % kPerBlock) * sizeof(T);
  }

  std::vector<CLargeMemory> blocks_;
  std::size_t size_ = 0;
};

}  // namespace korv
