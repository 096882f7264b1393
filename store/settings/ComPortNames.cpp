#include "store/settings/ComPortNames.h"

#include <cctype>

namespace korv {

bool NamesPort(const std::string& text, const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    std::size_t after = at + name.size();
    if (after == text.size() || !std::isdigit(static_cast<unsigned char>(text[after]))) return true;
  }
  return false;
}

CComPortNames::CComPortNames(int count, SerialDeviceEnumerator& devices) { BuildAll(count, devices); }

// Built again while listing fails, a few times at most; the plain names stay when it never works.
void CComPortNames::BuildAll(int count, SerialDeviceEnumerator& devices) {
  for (int build = 0; build < kMaxBuilds && count > 0; ++build) {
    Build(count, devices);
    if (status_ == 0) break;
  }
}

// The plain names, then each device in turn gives its text to every port it names whose name
// is still plain: the first device that names a port wins.
void CComPortNames::Build(int count, SerialDeviceEnumerator& devices) {
  names_ = PlainComPortNames(count);
  std::vector<std::string> texts;
  status_ = devices.List(texts);
  for (const std::string& text : texts) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (NamesPort(text, names_[i])) names_[i] = "COM" + std::to_string(i + 1) + ": " + text;
    }
  }
}

const std::vector<std::string>& CComPortNames::GetNames(int& count) const {
  count = static_cast<int>(names_.size());
  return names_;
}

std::vector<std::string> PlainComPortNames(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("COM" + std::to_string(i));
  return names;
}

}  // namespace korv
