/*
 * Holds the phone book as 200 packed 150-byte rows, each a 90-byte number part followed by a
 * 60-byte address part. The file keeps numbers and addresses as two separate tagged records.
 * Loading reads both records into a temporary pair of buffers and interleaves them. Writing fills
 * the same two buffers and hands their chain to the writer.
 */
#include "store/exports/PhoneBook.h"

#include <algorithm>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/TaggedFile.h"

namespace korv {
namespace {

// The two records, chained as the reader and the writer take them.
struct PhoneBookItems {
  PhoneBookItems() = default;
  // Not copyable, because Chain stores pointers to this object's own buffers and items, and a copy
  // would still aim at the original's.
  PhoneBookItems(const PhoneBookItems&) = delete;
  PhoneBookItems& operator=(const PhoneBookItems&) = delete;

  std::vector<std::uint8_t> numbers = std::vector<std::uint8_t>(kPhoneBookNumberRowSize * kPhoneBookRows, 0);
  std::vector<std::uint8_t> addresses = std::vector<std::uint8_t>(kPhoneBookAddressRowSize * kPhoneBookRows, 0);
  TaggedItem numberItem;
  TaggedItem addressItem;

  // Rebuilt on each call so the pointers match this object's buffers; the number item leads and
  // links to the address item.
  TaggedItem* Chain() {
    numberItem = {kPhoneBookTag1, kPhoneBookNumbersTag2, numbers.data(),
                  static_cast<std::int32_t>(kPhoneBookNumberRowSize), kPhoneBookRows, 0, &addressItem};
    addressItem = {kPhoneBookTag1, kPhoneBookAddressesTag2, addresses.data(),
                   static_cast<std::int32_t>(kPhoneBookAddressRowSize), kPhoneBookRows, 0, nullptr};
    return &numberItem;
  }
};

}  // namespace

CPhoneBook::CPhoneBook(std::string_view dataFolder)
    : folder_(dataFolder), rows_(kPhoneBookRowSize * kPhoneBookRows, 0) {
  Load();
}

void CPhoneBook::Load() {
  PhoneBookItems items;
  // Any nonzero answer clears every row, so a failed read never leaves rows from an earlier load.
  if (ReadTaggedRecords(JoinFolder(folder_, kPhoneBookFileName), items.Chain()) != 0) {
    std::fill(rows_.begin(), rows_.end(), std::uint8_t{0});  // no book: every row empty
    return;
  }
  // Row 2, for example, takes numbers bytes 180 to 269 into rows_ 300 to 389 and addresses bytes
  // 120 to 179 into rows_ 390 to 449; rows the reader left untouched copy the zeros that items
  // started with.
  for (int i = 0; i < kPhoneBookRows; ++i) {
    auto row = rows_.begin() + i * kPhoneBookRowSize;
    std::copy_n(items.numbers.begin() + i * kPhoneBookNumberRowSize, kPhoneBookNumberRowSize, row);
    std::copy_n(items.addresses.begin() + i * kPhoneBookAddressRowSize, kPhoneBookAddressRowSize,
                row + kPhoneBookNumberRowSize);
  }
}

ConstBytes CPhoneBook::Row(int index) const {
  if (index < 0 || index >= kPhoneBookRows) return {};
  return ConstBytes(rows_).subspan(index * kPhoneBookRowSize, kPhoneBookRowSize);
}

std::string CPhoneBook::Phone(int index) const { return ReadFixedText(Row(index), kPhoneOffset, kPhoneSize); }

std::string CPhoneBook::ContactText(int index) const {
  return ReadFixedText(Row(index), kContactTextOffset, kContactTextSize);
}

std::string CPhoneBook::Email(int index) const { return ReadFixedText(Row(index), kEmailOffset, kEmailSize); }

bool WritePhoneBook(std::string_view folder, const std::vector<PhoneBookEntry>& entries) {
  PhoneBookItems items;
  std::size_t n = std::min<std::size_t>(entries.size(), kPhoneBookRows);
  for (std::size_t i = 0; i < n; ++i) {
    Bytes numbers = Bytes(items.numbers).subspan(i * kPhoneBookNumberRowSize, kPhoneBookNumberRowSize);
    WriteFixedText(numbers, 0, kPhoneSize, entries[i].phone);
    WriteFixedText(numbers, kPhoneSize, kContactTextSize, entries[i].contactText);
    // The address is written into the whole address buffer at offset i*60, not through a row span
    // as the numbers are.
    WriteFixedText(items.addresses, i * kPhoneBookAddressRowSize, kEmailSize, entries[i].email);
  }
  return WriteTaggedRecords(JoinFolder(folder, kPhoneBookFileName), items.Chain(), 1);
}

}  // namespace korv
