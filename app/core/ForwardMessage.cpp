/*
 * Builds every text of one forwarded alarm from the ForwardMessageArgs that CForwardMessage keeps.
 * The constructor works out the channel and the time text once. The Build methods then pick a
 * layout by format type: the code text ("ABC 1234 = n") for type 1, quoted key/value lines for
 * type 2, and the labelled long text for any other value. Each text passes through Format, which
 * cuts it to its buffer size less one. OutputCode supplies the numeric alarm code that the code
 * and key/value texts print.
 */
#include "app/core/ForwardMessage.h"

#include <cstdarg>
#include <cstdio>

#include "store/time/DateFormat.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

constexpr char kGsmUnderscore = 0x11;  // '_' in the GSM 7-bit default alphabet

// printf into a buffer of the given size, as the suite's fixed buffers hold the texts.
std::string Format(std::size_t buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The first vsnprintf runs on a copy of the arguments, because a va_list is used up by one pass,
// and only measures the text. The second writes into a string of that length, and the extra byte
// passed is for the NUL that vsnprintf adds. A negative length, which means an encoding error,
// gives an empty text. The result is cut to buffer - 1 characters, so 1200 characters with buffer
// 1000 keep 999.
std::string Format(std::size_t buffer, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  if (out.size() >= buffer) out.resize(buffer - 1);
  return out;
}

// A C text ends at its first NUL (an id shorter than seven characters ends the code text early).
std::string UpToNul(std::string text) {
  // find gives npos when the text holds no NUL, so min keeps the whole text; otherwise everything
  // from the first NUL on is dropped.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

// A position past the end of the id gives NUL, which %c writes into the code text and UpToNul then
// cuts at.
char IdChar(const std::string& id, std::size_t i) { return i < id.size() ? id[i] : '\0'; }

}  // namespace

bool IsChannellessType(std::uint8_t type) {
  // Bit 7 is masked off, so 0x8A reads as 10 and is channelless, while 16, 17 and 28 keep their
  // channel.
  const int code = type & 0x7F;
  return (code >= 8 && code <= 15) || (code >= 18 && code <= 27);
}

ForwardBodyTexts ForwardBodyTextsFrom(const CLanguageTable& texts, std::string_view version) {
  ForwardBodyTexts t;
  t.title = texts.GetText(788);
  t.version = std::string(version);
  t.timeLabel = texts.GetText(301);
  t.siteLabel = texts.GetText(128);
  t.channelLabel = texts.GetText(386);
  t.alarmLabel = texts.GetText(955);
  return t;
}

CForwardMessage::CForwardMessage(ForwardMessageArgs args) : a_(std::move(args)) {
  // A channelless type stores -1 whatever the channel byte holds, and HasChannel and every "ch"
  // part of the texts depend on that.
  channel_ = IsChannellessType(static_cast<std::uint8_t>(a_.type)) ? -1 : a_.channel;
  const PackedStamp& s = a_.stamp;
  std::string date = FormatDateByOrder(s[StampByte::year], s[StampByte::month], s[StampByte::day], a_.dateOrder);
  // The date comes from FormatDateByOrder in the configured order. The time is zero-padded, so
  // 9:05:03 prints as "09:05:03", and the leading space stays in every layout that uses timeText_.
  timeText_ = Format(256, " %s  %02d:%02d:%02d", date.c_str(), s[StampByte::hour], s[StampByte::minute],
                     s[StampByte::second]);
}

int CForwardMessage::OutputCode() const {
  const int type = a_.type;
  // In the code text only types 2 and 3 have codes (1 and 2); every other type, negative ones
  // included, gives 0.
  if (a_.formatType == kForwardCodeText) return type == 2 ? 1 : type == 3 ? 2 : 0;
  switch (type) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    case 4: return 5;
    case 5: return 4;
    case 6: return 3;
    case 7: return 6;
    // Types 1 to 7 are reordered by the cases above, and 8 to 28 move down by one, so type 10
    // gives 9. Anything else gives 99, including 0 and the negative types taken from a byte with
    // bit 7 set.
    default: return type >= 8 && type <= 28 ? type - 1 : 99;
  }
}

std::string CForwardMessage::CodeText(const std::string& id) const {
  // Example: id "ABC1234" with type 2 in the code-text format gives "ABC 1234 = 1".
  return UpToNul(Format(kForwardTextBuffer, "%c%c%c %c%c%c%c = %d", IdChar(id, 0), IdChar(id, 1), IdChar(id, 2),
                        IdChar(id, 3), IdChar(id, 4), IdChar(id, 5), IdChar(id, 6), OutputCode()));
}

std::string CForwardMessage::BuildSmsText() const {
  std::string id = a_.siteId;
  // The underscore swap happens only on the SMS path, so for such ids the SMS code text differs
  // from the one that BuildSubject and BuildBody produce.
  for (char& c : id) {
    if (c == '_') c = kGsmUnderscore;
  }
  if (a_.formatType == kForwardCodeText) return CodeText(id);
  std::string text;
  if (HasChannel()) {
    // Channels print counted from 1, so channel_ 0 shows as "ch 1".
    text = Format(kForwardTextBuffer, "%s ,%s ,ch %d ,%s ,%s ,%s, %s", timeText_.c_str(), id.c_str(), channel_ + 1,
                  a_.channelName.c_str(), a_.typeText.c_str(), a_.channelText.c_str(), a_.siteDescription.c_str());
  } else {
    text = Format(kForwardTextBuffer, "%s ,%s ,%s , %s", timeText_.c_str(), id.c_str(), a_.typeText.c_str(),
                  a_.siteDescription.c_str());
  }
  // Format has already cut the text to 999 characters; the SMS keeps at most 159 of them.
  if (text.size() > kForwardSmsMax) text.resize(kForwardSmsMax);
  return text;
}

std::string CForwardMessage::BuildSubject() const {
  if (a_.formatType == kForwardCodeText) {
    std::string code = CodeText(a_.siteId);
    // A code text of 100 characters or more keeps its first 99.
    return code.size() < kForwardSubjectBuffer ? code : code.substr(0, kForwardSubjectBuffer - 1);
  }
  if (HasChannel()) {
    return Format(kForwardSubjectBuffer, "%s, ch %d, %s", a_.siteId.c_str(), channel_ + 1, a_.typeText.c_str());
  }
  return Format(kForwardSubjectBuffer, "%s, %s", a_.siteId.c_str(), a_.typeText.c_str());
}

std::string CForwardMessage::BuildBody(const ForwardBodyTexts& t) const {
  // The code-text and key/value layouts never use the labels in t.
  if (a_.formatType == kForwardCodeText) return CodeText(a_.siteId);
  if (a_.formatType == kForwardKeyValueText) return BuildKeyValueText();
  if (HasChannel()) {
    return Format(kForwardTextBuffer, "%s %s\n\n%s  %s\n%s  %s : %s\n%s %d:  %s : %s\n%s:  %s", t.title.c_str(),
                  t.version.c_str(), t.timeLabel.c_str(), timeText_.c_str(), t.siteLabel.c_str(), a_.siteId.c_str(),
                  a_.siteDescription.c_str(), t.channelLabel.c_str(), channel_ + 1, a_.channelName.c_str(),
                  a_.channelText.c_str(), t.alarmLabel.c_str(), a_.typeText.c_str());
  }
  return Format(kForwardTextBuffer, "%s %s\n\n%s  %s\n%s  %s : %s\n%s:  %s", t.title.c_str(), t.version.c_str(),
                t.timeLabel.c_str(), timeText_.c_str(), t.siteLabel.c_str(), a_.siteId.c_str(),
                a_.siteDescription.c_str(), t.alarmLabel.c_str(), a_.typeText.c_str());
}

std::string CForwardMessage::BuildKeyValueText() const {
  const PackedStamp& s = a_.stamp;
  // Without a channel the PointNumber value is left empty.
  std::string point = HasChannel() ? std::to_string(channel_ + 1) : std::string();
  std::string text;
  text += Format(kForwardTextBuffer, "\"text\",\"AlarmStatus:%s\"\n", a_.isAlarm ? "Alarm" : "Cleared");
  text += Format(kForwardTextBuffer, "\"int\",\"AlarmType:%d\"\n", OutputCode());
  text += "\"text\",\"DeviceType:XJ\"\n";
  text += Format(kForwardTextBuffer, "\"text\",\"DeviceNumber:%s\"\n", a_.siteId.c_str());
  text += "\"text\",\"PointType:AI\"\n";
  text += Format(kForwardTextBuffer, "\"text\",\"PointNumber:%s\"\n", point.c_str());
  text += Format(kForwardTextBuffer, "\"text\",\"Description:%s\"\n", a_.typeText.c_str());
  // The year is taken modulo 100, so 2024 prints as "24". The whole text is then cut to 999
  // characters, even if that splits a line.
  text += Format(kForwardTextBuffer, "\"time\",\"AlarmTime:%02d/%02d/%02d,%02d:%02d:%02d\"\n", s[StampByte::day],
                 s[StampByte::month], s[StampByte::year] % 100, s[StampByte::hour], s[StampByte::minute],
                 s[StampByte::second]);
  if (text.size() >= kForwardTextBuffer) text.resize(kForwardTextBuffer - 1);
  return text;
}

std::string CForwardMessage::BuildFileName(int attempt, const ExportNameSettings& names, ProgramSeconds now) const {
  // Each try adds its number to the alarm's seconds, so try 0 and try 1 get names one second apart
  // and a retry never repeats the name of the try before it.
  const ProgramSeconds t = CLoggerStamp::StampToSeconds(a_.stamp) + attempt;
  std::string name;
  if (a_.formatType == kForwardKeyValueText) {
    ExportNameArgs args;
    args.exportKind = 19;
    args.siteId = a_.siteId;
    args.label = a_.siteDescription;
    args.prefixChars = names.prefixChars;
    args.time1 = now;
    args.time2 = t;
    args.number = HasChannel() ? channel_ + 1 : 0;
    name = BuildExportFileName(args, names);
    // The export name's last character is overwritten with 'A'.
    if (!name.empty()) name.back() = 'A';
  } else {
    const PackedStamp p = CLoggerStamp::SecondsToStamp(t);
    // Example: take a site id that SafeFileNameText leaves as "X1", channel_ 2, and stamp bytes
    // year 24, month 3, day 5, 14:07:09 with try 0. This gives "X1-3-240305-140709.txt". A
    // channelless alarm prints 0 where the channel goes.
    name = Format(kForwardFileNameBuffer, "%s-%d-%02d%02d%02d-%02d%02d%02d.txt", SafeFileNameText(a_.siteId).c_str(),
                  HasChannel() ? channel_ + 1 : 0, p[StampByte::year], p[StampByte::month], p[StampByte::day], p[StampByte::hour],
                  p[StampByte::minute], p[StampByte::second]);
  }
  // Both name forms are cut to 99 characters.
  return name.size() < kForwardFileNameBuffer ? name : name.substr(0, kForwardFileNameBuffer - 1);
}

}  // namespace korv
