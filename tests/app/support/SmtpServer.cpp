// The mail tests' local SMTP server, shared with the alarm core's forwarding tests.
#include "platform/support/SmtpTestServer.cpp"  // NOLINT: one definition, linked here too
