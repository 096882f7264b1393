// Korvane: the alarm receiver's main window. The name the program is started under chooses its
// mode (korvane, korvaneservice, remotekorvane).
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/gui/app/KorvaneApp.h"
#include "app/gui/app/StartArguments.h"
#include "app/gui/app/TerminationSignal.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/grid/ViewPrompts.h"
#include "platform/launcher/ProgramLauncher.h"
#include "store/text/LanguageTable.h"
#include "store/text/SafeFormat.h"

namespace {

// After a confirmed configuration change: the new instance starts only now, when this one has
// closed its sessions and released its ports.
void RunPendingRestart(const std::optional<korv::ProgramRestart>& restart) {
  if (!restart) return;
  korv::CProcessLauncher launcher;
  if (korv::RunRestart(launcher, *restart)) return;
  const std::string text = korv::SafeFormat(korv::LanguageTable().GetText(974), {restart->program});
  std::fprintf(stderr, "korvane: %s\n", text.c_str());
  korv::CQtMessageBoxes().Show(nullptr, korv::FromStored(text), korv::UiText(korv::LanguageTable(), 973),
                               korv::BoxIcon::kError, korv::BoxButtons::kOk);
}

}  // namespace

int main(int argc, char** argv) {
  // Every user of the machine can read the arguments in the process list: the logon leaves them
  // before anything else runs (the application object, the word files, even the toolkit).
  korv::StartLogon logon = korv::TakeStartLogon(argc, argv);
  QApplication qt(argc, argv);
  const char* dump = std::getenv("KORVANE_STATE_DUMP");
  std::optional<korv::ProgramRestart> restart;
  int status = 0;
  {
    korv::CKorvaneApp app(argc, argv, std::move(logon), dump ? dump : "");
    if (!app.InitInstance()) {
      std::fprintf(stderr, "korvane: the start ended: %s\n", app.FailureText().c_str());
      return 1;
    }
    korv::CloseOnTerminationSignal([&app] {
      if (korv::CMainFrame* frame = app.MainFrame()) frame->close();
    });
    status = qt.exec();
    if (app.StartFailed()) {
      std::fprintf(stderr, "korvane: the start ended: %s\n", app.FailureText().c_str());
      return 1;
    }
    restart = app.TakeRestart();
  }
  RunPendingRestart(restart);
  return status;
}
