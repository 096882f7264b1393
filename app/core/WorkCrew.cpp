#include "app/core/WorkCrew.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace korv {
namespace {

constexpr unsigned kMostWorkers = 8;
// How long a thread watches for the next pass or the end of one before it sleeps: longer than a
// load's step between two passes (reading the next piece).
constexpr auto kWatch = std::chrono::microseconds(300);

// Whether done() came true while watching.
template <typename Done>
bool Watch(Done done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace

CWorkCrew::CWorkCrew(unsigned size) {
  for (unsigned worker = 1; worker < size; ++worker) {
    try {
      helpers_.emplace_back(&CWorkCrew::Serve, this, worker);
    } catch (const std::system_error&) {  // no thread to be had: the crew is smaller
      break;
    }
  }
}

CWorkCrew::~CWorkCrew() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  begun_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

unsigned CWorkCrew::SizeFor(std::size_t items, std::size_t fewestEach, unsigned asked) {
  if (asked > 0) return std::clamp(asked, 1u, kMostWorkers);
  const std::size_t byItems = items / std::max<std::size_t>(fewestEach, 1);
  const auto bySize = static_cast<unsigned>(std::min<std::size_t>(byItems, kMostWorkers));
  return std::clamp(std::min(bySize, std::thread::hardware_concurrency()), 1u, kMostWorkers);
}

void CWorkCrew::Run(const std::function<void(unsigned)>& work) {
  work_ = &work;
  running_.store(static_cast<unsigned>(helpers_.size()), std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);  // a helper about to sleep sees the pass or is woken for it
    pass_.fetch_add(1, std::memory_order_release);
  }
  begun_.notify_all();
  try {
    work(0);
  } catch (...) {
    Note(std::current_exception());
  }
  auto allDone = [this] { return running_.load(std::memory_order_acquire) == 0; };
  if (!Watch(allDone)) {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, allDone);
  }
  std::lock_guard lock(mutex_);  // the failures are noted under it
  work_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void CWorkCrew::Serve(unsigned worker) {
  pthread_setname_np(pthread_self(), "korv-crew");  // apart from the GUI thread in top -H and perf
  std::uint64_t seen = 0;
  auto called = [&] {
    return closing_.load(std::memory_order_acquire) || pass_.load(std::memory_order_acquire) != seen;
  };
  for (;;) {
    if (!Watch(called)) {
      std::unique_lock lock(mutex_);
      begun_.wait(lock, called);
    }
    if (closing_.load(std::memory_order_acquire)) return;
    seen = pass_.load(std::memory_order_acquire);
    try {
      (*work_)(worker);
    } catch (...) {
      Note(std::current_exception());
    }
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard lock(mutex_);  // the caller is watching or asleep with its check made
      ended_.notify_one();
    }
  }
}

void CWorkCrew::Note(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(failure);
}

}  // namespace korv
