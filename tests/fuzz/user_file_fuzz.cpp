// molvey.pwd and a rights file of random bytes: the user lookup, the older-layout conversion,
// the unscramble and the rights load must stay inside their records whatever the files hold.
// The wanted name is the name of the file's first record, so matches happen; the rights file
// gets a correct checksum and length field, so the record scan is reached.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/files/FixedText.h"
#include "store/users/PasswordScramble.h"
#include "store/users/UserStore.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

// A tagged file around the input: header record, then the input as the record chain.
std::vector<std::uint8_t> AsTaggedFile(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(35, 0);
  bytes[6] = 31;
  std::memcpy(bytes.data() + 12, "TOBRIN FOR WINDOWS V1.0", 23);
  bytes.insert(bytes.end(), data, data + size);
  korv::fuzz::FixTaggedHeader(bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korv;
  const std::string& folder = fuzz::ScratchFolder();
  std::vector<std::uint8_t> file(data, data + size);
  if (size > 0 && (data[0] & 1)) {  // half the inputs get the right header text
    std::vector<std::uint8_t> header(kPasswordFileHeaderSize, 0);
    std::memcpy(header.data(), kPasswordFileHeaderText.data(), kPasswordFileHeaderText.size());
    file.insert(file.begin(), header.begin(), header.end());
  }
  fuzz::WriteWholeFile(folder + "/molvey.pwd", file);
  fuzz::WriteWholeFile(folder + "/alarmin.prf", AsTaggedFile(data, size));

  std::string name = ReadFixedText(file, kPasswordFileHeaderSize + kUserNameOffset, kUserNameSize);
  CUserStore store;
  UserRecord user, group;
  int found = store.FindUser(folder, name, user, group);
  if (found != 0 && (found < 251 || found > 255)) __builtin_trap();

  std::uint8_t tag = size > 1 ? data[1] : 0;
  store.LoadRights(folder, tag);
  for (int index : {-1, 0, 4, 999, 1000}) store.GetRight(5, index);
  std::string clear = UnscramblePassword(std::string(reinterpret_cast<const char*>(data), size));
  if (clear.size() != size) __builtin_trap();
  return 0;
}
