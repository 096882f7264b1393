#pragma once
// What the port start-up reads of the sessions, once a second: their state bytes. The frame
// reads its own sessions through it; tests give lines whose states they set.

namespace korv {

class IPortLines {
 public:
  virtual ~IPortLines() = default;
  virtual bool HasSession(int port) const = 0;
  virtual int State(int port) const = 0;       // 0 new, 1 opening, 3 ready, 255 failed
  virtual int OpenResult(int port) const = 0;  // of a failed port
  virtual int LineType(int port) const = 0;    // 0: a modem line
  virtual int ModemNoReplyCount(int port) const = 0;
  // Starts every session, in port order.
  virtual void StartAll() = 0;
};

}  // namespace korv
