// The text form of a world description: a full description parsed into its fields, faulty lines
// refused with the place and the reason, and descriptions that parse but could not be stored
// refused by the world check.

#include <gtest/gtest.h>

#include "tools/worldgen/WorldDemo.h"
#include "tools/worldgen/WorldParser.h"

namespace korv::worldgen {
namespace {

// Uses every statement once, together with a full-line comment, a trailing comment, quoted texts
// with spaces, "-" placeholders and indented site sub-statements. The é is given in UTF-8 and must
// come out as one Windows-1252 byte.
constexpr const char* kDescription = R"(# comment line
clock 1700000000
data-folder /srv/DATA
id-widths 3 4
phone-digits 10
port COM2 gsm 19200 pulse init "AT&F E0" device /dev/ttyUSB0   # trailing comment
port 5 17 300 off
smtp-host mail.example.com
smtp-port 587
smtp-from "Alarms <alarms@example.com>"
smtp-user mailer
smtp-password "pass word"
forward-folder keyvalue /srv/kv
logon required
user anne secret
user bob pw rights view
contact "Duty engineer" +447700900001 duty@example.com
contact Desk -
office N "North district"
office S South off
use-offices on
sound on
sound-repeat 45
sound-file /snd/alarm.wav
display period
display-period days 10
download manual 3600

site ABC1234 "Reservoir étang" 0770 0771
  logger-type 12
  channel 1 "Inlet" type 101 text "Low inlet"
  channel 16 - text "Spare"
  forward "Duty engineer" sms email format code
  forward - file
  member N S
site ABC1235
)";

TEST(WorldParser, EveryStatementFillsItsField) {
  WorldDescription w;
  CWorldParser parser(w);
  ASSERT_TRUE(parser.ParseText(kDescription, "world.txt")) << parser.Error();
  EXPECT_EQ(w.clock, 1700000000);
  EXPECT_EQ(w.dataFolder, "/srv/DATA");
  EXPECT_EQ(w.part1Width, 3);
  EXPECT_EQ(w.part2Width, 4);
  EXPECT_EQ(w.phoneDigits, 10);
  ASSERT_EQ(w.ports.size(), 2u);
  // A port may be named as COM2 or as a bare 5. The speed 19200 becomes baud code 5 and 300
  // becomes 0, and "off" clears inUse.
  EXPECT_EQ(w.ports[0].number, 2);
  EXPECT_EQ(w.ports[0].deviceType, DeviceType::gsm);
  EXPECT_EQ(w.ports[0].baudCode, 5);
  EXPECT_TRUE(w.ports[0].pulseDial);
  EXPECT_EQ(w.ports[0].initText, "AT&F E0");
  EXPECT_EQ(w.ports[0].devicePath, "/dev/ttyUSB0");
  EXPECT_TRUE(w.ports[0].inUse);
  EXPECT_EQ(w.ports[1].number, 5);
  // A device type given as a number is kept as that numeric code.
  EXPECT_EQ(w.ports[1].deviceType, 17);
  EXPECT_EQ(w.ports[1].baudCode, 0);
  EXPECT_FALSE(w.ports[1].inUse);
  EXPECT_EQ(w.smtp.host, "mail.example.com");
  EXPECT_EQ(w.smtp.port, 587);
  EXPECT_EQ(w.smtp.from, "Alarms <alarms@example.com>");
  EXPECT_EQ(w.smtp.user, "mailer");
  EXPECT_EQ(w.smtp.password, "pass word");
  // The folder path is stored under the format it was given for.
  EXPECT_EQ(w.forwardFolders[ForwardFormat::keyValue], "/srv/kv");
  EXPECT_TRUE(w.logonRequired);
  ASSERT_EQ(w.users.size(), 2u);
  // A user without a rights option gets both run and acknowledge, while "rights view" keeps run
  // and drops acknowledge.
  EXPECT_TRUE(w.users[0].run && w.users[0].acknowledge);
  EXPECT_TRUE(w.users[1].run && !w.users[1].acknowledge);
  ASSERT_EQ(w.contacts.size(), 2u);
  EXPECT_EQ(w.contacts[0].name, "Duty engineer");
  // "-" as the phone leaves it empty.
  EXPECT_EQ(w.contacts[1].phone, "");
  ASSERT_EQ(w.offices.size(), 2u);
  EXPECT_FALSE(w.offices[1].enabled);
  EXPECT_TRUE(w.useOffices);
  // In this description, sound on gives 1, display period gives mode 1, "days 10" gives period
  // code 6 with 10 days, and "download manual 3600" gives option 2 with 3600 seconds.
  EXPECT_EQ(w.display.audibleAlarm, 1);
  EXPECT_EQ(w.display.repeatSeconds, 45);
  EXPECT_EQ(w.display.wavPath, "/snd/alarm.wav");
  EXPECT_EQ(w.display.displayMode, 1);
  EXPECT_EQ(w.display.periodCode, 6);
  EXPECT_EQ(w.display.nDays, 10);
  EXPECT_EQ(w.display.downloadOption, 2);
  EXPECT_EQ(w.display.downloadSeconds, 3600);

  ASSERT_EQ(w.sites.size(), 2u);
  const WorldSite& s = w.sites[0];
  EXPECT_EQ(s.id, "ABC1234");
  EXPECT_EQ(s.description, "Reservoir \xE9tang");  // stored in Windows-1252
  EXPECT_EQ(s.phone1, "0770");
  EXPECT_EQ(s.phone2, "0771");
  EXPECT_EQ(s.loggerType, 12);
  ASSERT_EQ(s.channels.size(), 2u);
  // Channels are written 1..16 and stored zero-based: 1 becomes index 0 and 16 becomes 15.
  EXPECT_EQ(s.channels[0].index, 0);
  EXPECT_EQ(s.channels[0].name, "Inlet");
  EXPECT_EQ(s.channels[0].sensorType, 101);
  EXPECT_EQ(s.channels[0].text, "Low inlet");
  EXPECT_EQ(s.channels[1].index, 15);
  // "-" as the channel name leaves the optional unset rather than empty.
  EXPECT_FALSE(s.channels[1].name.has_value());
  ASSERT_EQ(s.forwards.size(), 2u);
  EXPECT_EQ(s.forwards[0].contact, "Duty engineer");
  EXPECT_TRUE(s.forwards[0].sms && s.forwards[0].email && !s.forwards[0].file);
  EXPECT_EQ(s.forwards[0].format, ForwardFormat::code);
  // "forward -" gives an empty contact, and "file" sets only the file flag.
  EXPECT_TRUE(s.forwards[1].contact.empty() && s.forwards[1].file);
  EXPECT_EQ(s.offices, (std::vector<std::string>{"N", "S"}));
  EXPECT_EQ(w.sites[1].description, "");
  // An empty string from CheckWorld means the parsed world passes every storage rule.
  EXPECT_EQ(CheckWorld(w), "");
}

TEST(WorldParser, FaultyLinesNameTheirPlaceAndReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"bogus 1", "w:1: unknown statement \"bogus\""},
      {"\nsite \"ABC1234", "w:2: a quoted text is not closed"},
      {"clock soon", "w:1: the clock must be a whole number in 0..2147483647, not \"soon\""},
      {"clock", "w:1: usage: clock SECONDS"},
      {"id-widths 4", "w:1: usage: id-widths PART1 PART2"},
      {"port COM1 fax 9600", "w:1: the device type (modem, direct, pad, gsm, paknet or a code) must be"},
      {"port COM1 modem 14400", "w:1: the baud rate 14400 is not one the ports run at"},
      {"port COM1 modem 9600 loud", "w:1: unknown port option \"loud\""},
      {"port COM1 modem 9600 init", "w:1: unknown port option \"init\""},
      {"logon maybe", "w:1: the logon is one of none, required, not \"maybe\""},
      {"user anne pw rights admin", "w:1: the rights is one of all, view, none"},
      {"forward-folder sms /x", "w:1: the format is one of long, code, keyvalue"},
      {"sound loud", "w:1: sound is on or off"},
      {"display-period days", "w:1: usage: display-period"},
      {"display-period week 3", "w:1: usage: display-period"},
      {"channel 1 Inlet", "w:1: channel belongs to a site: put a site line above it"},
      {"site ABC1234\nchannel 17 x", "w:2: the channel must be a whole number in 1..16"},
      {"site ABC1234\nforward Duty fax", "w:2: unknown forward option \"fax\""},
      {"site ABC1234 \"\xE2\x82\xAC ok \xE2\x9C\x93\"",  // the euro sign is in the code page, the tick is not
       "w:1: the description \"\xE2\x82\xAC ok \xE2\x9C\x93\" holds a"},
  };
  for (const Case& c : cases) {
    WorldDescription w;
    CWorldParser parser(w);
    // The parser is new for each case, so an error from one case cannot carry over into the next.
    EXPECT_FALSE(parser.ParseText(c.text, "w")) << c.text;
    EXPECT_EQ(parser.Error().rfind(c.error, 0), 0u) << c.text << " gave: " << parser.Error();
  }
}

// The UTF-8 mark at the start is skipped, CRLF ends are read as line ends, and é (C3 A9) is stored
// as the single byte E9.
TEST(WorldParser, WindowsLineEndsAndAUtf8MarkAreRead) {
  WorldDescription w;
  CWorldParser parser(w);
  const char* text = "\xEF\xBB\xBFsite ABC1234 \"Caf\xC3\xA9\"\r\n  channel 2 Flow\r\n";
  ASSERT_TRUE(parser.ParseText(text, "w")) << parser.Error();
  ASSERT_EQ(w.sites.size(), 1u);
  EXPECT_EQ(w.sites[0].description, "Caf\xE9");
  ASSERT_EQ(w.sites[0].channels.size(), 1u);
  EXPECT_EQ(w.sites[0].channels[0].name, "Flow");
}

// With false as the third argument, as for -e lines, statements carrying a password are refused
// with the given place in the message, and nothing of them reaches the world; other statements
// still parse.
TEST(WorldParser, PasswordsAreRefusedOutsideDescriptionFiles) {
  WorldDescription w;
  CWorldParser parser(w);
  EXPECT_FALSE(parser.ParseLine("user anne secret", "-e 1", false));
  EXPECT_EQ(parser.Error(), "-e 1: user carries a password: give it in a description file, not on the command line");
  EXPECT_FALSE(parser.ParseLine("smtp-password x", "-e 2", false));
  EXPECT_TRUE(parser.ParseLine("smtp-user x", "-e 3", false));
  EXPECT_TRUE(w.users.empty());
  EXPECT_TRUE(w.smtp.password.empty());
}

// These texts parse without fault; only CheckWorld rejects them, and each expected message is a
// prefix of its result.
TEST(WorldCheck, DescriptionsThatCannotBeStoredAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The long description and password are 51 characters and the SMTP host 90, each beyond what its
  // stored field holds.
  const Case cases[] = {
      {"site ABC123", "site id \"ABC123\" is not 7 characters long"},
      {"site ABC1234\nsite ABC1234", "site ABC1234 is described twice"},
      {"id-widths 4 4", "the site id part widths 4 and 4 cannot be used: each must be 2 to 7 and the two must add"},
      {"port COM33 modem 9600", "COM33: ports are numbered 1..32"},
      {"port COM1 modem 9600\nport 1 gsm 9600", "COM1 is described twice"},
      {"port COM1 modem 9600 device tty0", "COM1: the device path must be absolute"},
      {"site ABC1234\nforward Duty sms", "site ABC1234: no contact named Duty"},
      {"site ABC1234\nforward - email", "site ABC1234: a rule that sends needs a contact"},
      {"site ABC1234\nmember X", "site ABC1234: no office X"},
      {"site ABC1234 \"123456789012345678901234567890123456789012345678901\"", "the description \""},
      {"logon required", "a logon is required but no user is described"},
      {"contact \"\" 1", "a contact has no name"},
      {"contact a 1\ncontact a 2", "contact a is described twice"},
      {"office N x\noffice N y", "office N is described twice"},
      {"user anne 123456789012345678901234567890123456789012345678901", "the password of user anne cannot be"},
      {"smtp-host 123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "the SMTP host \""},
  };
  for (const Case& c : cases) {
    WorldDescription w;
    CWorldParser parser(w);
    ASSERT_TRUE(parser.ParseText(c.text, "w")) << c.text << ": " << parser.Error();
    EXPECT_EQ(CheckWorld(w).rfind(c.error, 0), 0u) << c.text << " gave: " << CheckWorld(w);
  }
}

// 21 forward rules exceed the limit of 20, trimming them to 20 passes, and 201 contacts then
// exceed the limit of 200.
TEST(WorldCheck, TwentyRulesAndTwoHundredContactsAtMost) {
  WorldDescription w;
  WorldSite site{"ABC1234", "", "", "", std::nullopt, {}, {}, {}};
  site.forwards.assign(21, {"", false, false, true, ForwardFormat::longText});
  w.sites = {site};
  EXPECT_EQ(CheckWorld(w), "site ABC1234: 20 forward rules at most");
  w.sites[0].forwards.resize(20);
  EXPECT_EQ(CheckWorld(w), "");
  for (int i = 0; i < 201; ++i) w.contacts.push_back({"c" + std::to_string(i), "", ""});
  EXPECT_EQ(CheckWorld(w), "at most 200 contacts");
}

// The demo text is built for a folder whose name holds a space, and its single port must link to
// com1 inside that folder.
TEST(WorldDemo, DescribesASoundWorldWithItsPortLink) {
  WorldDescription w;
  CWorldParser parser(w);
  ASSERT_TRUE(parser.ParseText(DemoWorldText("/tmp/demo world"), "demo")) << parser.Error();
  EXPECT_EQ(CheckWorld(w), "");
  EXPECT_EQ(w.sites.size(), 4u);
  EXPECT_TRUE(w.users.empty());  // no built-in password
  ASSERT_EQ(w.ports.size(), 1u);
  EXPECT_EQ(w.ports[0].devicePath, "/tmp/demo world/com1");
}

}  // namespace
}  // namespace korv::worldgen
