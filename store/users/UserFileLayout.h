#pragma once
// Layout of the suite's user files: the password file molvey.pwd, the rights profile files (one
// per program of the suite) and the database list molvey.dbs. The sibling configuration tool
// writes all of them and this program only reads them, so every offset here is binding.
//
// The values that this program fixes for the suite are kept together in this header:
//  - kPasswordScrambleConstant, the constant of the password scramble (see PasswordScramble.h);
//  - the profile file names of the other programs' rights sections (kRightsSections).
// A configuration tool, world generator or test that writes these files takes them from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korv {

// ---- molvey.pwd: a 54-byte header, then 206-byte user records back to back ----
constexpr std::string_view kPasswordFileName = "molvey.pwd";
constexpr std::string_view kPasswordFileHeaderText = "Tobrin For Windows";
constexpr std::size_t kPasswordFileHeaderSize = 54;
constexpr std::size_t kPwdLogonRequiredOffset = 50;  // 32-bit; 0: users need not log on

constexpr std::size_t kUserRecordSize = 206;
using UserRecord = std::array<std::uint8_t, kUserRecordSize>;

// Record types (byte 0); other values are passed over by readers.
constexpr std::uint8_t kUserRecordTypeUser = 0;
constexpr std::uint8_t kUserRecordTypeGroup = 2;

// Current layout.
constexpr std::size_t kUserTypeOffset = 0;
constexpr std::size_t kUserLayoutOffset = 1;       // 0 here; nonzero marks the older layout
constexpr std::size_t kUserLevelOffset = 2;
constexpr std::size_t kUserLogonValueOffset = 4;   // 32-bit signed
constexpr std::size_t kGroupOwnerNameOffset = 7;   // group records: the owning user's name
constexpr std::size_t kUserNameOffset = 8;
constexpr std::size_t kUserNameSize = 43;          // at most 42 characters and the terminator
constexpr std::size_t kUserText1Offset = 51;
constexpr std::size_t kUserText2Offset = 102;
constexpr std::size_t kUserPasswordOffset = 153;
constexpr std::size_t kUserTextSize = 51;          // texts 1, 2 and the password field
constexpr std::size_t kUserProfileTagOffset = 204;
constexpr std::size_t kMaxPasswordLength = 50;     // what the logon dialog and the writer allow

// Older layout (type 0, byte 1 not 0): four 51-byte texts from offset 1, profile tag at 205.
constexpr std::size_t kOldUserNameOffset = 1;
constexpr std::size_t kOldUserText1Offset = 52;
constexpr std::size_t kOldUserText2Offset = 103;
constexpr std::size_t kOldUserPasswordOffset = 154;
constexpr std::size_t kOldUserProfileTagOffset = 205;

// Password scramble: stored byte i = clear byte i - i + constant (mod 256), see PasswordScramble.h.
// 83 keeps every printable password (space to '~', up to 50 characters) free of zero bytes,
// which would end the stored text early.
constexpr std::uint8_t kPasswordScrambleConstant = 83;

// ---- rights profile files: tagged-record files, record 'R' / the user's profile tag ----
constexpr std::uint8_t kRightsRecordTag = 'R';
constexpr std::size_t kRightsProfileTextSize = 200;
constexpr std::size_t kRightsBytesPerSection = 1000;
constexpr std::size_t kRightsRecordSize = kRightsProfileTextSize + kRightsBytesPerSection;
constexpr int kRightsSectionCount = 12;
constexpr std::size_t kRightsDataSize = kRightsBytesPerSection * kRightsSectionCount;

struct RightsSection {
  std::string_view profileFile;
  int rightsCount;  // bytes of the 1,000 that the section's program uses
};

// Section 5 is this program's. The names of the other sections' files are this system's choice.
constexpr std::array<RightsSection, kRightsSectionCount> kRightsSections{{
    {"convert.prf", 1},    // 0 converter
    {"setup.prf", 45},     // 1 setup program
    {"download.prf", 12},  // 2 download program
    {"viewer.prf", 22},    // 3 viewer
    {"caller.prf", 10},    // 4 call program
    {"alarmin.prf", 5},    // 5 this program
    {"admin.prf", 1},      // 6 administration program
    {"datagen.prf", 1},    // 7 data generator
    {"alarmpro.prf", 4},   // 8 alarm processing program
    {"export.prf", 1},     // 9 export program
    {"langtext.prf", 1},   // 10 language text tool
    {"report.prf", 1},     // 11 report program
}};

constexpr int kThisProgramRightsSection = 5;
constexpr int kRightAcknowledgeAndDelete = 1;
constexpr int kRightRunProgram = 4;

// ---- molvey.dbs: a tagged-record file, record 'W' / 1 ----
constexpr std::string_view kDatabaseListFileName = "molvey.dbs";
constexpr std::uint8_t kDatabaseListTag1 = 'W';
constexpr std::uint8_t kDatabaseListTag2 = 1;
constexpr std::size_t kDatabaseListSize = 19296;

}  // namespace korv
