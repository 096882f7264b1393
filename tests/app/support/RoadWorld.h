#pragma once
// The world of the tests that cut the alarm road short (a kill, a power cut) and start again:
// three sites whose alarms come two by a capture and one by a stored message, each site with
// two forward rules (an SMS to contact 0 and a long text file, and an e-mail to that contact when
// asked; an SMS to contact 1 and a code file), downloads requested and the store copied to the
// second data folder.

#include <string>
#include <vector>

#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"

namespace korv::test {

inline const char* const kRoadSites[] = {"AB12345", "CD12345", "EF12345"};

inline PayloadTime RoadTimeOf(int i) { return {5 + i, 10, 1, 2, 24}; }

inline std::string RoadCodedLineOf(int i) {
  return "ALARM " + PayloadText(PayloadBytes(kRoadSites[i], 1, 4, RoadTimeOf(i), 0));
}

inline std::vector<std::uint8_t> RoadMessageOf(int i) {
  return MessageRecord("+440000000000", "10:0" + std::to_string(5 + i) + " " +
                                            PayloadText(PayloadBytes(kRoadSites[i], 1, 4, RoadTimeOf(i), 0)));
}

// Writes the sites, the contacts and the waiting message of the third site; the settings to run on
// (the mail server's port is the caller's).
inline AlarmCoreSettings WriteRoadWorld(AlarmWorld& world, bool withEmail = false) {
  const std::vector<ForwardRuleSpec> rules = {{true, 0, withEmail, 0, true}, {true, 1, false, 1, true}};
  for (int i = 0; i < 3; ++i) {
    world.AddSite(kRoadSites[i], std::string("Site ") + kRoadSites[i], "0770090012" + std::to_string(i), rules);
  }
  world.WriteSites();
  world.WriteContacts({{"07700111222", "Duty", withEmail ? "duty@example.test" : ""}, {"07700333444", "Night", ""}});
  AlarmCoreSettings settings = world.Settings();
  settings.downloadOption = 1;
  settings.list.secondDataFolderOn = true;
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, RoadMessageOf(2)}}));
  return settings;
}

}  // namespace korv::test
