/*
 * Takes one quick read hold, noting whether a peer's lock refused it.
 */
#include "store/files/ReadHold.h"

namespace korv {

CReadHold::CReadHold(const std::string& path) : path_(path) {
  if (!file_.TryOpen(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    held_ = HeldByPeer(file_.LastCause());
  }
}

}  // namespace korv
