#pragma once
// The text command frames of the loggers: a family prefix (KVX, or GSM for the letter 'G'), the
// family number, the command letter and, for some letters, a digit. Each builder gives the plan
// of the transaction that sends the frame and takes the logger's answer.

#include <cstdint>
#include <span>

#include "comms/protocols/CommandPlan.h"

namespace korv::commands {

// ".KVX10<letter>[digit]"; typeArgument is the logger type the command is meant for.
CommandPlan PlanCommand10(char letter, int digit, std::span<const std::uint8_t> data, int typeArgument,
                          SetupRecord setup, const CommandTimeouts& t);
// "KVX20<letter>[digit]"
CommandPlan PlanCommand20(char letter, int digit, std::span<const std::uint8_t> data, SetupRecord setup,
                          const CommandTimeouts& t);
// "KVX10<letter>[digit]"; 'U' is "KVX1<index + 1>U".
CommandPlan PlanCommand1x(char letter, int digit, std::span<const std::uint8_t> data, int index, SetupRecord setup,
                          const CommandTimeouts& t);
// ".KVX50<letter>"
CommandPlan PlanCommand50(char letter, std::span<const std::uint8_t> data, SetupRecord setup, int leadDelayMs,
                          const CommandTimeouts& t);
// ".KVX40<letter>"
CommandPlan PlanCommand40(char letter, std::span<const std::uint8_t> data, SetupRecord setup, int leadDelayMs,
                          const CommandTimeouts& t);

}  // namespace korv::commands
