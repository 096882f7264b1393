#pragma once
// The far side of a line as a logger that each test tells what to do: it listens to what the
// receiver sends and, when what it has heard since its last answer ends with a rule's text,
// answers after a short while. Of the rules that match, the first listed that has uses left
// fires (a rule fires `times` times, -1 for ever), so "refuse three times, then take it" is two
// rules in that order. When no rule matches the logger stays silent: a silent line is a logger
// without rules.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv::test {

class ScriptedLogger {
 public:
  static constexpr int kAnswerMs = 20;

  // A piece of an answer: afterMs after the piece before it (or after the rule fired).
  struct Piece {
    int afterMs;
    std::string bytes;
  };

  // When the receiver's bytes end with `hear`, `answer` goes out delayMs later.
  void On(std::string hear, std::string answer, int times = 1, int delayMs = kAnswerMs);
  // The same with an answer in pieces, each after its own pause.
  void On(std::string hear, std::vector<Piece> answer, int times = 1);
  // When the receiver's bytes end with `hear`, `act` runs at once (once): what the owner of the
  // receiver does at that moment, such as asking for an abort.
  void When(std::string hear, std::function<void()> act);
  // Bytes the receiver sent, heard at nowMs.
  void Hear(std::string_view bytes, std::int64_t nowMs);
  // Everything due for the receiver by nowMs, in order.
  std::string TakeDue(std::int64_t nowMs);

 private:
  struct Rule {
    std::string hear;
    std::vector<Piece> answer;
    int times;
    std::function<void()> act;
  };
  std::vector<Rule> rules_;
  std::string heard_;  // since the last answer
  std::deque<std::pair<std::int64_t, std::string>> queue_;
};

}  // namespace korv::test
