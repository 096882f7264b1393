#pragma once
// A password given on the command line ("password=...") is visible to every local user in the
// process list for as long as the program runs. After the logon has been taken from the
// arguments (CUserStore::ParseCommandLine), the program blanks the value in its own argument
// memory, which is what the process list shows.

namespace korv {

// Overwrites with zero bytes the value of every "password=" argument after the first argument;
// the "password=" itself stays. Answers how many arguments were blanked.
int ScrubPasswordArguments(int argc, char** argv);

}  // namespace korv
