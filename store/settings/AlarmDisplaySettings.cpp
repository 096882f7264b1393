#include "store/settings/AlarmDisplaySettings.h"

#include <array>
#include <filesystem>

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"
#include "store/files/TaggedFile.h"
#include "store/files/TaggedFileSave.h"

namespace korv {

AlarmDisplaySettings DefaultAlarmDisplaySettings() {
  AlarmDisplaySettings s;
  s.displayMode = 1;
  s.downloadOption = 1;
  s.downloadSeconds = 86400;
  s.periodCode = 3;
  s.showAllUnacknowledged = 1;
  s.audibleAlarm = 0;
  s.repeatSeconds = 60;
  s.wavPath.clear();
  s.nDays = 31;
  return s;
}

namespace {

// The stored images of the nine records; ints little-endian as the suite writes them.
struct DisplayImages {
  std::array<std::uint8_t, 1> downloadOption{};
  std::array<std::uint8_t, 4> downloadSeconds{};
  std::array<std::uint8_t, 1> displayMode{};
  std::array<std::uint8_t, 1> periodCode{};
  std::array<std::uint8_t, 4> nDays{};
  std::array<std::uint8_t, 1> showAllUnacknowledged{};
  std::array<std::uint8_t, 1> audibleAlarm{};
  std::array<std::uint8_t, 4> repeatSeconds{};
  std::array<std::uint8_t, kWavPathFieldSize> wavPath{};
  std::array<TaggedItem, 9> items{};

  template <std::size_t N>
  void Chain(std::size_t i, std::uint8_t tag, std::array<std::uint8_t, N>& buffer) {
    items[i].tag1 = kDisplayTag1;
    items[i].tag2 = tag;
    items[i].data = buffer.data();
    items[i].elementSize = static_cast<std::int32_t>(N);
    items[i].count = 1;
    items[i].next = i + 1 < items.size() ? &items[i + 1] : nullptr;
  }

  DisplayImages() {
    Chain(0, DisplayTag::downloadOption, downloadOption);
    Chain(1, DisplayTag::downloadSeconds, downloadSeconds);
    Chain(2, DisplayTag::displayMode, displayMode);
    Chain(3, DisplayTag::periodCode, periodCode);
    Chain(4, DisplayTag::nDays, nDays);
    Chain(5, DisplayTag::showAllUnacknowledged, showAllUnacknowledged);
    Chain(6, DisplayTag::audibleAlarm, audibleAlarm);
    Chain(7, DisplayTag::repeatSeconds, repeatSeconds);
    Chain(8, DisplayTag::wavPath, wavPath);
  }
  DisplayImages(const DisplayImages&) = delete;  // the items point into this object
  DisplayImages& operator=(const DisplayImages&) = delete;

  // The wav path starts empty for a load: only a record in the file names a sound file.
  void From(const AlarmDisplaySettings& s, bool withWavPath) {
    downloadOption[0] = static_cast<std::uint8_t>(s.downloadOption & 0xFF);
    WriteI32(downloadSeconds, 0, s.downloadSeconds);
    displayMode[0] = s.displayMode;
    periodCode[0] = s.periodCode;
    WriteI32(nDays, 0, s.nDays);
    showAllUnacknowledged[0] = s.showAllUnacknowledged;
    audibleAlarm[0] = s.audibleAlarm;
    WriteI32(repeatSeconds, 0, s.repeatSeconds);
    WriteFixedText(wavPath, 0, wavPath.size(), withWavPath ? s.wavPath : std::string());
  }

  void To(AlarmDisplaySettings& s) const {
    // Only the low byte of downloadOption is stored; its upper bytes stay as they were.
    s.downloadOption = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.downloadOption) & ~0xFFu) |
                                                 downloadOption[0]);
    s.downloadSeconds = ReadI32(downloadSeconds, 0);
    s.displayMode = displayMode[0];
    s.periodCode = periodCode[0];
    s.nDays = ReadI32(nDays, 0);
    s.showAllUnacknowledged = showAllUnacknowledged[0];
    s.audibleAlarm = audibleAlarm[0];
    s.repeatSeconds = ReadI32(repeatSeconds, 0);
    s.wavPath = ReadFixedText(wavPath, 0, wavPath.size());
  }
};

}  // namespace

void LoadSaveAlarmDisplaySettings(const std::string& path, AlarmDisplaySettings& settings, int saveFlag) {
  DisplayImages images;
  if (saveFlag == 1) {
    images.From(settings, true);
    // A file that is there keeps its own mode and owner; 0644 is for one the save makes.
    SaveTaggedFile(path, images.items.data(), {0644, std::filesystem::path(path).filename().string() + ".damaged"});
    return;
  }
  images.From(settings, false);
  ReadReadableTaggedRecords(path, images.items.data());  // a missing record keeps the field's value
  images.To(settings);
}

}  // namespace korv
