#pragma once
// An error the engine cannot handle itself and an operator must see. The window shows it in a
// message box; a program without one, or a test, gives its own or none.

#include <string>

namespace korv {

class IErrorReport {
 public:
  virtual ~IErrorReport() = default;
  // Shows the error (texts in UTF-8) and returns the answer given, as the box returns it.
  virtual int ShowError(const std::string& caption, const std::string& text) = 0;
};

}  // namespace korv
