#pragma once
// Reading the 206-byte records of molvey.pwd: the older layout is converted in memory, so every
// caller sees the current layout (offsets in UserFileLayout.h).

#include <string>

#include "store/users/UserFileLayout.h"

namespace korv {

// Type 0 with byte 1 not 0.
bool IsOlderUserLayout(const UserRecord& record);

// Rebuilds an older-layout record in the current layout; any other record is left as it is.
void ConvertOlderUserRecord(UserRecord& record);

std::string UserRecordName(const UserRecord& record);        // user records, offset 8
std::string GroupRecordOwnerName(const UserRecord& record);  // group records, offset 7
std::string UserRecordPassword(const UserRecord& record);    // offset 153, as stored there

}  // namespace korv
