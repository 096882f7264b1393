/*
 * Starts the line simulator with tracing on, takes its first output line as the device path,
 * gathers its standard error as the trace and stops it on destruction.
 */
#include "comms/support/LineSimProcess.h"

#include "comms/support/QtApp.h"

namespace korv::test {

LineSim::LineSim(QStringList args) {
  QtApp();
  process_.start(QStringLiteral(KORV_TEST_TOOLS_DIR "/linesim"), args << QStringLiteral("--trace"));
  // When it does not start or print within three seconds each, the device path stays empty.
  if (process_.waitForStarted(3000) && process_.waitForReadyRead(3000)) {
    device_ = process_.readLine().trimmed().toStdString();
  }
}

LineSim::~LineSim() {
  process_.terminate();
  if (!process_.waitForFinished(3000)) process_.kill();
}

std::string LineSim::Trace() {
  process_.waitForReadyRead(200);  // without an event loop the pipe is read here
  return trace_ += process_.readAllStandardError().toStdString();
}

}  // namespace korv::test
