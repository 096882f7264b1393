#pragma once
// Helper threads kept for one job of many short passes: a load of the alarm store runs a few
// passes over each piece it reads, and starting threads for each pass would cost more than the
// pass. Each pass runs side by side on the caller and the helpers; the caller waits for all.
// Between passes a helper (and the caller at a pass's end) watches for a moment before it sleeps:
// on a virtual machine waking a sleeping thread can take longer than a pass.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korv {

class CWorkCrew {
 public:
  // size workers in all, the caller among them; fewer when no thread can be had.
  explicit CWorkCrew(unsigned size);
  ~CWorkCrew();
  CWorkCrew(const CWorkCrew&) = delete;
  CWorkCrew& operator=(const CWorkCrew&) = delete;

  unsigned Size() const { return static_cast<unsigned>(helpers_.size()) + 1; }
  // work(0) .. work(Size() - 1), work(0) on the caller; returns when all have. The first exception
  // a worker threw is thrown here, once all are done.
  void Run(const std::function<void(unsigned)>& work);

  // Workers for a job over items: asked when not 0, else one for each fewestEach items; never
  // more than the machine's cores or eight, never none.
  static unsigned SizeFor(std::size_t items, std::size_t fewestEach, unsigned asked = 0);

 private:
  void Serve(unsigned worker);
  void Note(std::exception_ptr failure);

  std::mutex mutex_;
  std::condition_variable begun_;
  std::condition_variable ended_;
  const std::function<void(unsigned)>* work_ = nullptr;  // published by pass_
  std::atomic<std::uint64_t> pass_{0};
  std::atomic<unsigned> running_{0};
  std::atomic<bool> closing_{false};
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

// The first item of part k of parts over items.
inline std::size_t PartStart(std::size_t items, unsigned parts, unsigned k) { return items * k / parts; }

}  // namespace korv
