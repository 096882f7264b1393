#pragma once
// Moments in which a site database cannot be read: its index held by a peer, a record the suite's
// editor is rewriting, a data file it is replacing, a read that fails. Each keeps the site of data
// file 0 (or the whole database) from being read while it lives and leaves the database as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/support/FailingReads.h"
#include "app/support/HeldFile.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseFormat.h"

namespace korv::test {

class SiteOutage {
 public:
  virtual ~SiteOutage() = default;
};

class IndexHeldOutage : public SiteOutage {
 public:
  explicit IndexHeldOutage(const std::string& folder)
      : held_(folder + "/loggerdb.idx", HeldFile::Hold::kExclusive) {
    EXPECT_TRUE(held_.Ok());
  }

 private:
  HeldFile held_;
};

// One byte in the middle of the record changed, as the editor leaves it while it rewrites it.
class RecordRewrittenOutage : public SiteOutage {
 public:
  RecordRewrittenOutage(std::string path, std::int64_t at) : path_(std::move(path)), at_(at) { Flip(); }
  ~RecordRewrittenOutage() override { Flip(); }

 private:
  void Flip() const {
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    char byte = 0;
    file.seekg(at_);
    file.get(byte);
    file.seekp(at_);
    file.put(static_cast<char>(byte ^ 0x01));
    EXPECT_TRUE(file.good()) << path_;
  }
  std::string path_;
  std::int64_t at_;
};

// The data file renamed away while the editor writes its replacement, then back.
class DataFileAwayOutage : public SiteOutage {
 public:
  explicit DataFileAwayOutage(std::string path) : path_(std::move(path)) {
    std::filesystem::rename(path_, path_ + ".away");
  }
  ~DataFileAwayOutage() override { std::filesystem::rename(path_ + ".away", path_); }

 private:
  std::string path_;
};

class ReadsFailOutage : public SiteOutage {
 public:
  ReadsFailOutage(const std::string& path, ReadFault fault) : hook_(ReadsOfFileFail(path, fault)) {}

 private:
  ScopedReadHook hook_;
};

// A byte in the middle of a site's record in its data file.
inline std::int64_t SiteRecordMiddle(const SiteSettings& settings, const std::string& folder, const std::string& id) {
  CSiteDatabase database(settings);
  database.OpenLoggerDatabase(folder, false);
  CSiteDatabase::WalkPlace place;
  EXPECT_EQ(database.FindPlace(id, place), kSiteFound) << id;
  return place.dataOffset + static_cast<std::int64_t>(SiteDataHeader::size + kSiteRecordSize / 2);
}

struct SiteOutageCase {
  const char* name;
  // folder: the database's; recordAt: a byte in the middle of the record of data file 0's site.
  std::function<std::unique_ptr<SiteOutage>(const std::string& folder, std::int64_t recordAt)> begin;
  bool wholeDatabase;  // the sites of the other data files cannot be read either
};
inline void PrintTo(const SiteOutageCase& c, std::ostream* os) { *os << c.name; }

inline const SiteOutageCase kSiteOutages[] = {
    {"IndexHeldByAPeer",
     [](const std::string& folder, std::int64_t) { return std::make_unique<IndexHeldOutage>(folder); }, true},
    {"RecordBeingRewritten",
     [](const std::string& folder, std::int64_t at) {
       return std::make_unique<RecordRewrittenOutage>(folder + "/loggerdb.000", at);
     },
     false},
    {"DataFileAwayForAMoment",
     [](const std::string& folder, std::int64_t) {
       return std::make_unique<DataFileAwayOutage>(folder + "/loggerdb.000");
     },
     false},
    {"ReadErrorInTheDataFile",
     [](const std::string& folder, std::int64_t) {
       return std::make_unique<ReadsFailOutage>(folder + "/loggerdb.000", ReadFault::kError);
     },
     false},
    {"DataFileReadCutShort",
     [](const std::string& folder, std::int64_t) {
       return std::make_unique<ReadsFailOutage>(folder + "/loggerdb.000", ReadFault::kCutShort);
     },
     false},
};

}  // namespace korv::test
