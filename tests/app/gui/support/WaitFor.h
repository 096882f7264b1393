#pragma once
// Waiting for a state a program of the build reaches: the condition is looked at every 200 ms
// until it holds or the limit has passed; the answer is the condition's last look.

#include <chrono>
#include <thread>

namespace korv::test {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return condition();
}

}  // namespace korv::test
