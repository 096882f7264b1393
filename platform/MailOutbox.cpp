/*
 * A single worker thread, started by the constructor, takes posted e-mails from the front of the
 * queue one at a time and sends each with a fresh CMailSender, holding the mutex everywhere except
 * during the send and the callback. Close sets stopping_, aborts the send in flight through
 * current_, joins the thread and only then reports what is left.
 */
#include "platform/MailOutbox.h"

#include <vector>

#include "store/text/Cp1252.h"

namespace korv {
namespace {

// One report covers every unsent e-mail, naming the first e-mail's server and error file.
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

CMailOutbox::CMailOutbox(std::size_t capacity) : capacity_(capacity), thread_([this] { Run(); }) {}

CMailOutbox::~CMailOutbox() { Close(); }

void CMailOutbox::Close() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    if (current_) current_->Abort();
  }
  wake_.notify_all();
  thread_.join();
  ReportUnsent();
}

bool CMailOutbox::Post(OutgoingMail mail, MailFinished onFinished) {
  std::lock_guard lock(mutex_);
  // The e-mail being sent counts too: with capacity 2, one sending and one waiting refuses a
  // third.
  if (stopping_ || queue_.size() + (busy_ ? 1 : 0) >= capacity_) return false;
  queue_.push_back({std::move(mail), std::move(onFinished)});
  wake_.notify_one();
  return true;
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
    // Stopping is checked before the queue, so e-mails still waiting stay in queue_ for
    // ReportUnsent.
    if (stopping_) return;
    auto queued = std::make_unique<Queued>(std::move(queue_.front()));
    queue_.pop_front();
    busy_ = true;
    const OutgoingMail& mail = queued->mail;
    CMailSender sender(mail.server, mail.limits);
    sender.SetErrorFilePath(mail.errorFilePath);
    // Set before unlocking, so a Close during the send can reach it and abort it.
    current_ = &sender;
    lock.unlock();
    const bool ok = sender.SendAlarmEmail(mail.to, mail.subject, mail.body);
    lock.lock();
    current_ = nullptr;
    // A failure during the close is kept for the report uncounted and without its callback; a send
    // that still succeeded counts as sent.
    if (stopping_ && !ok) {
      broken_ = std::move(queued);
    } else {
      ++(ok ? sent_ : failed_);
      // Told before the next e-mail starts, so that a crash repeats at most the one in flight.
      lock.unlock();
      if (queued->onFinished) queued->onFinished();
      lock.lock();
    }
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

// Called once the thread has ended: nothing else touches the queue.
void CMailOutbox::ReportUnsent() {
  // It goes first because it was taken from the front.
  if (broken_) queue_.push_front(std::move(*broken_));
  if (queue_.empty()) return;
  std::vector<UnsentMail> unsent;
  for (const Queued& q : queue_) unsent.push_back({Cp1252ToUtf8(q.mail.to), Cp1252ToUtf8(q.mail.subject)});
  failed_ += queue_.size();
  ReportFailure(queue_.front().mail, std::to_string(queue_.size()) + " e-mails were not sent before the program closed",
                std::move(unsent));
  queue_.clear();
}

}  // namespace korv
