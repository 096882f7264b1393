#include "store/files/OpenCFile.h"

#include "store/files/PathLookup.h"

namespace korv {

CFilePtr OpenCFile(const std::string& path, const char* mode) {
  return CFilePtr(std::fopen(ResolvePathCase(path).c_str(), mode));
}

}  // namespace korv
