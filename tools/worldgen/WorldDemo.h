#pragma once
// The demonstration world: a few sites of a small water network, a phone book and two offices,
// no logon, and COM1 as a modem whose device is a link in the folder, where a line simulator
// can be put (linesim --link FOLDER/com1).

#include <string>

namespace korv::worldgen {

// The demo's description; the port line names the device link inside folder.
std::string DemoWorldText(const std::string& folder);

}  // namespace korv::worldgen
