// Korvane: the alarm receiver's main window. The name the program is started under chooses its
// mode (korvane, korvaneservice, remotekorvane).
#include <QApplication>

#include <cstdlib>

#include "app/gui/app/KorvaneApp.h"
#include "app/gui/app/TerminationSignal.h"
#include "app/gui/frame/MainFrame.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  const char* dump = std::getenv("KORVANE_STATE_DUMP");
  korv::CKorvaneApp app(argc > 0 ? argv[0] : "korvane", dump ? dump : "");
  if (!app.InitInstance()) return 1;
  korv::CloseOnTerminationSignal([&app] {
    if (korv::CMainFrame* frame = app.MainFrame()) frame->close();
  });
  return qt.exec();
}
