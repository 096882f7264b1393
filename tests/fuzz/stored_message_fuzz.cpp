// Stored messages of random bytes, whole 220-byte records and shorter or longer ones: the text
// length is clamped to the text field and nothing is read outside the record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/AlarmPayload.h"
#include "store/files/MessageStoreFile.h"

namespace {

void Decode(const std::vector<std::uint8_t>& record) {
  korv::AlarmRecord alarm{};
  korv::DecodeMessageRecord(record, alarm);
  if (korv::StoredMessageText(record).size() > korv::StoredMessageField::textSize) __builtin_trap();
  if (korv::StoredMessageSender(record).size() > korv::StoredMessageField::senderNumberSize) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> whole(korv::kStoredMessageSize, 0);
  for (std::size_t i = 0; i < size && i < whole.size(); ++i) whole[i] = data[i];
  Decode(whole);
  Decode(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
