#include "store/settings/AppSettings.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

#include "store/time/PersianCalendar.h"
#include "store/text/SafeFormat.h"

namespace korv {

namespace {

constexpr int kLanguageNoDatabase = 545;
constexpr int kLanguageDatabaseTooNew = 542;  // a format with the version as its one argument

}  // namespace

CAppSettings::CAppSettings() : CAppSettings(SettingsEnvironment{}) {}

CAppSettings::CAppSettings(SettingsEnvironment env)
    : env_(std::move(env)), siteBuffer_(12476, 0), siteExtraBuffer_(1876, 0) {
  CompleteFromSystem(env_);
  // The Persian table is released by the destructor, so it must outlive this object even when
  // both are process-wide statics.
  (void)PersianCalendar();
  workingFolder_ = env_.currentFolder();
  for (std::size_t i = 177; i <= 246; i += 3) siteExtraBuffer_[i] = 255;
}

CAppSettings::~CAppSettings() { ReleasePersianCalendar(); }

std::string CAppSettings::Text(int n) const { return env_.text(n); }

// ---- folders ------------------------------------------------------------------------------

std::string CAppSettings::GetExportBaseFolder() const {
  std::string base = SettingText(record_, SettingsField::exportBaseFolder);
  return base.empty() ? workingFolder_ : base;
}

// working folder / per-name text (letters and digits kept, anything else '_') / both suffixes
std::string CAppSettings::BuildPerNameDataFolder() const {
  std::string name = SettingText(record_, SettingsField::perNameText);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return workingFolder_ + "/" + name + "/" + SettingText(record_, SettingsField::perNameSuffix1) +
         SettingText(record_, SettingsField::perNameSuffix2);
}

double CAppSettings::GetScaleFactor() const {
  std::int8_t mode = SettingI8(record_, SettingsField::scaleMode);
  return mode == 1 || mode == 2 ? 4.0 : 100.0;
}

// ---- site ids -----------------------------------------------------------------------------

void CAppSettings::GetSiteIdWidths(std::int16_t& part1, std::int16_t& part2) const {
  part1 = siteIdPart1Width_;
  part2 = siteIdPart2Width_;
}

std::string CAppSettings::MakeSiteId(const std::string& part1, const std::string& part2) const {
  std::string id(7, '_');
  // Widths that do not add up to at most seven characters are held to the id's seven.
  auto place = [&id](const std::string& part, int start, int width) {
    width = std::clamp(width, 0, 7 - start);
    int k = std::min<int>(width, static_cast<int>(part.size()));
    for (int i = 0; i < k; ++i) id[start + width - k + i] = part[i];
    return start + width;
  };
  int next = place(part1, 0, siteIdPart1Width_);
  place(part2, next, siteIdPart2Width_);
  return id;
}

// ---- time ---------------------------------------------------------------------------------

// The zone's wall-clock time of now plus the offset, read as if it were UTC.
ProgramSeconds CAppSettings::GetLocalTime(PackedStamp* stamp, std::int64_t offsetSeconds) const {
  CalendarTime local;
  ProgramSeconds seconds = 0;
  if (env_.localCalendar(env_.systemTime() + offsetSeconds, local)) {
    seconds = DaysFromCivil(local.year, local.month, local.day) * kSecondsPerDay +
              TimeOfDaySeconds(local.hour, local.minute, local.second);
  }
  if (stamp) *stamp = CLoggerStamp::SecondsToStamp(seconds);
  return seconds;
}

// With the daylight-saving table: the offset of the period around now; periods change at 01:00.
std::int64_t CAppSettings::GetTimeOffset() const {
  if (SettingU8(record_, SettingsField::useDstTable) == 0) {
    return SettingI32(record_, SettingsField::fixedTimeOffset);
  }
  ProgramSeconds now = GetLocalTime(nullptr, 0);
  auto start = [this](int i) {
    DstPeriod p = GetDstPeriod(record_, i);
    return DaySeconds(p.year, p.month, p.day) + 3600;
  };
  for (int i = 0; i + 1 < DstPeriodLayout::used; ++i) {
    if (start(i) <= now && now < start(i + 1)) {
      return -60 * static_cast<std::int64_t>(GetDstPeriod(record_, i).offsetMinutes);
    }
  }
  return 0;
}

ProgramSeconds CAppSettings::GetNow(PackedStamp* stamp) const {
  std::int64_t offset = SettingU8(record_, SettingsField::noTimeOffset) != 0 ? 0 : GetTimeOffset();
  return GetLocalTime(stamp, offset);
}

int DateOrderOfSample(const std::string& sample) {
  auto at = [&sample](const char* text) {
    std::size_t p = sample.find(text);
    return p == std::string::npos ? -1 : static_cast<long>(p);  // not found stands before all
  };
  long month = at("10");
  long day = at("30");
  long fourDigitYear = at("2011");
  long year = at("11");
  if (year < 0) year = fourDigitYear;
  bool fourDigits = fourDigitYear >= 0;
  if (month < day) {
    if (year > day) return fourDigits ? 4 : 1;
    return fourDigits ? 5 : 2;
  }
  return fourDigits ? 3 : 0;
}

// Formats 30 October 2011 with the locale's short date format and reads the order from it.
int CAppSettings::DetectDateOrder() const {
  std::tm sample{};
  sample.tm_mday = 30;
  sample.tm_mon = 9;
  sample.tm_year = 111;
  char text[50] = {};
  std::string format = env_.shortDateFormat();
  if (std::strftime(text, sizeof text, format.c_str(), &sample) == 0) text[0] = '\0';
  return DateOrderOfSample(text);
}

const char* CAppSettings::GetDateFormat() const {
  switch (SettingU8(record_, SettingsField::dateOrder)) {
    case 0: return "%d/%m/%y";
    case 1: return "%m/%d/%y";
    case 2: return "%y/%m/%d";
    case 4: return "%m/%d/%Y";
    case 5: return "%Y/%m/%d";
    default: return "%d/%m/%Y";
  }
}

// ---- site database ------------------------------------------------------------------------

bool CAppSettings::CheckDatabaseVersion(std::string* message) {
  LoggerDatabaseHeader header = env_.loggerHeader(GetDataFolder());
  // Only a header read whole says how ids split: the widths in force stay over one that cannot be
  // read now (its editor holds it or is writing it again), or alarms would be stored meanwhile with
  // their ids split at the wrong place.
  if (header.read) {
    siteIdPart1Width_ = static_cast<std::int16_t>(header.part1Width);
    siteIdPart2Width_ = static_cast<std::int16_t>(header.part2Width);
  }
  databaseVersion_ = header.version;
  supportedVersion_ = header.supportedVersion;
  databaseHeld_ = header.held;
  if (header.version >= 0 && header.version <= header.supportedVersion) return true;
  if (message) {
    *message = header.version < 0
                   ? Text(kLanguageNoDatabase)
                   : SafeFormat(Text(kLanguageDatabaseTooNew), {FormatArg(header.version)});
  }
  return false;
}

// ---- display settings ---------------------------------------------------------------------

void CAppSettings::ResetDisplaySettings() {
  display_ = DefaultAlarmDisplaySettings();
  LoadSaveDisplaySettings(0);
}

// A load never waits for another program: a held file leaves the display settings as they are.
void CAppSettings::LoadSaveDisplaySettings(int saveFlag) {
  if (saveFlag != 1) {
    const CReadHold hold(env_.displaySettingsPath);
    heldDisplayFile_ = hold.Held() ? env_.displaySettingsPath : std::string();
    if (hold.Held()) return;
    LoadSaveAlarmDisplaySettings(env_.displaySettingsPath, display_, saveFlag);
    return;
  }
  LoadSaveAlarmDisplaySettings(env_.displaySettingsPath, display_, saveFlag);
}

CAppSettings& AppSettings() {
  static CAppSettings settings;
  return settings;
}

}  // namespace korv
