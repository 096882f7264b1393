// The defaults of the settings record and the repairs made after molvey.cfg is loaded over them.
// Offsets written as numbers here belong to fields that only the suite's other programs
// interpret: this program gives them their defaults and otherwise keeps them as they are.

#include <algorithm>
#include <cstring>

#include "store/settings/AppSettings.h"
#include "store/time/PersianCalendar.h"
#include "store/settings/SettingsSlices.h"

namespace korv {

namespace {

constexpr const char* kModemInitDefault = "S2=43S12=25M0";
constexpr int kTextDefaultSiteGroup = 55;

// Clipped to the record: with 2 bytes left a fill of 10 writes 2, and an offset at or past the end
// writes nothing.
void Fill(SettingsRecord& r, std::size_t offset, std::size_t size, std::uint8_t value) {
  if (offset > r.size()) return;
  std::fill_n(r.begin() + offset, std::min(size, r.size() - offset), value);
}
void Zero(SettingsRecord& r, std::size_t offset, std::size_t size) { Fill(r, offset, size, 0); }
void Zero(SettingsRecord& r, FieldSpec f) { Zero(r, f.offset, f.size); }
// memmove handles overlapping ranges; nothing is copied unless FitsIn accepts both ranges.
void Copy(SettingsRecord& r, std::size_t to, std::size_t from, std::size_t size) {
  if (FitsIn(r, to, size) && FitsIn(r, from, size)) std::memmove(r.data() + to, r.data() + from, size);
}
void SetPair(SettingsRecord& r, std::size_t offset, std::uint8_t a, std::uint8_t b) {
  WriteU8(r, offset, a);
  WriteU8(r, offset + 1, b);
}
void SetText(SettingsRecord& r, std::size_t offset, std::size_t size, std::string_view text) {
  WriteFixedText(r, offset, size, text);
}

// A folder followed by a name, or the name alone (relative to the working folder) when the
// joined text would not fit the field: a cut path would name another folder.
std::string Below(const std::string& folder, std::string_view name, std::size_t fieldSize) {
  // The joined text must be strictly shorter than the field: "/srv/app" and "DATA" give
  // "/srv/app/DATA" (13 bytes), which fits a 128-byte field.
  std::string joined = folder + "/" + std::string(name);
  return joined.size() < fieldSize ? joined : std::string(name);
}

// The current folder without a trailing separator ("/" itself becomes empty).
std::string TrimFolder(std::string folder) {
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

// The data folder is set before DefaultRecordFields because the export, function, forward, maps
// and second data folders are built from it. The load then writes over the defaults, the repairs
// fix what it loaded, and the per-name folder is applied only after RepairLoadedFields has copied
// the data folder into loadedDataFolder. CheckDatabaseVersion runs last, on the final data folder.
bool CAppSettings::SetDefaultSettings(const std::string& folder) {
  DefaultDstPeriods();
  DefaultComPortNames();
  DefaultDataFolder();
  // The detected order is only a default; a date order stored in molvey.cfg replaces it at the
  // load.
  SetSettingU8(record_, SettingsField::dateOrder, static_cast<std::uint8_t>(DetectDateOrder()));
  DefaultRecordFields();
  loaded_ = LoadSettings(0, folder) ? 1 : 0;
  RepairLoadedFields();
  ApplyPerNameDataFolder();
  databaseCheck_ = CheckDatabaseVersion(nullptr) ? 1 : 0;
  // Only the value 1 turns the Persian calendar on; any other value turns it off and releases its
  // table.
  if (SettingU8(record_, SettingsField::persianCalendar) == 1) {
    SetPersianCalendarMode(true);
  } else {
    SetPersianCalendarMode(false);
    ReleasePersianCalendar();
  }
  ShareWebApiSettings();
  return loaded_ != 0;
}

bool CAppSettings::SetDefaultDataFolder(const std::string& folder) {
  std::string trimmed = TrimFolder(folder);
  // A folder of only separators trims to empty and is refused, as is one whose length reaches the
  // field size.
  if (trimmed.empty() || trimmed.size() >= SettingsField::dataFolder.size) return false;
  SetSettingText(record_, SettingsField::dataFolder, trimmed);
  // Defaulting again lets the folders built from the data folder follow it, but it also resets
  // every other field these defaults write, loaded values included.
  DefaultRecordFields();
  RepairLoadedFields();
  return true;
}

// The zone's daylight-saving changes, as 16-bit {day, month, year, offsetMinutes} periods.
void CAppSettings::DefaultDstPeriods() {
  // Zeroed first, so the bytes of the field beyond the used periods hold no old values.
  Zero(record_, SettingsField::dstTable);
  DstChangeTable changes = env_.dstChanges();
  for (int i = 0; i < DstPeriodLayout::used; ++i) {
    const DstChange& c = changes[i];
    SetDstPeriod(record_, i,
                 {static_cast<std::int16_t>(c.day), static_cast<std::int16_t>(c.month),
                  static_cast<std::int16_t>(c.year), static_cast<std::int16_t>(c.offsetMinutes)});
  }
}

void CAppSettings::DefaultComPortNames() { comPortNames_ = env_.comPortNames(kSettingsPortCount); }

void CAppSettings::SetComPortNameSource(std::function<std::vector<std::string>(int count)> source) {
  // An empty function is ignored, so the source is never left empty.
  if (source) env_.comPortNames = std::move(source);
}

void CAppSettings::DefaultDataFolder() {
  // A current folder of "/srv/app/" trims to "/srv/app" and gives "/srv/app/DATA".
  std::string current = TrimFolder(env_.currentFolder());
  SetSettingText(record_, SettingsField::dataFolder, Below(current, "DATA", SettingsField::dataFolder.size));
}

void CAppSettings::DefaultRecordFields() {
  DefaultGeneralAndPorts();
  DefaultExportAndSiteFields();
  DefaultTextsAndFolders();
  DefaultModemAndMailFields();
  DefaultTailFields();
}

// Slices 0 to 130 up to the export blocks.
void CAppSettings::DefaultGeneralAndPorts() {
  SettingsRecord& r = record_;
  SetSettingText(r, SettingsField::timeZoneName, "GMT");
  WriteI16(r, 134, 163);
  WriteI32(r, 136, 0);
  WriteF32(r, 140, 1.0f);
  SetSettingU8(r, SettingsField::scaleMode, 0);
  WriteU8(r, 145, 0);
  WriteI16(r, 146, 31);
  WriteU8(r, 148, 3);
  SetSettingU8(r, SettingsField::persianCalendar, 0);
  SetPair(r, SettingsField::generalPair1.offset, 0, 4);
  SetPair(r, SettingsField::generalPair2.offset, 1, 0);
  SetPair(r, SettingsField::generalPair3.offset, 2, 3);

  Zero(r, SettingsField::portOptions);
  Zero(r, SettingsField::portTable);
  Zero(r, SettingsField::portRecords);
  for (int p = 0; p < kSettingsPortCount; ++p) SetPortInitText(r, p, kModemInitDefault);
  const std::int32_t timeouts[kCommsTimeoutCount] = {45, 45, 120, 90};
  for (int i = 0; i < kCommsTimeoutCount; ++i) SetCommsTimeout(r, i, timeouts[i]);

  // These copies must follow the SetPair calls above so that they take the new defaults.
  Copy(r, SettingsField::generalPair1Copy.offset, SettingsField::generalPair1.offset, 2);
  Copy(r, SettingsField::generalPair2Copy.offset, SettingsField::generalPair2.offset, 2);
  Copy(r, SettingsField::generalPair3Copy.offset, SettingsField::generalPair3.offset, 2);
  SetPair(r, 1750, 4, 4);
  // Takes the pair just written at 1750, so both pairs hold 4, 4.
  Copy(r, 1752, 1750, 2);
  Zero(r, 1754, 960);
  SetPair(r, 2714, 7, 4);
  SetPair(r, 2716, 7, 4);
  SetPair(r, 2718, 1, 2);
  SetPair(r, 2720, 1, 2);
  SetPair(r, 2722, 3, 8);
  SetPair(r, 2724, 3, 8);
}

// The export blocks and the slices up to the function folder.
void CAppSettings::DefaultExportAndSiteFields() {
  SettingsRecord& r = record_;
  std::string data = GetDataFolder();
  // Each export block is cleared whole before its folder is set below the data folder; a joined
  // path too long for the folder field falls back to the bare subfolder name.
  for (int m = 0; m < ExportFormatLayout::count; ++m) {
    FieldSpec block = ExportFormatField(m);
    Zero(r, block);
    SetSettingText(r, Within(block, ExportFormatLayout::folder),
                   Below(data, kExportKinds[m].subFolder, ExportFormatLayout::folder.size));
  }
  Fill(r, 14750, 54, 1);
  Fill(r, 14804, 50, 1);
  SetSettingU8(r, SettingsField::defaultLoggerType, 56);
  // 48 ints fill 14856 to 15047, and the Zero that follows starts right after them.
  for (int i = 0; i < 48; ++i) WriteI32(r, 14856 + 4 * i, 21600);
  Zero(r, 15048, 48);
  WriteU8(r, 15096, 1);
  // The text is cut to 19 characters before it is stored.
  SetSettingText(r, SettingsField::defaultSiteGroup, Text(kTextDefaultSiteGroup).substr(0, 19));
  // This clears 15118 to 15137, so it must precede the writes at 15120 to 15134, which lie inside
  // that range.
  Zero(r, 15118, 20);
  WriteI32(r, 15120, 21600);
  WriteI32(r, 15124, 64800);
  WriteU8(r, 15128, 3);
  WriteI32(r, 15130, 180);
  WriteI32(r, 15134, 60);
}

// Slices 35 to 50: link files, dial prefix, offsets, site texts, function and user folders.
void CAppSettings::DefaultTextsAndFolders() {
  SettingsRecord& r = record_;
  // As above: the Zero covers 15138 to 15147, and the two ints written next lie inside it.
  Zero(r, 15138, 10);
  WriteI32(r, 15140, 10800);
  WriteI32(r, 15144, 43200);
  // The link files are placed below the current folder, not the data folder; the same text goes
  // into four 128-byte fields from 15148 to 15659.
  std::string link = Below(TrimFolder(env_.currentFolder()), "DAZ_LINK.TXT", 128);
  for (std::size_t at : {15148, 15276, 15404, 15532}) SetText(r, at, 128, link);

  SetSettingText(r, SettingsField::dialPrefix, "");
  SetSettingI32(r, SettingsField::fixedTimeOffset, 0);
  SetSettingU8(r, SettingsField::identityMatchMode, 2);
  Zero(r, 15678, 17);
  Fill(r, 15695, 4, 1);
  Zero(r, 15699, 3);
  const int siteTexts[15] = {56, 59, 57, -1, 58, -1, 59, -1, -1, -1, -1, -1, -1, -1, -1};
  // 15 fields of 41 bytes run from 15702 to 16316; entries of -1 are left empty, and text 59 fills
  // both the second and the seventh field.
  for (int i = 0; i < 15; ++i) SetText(r, 15702 + 41 * i, 41, siteTexts[i] < 0 ? "" : Text(siteTexts[i]));

  WriteU8(r, 16318, 0);
  SetSettingText(r, SettingsField::functionFolder,
                 Below(GetDataFolder(), "FUNCTION", SettingsField::functionFolder.size));
  Zero(r, SettingsField::userDataPath);
  Zero(r, 16706, 1280);
  Zero(r, 17986, 1280);
  Zero(r, 19266, 2000);
  Zero(r, 21266, 36);
  // Written after the Zero of the same range; in the other order the byte would be cleared again.
  WriteU8(r, 21266, 1);
  Zero(r, 21302, 230);
}

// Slices 51 to 68: modem, phone digits, offices, e-mail, export prefixes.
void CAppSettings::DefaultModemAndMailFields() {
  SettingsRecord& r = record_;
  Zero(r, SettingsField::modemSettings);
  for (int p = 0; p < kSettingsPortCount; ++p) SetSettingText(r, ModemInitTextField(p), kModemInitDefault);
  WriteI32(r, SettingsField::modemWaitSeconds.offset, 45);
  WriteI32(r, SettingsField::modemWaitSeconds.offset + 4, 120);

  SetSettingU8(r, SettingsField::phoneDigits, 9);
  WriteI32(r, 24322, 300);
  WriteI32(r, 24326, 300);
  Zero(r, 24330, 46);
  SetSettingU8(r, SettingsField::useOffices, 0);
  WriteU8(r, 24377, 0);
  // Every office starts enabled.
  Fill(r, SettingsField::officeEnabled.offset, SettingsField::officeEnabled.size, 1);
  SetSettingU8(r, SettingsField::exportIdPadding, 0);
  WriteI16(r, 24480, 1);

  Zero(r, SettingsField::emailSettings);
  SetSettingU8(r, SettingsField::oldSmtpCopyByte, 110);
  SetSettingU8(r, SettingsField::oldSmtpPortByte, 25);
  WriteU8(r, 25117, 1);
  SetSettingText(r, SettingsField::mailFolder, "Personal Folders/Inbox");
  Zero(r, 25183, 24);
  SetPair(r, SettingsField::exportPrefixChars.offset, 'A', 'W');

  Zero(r, 25210, 4721);
  WriteI32(r, 29932, 21600);
  WriteI32(r, 29936, 86400);
  Zero(r, 29940, 10);
  WriteI32(r, 29950, 7);
  WriteU8(r, 29954, 0);
  WriteI32(r, 29956, 7);
  WriteI32(r, 29960, 3600);
  Zero(r, 29964, 100);
}

// Slices 81 to 132.
void CAppSettings::DefaultTailFields() {
  SettingsRecord& r = record_;
  std::string data = GetDataFolder();
  Zero(r, 30064, 16);
  Zero(r, 30080, 21);
  Zero(r, SettingsField::portTexts);
  Zero(r, 31093, 51);
  const char* forwardFolders[ForwardFileLayout::count] = {"ASCII", "CODE", "SLA"};
  for (int k = 0; k < ForwardFileLayout::count; ++k) {
    FieldSpec entry = ForwardFileFormatField(k);
    Zero(r, entry);
    SetSettingText(r, Within(entry, ForwardFileLayout::folder),
                   Below(data, forwardFolders[k], ForwardFileLayout::folder.size));
  }
  Zero(r, 32131, 1430);
  // "/srv/app/DATA" gives "/srv/app/DATA2"; a result too long for the field is not written, so the
  // field keeps what it held.
  std::string second = data + "2";
  if (second.size() < SettingsField::secondDataFolder.size) SetSettingText(r, SettingsField::secondDataFolder, second);
  Zero(r, 33561, 21);
  SetSettingU8(r, SettingsField::showHelpBar, 1);
  Zero(r, 33582, 508);
  Fill(r, 34038, 3, 1);
  WriteI32(r, 34074, 21);
  Zero(r, 34090, 624);
  const std::uint8_t dstStart[6] = {0, 0, 2, 20, 3, 6};
  const std::uint8_t dstEnd[6] = {0, 0, 1, 20, 9, 6};
  // The Zero at 34090 runs first; these six-byte values and the int between them are written over
  // the range it cleared.
  WriteRaw(r, 34091, dstStart);
  WriteI32(r, 34098, -3600);
  WriteRaw(r, 34102, dstEnd);
  Zero(r, 34714, 57);
  Zero(r, 34771, 62);
  Zero(r, 34834, 12032);
  Zero(r, 46866, 72);
  WriteI32(r, SettingsField::smtpCopyInt.offset, 110);
  SetSettingI32(r, SettingsField::smtpPort, 25);
  // The working folder is the default here, and GetExportBaseFolder also falls back to it when the
  // field is empty.
  SetSettingText(r, SettingsField::exportBaseFolder, workingFolder_);
  Zero(r, 47694, 476);
  SetSettingText(r, SettingsField::mapsFolder, Below(data, "Maps", SettingsField::mapsFolder.size));
  WriteI16(r, 48054, 2);
  WriteI16(r, 48062, 7);
  WriteI32(r, 48064, 7);
  // Stores the local time of now with no offset, narrowed to 32 bits.
  WriteI32(r, 48068, static_cast<std::int32_t>(GetLocalTime(nullptr, 0)));
  WriteI16(r, 48072, 2);
  Zero(r, 48170, 1280);
  Zero(r, SettingsField::webApiBaseUrls);
  for (int p = 0; p < kSettingsPortCount; ++p) {
    SetSettingText(r, Within(WebApiEntryField(p), WebApiLayout::url), kDefaultWebApiUrl);
  }
  Zero(r, 69498, 14592);
  Zero(r, 84090, 512);
  WriteU8(r, 84602, 128);
}

// ---- after the load -----------------------------------------------------------------------

void CAppSettings::RepairLoadedFields() {
  SettingsRecord& r = record_;
  // ReadI8 reads the byte as signed, so 0 and every value from 128 up count as below 1: a stored
  // 200 reads as -56 and becomes 3.
  if (ReadI8(r, 15128) < 1) WriteU8(r, 15128, 3);
  // A zero fourth timeout takes 90, the value the defaults give it.
  if (CommsTimeout(r, 3) == 0) SetCommsTimeout(r, 3, 90);
  // Records the data folder as loaded, before ApplyPerNameDataFolder may replace it.
  SetSettingText(r, SettingsField::loadedDataFolder, GetDataFolder());
  for (int e = 0; e < kSettingsPortCount; ++e) {
    // Each port entry is 376 bytes from 34834 with an int at byte 356: entry 1 gives 34834 + 376 +
    // 356 = 35566, and a zero there becomes 21.
    std::size_t at = 34834 + 376 * static_cast<std::size_t>(e) + 356;
    if (ReadI32(r, at) == 0) WriteI32(r, at, 21);
  }
  if (ReadI32(r, 34074) == 0) WriteI32(r, 34074, 21);
}

// A per-name folder that does not fit the data folder field keeps the folder as it is.
void CAppSettings::ApplyPerNameDataFolder() {
  if (SettingU8(record_, SettingsField::perNameFolderEnabled) != 1) return;
  std::string folder = BuildPerNameDataFolder();
  // The folder is applied only when strictly shorter than the field; otherwise the loaded data
  // folder stays.
  if (folder.size() < SettingsField::dataFolder.size) SetSettingText(record_, SettingsField::dataFolder, folder);
}

// The shared part of the web API settings follows entry 0; a URL of the old service is replaced
// unless its port keeps it.
void CAppSettings::ShareWebApiSettings() {
  SettingsRecord& r = record_;
  FieldSpec first = WebApiEntryField(0);
  std::size_t modeAt = first.offset + WebApiLayout::mode;
  // A mode above 2 is reset to 0 before the shared part is copied, so no port receives it.
  if (ReadU8(r, modeAt) > 2) WriteU8(r, modeAt, 0);
  for (int p = 1; p < kSettingsPortCount; ++p) {
    // Entry 0's shared part overwrites the shared part of every other entry.
    Copy(r, WebApiEntryField(p).offset + WebApiLayout::shared.offset, first.offset + WebApiLayout::shared.offset,
         WebApiLayout::shared.size);
  }
  const std::string defaultUrl = kDefaultWebApiUrl;
  for (int p = 0; p < kSettingsPortCount; ++p) {
    FieldSpec url = Within(WebApiEntryField(p), WebApiLayout::url);
    bool keep = SettingU8(r, ByteWithin(PortOptionsField(p), PortOptionsLayout::keepWebApiUrl)) != 0;
    // Only a URL that contains the searched text is replaced, and a port whose keep flag is
    // non-zero is passed over.
    if (keep || SettingText(r, url).find("pemvox") == std::string::npos) continue;
    // The default text and its terminator; the bytes behind it stay as they are.
    WriteRaw(r, url.offset, ConstBytes(reinterpret_cast<const std::uint8_t*>(defaultUrl.c_str()),
                                       defaultUrl.size() + 1));
  }
}

}  // namespace korv
