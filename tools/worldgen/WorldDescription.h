#pragma once
// What a generated working folder holds: the settings, ports, users, phone book, offices and
// sites of one world, as the suite's configuration programs would have set them up. The text
// form (WorldParser.h) and the fixtures of tests both fill this; WriteWorld (WorldWriter.h)
// turns it into files. Texts here are stored texts (Windows-1252, passwords included), ready for
// the fixed fields; paths are kept as the file system names them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/settings/AlarmDisplaySettings.h"

namespace korv::worldgen {

// Device type codes of the port table, by what the sessions do with them.
namespace DeviceType {
inline constexpr std::uint8_t modem = 0;    // Hayes modem: reset, auto answer, escape to hang up
inline constexpr std::uint8_t direct = 1;   // direct cable: no start script
inline constexpr std::uint8_t pad = 8;      // X.28 PAD of the packet-radio network: clear request to hang up
inline constexpr std::uint8_t gsm = 9;      // GSM modem: verbose replies, SMS centre, PDU format
inline constexpr std::uint8_t paknet = 17;  // radio modem: modem dialogue, 40 s report silence
}  // namespace DeviceType

struct WorldPort {
  int number = 1;                   // COM number, 1..32
  std::uint8_t deviceType = DeviceType::modem;
  std::uint8_t baudCode = 4;        // code of BaudFromCode: 4 is 9600
  bool inUse = true;
  bool pulseDial = false;
  std::optional<std::string> initText;  // modem initialisation; none keeps the default
  std::string devicePath;           // Linux device for comports.map; empty: the default ttyS
};

struct WorldChannel {
  int index = 0;                    // 0..15 (the text form counts from 1)
  std::optional<std::string> name;  // none keeps the default record's name
  std::optional<std::int16_t> sensorType;
  std::string text;                 // the channel text of forwarded messages
};

// Forward rule formats: the folder entry and text layout the rule writes.
namespace ForwardFormat {
inline constexpr std::uint8_t longText = 0;
inline constexpr std::uint8_t code = 1;
inline constexpr std::uint8_t keyValue = 2;
}  // namespace ForwardFormat

struct WorldForward {
  std::string contact;              // a contact's name; empty for a rule that only writes files
  bool sms = false;
  bool email = false;
  bool file = false;
  std::uint8_t format = ForwardFormat::longText;
};

struct WorldSite {
  std::string id;                   // exactly 7 characters: the walk drops any other id
  std::string description;
  std::string phone1;
  std::string phone2;
  std::optional<std::uint8_t> loggerType;  // none: the settings' default logger type
  std::vector<WorldChannel> channels;
  std::vector<WorldForward> forwards;      // at most 20
  std::vector<std::string> offices;        // codes of the offices the site belongs to
};

// Rights in this program's section: run it, and acknowledge and delete alarms.
struct WorldUser {
  std::string name;
  std::string password;
  bool run = true;
  bool acknowledge = true;
};

struct WorldContact {
  std::string name;                 // stored as the contact text; forward rules name it
  std::string phone;
  std::string email;
};

struct WorldOffice {
  std::string code;                 // the office's first text; sites name it
  std::string name;
  bool enabled = true;              // in the settings' office list
};

struct WorldSmtp {
  std::string host;
  std::optional<int> port;          // none: the suite's standard port
  std::string from;
  std::string user;                 // not empty: user and password are sent
  std::string password;
};

struct WorldDescription {
  std::optional<std::int64_t> clock;  // program seconds for stamps and defaults; none: now
  std::string dataFolder = "DATA";    // relative names lie in the world's folder
  int part1Width = 4;
  int part2Width = 3;
  int phoneDigits = 9;
  std::vector<WorldPort> ports;
  WorldSmtp smtp;
  std::string forwardFolders[3];      // by ForwardFormat; empty: the default below the data folder
  bool logonRequired = false;
  std::vector<WorldUser> users;
  std::vector<WorldContact> contacts;  // at most 200, in phone book order
  std::vector<WorldOffice> offices;    // at most 100
  bool useOffices = false;
  std::vector<WorldSite> sites;
  AlarmDisplaySettings display = DefaultAlarmDisplaySettings();
};

// The first fault that would make the world unreadable or different from what it says (a text
// longer than its field, an odd site id, a rule naming an unknown contact...); empty when sound.
std::string CheckWorld(const WorldDescription& world);

// The site database's readers split every seven-character site id at these widths: each part
// 2 to 7 characters wide, the two adding up to exactly 7.
bool SiteIdWidthsFit(int part1Width, int part2Width);

// Baud code of a line speed (300 .. 230400), or nothing for a speed the port table cannot hold.
std::optional<std::uint8_t> BaudCodeOf(int baud);

}  // namespace korv::worldgen
