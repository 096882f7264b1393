/*
 * Hands out zero-filled blocks: those under 2 MiB come from calloc, larger ones from an anonymous
 * mapping that is one huge page too long and trimmed to a huge-page-aligned range. Each mapped
 * length is added to a process-wide count, and the destructor uses mapped_ to tell which kind it
 * must free.
 */
#include "app/core/LargeMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace korv {
namespace {

// Atomic because any thread may allocate or free; heap blocks are never counted.
std::atomic<std::size_t> mappedBytes{0};

// Example: RoundUp(5 MiB, 2 MiB) gives 6 MiB.
std::uintptr_t RoundUp(std::uintptr_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

CLargeMemory::CLargeMemory(std::size_t bytes, Pages pages) : size_(bytes) {
  if (bytes == 0) return;
  if (bytes < kHugePage) {
    data_ = std::calloc(bytes, 1);
    if (!data_) throw std::bad_alloc();
    return;
  }
  // A huge page must lie whole and aligned inside the mapping: map one more, keep the aligned part.
  const std::size_t length = RoundUp(bytes, kHugePage);
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUp(start, kHugePage);
  // Example: a mapping starting 1 MiB past a boundary loses 1 MiB here and 1 MiB at its tail
  // below.
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  data_ = reinterpret_cast<void*>(aligned);
  mapped_ = length;
  mappedBytes += length;
#ifdef MADV_HUGEPAGE
  // A request: refused, the pages are small and nothing else changes.
  if (pages == Pages::kHuge) ::madvise(data_, mapped_, MADV_HUGEPAGE);
#endif
}

void CLargeMemory::Touch() {
  constexpr std::size_t kSmallPage = 4096;
  auto* bytes = static_cast<volatile unsigned char*>(data_);
  // The contents are already zero, so these writes only fault pages in; volatile keeps them from
  // being dropped.
  for (std::size_t at = 0; at < size_; at += kSmallPage) bytes[at] = 0;
}

std::size_t CLargeMemory::MappedBytes() { return mappedBytes; }

CLargeMemory::~CLargeMemory() {
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
    mappedBytes -= mapped_;
  } else {
    std::free(data_);
  }
}

}  // namespace korv
