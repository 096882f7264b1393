/*
 * Implements the reply queue that every device kind shares and the calls to the attached logger,
 * each skipped when no logger is attached, so a device also runs without one. Send keeps due times
 * non-decreasing, and that order is what lets TakeDue stop at the first entry that is not yet due.
 */
#include "tools/linesim/LineDevice.h"

#include <algorithm>

#include "tools/linesim/LoggerSim.h"

namespace korv::linesim {

std::string LineDevice::TakeDue(Millis now) {
  std::string out;
  // Since due times only grow along the queue, the first entry not yet due means nothing behind it
  // is due either.
  while (!queue_.empty() && queue_.front().first <= now) {
    out += queue_.front().second;
    queue_.pop_front();
  }
  return out;
}

void LineDevice::Send(std::string bytes, Millis due) {
  if (bytes.empty()) return;
  // Bytes never go before bytes queued earlier: with a reply queued for 1500 and an echo sent at
  // 1100, the echo is moved to 1500 and follows the reply.
  due = std::max(due, lastDue_);
  lastDue_ = due;
  // Bytes with the same due time join one entry.
  if (!queue_.empty() && queue_.back().first == due) {
    queue_.back().second += bytes;
  } else {
    queue_.emplace_back(due, std::move(bytes));
  }
}

void LineDevice::SendReply(std::string bytes, Millis now) {
  if (faults_.silent) return;
  Send(std::move(bytes), now + faults_.replyDelayMs);
}

void LineDevice::ForwardLoggerData(Millis now, bool deliver) {
  if (logger_ == nullptr) return;
  // The logger's output is taken even when not delivered, so it is lost rather than held for
  // later.
  std::string data = logger_->TakeOutput();
  if (deliver) Send(std::move(data), now);
}

bool LineDevice::LoggerCalling() const { return logger_ != nullptr && logger_->WantsCall(); }

bool LineDevice::LoggerWantsHangUp() const {
  return logger_ != nullptr && logger_->WantsHangUp();
}

void LineDevice::ConnectLogger(Millis now) {
  if (logger_ != nullptr) logger_->OnConnected(now);
}

void LineDevice::DisconnectLogger(Millis now) {
  if (logger_ != nullptr) logger_->OnDisconnected(now);
}

void LineDevice::PassToLogger(std::string_view bytes, Millis now) {
  if (logger_ != nullptr) logger_->OnData(bytes, now);
}

}  // namespace korv::linesim
