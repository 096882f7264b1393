/*
 * Tests the message store file: where it lives, how its change watch reports the file, and how a
 * walk over the file's length-prefixed records hands back only live messages of the stored size.
 * It also checks that a decoded message is marked deleted in place and that an equal message is
 * stored only once on append. Message and Rec build records by hand, so each expected byte and
 * offset can be worked out inside the test. Each test uses its own scratch folder as the data
 * folder.
 */
#include "store/files/MessageStoreFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/settings/AppSettings.h"
#include "store/files/FixedText.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// Builds one stored message, zero-filled to kStoredMessageSize: the leading text at offset 0 (23
// bytes), the sender at 23 (32 bytes) and a fixed payload at 59 (161 bytes). The tail byte at 219
// lets two messages differ outside the text and sender.
std::vector<std::uint8_t> Message(const std::string& text0, const std::string& sender, std::uint8_t tail = 0) {
  std::vector<std::uint8_t> r(kStoredMessageSize, 0);
  WriteFixedText(r, 0, 23, text0);
  WriteFixedText(r, 23, 32, sender);
  WriteFixedText(r, 59, 161, "12:30 \"payload\"");
  r[219] = tail;
  return r;
}

// Frames a body as the file holds it: a state byte (0 live, 1 deleted, as the walk test shows), a
// zero byte, then the body length as four little-endian bytes. A 220-byte message therefore takes
// 226 bytes.
std::string Rec(std::uint8_t state, const std::vector<std::uint8_t>& body) {
  std::string r{char(state), 0};
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) r += char(n >> (8 * i));
  return r + std::string(body.begin(), body.end());
}

TEST(MessageStoreFile, LivesInTheDataFolderAndWatchesItsFile) {
  ScratchFolder dir;
  CMessageStoreFile store("msgstore.sms", dir.Path());
  EXPECT_EQ(store.GetPath(), dir / "msgstore.sms");
  EXPECT_EQ(store.CFileWatcher::GetPath(), dir / "msgstore.sms");
  store.Force();
  // Force makes the next Check report a change even though no file exists yet; Clear drops that
  // mark again.
  EXPECT_EQ(store.Check(), 1);  // forced: the first timer second reads the store
  store.Clear();
  EXPECT_EQ(store.Check(), 0);
  // Writing the file is itself a change, so Check reports 1 once more after the Clear.
  dir.Write("msgstore.sms", Rec(0, Message("a", "0123")));
  EXPECT_EQ(store.Check(), 1);
  // Value turns two hex digit characters into one byte: '4' and '2' give 0x42.
  EXPECT_EQ(store.Value('4', '2'), 0x42);  // the decoder's hex pairs come with it
}

TEST(MessageStoreFile, LivesInTheProgramsDataFolderWhenGivenIt) {
  ScratchFolder dir;
  // The data folder comes from the program's global settings record, so the store's path follows
  // whatever folder was set there.
  SetSettingText(AppSettings().GetRecord(), SettingsField::dataFolder, dir.Path());
  CMessageStoreFile store(kMessageStoreFileName, AppSettings().GetDataFolder());
  EXPECT_EQ(store.GetPath(), dir / "msgstore.sms");
}

TEST(MessageStoreFile, WalksTheFileItselfAndDeletesDecodedMessages) {
  ScratchFolder dir;
  const auto first = Message("m1", "0700111");
  const auto second = Message("m2", "0700222");
  const std::vector<std::uint8_t> callRequest(364, 'c');
  // Holds, in order: a live message, a live 364-byte call request (not of message size), a deleted
  // message and a live message. It ends with a header claiming 0xDC = 220 bytes that is followed
  // by only the five bytes of "short".
  dir.Write("msgstore.sms", Rec(0, first) + Rec(0, callRequest) + Rec(1, Message("old", "1")) + Rec(0, second) +
                                std::string("\0\0\xDC\0\0\0short", 11));
  CMessageStoreFile store("msgstore.sms", dir.Path());
  std::vector<std::uint8_t> buf(kStoredMessageSize);
  std::vector<std::int64_t> positions;
  // ReadFirst and ReadNext return the offset of the record they copied into buf, or a negative
  // value at the end. MarkDeleted is called in the middle of the walk without breaking it.
  for (std::int64_t p = store.ReadFirst(buf); p >= 0; p = store.ReadNext(buf)) {
    positions.push_back(p);
    if (buf == first) {
      EXPECT_EQ(store.MarkDeleted(buf, p), 1);
    }
  }
  // Only the two live messages come back: the first at 0, the second after 226 + 370 + 226 bytes
  // (the first message, the call request and the deleted record). The cut-off record at the end is
  // not returned.
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 226 + 370 + 226}));
  std::string bytes = dir.Read("msgstore.sms");
  // MarkDeleted rewrote only the first record's state byte, from 0 to 1.
  EXPECT_EQ(bytes[0], 1);
  // The cut-off record's header is still in the file unchanged; the walk does not rewrite or drop
  // it.
  EXPECT_EQ(bytes.substr(bytes.size() - 11, 6), std::string("\0\0\xDC\0\0\0", 6));  // no memory-copy repair
}

TEST(MessageStoreFile, AnEqualMessageIsStoredOnce) {
  ScratchFolder dir;
  CMessageStoreFile store("msgstore.sms", dir.Path());
  auto m = Message("m1", "0700111");
  EXPECT_EQ(store.Append(m, false), 1);
  // The second Append of the same bytes still reports 1, yet the file gains no second copy.
  EXPECT_EQ(store.Append(m, false), 1);
  auto other = Message("m1", "0700111", 7);
  // A message differing only in its tail byte is stored as a new record, although the plain test
  // below treats such a pair as the same.
  EXPECT_EQ(store.Append(other, false), 1);
  EXPECT_EQ(dir.Read("msgstore.sms"), Rec(0, m) + Rec(0, other));
}

TEST(MessageStoreFile, PlainTestComparesSenderAndLeadingText) {
  ScratchFolder dir;
  CMessageStoreFile store("msgstore.sms", dir.Path());
  // Only the sender and leading text are compared, so a different tail byte still counts as the
  // same.
  EXPECT_EQ(store.IsSameRecordPlain(Message("m1", "0700111"), Message("m1", "0700111", 9)), 1);
  // The leading text is compared with its case: "m1" and "M1" differ.
  EXPECT_EQ(store.IsSameRecordPlain(Message("m1", "0700111"), Message("M1", "0700111")), 0);
  EXPECT_EQ(store.IsSameRecordPlain(Message("m1", "0700111"), Message("m1", "0700112")), 0);
  std::vector<std::uint8_t> shorter(219, 0);
  // A record shorter than 220 bytes never matches, not even itself.
  EXPECT_EQ(store.IsSameRecordPlain(shorter, shorter), 0);
}

}  // namespace
}  // namespace korv
