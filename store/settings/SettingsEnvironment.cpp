#include "store/settings/SettingsEnvironment.h"

#include <langinfo.h>
#include <locale.h>

#include <ctime>
#include <filesystem>

#include "store/settings/ComPortNames.h"
#include "store/text/LanguageTable.h"
#include "store/sites/SiteDatabase.h"

namespace korv {

namespace {

// The index header of the logger database in the data folder, read without a local copy, with
// one quick try at the index.
LoggerDatabaseHeader ReadLoggerDatabaseHeader(const std::string& dataFolder) {
  CSiteDatabase database{SiteSettings{}};
  database.OpenLoggerDatabase(dataFolder, false);
  // Whatever the read gives is kept, also its values for a header that could not be read.
  SiteHeaderInfo info;
  const bool read = database.ReadHeader(info) == 1;
  const bool held = !read && database.LastOpenHeld();
  database.Close();
  return {info.version, info.supported, info.part1Width, info.part2Width, read, held};
}

bool LocalCalendarOf(std::int64_t utc, CalendarTime& out) {
  std::time_t t = static_cast<std::time_t>(utc);
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  out.weekday = local.tm_wday;
  return true;
}

std::string CurrentFolder() {
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  return ec ? std::string() : folder;
}

}  // namespace

std::string SystemShortDateFormat() {
  // The user's LC_TIME, whether or not the program has called setlocale.
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return nl_langinfo(D_FMT);
  std::string format = nl_langinfo_l(D_FMT, locale);
  freelocale(locale);
  return format;
}

void CompleteFromSystem(SettingsEnvironment& env) {
  if (!env.systemTime) env.systemTime = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  if (!env.localCalendar) env.localCalendar = LocalCalendarOf;
  if (!env.currentFolder) env.currentFolder = CurrentFolder;
  if (!env.shortDateFormat) env.shortDateFormat = SystemShortDateFormat;
  if (!env.dstChanges) env.dstChanges = [] { return CDstTable().Changes(); };
  if (!env.text) env.text = [](int n) { return LanguageTable().GetText(n); };
  if (!env.comPortNames) env.comPortNames = PlainComPortNames;  // the program gives this machine's
  if (!env.loggerHeader) env.loggerHeader = ReadLoggerDatabaseHeader;
}

SettingsEnvironment SystemSettingsEnvironment() {
  SettingsEnvironment env;
  CompleteFromSystem(env);
  return env;
}

}  // namespace korv
