/*
 * Creates a uniquely named folder under /tmp on construction and deletes it with its contents on
 * destruction. Helpers build paths inside it and write or read whole files as raw bytes. Copying
 * is deleted, so only one object ever removes the folder.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korv::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/korv-test-XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place, so tmpl holds the created name on success; on
    // failure path_ is empty.
    path_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Owner permissions are added back to the top folder first, so a test that removed them does
    // not block remove_all; errors land in ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    // A missing file gives an empty string, since the failed stream yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace korv::test
