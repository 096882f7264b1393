#pragma once
// The COM port names that the settings offer: "COM1".."COMn", each completed with the text of
// the device behind it when one is found ("COM3: FTDI FT232R USB UART (COM3)").

#include <memory>
#include <string>
#include <vector>

#include "store/settings/SerialDeviceEnumerator.h"

namespace korv {

class CComPortNames {
 public:
  // The names completed from the devices that the enumerator lists (the platform layer's lists
  // this machine's).
  CComPortNames(int count, SerialDeviceEnumerator& devices);
  virtual ~CComPortNames() = default;

  const std::vector<std::string>& GetNames(int& count) const;
  const std::vector<std::string>& Names() const { return names_; }
  void FreeNames() { names_.clear(); }
  // 0 when the devices could be listed; else the enumerator's negative status.
  int Status() const { return status_; }

  static constexpr int kMaxBuilds = 5;

 private:
  void BuildAll(int count, SerialDeviceEnumerator& devices);
  void Build(int count, SerialDeviceEnumerator& devices);

  std::vector<std::string> names_;
  int status_ = 0;
};

// True when name occurs in text and no digit follows that occurrence, so that "COM1" is found
// in "Modem (COM1)" but not in "Modem (COM12)".
bool NamesPort(const std::string& text, const std::string& name);

// "COM1".."COMn" with no device texts: the settings defaults when no enumerator is given.
std::vector<std::string> PlainComPortNames(int count);

}  // namespace korv
