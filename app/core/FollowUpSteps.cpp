/*
 * Maps each follow-up step to one bit of a 64-bit plan and back, names the steps, and builds an
 * alarm's plan from its site record. Sends take three bits per forward rule from bit 0, then come
 * the two download bits and then the exchange bit.
 */
#include "app/core/FollowUpSteps.h"

#include "store/sites/SiteRecord.h"

namespace korv {
namespace {

constexpr int kSendsPerRule = 3;
// For example, rule 1 gives bit 3 for SMS, bit 4 for e-mail and bit 5 for file. The downloads
// follow the last rule's file bit.
constexpr int kDownloadBit = kSendsPerRule * kSiteForwardRules;
constexpr int kExchangeBit = kDownloadBit + 2;
// Ties this layout to kFollowUpStepCount at compile time.
static_assert(kExchangeBit + 1 == kFollowUpStepCount, "one bit a step");

}  // namespace

std::uint64_t FollowUpBit(const FollowUpStep& step) {
  switch (step.kind) {
    case FollowUpKind::kSms: return std::uint64_t{1} << (kSendsPerRule * step.rule);
    case FollowUpKind::kEmail: return std::uint64_t{1} << (kSendsPerRule * step.rule + 1);
    case FollowUpKind::kFile: return std::uint64_t{1} << (kSendsPerRule * step.rule + 2);
    case FollowUpKind::kArchiveUpdate: return std::uint64_t{1} << kDownloadBit;
    case FollowUpKind::kManualFile: return std::uint64_t{1} << (kDownloadBit + 1);
    case FollowUpKind::kExchange: return std::uint64_t{1} << kExchangeBit;
  }
  // Only reached for a kind outside the enumerators, which gets no bit.
  return 0;
}

FollowUpStep FollowUpStepAt(int bit) {
  if (bit < kDownloadBit) {
    static constexpr FollowUpKind kSends[] = {FollowUpKind::kSms, FollowUpKind::kEmail, FollowUpKind::kFile};
    return {kSends[bit % kSendsPerRule], bit / kSendsPerRule};
  }
  if (bit == kDownloadBit) return {FollowUpKind::kArchiveUpdate, -1};
  if (bit == kDownloadBit + 1) return {FollowUpKind::kManualFile, -1};
  // Every bit past the manual-file bit, range unchecked, reads as the exchange step.
  return {FollowUpKind::kExchange, -1};
}

std::string FollowUpName(const FollowUpStep& step) {
  switch (step.kind) {
    case FollowUpKind::kSms: return "sms-" + std::to_string(step.rule);
    case FollowUpKind::kEmail: return "email-" + std::to_string(step.rule);
    case FollowUpKind::kFile: return "file-" + std::to_string(step.rule);
    case FollowUpKind::kArchiveUpdate:
    // Both download kinds share one name.
    case FollowUpKind::kManualFile: return "download";
    case FollowUpKind::kExchange: return "exchange";
  }
  return {};
}

std::uint64_t PlanFollowUps(bool knownSite, ConstBytes siteRecord, int downloadOption) {
  // Every plan holds the exchange step, even for an unknown site.
  std::uint64_t steps = FollowUpBit({FollowUpKind::kExchange, -1});
  if (!knownSite) return steps;
  // A short record skips the send rules, but the download option still applies.
  if (siteRecord.size() >= kSiteRecordSize) {
    for (int rule = 0; rule < kSiteForwardRules; ++rule) {
      const SiteForwardRule r = GetSiteForwardRule(siteRecord, rule);
      if (r.sms) steps |= FollowUpBit({FollowUpKind::kSms, rule});
      if (r.email) steps |= FollowUpBit({FollowUpKind::kEmail, rule});
      if (r.file) steps |= FollowUpBit({FollowUpKind::kFile, rule});
    }
  }
  if (downloadOption == 1) steps |= FollowUpBit({FollowUpKind::kArchiveUpdate, -1});
  if (downloadOption == 2) steps |= FollowUpBit({FollowUpKind::kManualFile, -1});
  return steps;
}

}  // namespace korv
