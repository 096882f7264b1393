// emailerror.xml lies in the working folder, which others may write to: whatever stands in its place
// (a FIFO, one that somebody reads, a socket, a folder, a link) is refused at once and logged, so a
// failed send and the outbox's close, which lists the e-mails it leaves unsent, end as ever, and the
// e-mails after go on.
#include "platform/MailErrorReport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/MailOutbox.h"
#include "platform/MailSender.h"
#include "platform/support/SmtpTestServer.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/CountOf.h"
#include "store/support/PlantedEntries.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PlantedMailReportTest : public ::testing::TestWithParam<PlantedEntryCase> {
 protected:
  void SetUp() override {
    saved_ = DefaultFileEnvironment().errorLogPath;
    DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
    GetParam().plant(Report(), dir / "aside");
  }
  void TearDown() override { DefaultFileEnvironment().errorLogPath = saved_; }
  std::string Report() const { return dir / kMailErrorFile; }
  OutgoingMail Mail(int port) const {
    OutgoingMail mail;
    mail.server.host = "127.0.0.1";
    mail.server.port = port;
    mail.server.fromAddress = "alarms@korvane.test";
    mail.limits.connect = 30s;
    mail.limits.total = 60s;
    mail.errorFilePath = Report();
    mail.to = "duty@example.test";
    mail.subject = "AB12345, High alarm";
    mail.body = "text";
    return mail;
  }
  // What stood there is told once, and a file a link points at keeps its bytes.
  void ExpectToldOnce() const {
    if (fs::is_regular_file(dir / "aside")) {
      EXPECT_EQ(dir.Read("aside"), "kept") << "written through the link";
    }
    if (!GetParam().found || GetParam().type == fs::file_type::symlink) return;
    const std::string log = dir.Read("FileErrors.txt");
    EXPECT_EQ(CountOf(log, Report() + ": " + GetParam().found + " stands in the file's place"), 1) << log;
  }

  ScratchFolder dir;

 private:
  std::string saved_;
};

TEST_P(PlantedMailReportTest, AFailedSendAndTheNextEndAndTheReportIsRefused) {
  RefusingPort down;
  bool sent = true;
  ASSERT_TRUE(EndsWithinAMinute(
      [&] {
        for (int mail = 0; mail < 2; ++mail) {
          CMailSender sender(Mail(down.port()).server, Mail(down.port()).limits);
          sender.SetErrorFilePath(Report());
          sent = sender.SendAlarmEmail("duty@example.test", "s", "b") && sent;
        }
      },
      {Report(), dir / "aside"}));
  EXPECT_FALSE(sent);
  EXPECT_EQ(fs::symlink_status(Report()).type(), GetParam().type) << "left as it is";
  ExpectToldOnce();
}

// The close breaks off the e-mail in flight (its server says nothing) and lists every e-mail left.
TEST_P(PlantedMailReportTest, TheOutboxsCloseWithEmailsWaitingEnds) {
  SilentServer silent;
  ASSERT_TRUE(EndsWithinAMinute(
      [&] {
        CMailOutbox outbox;
        for (int mail = 0; mail < 3; ++mail) outbox.Post(Mail(silent.port()));
        std::this_thread::sleep_for(100ms);  // the first is under way: any moment will do
        outbox.Close();
      },
      {Report(), dir / "aside"}));
  EXPECT_EQ(fs::symlink_status(Report()).type(), GetParam().type) << "left as it is";
  ExpectToldOnce();
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedMailReportTest, ::testing::ValuesIn(kPlantedEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that somebody reads opens for writing at once, without waiting: it is refused all the same,
// so the report never goes to the reader.
TEST(MailErrorReport, AFifoThatSomebodyReadsGetsNoReport) {
  ScratchFolder dir;
  const std::string report = dir / kMailErrorFile;
  ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
  const int reader = ::open(report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  MailErrorReport error;
  error.error = "could not connect";
  EXPECT_FALSE(WriteMailErrorReport(report, error));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the reader";
  ::close(reader);
}

}  // namespace
}  // namespace korv
