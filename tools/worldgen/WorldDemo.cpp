/*
 * Builds the demonstration description from fixed statements for the sites, contacts and offices,
 * then appends a COM1 modem port whose device is a com1 link inside the given folder.
 */
#include "tools/worldgen/WorldDemo.h"

namespace korv::worldgen {

namespace {

constexpr const char* kDemoSites = R"(# A small water network for trying the alarm receiver out.
logon none
phone-digits 9
sound on
sound-repeat 60
display unacknowledged

contact "Duty engineer" +447700900001 duty@example.com
contact "Control room" +447700900002 control@example.com

office NORTH "Northern district"
office SOUTH "Southern district"

site NRTH001 "Hill Road reservoir outlet" 07700900101
  channel 1 "Outlet pressure" text "Pressure below 1.5 bar"
  channel 2 "Outlet flow" text "Flow above 40 l/s"
  forward "Duty engineer" sms format code
  forward - file format long
  member NORTH
site NRTH002 "Mill Lane pressure reducing valve" 07700900102 07700900202
  channel 1 "Inlet pressure"
  channel 2 "Outlet pressure" text "Outlet pressure out of band"
  forward - file format keyvalue
  member NORTH
site SOUT001 "Station Road district meter" 07700900103
  channel 1 "District inflow" text "Night flow above 12 l/s"
  member SOUTH
site SOUT002 "Quarry Lane booster" 07700900104
  channel 1 "Suction pressure"
  channel 2 "Delivery pressure"
  forward "Control room" sms
  member SOUTH
)";

}  // namespace

std::string DemoWorldText(const std::string& folder) {
  std::string text = kDemoSites;
  text += "\n# Start a line simulator on the link to call in: linesim --device hayes --link <folder>/com1\n";
  text += "port COM1 modem 9600";
  // A folder containing a double quote would break the quoted device path, so the device clause is
  // then left out; folder /tmp/w gives port COM1 modem 9600 device "/tmp/w/com1".
  if (folder.find('"') == std::string::npos) text += " device \"" + folder + "/com1\"";
  return text + "\n";
}

}  // namespace korv::worldgen
