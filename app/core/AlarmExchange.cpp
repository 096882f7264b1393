/*
 * Turns an alarm into the fixed-size body of an exchange-file record and back. MakeOccurrenceBody
 * splits the site id into two clamped parts, fills the fixed text fields and copies type, channel
 * and stamp; WriteOccurrence adjusts the state for the mode and hands that body to the file;
 * AlarmOfOccurrence reads the same key fields back.
 */
#include "app/core/AlarmExchange.h"

#include <algorithm>
#include <string>

#include "app/core/AlarmList.h"
#include "app/core/OccurrenceFile.h"
#include "store/files/FixedText.h"

namespace korv {
namespace {

namespace F = OccurrenceField;

constexpr int kMaxIdPart = 7;

// A missing text is written empty (never a view without data: the copy would read from null).
std::string_view TextOrEmpty(std::optional<std::string_view> text) {
  return text && text->data() ? *text : std::string_view("");
}

// Negative widths become 0 and widths above kMaxIdPart become it: 9 gives 7, -2 gives 0.
std::size_t PartWidth(int width) { return static_cast<std::size_t>(std::clamp(width, 0, kMaxIdPart)); }

}  // namespace

OccurrenceBody MakeOccurrenceBody(const AlarmRecord& alarm, SiteIdWidths widths,
                                  std::optional<std::string_view> channelName,
                                  std::optional<std::string_view> siteDescription) {
  OccurrenceBody body{};
  const std::string id = AlarmSiteId(alarm);
  const std::string_view idView(id);
  // Bounding w1 by the id's length keeps the second substr from starting past the end: id "ABC"
  // with widths 4 and 3 gives w1 = 3, so part one is "ABC" and part two is empty.
  const std::size_t w1 = std::min(PartWidth(widths.part1), idView.size());
  WriteFixedText(body, F::idPart1, F::idPartSize, idView.substr(0, w1));
  WriteFixedText(body, F::idPart2, F::idPartSize, idView.substr(w1, PartWidth(widths.part2)));
  WriteFixedText(body, F::channelName, F::channelNameSize, TextOrEmpty(channelName));
  WriteFixedText(body, F::siteDescription, F::siteDescriptionSize, TextOrEmpty(siteDescription));
  body[F::type] = AlarmType(alarm);
  body[F::channel] = AlarmChannel(alarm);
  std::copy_n(alarm.begin() + AlarmField::stamp, F::stampSize, body.begin() + F::stamp);
  return body;
}

bool WriteOccurrence(COccurrenceFile& file, int mode, SiteIdWidths widths, const AlarmRecord& alarm,
                     std::uint8_t state, std::optional<std::string_view> channelName,
                     std::optional<std::string_view> siteDescription, FileWait wait, OccurrenceWrite how,
                     WrittenFile* written) {
  // Only a remote instance writes kOccurrenceRemoteAcked; elsewhere that state becomes
  // kOccurrenceDone.
  if (mode != kModeRemote && state == kOccurrenceRemoteAcked) state = kOccurrenceDone;
  return file.WriteRecord(MakeOccurrenceBody(alarm, widths, channelName, siteDescription), state, wait, how,
                          written);
}

AlarmRecord AlarmOfOccurrence(ConstBytes body) {
  AlarmFields key;
  // The site id is the two fixed parts joined, mirroring the split made by MakeOccurrenceBody.
  key.siteId = ReadFixedText(body, F::idPart1, F::idPartSize) + ReadFixedText(body, F::idPart2, F::idPartSize);
  std::copy_n(body.begin() + F::stamp, F::stampSize, key.stamp.begin());
  key.type = ReadU8(body, F::type);
  key.channel = ReadU8(body, F::channel);
  return MakeAlarmRecord(key);
}

}  // namespace korv
