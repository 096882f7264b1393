#pragma once
// Stand-ins for the alarm core's tests: a window that records what it was told and a site
// lookup with sites given by the test.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/core/AlarmSiteLookup.h"
#include "app/core/AlarmWindow.h"

namespace korv::test {

class FakeAlarmWindow : public IAlarmWindow {
 public:
  void AddAlarmRow(const AlarmListNode& node) override { added.push_back(&node); }
  void UpdateAlarmRow(const AlarmListNode& node) override { updated.push_back(&node); }
  void RemoveAlarmRow(const AlarmListNode& node) override { removed.push_back(&node); }
  void SetUnacknowledgedCount(int count) override { counts.push_back(count); }
  void SetPortStatusText(int port, const std::string& text) override { statusTexts[port] = text; }

  std::vector<const AlarmListNode*> added, updated, removed;
  std::vector<int> counts;
  std::map<int, std::string> statusTexts;
};

struct FakeSite {
  AlarmSiteFacts facts;
  std::uint8_t recordMark = 0;  // written into byte 0 of the site record handed back
};

class FakeSiteLookup : public IAlarmSiteLookup {
 public:
  explicit FakeSiteLookup(std::map<std::string, FakeSite, std::less<>> sites) : sites_(std::move(sites)) {}
  SiteAnswer FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord, AlarmSiteFacts& facts) override {
    ++lookups;
    asked.push_back(std::string(siteId) + "#" + std::to_string(channel));
    if (unreadable.contains(siteId)) return SiteAnswer::kUnreadable;
    auto it = sites_.find(siteId);
    if (it == sites_.end()) return SiteAnswer::kNotFound;
    facts = it->second.facts;
    facts.channelName += "#" + std::to_string(channel);
    if (!siteRecord.empty()) siteRecord[0] = it->second.recordMark;
    return SiteAnswer::kFound;
  }
  int lookups = 0;
  std::vector<std::string> asked;  // "id#channel" of every ask, in order
  std::set<std::string, std::less<>> unreadable;  // ids whose site cannot be read now

 private:
  std::map<std::string, FakeSite, std::less<>> sites_;
};

}  // namespace korv::test
