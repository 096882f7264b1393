#pragma once
// The one settings object of the program: the suite's settings record (molvey.cfg), the folders
// and site-id widths derived from it, the current time with the configured offset, the date
// format, and this program's display settings (Korvane.cfg). Every part of the program reads
// settings through it; only SaveUserDataPath writes a slice back.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/files/ReadHold.h"
#include "store/settings/AlarmDisplaySettings.h"
#include "store/time/LoggerStamp.h"
#include "store/time/ProgramSeconds.h"
#include "store/settings/SettingsEnvironment.h"
#include "store/settings/SettingsRecord.h"

namespace korv {

struct TaggedItem;

inline constexpr const char* kSettingsFileName = "molvey.cfg";
inline constexpr const char* kDefaultWebApiUrl = "https://online.korvane.example/api/";
inline constexpr std::int32_t kSupportedDatabaseVersion = 310;

// What the settings file is: read as a whole it may pass its checks, be missing, fail them
// (damaged: cut short, garbage, a broken record chain) or not open now.
enum class SettingsFileCheck { kValid, kMissing, kDamaged, kUnreadable };

class CAppSettings {
 public:
  CAppSettings();                                 // the real world
  explicit CAppSettings(SettingsEnvironment env);  // empty members are taken from the real world
  ~CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // Where the defaults take the COM port names from: the program gives this machine's devices
  // before its settings are first defaulted. An empty source keeps the current one.
  void SetComPortNameSource(std::function<std::vector<std::string>(int count)> source);

  // ---- defaults, load and save ----
  // Defaults every field, loads molvey.cfg from the folder (empty: the working folder), repairs
  // what older files lack; true when molvey.cfg was read.
  bool SetDefaultSettings(const std::string& folder = {});
  // Defaults every record field again for another data folder, so that the folders the defaults
  // place in the data folder follow it (tools that set up a working folder). False, changing
  // nothing, when the folder is empty or does not fit the field.
  bool SetDefaultDataFolder(const std::string& folder);
  // saveFlag 1 saves every slice (SaveSettings), else loads; answers the loaded flag. A load of a
  // file that fails its checks takes the slices still readable in it (a slice that is not keeps
  // its default or fall-back) and leaves the loaded flag false.
  bool LoadSettings(int saveFlag, const std::string& folder = {});
  // Writes every slice into molvey.cfg as an update does, in place under the file's lock (it
  // keeps its owner, links and every sibling's handle; it is left readable by its owner only).
  // A file that is not whole (it fails its checks or its record chain breaks) is kept beside it
  // as molvey.cfg.damaged (logged) and one whole new file of this record's slices takes its
  // place. False when nothing could be written.
  bool SaveSettings(const std::string& folder = {});
  void LoadOldPortSettings(const std::string& path);
  // Stores the logon's data path (empty: the working folder) and writes that slice alone (in
  // place, as SaveSettings saves). False, changing nothing, when the path does not fit the field,
  // or when the file is not whole or cannot be read: a damaged file is left as it is until the
  // configuration is saved, which keeps it aside.
  bool SaveUserDataPath(const std::string& path = {}, const std::string& folder = {});
  SettingsFileCheck CheckSettingsFile(const std::string& folder = {}) const;
  std::string SettingsFilePath(const std::string& folder = {}) const;
  // Korvane.cfg, as this object reads and writes it.
  const std::string& DisplaySettingsPath() const { return env_.displaySettingsPath; }
  // The settings files are read with one quick try: a file another program holds is not read (the
  // fields keep what they held) and is named here until a load reads it (empty: none held at the
  // last load of each file). A caller that must not take defaults for the settings waits for it.
  std::string HeldSettingsFile() const;

  // ---- record and folders ----
  SettingsRecord& GetRecord() { return record_; }
  const SettingsRecord& GetRecord() const { return record_; }
  std::string GetDataFolder() const { return SettingText(record_, SettingsField::dataFolder); }
  std::string GetSecondDataFolder() const { return SettingText(record_, SettingsField::secondDataFolder); }
  std::string GetExportBaseFolder() const;
  std::string BuildPerNameDataFolder() const;
  static const char* GetLoggerDatabaseName() { return "loggerdb"; }
  static const char* GetZoneDatabaseName() { return "zonedb"; }
  static const char* GetAllUsersFolderName() { return "allusers"; }
  double GetScaleFactor() const;
  const std::string& WorkingFolder() const { return workingFolder_; }
  // The world this object reads (another settings object for the same files is built from it).
  const SettingsEnvironment& Environment() const { return env_; }

  // ---- site ids ----
  void GetSiteIdWidths(std::int16_t& part1, std::int16_t& part2) const;
  std::int16_t GetSiteIdPart1Width() const { return siteIdPart1Width_; }
  std::int16_t GetSiteIdPart2Width() const { return siteIdPart2Width_; }
  // Each part right-aligned in its width with '_' in front; longer parts are cut.
  std::string MakeSiteId(const std::string& part1, const std::string& part2) const;

  // ---- time ----
  ProgramSeconds GetLocalTime(PackedStamp* stamp, std::int64_t offsetSeconds) const;
  std::int64_t GetTimeOffset() const;
  ProgramSeconds GetNow(PackedStamp* stamp = nullptr) const;
  int DetectDateOrder() const;
  const char* GetDateFormat() const;

  // ---- site database ----
  // Reads the logger database header of the data folder (one quick try) and keeps its widths and
  // versions; a header that cannot be read now leaves the widths in force. False when there is no
  // database (or none readable now) or it is newer than this program reads; message then holds
  // the text to show (the caller shows it). DatabaseHeld: the last check found the index held by
  // another program, which tells nothing of whether the database fits.
  bool CheckDatabaseVersion(std::string* message = nullptr);
  bool DatabaseHeld() const { return databaseHeld_; }
  int DatabaseVersion() const { return databaseVersion_; }
  int SupportedVersion() const { return supportedVersion_; }
  int DatabaseCheck() const { return databaseCheck_; }
  bool IsLoaded() const { return loaded_ != 0; }

  // ---- COM ports ----
  const std::vector<std::string>& ComPortNames() const { return comPortNames_; }
  int ComPortCount() const { return static_cast<int>(comPortNames_.size()); }

  // ---- display settings (Korvane.cfg) ----
  AlarmDisplaySettings& GetDisplaySettings() { return display_; }
  const AlarmDisplaySettings& GetDisplaySettings() const { return display_; }
  void ResetDisplaySettings();
  void LoadSaveDisplaySettings(int saveFlag);

  // Blocks kept for the configuration library; this program does not read them.
  std::array<std::uint8_t, 605>& Block605() { return block605_; }
  std::array<std::uint8_t, 39>& Block39() { return block39_; }
  std::array<std::uint8_t, 30>& Buffer30() { return buffer30_; }
  std::vector<std::uint8_t>& SiteBuffer() { return siteBuffer_; }
  std::vector<std::uint8_t>& SiteExtraBuffer() { return siteExtraBuffer_; }

 private:
  // Defaults, in the order the suite fills them.
  void DefaultDstPeriods();
  void DefaultComPortNames();
  void DefaultDataFolder();
  void DefaultRecordFields();
  void DefaultGeneralAndPorts();
  void DefaultExportAndSiteFields();
  void DefaultTextsAndFolders();
  void DefaultModemAndMailFields();
  void DefaultTailFields();
  void RepairLoadedFields();
  void ApplyPerNameDataFolder();
  void ShareWebApiSettings();
  void ApplyLoadFallBacks(const std::vector<std::int32_t>& bytesRead, const std::string& path);
  // Saves the items into the settings file whole; replaceDamaged: a damaged file is kept aside
  // and replaced, else it is left as it is and nothing is written.
  bool SaveSlices(const std::string& path, TaggedItem* items, bool replaceDamaged) const;
  std::string Text(int n) const;
  std::string InFolder(const std::string& folder, const std::string& name) const;

  SettingsEnvironment env_;
  std::vector<std::string> comPortNames_;
  SettingsRecord record_{};
  std::array<std::uint8_t, 605> block605_{};
  std::array<std::uint8_t, 39> block39_{};
  AlarmDisplaySettings display_{};
  std::uint8_t loaded_ = 0;
  std::array<std::uint8_t, 30> buffer30_{};
  std::int16_t siteIdPart1Width_ = 4;
  std::int16_t siteIdPart2Width_ = 3;
  int databaseVersion_ = -1;
  int supportedVersion_ = -1;
  std::string workingFolder_;
  std::vector<std::uint8_t> siteBuffer_;
  std::vector<std::uint8_t> siteExtraBuffer_;
  int databaseCheck_ = 0;
  bool databaseHeld_ = false;
  std::string heldSettingsFile_;  // at the last load of molvey.cfg
  std::string heldDisplayFile_;   // at the last load of Korvane.cfg
};

// A settings file that another program has open under its lock, a reader's as much as a writer's:
// a save, which takes the file's exclusive lock, would wait for it. One quick try at each file,
// let go at once; the path of one in use (empty: neither).
std::string SettingsFileInUse(const CAppSettings& settings, const std::string& folder = {});

// Both settings files held for reading, each with one quick try (see ReadHold.h): while it lives,
// the settings object's loads read them at once. HeldPath names one that another program holds.
class CSettingsFilesHold {
 public:
  explicit CSettingsFilesHold(const CAppSettings& settings, const std::string& folder = {});
  std::string HeldPath() const;

 private:
  CReadHold settings_;
  CReadHold display_;
  std::string shownDisplayPath_;
};

// The program's settings object (built on first use, with the current folder as working folder).
CAppSettings& AppSettings();

// The order of day, month and year in a date text that shows 30 October 2011 (0..5).
int DateOrderOfSample(const std::string& sample);

}  // namespace korv
