#pragma once
// The texts of one forwarded alarm: the SMS for the call program, the e-mail subject and body,
// the key/value text of the other systems' import folder, the numeric alarm code and the file
// names. Built per forward rule from the new alarm, its site and its list node.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"
#include "store/exports/ExportFileName.h"
#include "store/time/LoggerStamp.h"

namespace korv {

class CLanguageTable;

// Format types of a forward rule; any other value is the long text.
constexpr int kForwardCodeText = 1;
constexpr int kForwardKeyValueText = 2;

// Buffer sizes the suite's texts have always fitted (a text is cut to one less).
constexpr std::size_t kForwardTextBuffer = 1000;
constexpr std::size_t kForwardSubjectBuffer = 100;
constexpr std::size_t kForwardFileNameBuffer = 100;
constexpr std::size_t kForwardSmsMax = 159;

// Types whose alarm belongs to no channel (bit 7 ignored): 8 to 15 and 18 to 27.
bool IsChannellessType(std::uint8_t type);

struct ForwardMessageArgs {
  int formatType = 0;
  PackedStamp stamp{};
  std::string siteId;
  int channel = -1;  // the channel byte taken as signed
  std::string channelName;
  int type = 0;      // the type byte taken as signed
  std::string typeText;
  std::string channelText;
  std::string siteDescription;
  bool isAlarm = true;
  unsigned dateOrder = 0;
};

// The language texts of the long body: time, site, channel and alarm labels.
struct ForwardBodyTexts {
  std::string title;    // the program's name (language text 788)
  std::string version;  // the version text
  std::string timeLabel, siteLabel, channelLabel, alarmLabel;  // 301, 128, 386, 955
};
ForwardBodyTexts ForwardBodyTextsFrom(const CLanguageTable& texts, std::string_view version);

class CForwardMessage {
 public:
  explicit CForwardMessage(ForwardMessageArgs args);
  virtual ~CForwardMessage() = default;

  int OutputCode() const;
  const std::string& TimeText() const { return timeText_; }
  int Channel() const { return channel_; }
  int FormatType() const { return a_.formatType; }

  std::string BuildSmsText() const;
  std::string BuildSubject() const;
  std::string BuildBody(const ForwardBodyTexts& texts) const;
  std::string BuildKeyValueText() const;
  // The name of the given try (the stamp moved on by try seconds). Every part taken from the
  // site id or a text is safe for a file name. now: the local time for the kind-19 name.
  std::string BuildFileName(int attempt, const ExportNameSettings& names, ProgramSeconds now) const;

 private:
  std::string CodeText(const std::string& id) const;
  bool HasChannel() const { return channel_ >= 0; }

  ForwardMessageArgs a_;
  int channel_ = -1;
  std::string timeText_;
};

}  // namespace korv
