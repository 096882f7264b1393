#pragma once
// What the engine window needs of a progress strip: the port status bar's strip implements it
// (or is wrapped by it), so that the engine does not depend on the widget.

namespace korv {

class IProgressSink {
 public:
  virtual ~IProgressSink() = default;
  virtual void Reset(int cells) = 0;                      // cells < 1 count as 1
  virtual void AppendCell(int colour) = 0;                // ignored when the strip is full
  virtual void FillTo(int colour, int count, int flag) = 0;
  virtual int Position() const = 0;
  virtual int Capacity() const = 0;
};

}  // namespace korv
