/*
 * Supplies one shared default environment, created on first use, with every field empty.
 */
#include "comms/CommsEnvironment.h"

namespace korv {

CommsEnvironment& DefaultCommsEnvironment() {
  static CommsEnvironment env;
  return env;
}

}  // namespace korv
