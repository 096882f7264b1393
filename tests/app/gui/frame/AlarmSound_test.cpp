// The alarm sound as the frame's timer plays it through the desktop's alert, on a recording sound
// device: the configured WAV file when it can be played, else the program's own sound, else the
// bell, once per repeat. And which files count as playable.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/gui/frame/AlarmAlert.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/SoundDevice.h"
#include "app/gui/frame/WavFileCheck.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/QtEnvironment.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Little-endian: the low byte comes first, so 0x1234 is written as 0x34, then 0x12.
void PutU16(ByteList& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The 32-bit value is written as two 16-bit halves, low half first, which gives four little-endian
// bytes.
void PutU32(ByteList& b, std::uint32_t v) {
  PutU16(b, static_cast<std::uint16_t>(v));
  PutU16(b, static_cast<std::uint16_t>(v >> 16));
}

struct Chunk {
  std::string id;
  ByteList body;
};

// A RIFF file of the given form and chunks, each padded to an even length.
ByteList Riff(const std::string& form, const std::vector<Chunk>& chunks) {
  // The body starts with the four-character form, then each chunk's id, its size and its bytes.
  ByteList body(form.begin(), form.end());
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // The size is the unpadded body length. The pad byte added below is not counted in it.
    PutU32(body, static_cast<std::uint32_t>(c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2 == 1) body.push_back(0);
  }
  ByteList file{'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after this field. For PlayableWav that is 4 + (8 + 16) + (8 +
  // 200) = 236, in a file of 244 bytes.
  PutU32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// This writes the 16-byte format body. For 16000 Hz, one channel and 16 bits, the byte rate is
// 32000 and the block size is 2.
Chunk Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Chunk c{"fmt ", {}};
  PutU16(c.body, tag);
  PutU16(c.body, channels);
  PutU32(c.body, rate);
  PutU32(c.body, rate * channels * bits / 8);
  PutU16(c.body, static_cast<std::uint16_t>(channels * bits / 8));
  PutU16(c.body, bits);
  return c;
}

// The data chunk defaults to 200 bytes. Data(0) gives an empty chunk.
Chunk Data(std::size_t bytes = 200) { return {"data", ByteList(bytes, 0x80)}; }

void WriteFile(const std::string& path, const ByteList& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ByteList PlayableWav() { return Riff("WAVE", {Format(1, 1, 16000, 16), Data()}); }

ByteList Cut(ByteList bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct WavCase {
  const char* name;
  ByteList bytes;
  bool playable;
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class WavCheck : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavCheck, TellsWhetherTheFileCanBePlayed) {
  ScratchFolder dir;
  const std::string path = dir / "sound.wav";
  WriteFile(path, GetParam().bytes);
  EXPECT_EQ(IsPlayableWav(path), GetParam().playable);
}

// Cuts the 16-byte format body to 14 bytes, which drops its bits field.
Chunk ShortFormat() {
  Chunk c = Format(1, 1, 8000, 8);
  c.body.resize(14);
  return c;
}

// The odd three-byte LIST chunk before fmt checks that the pad byte is skipped. CutInTheHeader
// stops at byte 30, inside the format body that runs from byte 20 to byte 36.
INSTANTIATE_TEST_SUITE_P(
    Files, WavCheck,
    ::testing::Values(
        WavCase{"Pcm16Mono", PlayableWav(), true},
        WavCase{"Pcm8Stereo", Riff("WAVE", {Format(1, 2, 11025, 8), Data()}), true},
        WavCase{"Float32", Riff("WAVE", {Format(3, 1, 44100, 32), Data()}), true},
        WavCase{"Extensible24", Riff("WAVE", {Format(0xFFFE, 2, 48000, 24), Data()}), true},
        WavCase{"OddListChunkFirst", Riff("WAVE", {{"LIST", {'a', 'b', 'c'}}, Format(1, 1, 8000, 16), Data()}), true},
        WavCase{"CompressedAdpcm", Riff("WAVE", {Format(2, 1, 8000, 4), Data()}), false},
        WavCase{"TwelveBitSamples", Riff("WAVE", {Format(1, 1, 8000, 12), Data()}), false},
        WavCase{"NoChannels", Riff("WAVE", {Format(1, 0, 8000, 16), Data()}), false},
        WavCase{"NoSampleRate", Riff("WAVE", {Format(1, 1, 0, 16), Data()}), false},
        WavCase{"ShortFormatChunk", Riff("WAVE", {ShortFormat(), Data()}), false},
        WavCase{"NoDataChunk", Riff("WAVE", {Format(1, 1, 8000, 16)}), false},
        WavCase{"EmptyDataChunk", Riff("WAVE", {Format(1, 1, 8000, 16), Data(0)}), false},
        WavCase{"DataBeforeFormat", Riff("WAVE", {Data(), Format(1, 1, 8000, 16)}), false},
        WavCase{"NotWave", Riff("AVI ", {Format(1, 1, 8000, 16), Data()}), false},
        WavCase{"CutInTheHeader", Cut(PlayableWav(), 30), false},
        WavCase{"Text", ByteList{'a', 'l', 'a', 'r', 'm', '\n'}, false},
        WavCase{"Empty", ByteList{}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavCheckFiles, TheProgramsOwnSoundPlaysAndAMissingFileDoesNot) {
  // KORV_TEST_TOOLS_DIR comes from the build. The sound shipped there must pass the check.
  EXPECT_TRUE(IsPlayableWav(std::string(KORV_TEST_TOOLS_DIR) + "/" + kDefaultAlarmSoundName));
  ScratchFolder dir;
  EXPECT_FALSE(IsPlayableWav(dir / "gone.wav"));
  // A folder path is refused just as a missing file is.
  EXPECT_FALSE(IsPlayableWav(dir.Path())) << "a folder";
}

// Records what sounded: the file a play started, or "bell".
class RecordingSoundDevice : public ISoundDevice {
 public:
  // A refused or silenced play records nothing and returns false, so the alert must fall back to
  // something else.
  bool Play(const std::string& path) override {
    if (noOutput || refused.count(path) != 0) return false;
    sounded.push_back(path);
    return true;
  }
  // The bell cannot fail and is always recorded.
  void Bell() override { sounded.push_back("bell"); }
  std::vector<std::string> sounded;
  std::set<std::string> refused;
  bool noOutput = false;
};

enum class Configured { kEmpty, kMissing, kUnplayable, kPlayable };

struct SoundCase {
  const char* name;
  Configured configured;
  bool defaultSoundInstalled;
  bool deviceRefusesTheConfigured;  // it failed to load before
  bool noOutput;
  const char* sounds;  // "configured", "default" or "bell"
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class AlarmSoundFallback : public ::testing::TestWithParam<SoundCase> {
 protected:
  // A frame whose alert is the desktop's, on the recording device, with the display settings'
  // sound on, a 60-second repeat and the case's sound file.
  CMainFrame& MakeFrame() {
    const SoundCase& c = GetParam();
    std::filesystem::create_directories(world.dir / "Sounds");
    if (c.defaultSoundInstalled) WriteFile(defaultSound, PlayableWav());
    std::string stored;
    switch (c.configured) {
      case Configured::kEmpty: break;
      // This is a stored path that exists nowhere in the world's folder.
      case Configured::kMissing: stored = "C:\\Sounds\\gone.wav"; break;
      case Configured::kUnplayable:
        // The file exists but holds text, not RIFF data.
        std::ofstream(world.dir / "Sounds/notes.wav") << "not a sound\r\n";
        stored = world.dir / "Sounds/notes.wav";
        break;
      case Configured::kPlayable:
        WriteFile(configuredSound, PlayableWav());
        // The stored name differs from the written file in separators and case. Expected() still
        // names configuredSound, so the alert must resolve it to the file on disk.
        stored = world.dir.Path() + "\\SOUNDS\\Alarm.WAV";  // as stored: either separator, any case
        break;
    }
    AlarmDisplaySettings& display = world.settings.GetDisplaySettings();
    display.audibleAlarm = 1;
    display.repeatSeconds = 60;
    display.wavPath = stored;
    auto recording = std::make_unique<RecordingSoundDevice>();
    device = recording.get();
    device->noOutput = c.noOutput;
    // The refused entry is the resolved path, which is the form that reaches Play.
    if (c.deviceRefusesTheConfigured) device->refused.insert(configuredSound);
    // The alert takes ownership of the device. device keeps a plain pointer to it for the checks.
    world.givenAlert = MakeSystemAlarmAlert(std::move(recording), defaultSound);
    return world.MakeFrame();
  }

  std::string Expected() const {
    const std::string which = GetParam().sounds;
    // Maps the case's word to a path. "bell" is returned unchanged.
    return which == "configured" ? configuredSound : which == "default" ? defaultSound : which;
  }

  // world must stay declared first, because the two paths below are built from world.dir.
  FrameWorld world;
  const std::string defaultSound = world.dir / "korvane_alarm.wav";
  const std::string configuredSound = world.dir / "Sounds/alarm.wav";
  RecordingSoundDevice* device = nullptr;
};

TEST_P(AlarmSoundFallback, SoundsOncePerRepeatWhileAlarmsWait) {
  CMainFrame& frame = MakeFrame();
  world.Second();
  EXPECT_TRUE(device->sounded.empty()) << "no alarm waits";
  frame.SetUnacknowledgedCount(1);
  world.Second();
  // The sound starts in the first second that has an unacknowledged alarm.
  EXPECT_EQ(device->sounded, std::vector<std::string>{Expected()}) << "the first second with an alarm";
  // With repeatSeconds at 60, the next 60 ticks stay silent and the 61st sounds again.
  world.Second(60);
  EXPECT_EQ(device->sounded.size(), 1u);
  world.Second();
  EXPECT_EQ(device->sounded, (std::vector<std::string>{Expected(), Expected()})) << "61 seconds later, once";
  frame.SetUnacknowledgedCount(0);
  world.Second(120);
  EXPECT_EQ(device->sounded.size(), 2u) << "silent once no alarm waits";
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlarmSoundFallback,
    ::testing::Values(SoundCase{"TheConfiguredFile", Configured::kPlayable, true, false, false, "configured"},
                      SoundCase{"NoFileSet", Configured::kEmpty, true, false, false, "default"},
                      SoundCase{"AMissingFile", Configured::kMissing, true, false, false, "default"},
                      SoundCase{"AFileThatIsNoSound", Configured::kUnplayable, true, false, false, "default"},
                      SoundCase{"AFileThatFailedToLoad", Configured::kPlayable, true, true, false, "default"},
                      SoundCase{"NoFileAndNoOwnSound", Configured::kEmpty, false, false, false, "bell"},
                      SoundCase{"NoAudioOutput", Configured::kPlayable, true, false, true, "bell"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv::test
