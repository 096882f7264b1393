#pragma once
// The real writers of the suite's tagged files, each with its real reader, for tests of what a
// save keeps: the settings record (molvey.cfg, saved whole), the logon's path (molvey.cfg, its
// slice alone), the display settings (Korvane.cfg), a rights file, the office list (officena.mes)
// and the phone book (qzphoneb.ook). Each writes a short text into a record of its own, and a
// test reads that text back through the reader that the program uses. A sibling program keeps a
// record of its own in every one of these files.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/TaggedFile.h"
#include "store/settings/AlarmDisplaySettings.h"
#include "store/settings/AppSettings.h"
#include "store/settings/SettingsSlices.h"
#include "store/support/ByteFiles.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserFileWriter.h"
#include "store/users/UserStore.h"

namespace korv::test {

struct TaggedWriter {
  const char* name;
  const char* file;  // in the folder
  bool ownerOnly;    // the file holds secrets: a save leaves it readable by its owner alone
  // The record that holds the writer's text, and where the text lies in its payload.
  std::uint8_t tag1;
  std::uint8_t tag2;
  std::size_t textOffset;
  // A size shorter than the writer's, as an older layout stored the record: a save deletes such a
  // record and appends one of its own size.
  std::size_t olderSize;
  std::function<bool(const std::string& folder, const std::string& text)> save;
  // The text as the program reads it; none when the reader takes nothing from the file.
  std::function<std::optional<std::string>(const std::string& folder)> read;
};

inline void PrintTo(const TaggedWriter& w, std::ostream* os) { *os << w.name; }

inline constexpr std::uint8_t kRightsProfileTagUsed = 3;

inline const TaggedWriter kTaggedWriters[] = {
    {"SettingsRecord", "molvey.cfg", true, kSettingsTag1, 63, SettingsField::smtpHost.offset - FindSlice(63).offset, 100,
     [](const std::string& folder, const std::string& text) {
       CAppSettings settings(PinnedSettingsEnvironment(folder));
       settings.SetDefaultSettings();
       SetSettingText(settings.GetRecord(), SettingsField::smtpHost, text);
       return settings.SaveSettings();
     },
     [](const std::string& folder) -> std::optional<std::string> {
       CAppSettings settings(PinnedSettingsEnvironment(folder));
       if (!settings.SetDefaultSettings()) return std::nullopt;
       return SettingText(settings.GetRecord(), SettingsField::smtpHost);
     }},
    {"LogonPath", "molvey.cfg", true, kSettingsTag1, 40, 0, 30,
     [](const std::string& folder, const std::string& text) {
       CAppSettings settings(PinnedSettingsEnvironment(folder));
       settings.SetDefaultSettings();
       return settings.SaveUserDataPath(text);
     },
     [](const std::string& folder) -> std::optional<std::string> {
       CAppSettings settings(PinnedSettingsEnvironment(folder));
       if (!settings.SetDefaultSettings()) return std::nullopt;
       return SettingText(settings.GetRecord(), SettingsField::userDataPath);
     }},
    {"DisplaySettings", "Korvane.cfg", false, kDisplayTag1, DisplayTag::wavPath, 0, 20,
     [](const std::string& folder, const std::string& text) {
       AlarmDisplaySettings settings = DefaultAlarmDisplaySettings();
       LoadSaveAlarmDisplaySettings(folder + "/Korvane.cfg", settings, 0);
       settings.wavPath = text;
       LoadSaveAlarmDisplaySettings(folder + "/Korvane.cfg", settings, 1);
       return true;
     },
     [](const std::string& folder) -> std::optional<std::string> {
       if (!IsWholeTaggedFile(ReadBytes(folder + "/Korvane.cfg"))) return std::nullopt;
       AlarmDisplaySettings settings = DefaultAlarmDisplaySettings();
       LoadSaveAlarmDisplaySettings(folder + "/Korvane.cfg", settings, 0);
       return settings.wavPath;
     }},
    {"RightsFile", "convert.prf", false, kRightsRecordTag, kRightsProfileTagUsed, 0, 300,
     [](const std::string& folder, const std::string& text) {
       const std::vector<std::uint8_t> rights(kRightsBytesPerSection, 1);
       return WriteRightsProfile(folder, 0, kRightsProfileTagUsed, text, rights);
     },
     [](const std::string& folder) -> std::optional<std::string> {
       CUserStore users;
       std::vector<std::uint8_t> section(kRightsBytesPerSection, 0);
       if (!users.LoadProfile(folder, kRightsSections[0].profileFile, kRightsProfileTagUsed, section, 1)) {
         return std::nullopt;
       }
       return std::string(users.GetProfileText());
     }},
    {"OfficeList", "officena.mes", false, kOfficeTag1, kOfficeTag2, 0, kOfficeEntrySize * 10,
     [](const std::string& folder, const std::string& text) { return WriteOfficeList(folder, {{text, "depot"}}); },
     [](const std::string& folder) -> std::optional<std::string> {
       if (!IsWholeTaggedFile(ReadBytes(folder + "/officena.mes"))) return std::nullopt;
       return COfficeList(folder).OfficeText1(0);
     }},
    {"PhoneBook", "qzphoneb.ook", false, kPhoneBookTag1, kPhoneBookNumbersTag2, 0, kPhoneBookNumberRowSize * 10,
     [](const std::string& folder, const std::string& text) {
       return WritePhoneBook(folder, {{text, "duty officer", "duty@example.org"}});
     },
     [](const std::string& folder) -> std::optional<std::string> {
       if (!IsWholeTaggedFile(ReadBytes(folder + "/qzphoneb.ook"))) return std::nullopt;
       return CPhoneBook(folder).Phone(0);
     }},
};

inline const TaggedWriter& TaggedWriterNamed(std::string_view name) {
  for (const TaggedWriter& writer : kTaggedWriters) {
    if (name == writer.name) return writer;
  }
  return kTaggedWriters[0];
}

// A parameterised case's name: the writer's.
inline std::string TaggedWriterName(const ::testing::TestParamInfo<TaggedWriter>& info) { return info.param.name; }

// The record a writer stores its text in, at the older, shorter size, as the only one of its tags.
inline bool WriteOlderRecord(const TaggedWriter& writer, const std::string& folder, const std::string& text) {
  std::vector<std::uint8_t> payload(writer.olderSize, 0);
  std::memcpy(payload.data() + writer.textOffset, text.data(), text.size());
  TaggedItem item{writer.tag1, writer.tag2, payload.data(), 1, static_cast<std::int32_t>(payload.size())};
  return WriteTaggedRecords(JoinFolder(folder, writer.file), &item, 0);
}

// ---- the sibling's own record ----
inline constexpr std::uint8_t kSiblingTag1 = 'Z';
inline constexpr std::uint8_t kSiblingTag2 = 7;
inline constexpr std::uint8_t kSiblingNewTag2 = 8;  // a record the sibling adds: it is appended
inline constexpr std::size_t kSiblingSize = 24;

// The sibling's record written as the sibling writes it: an update under the file's lock.
inline bool SiblingSaves(const std::string& path, const std::string& text, std::uint8_t tag2 = kSiblingTag2) {
  std::vector<std::uint8_t> payload(kSiblingSize, 0);
  WriteFixedText(payload, 0, kSiblingSize, text);
  TaggedItem item{kSiblingTag1, tag2, payload.data(), 1, static_cast<std::int32_t>(payload.size())};
  return WriteTaggedRecords(path, &item, 1);
}

// The sibling's text as it reads it (a file that fails its checks gives none).
inline std::optional<std::string> SiblingText(const std::string& path, std::uint8_t tag2 = kSiblingTag2) {
  std::vector<std::uint8_t> payload(kSiblingSize, 0);
  if (CTaggedFile().ReadRecord(path, kSiblingTag1, tag2, payload.data(), 1, kSiblingSize, true) <= 0) {
    return std::nullopt;
  }
  return ReadFixedText(payload, 0, kSiblingSize);
}

}  // namespace korv::test
