/*
 * Sets the engine's overall transaction limit and its reply, command and block time-outs from the
 * device type.
 */
#include "comms/LoggerComms.h"

namespace korv {

namespace {
int OverallLimitSeconds(int deviceType) { return deviceType == 1 ? 86400 : 3600; }
}  // namespace

CLoggerComms::CLoggerComms(int deviceType, const CommsEnvironment& env)
    : CSerialComms(OverallLimitSeconds(deviceType), env), deviceType_(deviceType) {
  SetCommandTimeouts();
}

void CLoggerComms::SetCommandTimeouts() {
  struct Timeouts {
    int reply, loggerCommand, modemCommand, block;
  };
  // Defaults are 5/5/8/10 seconds. Device type 17, for example, gives 40 seconds everywhere except
  // modem commands, which stay at 8 for every type.
  Timeouts t{5, 5, 8, 10};
  if (deviceType_ == 8) {
    t = {10, 10, 8, 10};
  } else if (deviceType_ == 17) {
    t = {40, 40, 8, 40};
  } else if (deviceType_ == 1 && identifying_) {
    t = {2, 2, 8, 10};
  }
  replyTimeout_ = t.reply;
  loggerCommandTimeout_ = t.loggerCommand;
  modemCommandTimeout_ = t.modemCommand;
  blockTimeout_ = t.block;
}

}  // namespace korv
