/*
 * Picks one of the library's four Korvane display entries from the program mode and the advanced
 * flag, and reads a single byte of the user's rights to decide whether the configuration may
 * change.
 */
#include "platform/config/ConfigurationLibrary.h"

#include "store/users/UserFileLayout.h"

namespace korv {

namespace {
constexpr int kRemoteMode = 2;
}

bool RightsAllowConfiguration(const std::uint8_t* rights) {
  // Null rights allow everyone; otherwise only a byte of exactly 1 allows it, and any other value
  // refuses.
  return !rights || rights[kThisProgramRightsSection * kRightsBytesPerSection + kRightAcknowledgeAndDelete] == 1;
}

int DisplayConfiguration(IConfigurationLibrary& library, bool advanced, CAppSettings& settings,
                         const ConfigurationBlock& block, const std::uint8_t* rights) {
  if (block.programMode == kRemoteMode) {
    return advanced ? library.DisplayRemoteKorvaneAdvanced(settings, block, rights, 0)
                    : library.DisplayRemoteKorvaneSimple(settings, block, rights, 0);
  }
  return advanced ? library.DisplayKorvaneAdvanced(settings, block, rights, 0)
                  : library.DisplayKorvaneSimple(settings, block, rights, 0);
}

}  // namespace korv
