/*
 * Reads the fields of the 206-byte user and group records of the users file, and rebuilds
 * older-layout user records in the current layout in memory. A record counts as older when its
 * type is user and its layout byte is not 0. The rebuild copies the name, both texts, the password
 * and the profile tag from their old offsets into a zeroed record, so the level and the logon
 * value come out 0. The readers then take fixed texts at the current offsets only.
 */
#include "store/users/UserRecord.h"

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"

namespace korv {

bool IsOlderUserLayout(const UserRecord& record) {
  return record[kUserTypeOffset] == kUserRecordTypeUser && record[kUserLayoutOffset] != 0;
}

void ConvertOlderUserRecord(UserRecord& record) {
  if (!IsOlderUserLayout(record)) return;
  UserRecord current{};
  current[kUserTypeOffset] = kUserRecordTypeUser;
  // The old name is read one byte shorter than the name field.
  WriteFixedText(current, kUserNameOffset, kUserNameSize,
                 ReadFixedText(record, kOldUserNameOffset, kUserNameSize - 1));
  struct Move {
    std::size_t from, to;
  };
  // The three texts share one width, so one loop moves them; the password is moved as stored,
  // still scrambled.
  for (Move m : {Move{kOldUserText1Offset, kUserText1Offset}, Move{kOldUserText2Offset, kUserText2Offset},
                 Move{kOldUserPasswordOffset, kUserPasswordOffset}}) {
    WriteFixedText(current, m.to, kUserTextSize, ReadFixedText(record, m.from, kUserTextSize),
                   Terminator::Optional);
  }
  current[kUserProfileTagOffset] = record[kOldUserProfileTagOffset];
  // The whole record is replaced, so no byte of the old layout survives at the new offsets.
  record = current;
}

std::string UserRecordName(const UserRecord& record) {
  return ReadFixedText(record, kUserNameOffset, kUserNameSize);
}

std::string GroupRecordOwnerName(const UserRecord& record) {
  return ReadFixedText(record, kGroupOwnerNameOffset, kUserRecordSize - kGroupOwnerNameOffset);
}

std::string UserRecordPassword(const UserRecord& record) {
  return ReadFixedText(record, kUserPasswordOffset, kUserTextSize);
}

}  // namespace korv
