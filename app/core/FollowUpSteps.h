#pragma once
// The steps that follow a stored alarm, one bit each in the journal: the sends of the site's
// forward rules (rule by rule, as forwarding runs them), the data-download request of the
// display settings, and the exchange record. Which steps an alarm has is decided once, when it
// is stored, from its site's rules and the download option of that moment.

#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"

namespace korv {

enum class FollowUpKind { kSms, kEmail, kFile, kArchiveUpdate, kManualFile, kExchange };

struct FollowUpStep {
  FollowUpKind kind = FollowUpKind::kExchange;
  int rule = -1;  // the forward rule of a send, -1 for the others
};

constexpr int kFollowUpStepCount = 3 * 20 + 3;

// Bit i of a step mask; steps in the order they run: rule 0's SMS, e-mail and file, rule 1's,
// ..., then the download request, then the exchange record.
std::uint64_t FollowUpBit(const FollowUpStep& step);
FollowUpStep FollowUpStepAt(int bit);
// The name of a step in logs and crash points: "sms-3", "email-3", "file-3", "download", "exchange".
std::string FollowUpName(const FollowUpStep& step);

// The steps of an acknowledgement (a note of its own): the store record written acknowledged, and
// then the alarm's exchange record marked done (a remote acknowledgement is marked done there only
// once the store holds it).
constexpr std::uint64_t kAckStoreStep = 1;
constexpr std::uint64_t kAckExchangeStep = 2;

// The steps of a stored alarm: for a known site its rules' sends and the download request of the
// option (1 archive update, 2 manual file); the exchange record for every alarm.
std::uint64_t PlanFollowUps(bool knownSite, ConstBytes siteRecord, int downloadOption);

}  // namespace korv
