#pragma once
// A command list: commands sent one node at a time, each with the reply text it expects, its
// retries and its time-out. The engine runs the current node; the tick moves on to the next node
// after a success or sends the node again after a time-out while retries are left.

#include <memory>
#include <optional>
#include <string>

namespace korv {

struct CommandListNode {
  std::string command;                       // sent as it stands (no CR is added)
  std::optional<std::string> expectedReply;  // none: the node only sends
  int retriesLeft = 0;
  int timeoutSeconds = 0;
  std::unique_ptr<CommandListNode> next;
};

// Appends a node at the end of the list (head may be empty) and returns it.
CommandListNode& AppendCommandNode(std::unique_ptr<CommandListNode>& head, std::string command,
                                   std::optional<std::string> expectedReply, int retries, int timeoutSeconds);

}  // namespace korv
