#pragma once
// The outgoing e-mails of forwarding, sent one after another by a thread of their own, so that a
// slow or silent mail server never holds up the intake of alarms or a shared file. Each e-mail is
// sent with its own limits and a failure leaves emailerror.xml, as a send on the spot would.
// E-mails still waiting when the outbox closes (the program ends) are not dropped silently: the
// one being sent is broken off and all of them are listed in emailerror.xml. Whoever posts learns
// of each e-mail's end by its own callback, so one e-mail is never taken for another.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MailSender.h"

namespace korv {

struct OutgoingMail {
  MailServerSettings server;
  MailLimits limits;
  std::string errorFilePath = kMailErrorFile;
  std::string to;  // texts in Windows-1252
  std::string subject;
  std::string body;
};

// Runs on the outbox's thread once the e-mail was accepted by the server or given up for good
// (its failure is then in emailerror.xml), before the next e-mail starts.
using MailFinished = std::function<void()>;

class CMailOutbox {
 public:
  static constexpr std::size_t kMaxWaiting = 10000;  // e-mails waiting or being sent; beyond, a new one is refused

  explicit CMailOutbox(std::size_t capacity = kMaxWaiting);
  ~CMailOutbox();
  CMailOutbox(const CMailOutbox&) = delete;
  CMailOutbox& operator=(const CMailOutbox&) = delete;

  // Queues the e-mail and returns at once. False when it was refused (the capacity is taken by
  // e-mails waiting or being sent, or the outbox is closed): nothing of it is kept and the caller
  // posts it again later.
  bool Post(OutgoingMail mail, MailFinished onFinished = {});
  // Waits at most the limit until nothing waits or is being sent; true when that came.
  bool WaitIdle(std::chrono::milliseconds limit);
  std::size_t Waiting() const;
  std::size_t Sent() const { return sent_; }
  std::size_t Failed() const { return failed_; }
  // Ends the thread: the e-mail being sent is broken off, every e-mail not sent is listed in
  // emailerror.xml and none of their callbacks runs. Also done by the destructor.
  void Close();

 private:
  struct Queued {
    OutgoingMail mail;
    MailFinished onFinished;
  };
  void Run();
  void ReportUnsent();

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  bool busy_ = false;
  CMailSender* current_ = nullptr;     // the send in progress, guarded by mutex_
  std::unique_ptr<Queued> broken_;     // the send broken off by the close
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> failed_{0};
  std::thread thread_;
};

}  // namespace korv
