#pragma once
// What a port session and the poller show of one port: its baud, a status text and a status
// image. The window's port status bar implements it, so that sessions and poller need no
// widgets; tests record it. Texts are Windows-1252.

#include <string>

namespace korv {

class IPortStatusSink {
 public:
  virtual ~IPortStatusSink() = default;
  virtual void SetBaudText(long baud) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The status text and, when image is 0 or more, a new status image.
  virtual void SetStatus(const std::string& text, int image) = 0;
};

}  // namespace korv
