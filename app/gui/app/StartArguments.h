#pragma once
// What the program takes from its command line at start: the document file (the suite starts
// its programs with their own path as the first argument, and a first argument that is not a
// file that opens ends the start) and a logon given as "username=" and "password=".

#include <string>
#include <vector>

#include "app/gui/dialogs/SplashDialog.h"

namespace korv {

// The first argument after the program's own that does not start with '-' (a switch) must name a
// file that opens for reading; without such an argument there is no document and the start goes
// on. False ends the start.
bool DocumentArgumentOpens(const std::vector<std::string>& arguments);

// Takes the logon from the arguments (as the user store parses them) and blanks the passwords in
// the argument memory, which every user of the machine can read; the program calls it first of
// all. Without logon arguments, a logon that a restart handed over through the environment is
// taken. Nobody is logged on by it: the logon dialog checks the password.
StartLogon TakeStartLogon(int argc, char** argv);

}  // namespace korv
