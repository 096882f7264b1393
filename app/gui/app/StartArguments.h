#pragma once
// What the program takes from its command line at start: the document file (the suite starts
// its programs with their own path as the first argument, and a first argument that is not a
// file that opens ends the start) and a logon given as "username=" and "password=".

#include <string>
#include <vector>

#include "app/gui/dialogs/SplashDialog.h"

namespace korv {

class CUserStore;

// The first argument after the program's own that does not start with '-' (a switch) must name a
// file that opens for reading; without such an argument there is no document and the start goes
// on. False ends the start.
bool DocumentArgumentOpens(const std::vector<std::string>& arguments);

// Takes the logon from the arguments through the user store's parser, then blanks the passwords
// in the argument memory at once and leaves the store without a user (nobody has logged on yet).
// Without logon arguments, a logon that a restart handed over through the environment is taken.
StartLogon TakeStartLogon(int argc, char** argv, CUserStore& users);

}  // namespace korv
