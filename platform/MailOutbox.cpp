#include "platform/MailOutbox.h"

#include <vector>

#include "store/text/Cp1252.h"

namespace korv {
namespace {

void ReportFailure(const OutgoingMail& mail, const std::string& error, std::vector<UnsentMail> unsent) {
  MailErrorReport report;
  report.time = std::time(nullptr);
  report.host = Cp1252ToUtf8(mail.server.host);
  report.port = mail.server.port.value_or(kDefaultSmtpPort);
  report.error = error;
  report.unsent = std::move(unsent);
  WriteMailErrorReport(mail.errorFilePath, report);
}

}  // namespace

CMailOutbox::CMailOutbox() : thread_([this] { Run(); }) {}

CMailOutbox::~CMailOutbox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (current_) current_->Abort();
  }
  wake_.notify_all();
  thread_.join();
  ReportUnsent();
}

std::size_t CMailOutbox::Post(OutgoingMail mail) {
  const std::size_t ticket = ++posted_;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_ && queue_.size() < kMaxWaiting) {
      queue_.push_back(std::move(mail));
      wake_.notify_one();
      return ticket;
    }
  }
  ++failed_;
  ReportFailure(mail, "too many e-mails wait for the mail server; this one was not sent",
                {{Cp1252ToUtf8(mail.to), Cp1252ToUtf8(mail.subject)}});
  return ticket;
}

bool CMailOutbox::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

std::size_t CMailOutbox::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + (busy_ ? 1 : 0);
}

void CMailOutbox::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto mail = std::make_unique<OutgoingMail>(std::move(queue_.front()));
    queue_.pop_front();
    busy_ = true;
    CMailSender sender(mail->server, mail->limits);
    sender.SetErrorFilePath(mail->errorFilePath);
    current_ = &sender;
    lock.unlock();
    const bool ok = sender.SendAlarmEmail(mail->to, mail->subject, mail->body);
    lock.lock();
    current_ = nullptr;
    busy_ = false;
    if (stopping_ && !ok) {
      broken_ = std::move(mail);
    } else {
      ++(ok ? sent_ : failed_);
    }
    if (queue_.empty()) idle_.notify_all();
  }
}

// Called once the thread has ended: nothing else touches the queue.
void CMailOutbox::ReportUnsent() {
  if (broken_) queue_.push_front(std::move(*broken_));
  if (queue_.empty()) return;
  std::vector<UnsentMail> unsent;
  for (const OutgoingMail& m : queue_) unsent.push_back({Cp1252ToUtf8(m.to), Cp1252ToUtf8(m.subject)});
  failed_ += queue_.size();
  ReportFailure(queue_.front(), std::to_string(queue_.size()) + " e-mails were not sent before the program closed",
                std::move(unsent));
}

}  // namespace korv
