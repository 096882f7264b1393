// The data folder's site files of a world: the logger database (current version, the settings'
// id widths, every record in data file 000), the phone book and the office list.

#include <algorithm>
#include <memory>

#include "store/settings/AppSettings.h"
#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/worldgen/WorldParts.h"

namespace korv::worldgen {

namespace {

// Key is a predicate rather than a value. Returns the position of the first element it accepts, or
// -1, e.g. contacts [A, B] searched for B gives 1.
template <typename List, typename Key>
int IndexOf(const List& list, const Key& key) {
  auto it = std::find_if(list.begin(), list.end(), key);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void ApplyChannels(SiteRecord& record, const WorldSite& site) {
  for (const WorldChannel& c : site.channels) {
    // A name or sensor type the description left unset is taken from the record, because both are
    // set together by one call.
    std::string name = c.name ? *c.name : SiteChannelName(record, c.index);
    std::int16_t type = c.sensorType ? *c.sensorType : SiteSensorType(record, c.index);
    SetSiteChannelName(record, c.index, name, type);
    SetSiteChannelText(record, c.index, c.text);
  }
}

void ApplyForwards(SiteRecord& record, const WorldSite& site, const WorldDescription& world) {
  // Forward rules fill slots 0, 1, 2… in statement order.
  for (std::size_t i = 0; i < site.forwards.size(); ++i) {
    const WorldForward& f = site.forwards[i];
    int row = IndexOf(world.contacts, [&f](const WorldContact& c) { return c.name == f.contact; });
    // A contact name with no match gives -1, which max turns into row 0.
    SiteForwardRule rule{f.sms, static_cast<std::int16_t>(std::max(row, 0)), f.email, f.format, f.file};
    SetSiteForwardRule(record, static_cast<int>(i), rule);
  }
}

void ApplyOffices(SiteRecord& record, const WorldSite& site, const WorldDescription& world) {
  for (const std::string& code : site.offices) {
    int index = IndexOf(world.offices, [&code](const WorldOffice& o) { return o.code == code; });
    // Sets the flag byte at the office's position in the world's office list. Codes naming no
    // office are skipped, and flags are only ever set to 1, never cleared.
    if (index >= 0) WriteU8(record, SiteField::officeFlags + static_cast<std::size_t>(index), 1);
  }
}

std::string WriteLoggerDatabase(const WorldPlace& place, const WorldDescription& world, const SiteSettings& settings) {
  CSiteDatabaseWriter writer(place.dataFolder, CAppSettings::GetLoggerDatabaseName());
  writer.SetVersion(kSupportedDatabaseVersion);
  writer.SetWidths(static_cast<std::uint8_t>(world.part1Width), static_cast<std::uint8_t>(world.part2Width));
  // One record serves every site, and the defaults are written into it at the start of each round
  // before that site's own fields.
  auto record = std::make_unique<SiteRecord>();
  for (const WorldSite& site : world.sites) {
    SetSiteRecordDefaults(*record, settings);
    // Without a logger-type statement, the value from the defaults stays.
    if (site.loggerType) WriteU8(*record, SiteField::loggerType, *site.loggerType);
    SetSiteId(*record, site.id);
    SetSiteDescription(*record, site.description);
    SetSitePhones(*record, site.phone1, site.phone2);
    ApplyChannels(*record, site);
    ApplyForwards(*record, site, world);
    ApplyOffices(*record, site, world);
    // Add only collects records; nothing reaches disk until Write.
    writer.Add(site.id, *record);
  }
  return writer.Write() ? std::string() : "cannot write the logger database in " + place.dataFolder;
}

std::string WritePhoneAndOffices(const WorldPlace& place, const WorldDescription& world) {
  std::vector<PhoneBookEntry> contacts;
  for (const WorldContact& c : world.contacts) contacts.push_back({c.phone, c.name, c.email});
  // The office list is not attempted once the phone book fails.
  if (!WritePhoneBook(place.dataFolder, contacts)) return "cannot write " + std::string(kPhoneBookFileName);
  std::vector<std::pair<std::string, std::string>> offices;
  for (const WorldOffice& o : world.offices) offices.emplace_back(o.code, o.name);
  if (!WriteOfficeList(place.dataFolder, offices)) return "cannot write " + std::string(kOfficeFileName);
  return {};
}

}  // namespace

std::string WriteSiteFiles(const WorldPlace& place, const WorldDescription& world, const SiteSettings& siteSettings) {
  // The phone book and office list are written only after the database succeeds.
  std::string fault = WriteLoggerDatabase(place, world, siteSettings);
  return fault.empty() ? WritePhoneAndOffices(place, world) : fault;
}

}  // namespace korv::worldgen
