#pragma once
// SIGTERM and SIGINT close the main window as the operator would, so that the lines are reset
// and the files closed: the signal handler only writes to a pipe, which the event loop reads.

#include <functional>

namespace korv {

// Calls onSignal on the GUI thread when either signal arrives. Call once, after the
// QApplication exists.
void CloseOnTerminationSignal(std::function<void()> onSignal);

}  // namespace korv
