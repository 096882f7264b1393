#pragma once
// The suite's phone book (qzphoneb.ook in the data folder, written by another program of the
// suite): 200 contacts. A site's forward rules name a row by its index; forwarding takes the
// row's phone number for a text message and its address for an e-mail.

#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

constexpr std::string_view kPhoneBookFileName = "qzphoneb.ook";
constexpr std::uint8_t kPhoneBookTag1 = 'T';
constexpr std::uint8_t kPhoneBookNumbersTag2 = 0;   // 200 x {phone[30], contactText[60]}
constexpr std::uint8_t kPhoneBookAddressesTag2 = 1; // 200 x email[60]
constexpr int kPhoneBookRows = 200;
constexpr std::size_t kPhoneBookNumberRowSize = 90;
constexpr std::size_t kPhoneBookAddressRowSize = 60;

// A packed row: phone, contact text, e-mail address.
constexpr std::size_t kPhoneBookRowSize = 150;
constexpr std::size_t kPhoneOffset = 0;
constexpr std::size_t kPhoneSize = 30;
constexpr std::size_t kContactTextOffset = 30;
constexpr std::size_t kContactTextSize = 60;
constexpr std::size_t kEmailOffset = 90;
constexpr std::size_t kEmailSize = 60;

struct PhoneBookEntry {
  std::string phone;
  std::string contactText;
  std::string email;
};

class CPhoneBook {
 public:
  // Reads the phone book of the data folder.
  explicit CPhoneBook(std::string_view dataFolder);
  virtual ~CPhoneBook() = default;

  // Empties every row, then reads the file; a missing or damaged file leaves them empty, a
  // shorter record fills only its first rows.
  void Load();

  // A row index comes from a site record: outside 0..199 gives an empty row.
  ConstBytes Row(int index) const;
  std::string Phone(int index) const;
  std::string ContactText(int index) const;
  std::string Email(int index) const;

 private:
  std::string folder_;
  std::vector<std::uint8_t> rows_;
};

// The file as the suite's editor writes it: the given entries first, the rest empty.
bool WritePhoneBook(std::string_view folder, const std::vector<PhoneBookEntry>& entries);

}  // namespace korv
