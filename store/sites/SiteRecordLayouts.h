#pragma once
// Site records of older database versions. Each older layout is upgraded one version at a time,
// each step copying the field groups the older layout has into a record that already holds the
// next layout's defaults, until the current record is reached.

#include <cstddef>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv {

// Where the field groups of one stored layout lie (0 where the layout lacks the group).
struct SiteLayout {
  int version;
  std::size_t size;
  std::size_t settingModeFlag;
  std::size_t phone1;
  std::size_t nextMidnight;
  std::size_t dayLength;
  int channels;  // 7, 10 or 16 channel blocks
  std::size_t channelBlocks;
  std::size_t channelNames;
  std::size_t blocks38;
  std::size_t blocksLong;  // the 130-byte (230 and before) or 166-byte blocks
  std::size_t longSize;
  std::size_t groupArea;  // 40 bytes, siteGroup at +20
  std::size_t blocks296;
  std::size_t channelTexts;
  std::size_t onesArrays[3];  // byte arrays whose entries default to 1
};

// The layout of a stored version (100 .. 300), or null for the current and unknown versions.
const SiteLayout* FindSiteLayout(int version);

// Record bytes of a version as the database stores them (12,476 for any version not listed).
std::size_t SiteRecordSize(int version);

// The default record of an older layout (versions 120 and 200 share one).
std::vector<std::uint8_t> OldSiteRecordDefaults(const SiteLayout& layout, const SiteSettings& settings);

// Turns stored bytes of a version into the current record, normalised. Only the bytes given are
// taken: a stored record shorter than its layout keeps the layout's defaults past its end.
// The current version leaves out as it is; an unknown version gives the default record.
void ConvertSiteRecord(ConstBytes stored, int version, Bytes out, const SiteSettings& settings);

// The single steps, each from one layout's buffer into the next one's (already defaulted).
void UpgradeSiteRecord100(ConstBytes v100, Bytes v120);
void UpgradeSiteRecord200(ConstBytes v200, Bytes v210);
void UpgradeSiteRecord220(ConstBytes v220, Bytes v230);
void UpgradeSiteRecord230(ConstBytes v230, Bytes v240);
void UpgradeSiteRecord250(ConstBytes v250, Bytes v300);

}  // namespace korv
