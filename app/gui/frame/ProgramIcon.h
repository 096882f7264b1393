#pragma once
// The program's window icon: the suite's water drop with a red alarm mark, drawn at the sizes
// that title bars, task bars and window switchers ask for.

#include <QIcon>

namespace korv {

QIcon ProgramIcon();

}  // namespace korv
