// molvey.cfg: the settings record loaded from and saved to its slices, the fall-backs for slices
// that older files lack, the older four-port layout, and the one slice this program writes.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "store/settings/AppSettings.h"
#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/SettingsSlices.h"
#include "store/files/TaggedFile.h"
#include "store/files/TaggedFileSave.h"
#include "store/files/WholeFile.h"

namespace korv {

namespace {

// molvey.cfg holds the SMTP password in the suite's clear format: every save leaves the file, and
// the kept copy of a damaged one, readable by its owner only (its owner stays).
constexpr mode_t kSettingsFilePermissions = 0600;
// The name a damaged settings file is kept under when a save replaces it.
constexpr const char* kDamagedSettingsFileName = "molvey.cfg.damaged";

// A chain of wanted records over the settings record; the items keep their places when the
// chain grows, so the links are made once at the end.
class SliceChain {
 public:
  explicit SliceChain(SettingsRecord& record) : record_(record) { items_.reserve(kSettingsSliceCount + kOldSliceCount); }

  void Add(const SettingsSlice& s) {
    TaggedItem item;
    item.tag1 = kSettingsTag1;
    item.tag2 = s.tag;
    item.data = record_.data() + s.offset;
    item.elementSize = static_cast<std::int32_t>(s.size);
    item.count = 1;
    items_.push_back(item);
  }

  TaggedItem* Link() {
    for (std::size_t i = 0; i + 1 < items_.size(); ++i) items_[i].next = &items_[i + 1];
    return items_.empty() ? nullptr : items_.data();
  }

  // Payload bytes read per tag (0: the slice was not in the file).
  std::int32_t BytesRead(std::uint8_t tag) const {
    for (const TaggedItem& item : items_) {
      if (item.tag2 == tag) return item.bytesRead;
    }
    return 0;
  }

 private:
  SettingsRecord& record_;
  std::vector<TaggedItem> items_;
};

// The save order, with the old read-only export slices chained in behind their anchors for a load.
void BuildChain(SliceChain& chain, bool withOldSlices) {
  for (const SettingsSlice& s : kSaveOrder) {
    chain.Add(s);
    if (!withOldSlices) continue;
    for (const OldSliceGroup& g : kOldSliceGroups) {
      if (g.after != s.tag) continue;
      for (int i = 0; i < g.count; ++i) chain.Add(FindOldSlice(g.oldTags[i]));
    }
  }
}

void CopyBlock(SettingsRecord& r, FieldSpec to, FieldSpec from) {
  std::memmove(r.data() + to.offset, r.data() + from.offset, std::min(to.size, from.size));
}

bool InUse(const std::string& path) {
  CSafeStdioFile file;
  return !file.TryOpen(path, FileMode::modeRead | FileMode::shareExclusive | FileMode::typeBinary) &&
         HeldByPeer(file.LastCause());
}

// Korvane.cfg is named by its place in the current folder: a person reads where it lies.
std::string ShownDisplayPath(const CAppSettings& settings) {
  const std::string& display = settings.DisplaySettingsPath();
  const bool bare = display.empty() || display.front() != '/';
  return bare ? JoinFolder(settings.Environment().currentFolder(), display) : display;
}

}  // namespace

std::string CAppSettings::InFolder(const std::string& folder, const std::string& name) const {
  return JoinFolder(folder.empty() ? workingFolder_ : folder, name);
}

std::string CAppSettings::SettingsFilePath(const std::string& folder) const { return InFolder(folder, kSettingsFileName); }

bool CAppSettings::SaveSlices(const std::string& path, TaggedItem* items, bool replaceDamaged) const {
  return SaveTaggedFile(path, items, {kSettingsFilePermissions, replaceDamaged ? kDamagedSettingsFileName : "", true})
      .written;
}

bool CAppSettings::SaveSettings(const std::string& folder) {
  SliceChain chain(record_);
  BuildChain(chain, false);
  return SaveSlices(SettingsFilePath(folder), chain.Link(), true);
}

bool CAppSettings::LoadSettings(int saveFlag, const std::string& folder) {
  std::string path = SettingsFilePath(folder);
  loaded_ = 1;
  if (saveFlag == 1) {
    SaveSettings(folder);
    return true;
  }
  // The window's thread never waits for another program: a held file leaves every field as it is.
  const CReadHold hold(path);
  heldSettingsFile_ = hold.Held() ? path : std::string();
  if (hold.Held()) {
    loaded_ = 0;
    return false;
  }
  SliceChain chain(record_);
  BuildChain(chain, true);
  // A damaged file gives what it still holds readable; it still counts as not loaded.
  if (ReadReadableTaggedRecords(path, chain.Link()) != TaggedFileRead::kValid) loaded_ = 0;

  std::vector<std::int32_t> bytesRead(256, 0);
  for (const SettingsSlice& s : kSaveOrder) bytesRead[s.tag] = chain.BytesRead(s.tag);
  ApplyLoadFallBacks(bytesRead, path);
  SetSettingU8(record_, SettingsField::dateOrder, static_cast<std::uint8_t>(DetectDateOrder()));
  return loaded_ != 0;
}

// What a file written before a slice existed lacks, taken from where the older layout kept it.
void CAppSettings::ApplyLoadFallBacks(const std::vector<std::int32_t>& bytesRead, const std::string& path) {
  SettingsRecord& r = record_;
  auto missing = [&bytesRead](std::uint8_t tag) { return bytesRead[tag] == 0; };
  if (missing(36) && missing(37) && missing(38)) LoadOldPortSettings(path);
  if (missing(52)) CopyBlock(r, SettingsField::generalPair1Copy, SettingsField::generalPair1);
  if (missing(53)) CopyBlock(r, SettingsField::generalPair2Copy, SettingsField::generalPair2);
  if (missing(54)) CopyBlock(r, SettingsField::generalPair3Copy, SettingsField::generalPair3);
  // Export blocks that newer programs split off a shared one start as a copy of it.
  const std::pair<std::uint8_t, std::pair<int, int>> exportCopies[] = {
      {82, {1, 0}}, {83, {3, 2}}, {84, {8, 5}}, {85, {10, 9}}, {86, {15, 2}}};
  for (const auto& [tag, blocks] : exportCopies) {
    if (missing(tag)) CopyBlock(r, ExportFormatField(blocks.first), ExportFormatField(blocks.second));
  }
  if (missing(109)) {
    SetSettingI32(r, SettingsField::smtpCopyInt, SettingU8(r, SettingsField::oldSmtpCopyByte));
    SetSettingI32(r, SettingsField::smtpPort, SettingU8(r, SettingsField::oldSmtpPortByte));
  }
  if (missing(111)) {
    WriteU8(r, 47954, 0);
    std::string maps = GetDataFolder() + "/Maps";
    SetSettingText(r, SettingsField::mapsFolder, maps.size() < SettingsField::mapsFolder.size ? maps : "Maps");
  }
}

// The layout of files written before the 32-port slices: four ports in tags 3-10 and 27-30.
void CAppSettings::LoadOldPortSettings(const std::string& path) {
  SliceChain chain(record_);
  for (int p = 0; p < 4; ++p) {
    chain.Add({static_cast<std::uint8_t>(3 + p), PortOptionsField(p).offset, PortOptionsLayout::entrySize});
    chain.Add({static_cast<std::uint8_t>(7 + p), PortRecordField(p).offset, PortRecordLayout::entrySize});
  }
  for (int p = 0; p < 4; ++p) {
    chain.Add({static_cast<std::uint8_t>(27 + p), PortTableField(p).offset, PortTableLayout::entrySize});
  }
  if (ReadReadableTaggedRecords(path, chain.Link()) != TaggedFileRead::kValid) loaded_ = 0;
  for (int p = 0; p < 4; ++p) {
    std::size_t at = PortRecordField(p).offset;
    WriteU8(record_, at + PortRecordLayout::byte39, 0);
    WriteU8(record_, at + PortRecordLayout::byte41, ReadU8(record_, at + PortRecordLayout::byte41) == 1 ? 1 : 0);
    WriteU8(record_, at + PortRecordLayout::byte40, ReadU8(record_, at + PortRecordLayout::byte40) != 0 ? 1 : 0);
  }
}

SettingsFileCheck CAppSettings::CheckSettingsFile(const std::string& folder) const {
  CSafeStdioFile file;
  if (!file.Open(SettingsFilePath(folder), FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    const int cause = file.LastCause();
    return cause == kCauseFileNotFound || cause == kCauseBadPath ? SettingsFileCheck::kMissing
                                                                 : SettingsFileCheck::kUnreadable;
  }
  return IsWholeTaggedFile(ReadWholeFile(file).AllOrNothing()) ? SettingsFileCheck::kValid : SettingsFileCheck::kDamaged;
}

std::string CAppSettings::HeldSettingsFile() const {
  return heldSettingsFile_.empty() ? heldDisplayFile_ : heldSettingsFile_;
}

CSettingsFilesHold::CSettingsFilesHold(const CAppSettings& settings, const std::string& folder)
    : settings_(settings.SettingsFilePath(folder)),
      display_(settings.DisplaySettingsPath()),
      shownDisplayPath_(ShownDisplayPath(settings)) {}

std::string CSettingsFilesHold::HeldPath() const {
  if (settings_.Held()) return settings_.Path();
  return display_.Held() ? shownDisplayPath_ : std::string();
}

std::string SettingsFileInUse(const CAppSettings& settings, const std::string& folder) {
  if (InUse(settings.SettingsFilePath(folder))) return settings.SettingsFilePath(folder);
  return InUse(settings.DisplaySettingsPath()) ? ShownDisplayPath(settings) : std::string();
}

bool CAppSettings::SaveUserDataPath(const std::string& path, const std::string& folder) {
  const std::string& value = path.empty() ? workingFolder_ : path;
  FieldSpec field = SettingsField::userDataPath;
  if (value.size() >= field.size) return false;  // a cut path would name another folder
  // The stored text decides; bytes behind its terminator carry no meaning.
  if (SettingText(record_, field) == value) return true;
  const SettingsFileCheck check = CheckSettingsFile(folder);
  if (check == SettingsFileCheck::kDamaged || check == SettingsFileCheck::kUnreadable) return false;
  SetSettingText(record_, field, value);
  TaggedItem item;
  item.tag1 = kSettingsTag1;
  item.tag2 = 40;
  item.data = record_.data() + field.offset;
  item.elementSize = static_cast<std::int32_t>(field.size);
  item.count = 1;
  SaveSlices(SettingsFilePath(folder), &item, false);
  return true;
}

}  // namespace korv
