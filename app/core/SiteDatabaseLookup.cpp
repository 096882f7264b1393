#include "app/core/SiteDatabaseLookup.h"

#include <algorithm>

#include "store/sites/SensorTypeName.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteOffices.h"
#include "store/sites/SiteRecord.h"

namespace korv {
namespace {

constexpr int kLastBuiltInSensorType = 99;

}  // namespace

CSiteDatabaseLookup::CSiteDatabaseLookup(SiteSettings settings, LocalCopyEnvironment* localCopy)
    : settings_(std::move(settings)), localCopy_(localCopy), offices_(settings_.dataFolder), scratch_(kSiteRecordSize) {
  offices_.Load();
}

bool CSiteDatabaseLookup::ReadFromDatabase(std::string_view siteId, Bytes siteRecord) {
  ++databaseReads_;
  CSiteDatabase database(settings_, localCopy_);
  database.OpenLoggerDatabase(settings_.dataFolder, true);
  bool found = database.ReadSite(siteId, siteRecord) == 0;
  database.Close();
  return found;
}

bool CSiteDatabaseLookup::FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord,
                                   AlarmSiteFacts& facts) {
  // A caller that does not want the record (the load) gets no copy of it.
  const bool wantRecord = siteRecord.size() >= kSiteRecordSize;
  if (!batch_) {
    Bytes target = wantRecord ? siteRecord : Bytes(scratch_);
    if (!ReadFromDatabase(siteId, target)) return false;
    FillFacts(target, channel, facts);
    return true;
  }
  auto it = cache_.find(siteId);
  if (it == cache_.end()) {
    CachedSite site;
    site.record.resize(kSiteRecordSize);
    site.found = ReadFromDatabase(siteId, site.record);
    if (!site.found) site.record.clear();
    it = cache_.emplace(std::string(siteId), std::move(site)).first;
  }
  const CachedSite& site = it->second;
  if (!site.found) return false;
  if (wantRecord) std::copy(site.record.begin(), site.record.end(), siteRecord.begin());
  FillFacts(site.record, channel, facts);
  return true;
}

void CSiteDatabaseLookup::FillFacts(ConstBytes site, std::uint8_t channel, AlarmSiteFacts& facts) const {
  facts.description = SiteDescription(site);
  facts.channelName = ChannelName(site, channel);
  facts.loggerType = ReadU8(site, SiteField::loggerType);
  facts.hasForwardOffice = SiteHasForwardOffice(site, &offices_, settings_);
}

// The site record holds 16 channels; "no channel" (255) and any channel beyond the table have
// no name.
std::string CSiteDatabaseLookup::ChannelName(ConstBytes site, std::uint8_t channel) const {
  if (channel >= kSiteChannels) return {};
  std::int16_t type = SiteSensorType(site, channel);
  if (type <= kLastBuiltInSensorType) return GetSensorTypeName(type, settings_);
  return SiteChannelName(site, channel);
}

void CSiteDatabaseLookup::BeginBatch() {
  batch_ = true;
  cache_.clear();
}

void CSiteDatabaseLookup::EndBatch() {
  batch_ = false;
  cache_.clear();
}

}  // namespace korv
