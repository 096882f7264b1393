#pragma once
// What the settings object takes from the world: the clock, the time zone, the current folder,
// the locale's short date format, the daylight-saving table of the zone, the language texts,
// the COM port names, the logger database header and the place of Korvane.cfg. The program uses
// the real ones; tests pin each of them so that a settings file saved from defaults is the same
// byte for byte on every run and every machine.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/time/DstTable.h"
#include "store/time/ProgramSeconds.h"

namespace korv {

// What CheckDatabaseVersion needs of the logger database's index header.
struct LoggerDatabaseHeader {
  int version = -1;           // below 0: no database (the header read gives -100)
  int supportedVersion = -1;
  int part1Width = 4;
  int part2Width = 3;
  // The 132 header bytes were read: not so for a missing index, one its editor holds, or one cut
  // short while it is written again. The widths above are then the read's defaults, not the database's.
  bool read = true;
  // Another program holds the index: the header could not be read now, which says nothing of the
  // database (it is read again at a later second).
  bool held = false;
};

struct SettingsEnvironment {
  std::function<std::int64_t()> systemTime;                              // seconds since 1970, UTC
  std::function<bool(std::int64_t utc, CalendarTime& local)> localCalendar;  // the zone's wall clock
  std::function<std::string()> currentFolder;
  std::function<std::string()> shortDateFormat;                          // strftime format
  std::function<DstChangeTable()> dstChanges;                            // the zone's table
  std::function<std::string(int)> text;                                  // language text n
  std::function<std::vector<std::string>(int count)> comPortNames;
  std::function<LoggerDatabaseHeader(const std::string& dataFolder)> loggerHeader;
  std::string displaySettingsPath = "Korvane.cfg";                       // bare name: current folder
};

// The real world: time(), localtime_r, getcwd, the locale's D_FMT, CDstTable, the language
// table, the plain COM port names (this machine's devices come from the platform layer's
// SystemComPortNames, which the program gives) and the logger database's index header. Any member that a caller
// leaves empty in its own environment is taken from here.
SettingsEnvironment SystemSettingsEnvironment();
void CompleteFromSystem(SettingsEnvironment& env);

// The locale's short date format (nl_langinfo(D_FMT) of the user's LC_TIME), "%m/%d/%y" in C.
std::string SystemShortDateFormat();

}  // namespace korv
