#pragma once
// A growing sequence whose elements never move: they live in blocks of a few thousand, so a
// pointer to one stays good while the sequence grows, and a million elements cost a few hundred
// allocations (a deque of large elements allocates one block every few elements).

#include <cstddef>
#include <memory>
#include <vector>

namespace korv {

template <typename T>
class CStableBlocks {
 public:
  T& emplace_back() {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
    T& added = (*this)[size_];
    ++size_;
    return added;
  }
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace korv
