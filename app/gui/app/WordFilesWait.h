#pragma once
// The program's word files at its start. The window's texts come from them, so a word file that
// another program holds is waited for before the main window is made: in a small window of its
// own that says what it waits for, the event loop running, with one quick try every second.

#include <functional>
#include <span>
#include <string>

#include "store/text/LanguageLoader.h"

class QWidget;

namespace korv {

// Loads the files into the table (LoadLanguage); answers once none of them is held: true, or false
// when the operator closed the waiting window (the start ends). shown, when given, is told the
// waiting window while it shows (tests look at it).
bool LoadLanguageOnceFree(CLanguageTable& table, std::span<const WordFileRange> files, const std::string& programFolder,
                          const std::function<void(QWidget&)>& shown = {});

}  // namespace korv
