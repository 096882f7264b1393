#pragma once
// The outgoing e-mails of forwarding, sent one after another by a thread of their own, so that a
// slow or silent mail server never holds up the intake of alarms or a shared file. Each e-mail is
// sent with its own limits and a failure leaves emailerror.xml, as a send on the spot would.
// E-mails still waiting when the outbox closes (the program ends) are not dropped silently: the
// one being sent is broken off and all of them are listed in emailerror.xml.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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

class CMailOutbox {
 public:
  static constexpr std::size_t kMaxWaiting = 10000;  // beyond this a new e-mail fails at once

  CMailOutbox();
  ~CMailOutbox();
  CMailOutbox(const CMailOutbox&) = delete;
  CMailOutbox& operator=(const CMailOutbox&) = delete;

  // Queues the e-mail and returns at once with its ticket: the count of e-mails posted so far,
  // this one included. E-mails finish in the order they were posted, so the one with ticket n
  // is finished (sent or given up) once Sent() + Failed() reaches n.
  std::size_t Post(OutgoingMail mail);
  // Waits at most the limit until nothing waits or is being sent; true when that came.
  bool WaitIdle(std::chrono::milliseconds limit);
  std::size_t Waiting() const;
  std::size_t Sent() const { return sent_; }
  std::size_t Failed() const { return failed_; }

 private:
  void Run();
  void ReportUnsent();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<OutgoingMail> queue_;
  bool stopping_ = false;
  bool busy_ = false;
  CMailSender* current_ = nullptr;           // the send in progress, guarded by mutex_
  std::unique_ptr<OutgoingMail> broken_;     // the send broken off by the close
  std::size_t posted_ = 0;  // by the posting thread only
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> failed_{0};
  std::thread thread_;
};

}  // namespace korv
