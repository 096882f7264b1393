#pragma once
// A list's handle on a site lookup that several lists share: the lists of one database ask the
// same lookup, which keeps what their loads read (and the texts their nodes point at) for as
// long as any of them lives.

#include <memory>
#include <utility>

#include "app/core/AlarmSiteLookup.h"

namespace korv {

class CSharedSiteLookup : public IAlarmSiteLookup {
 public:
  explicit CSharedSiteLookup(std::shared_ptr<IAlarmSiteLookup> shared) : shared_(std::move(shared)) {}

  SiteAnswer FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord, AlarmSiteFacts& facts) override {
    return shared_->FindSite(siteId, channel, siteRecord, facts);
  }
  void BeginBatch() override { shared_->BeginBatch(); }
  void EndBatch() override { shared_->EndBatch(); }
  SiteAnswer FindSiteChannels(std::string_view siteId, AlarmSiteChannels& site) override {
    return shared_->FindSiteChannels(siteId, site);
  }
  const std::optional<AlarmSiteChannels>* StandingChannels(std::string_view siteId) const override {
    return shared_->StandingChannels(siteId);
  }
  void ReadAhead(std::span<const std::string_view> siteIds, CWorkCrew& crew) override {
    shared_->ReadAhead(siteIds, crew);
  }

 private:
  std::shared_ptr<IAlarmSiteLookup> shared_;
};

}  // namespace korv
