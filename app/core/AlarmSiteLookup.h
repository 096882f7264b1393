#pragma once
// How a listed alarm finds its site: the alarm list asks for the site of every alarm it lists
// (the description, the channel name and the logger type for the grid, the whole record for
// forwarding). The program reads the logger site database; tests may hand in their own sites.
// A load asks once a site for all its channels; the texts of that answer live as long as the
// lookup, which the list keeps for as long as its nodes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/sites/SiteRecord.h"

namespace korv {

class CWorkCrew;

// A lookup's answer. Unreadable: the database could not answer now (a peer holds it, the suite's
// editor is replacing or rewriting it, a read failed), which is never taken for a site it does
// not hold: the caller asks again later.
enum class SiteAnswer { kFound, kNotFound, kUnreadable };

struct AlarmSiteFacts {
  std::string description;
  std::string channelName;    // empty for a channel outside the site's table
  std::uint8_t loggerType = 255;
  bool hasForwardOffice = true;  // some enabled office may receive the site's alarms
};

using AlarmChannelNames = std::array<const std::string*, kSiteChannels>;

// A site's facts for all its channels, with texts the lookup keeps for as long as it lives. Sites
// whose channels have the same names share one table of them (most name every channel by its
// sensor type), so a load of fifty thousand sites keeps a few bytes a site.
struct AlarmSiteChannels {
  const std::string* description = nullptr;
  const AlarmChannelNames* channelNames = nullptr;
  std::uint8_t loggerType = 255;
  bool hasForwardOffice = true;
};

class IAlarmSiteLookup {
 public:
  virtual ~IAlarmSiteLookup() = default;

  // Reads the site of the id into siteRecord (a whole site record; an empty span when the caller
  // does not need it) and fills facts for the channel. Only kFound fills them (siteRecord may
  // otherwise hold anything).
  virtual SiteAnswer FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord,
                              AlarmSiteFacts& facts) = 0;

  // A load asks for thousands of alarms in a row: between these calls the lookup may keep what
  // it has read, as long as every answer is what a fresh read would give. An unreadable answer is
  // never kept: the next ask reads again.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}

  // The site of the id for channels 0 to 15 at once (a load asks once a site, not once a
  // channel); only kFound fills site. By default FindSite for each channel.
  virtual SiteAnswer FindSiteChannels(std::string_view siteId, AlarmSiteChannels& site);

  // Within a batch: the answer FindSiteChannels would give now (an empty one: not in the database)
  // where the lookup can tell it without reading or changing anything, so that a load may ask it
  // from several threads at once while nothing else is asked; none: ask FindSiteChannels (always
  // for a site that could not be read).
  virtual const std::optional<AlarmSiteChannels>* StandingChannels(std::string_view) const { return nullptr; }

  // Within a batch: the ids a load is about to ask FindSiteChannels for, in the order it will, each
  // once. The lookup may read them ahead on the load's crew, as long as every later answer is the
  // one the reads in order would give. By default nothing happens.
  virtual void ReadAhead(std::span<const std::string_view> /*siteIds*/, CWorkCrew& /*crew*/) {}

 protected:
  // One copy of each text, and of each table of channel names, for the lookup's whole life.
  const std::string* KeepText(std::string text) { return &*keptTexts_.insert(std::move(text)).first; }
  const AlarmChannelNames* KeepNames(const AlarmChannelNames& names) { return &*keptNames_.insert(names).first; }

 private:
  struct NamesOrder {
    bool operator()(const AlarmChannelNames& a, const AlarmChannelNames& b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), std::less<const std::string*>());
    }
  };
  std::unordered_set<std::string> keptTexts_;
  std::set<AlarmChannelNames, NamesOrder> keptNames_;
};

}  // namespace korv
