/*
 * Matches the receiver's bytes one at a time against the rules in order and queues answers at fake
 * due times, which TakeDue hands out oldest first.
 */
#include "comms/support/ScriptedLogger.h"

#include <algorithm>

namespace korv::test {

void ScriptedLogger::On(std::string hear, std::string answer, int times, int delayMs) {
  On(std::move(hear), std::vector<Piece>{{delayMs, std::move(answer)}}, times);
}

void ScriptedLogger::On(std::string hear, std::vector<Piece> answer, int times) {
  rules_.push_back({std::move(hear), std::move(answer), times, {}});
}

void ScriptedLogger::When(std::string hear, std::function<void()> act) {
  rules_.push_back({std::move(hear), {}, 1, std::move(act)});
}

void ScriptedLogger::Hear(std::string_view bytes, std::int64_t nowMs) {
  for (char c : bytes) {
    heard_ += c;
    for (Rule& rule : rules_) {
      if (rule.times == 0 || !heard_.ends_with(rule.hear)) continue;
      std::int64_t due = nowMs;
      for (const Piece& piece : rule.answer) {
        // Nothing overtakes what was queued before it.
        due = std::max(due + piece.afterMs, queue_.empty() ? 0 : queue_.back().first);
        if (!piece.bytes.empty()) queue_.emplace_back(due, piece.bytes);
      }
      if (rule.times > 0) --rule.times;
      if (rule.act) rule.act();
      // Matching after every byte fires a rule on the exact byte that completes its text. Clearing
      // here makes the next match need new bytes.
      heard_.clear();
      break;
    }
  }
}

std::string ScriptedLogger::TakeDue(std::int64_t nowMs) {
  std::string due;
  while (!queue_.empty() && queue_.front().first <= nowMs) {
    due += queue_.front().second;
    queue_.pop_front();
  }
  return due;
}

}  // namespace korv::test
