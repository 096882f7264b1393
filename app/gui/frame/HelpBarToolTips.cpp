#include "app/gui/frame/HelpBarToolTips.h"

#include <QEvent>
#include <QToolButton>

#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/FrameMenus.h"

namespace korv {
namespace {

constexpr char kControlProperty[] = "korvControlId";

// The help bar's buttons by their object names, with their control ids of the tool tip table.
struct HelpButton {
  const char* name;
  int controlId;
};
constexpr HelpButton kButtons[] = {{"closeButton", 243}, {"searchButton", 247}, {"maximiseButton", 250}};

}  // namespace

CHelpBarToolTips::CHelpBarToolTips(CHelpBar& bar, const CLanguageTable& texts)
    : QObject(&bar), bar_(bar), texts_(texts) {
  for (const HelpButton& b : kButtons) {
    auto* button = bar.findChild<QToolButton*>(QLatin1String(b.name));
    if (!button) continue;
    button->setProperty(kControlProperty, b.controlId);
    Refresh(*button);
    button->installEventFilter(this);
  }
}

// Entering the button shows its status tip, hovering its tool tip: both are brought up to date
// just before, so the maximise button's follows the bar's state however it changed.
bool CHelpBarToolTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip) {
    if (auto* button = qobject_cast<QWidget*>(watched)) Refresh(*button);
  }
  return QObject::eventFilter(watched, event);
}

void CHelpBarToolTips::Refresh(QWidget& button) {
  const int number = ToolTipTextNumber(button.property(kControlProperty).toInt(), bar_.Maximised());
  if (number == 0) return;
  const QString tip = UiText(texts_, number);
  button.setToolTip(tip);
  button.setStatusTip(tip);
}

}  // namespace korv
