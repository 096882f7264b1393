#pragma once
// The binary command frames of the block-protocol loggers: "....KVXBSC", a SYN block of type
// 0x02 whose data are a family byte, the command letter and its parameters, then EOT and CR.
// One planner per logger family; a letter a family does not know gives an empty plan.

#include <cstdint>
#include <span>

#include "comms/protocols/CommandPlan.h"

namespace korv::commands {

struct BinaryArgs {
  std::span<const std::uint8_t> data;  // what 'W' sends after the prompt; 'P' sends its first byte
  int parameter = 0;
  int parameter2 = 0;
  std::uint32_t value1 = 0;
  std::uint32_t value2 = 0;
  int pacingMs = 0;
  bool flag = true;  // families C, D, E: family byte 0x02 and acknowledgement (else 0x00, none)
};

// The frame around a command's data bytes.
std::vector<std::uint8_t> BuildBinaryFrame(std::span<const std::uint8_t> commandData);

CommandPlan PlanBinaryCommand(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);
CommandPlan PlanBinaryCommandB(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);
CommandPlan PlanBinaryCommandC(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);
CommandPlan PlanBinaryCommandD(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);
CommandPlan PlanBinaryCommandE(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);
CommandPlan PlanBinaryCommandF(char letter, const BinaryArgs& a, SetupRecord setup, const CommandTimeouts& t);

}  // namespace korv::commands
