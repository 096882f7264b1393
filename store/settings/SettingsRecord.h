/*
 * Gives each field of the flat settings record a FieldSpec of offset and size, so code reads and
 * writes the record by name through the accessors. Array fields are cut into equal entries by
 * ElementOf, and Within or ByteWithin then pick a sub-field inside one entry. The per-port,
 * export, forward-file, office and DST helpers are all built from these two steps. An index
 * outside an array gives the empty spec at offset 84,604, which Within passes on unchanged, so a
 * bad index flows through every layer as one absent field. The static_asserts at the end pin the
 * record size and the places where neighbouring blocks meet.
 */
#pragma once
// The suite's configuration record: one flat 84,604-byte record, stored in slices in molvey.cfg
// and read by every sibling program. It is a byte array; each field is reached through its named
// offset and size below and the typed accessors at the end, never through a packed struct.
// Integers are little-endian; texts are zero-terminated Windows-1252 texts whose field size
// counts the terminator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"

namespace korv {

// Every FieldSpec below must end at or before this. ElementOf also uses it as the offset of an
// absent element.
inline constexpr std::size_t kSettingsRecordSize = 84604;
// The port arrays each hold this many entries: portTable 96/3, portRecords 1344/42, portTexts
// 992/31 and modemInitTexts 1248/39 all give 32.
inline constexpr int kSettingsPortCount = 32;

using SettingsRecord = std::array<std::uint8_t, kSettingsRecordSize>;

// end() is one past the last byte, so portRecords {348, 1344} ends at 1692.
struct FieldSpec {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t end() const { return offset + size; }
};

namespace SettingsField {

// generalSettings (slice 0)
inline constexpr FieldSpec generalSettings{0, 150};
// This is the first byte of generalSettings. LoadSettings overwrites it with DetectDateOrder after
// reading the file, so a saved value does not survive that load.
inline constexpr FieldSpec dateOrder{0, 1};            // 0..5, detected from the system at load
// Size 129 counts the terminator, so the field holds at most 128 bytes of text. It ends at 130,
// where timeZoneName starts.
inline constexpr FieldSpec dataFolder{1, 129};
inline constexpr FieldSpec timeZoneName{130, 4};
inline constexpr FieldSpec scaleMode{144, 1};          // 1 or 2: scale factor 4.0, else 100.0
inline constexpr FieldSpec persianCalendar{149, 1};

// This covers bytes 150-151, so defaultSettingIndex below is its second byte, and a write to
// either changes the other.
inline constexpr FieldSpec generalPair1{150, 2};
inline constexpr FieldSpec defaultSettingIndex{151, 1};
inline constexpr FieldSpec generalPair2{152, 2};
inline constexpr FieldSpec generalPair3{154, 2};

// Ports: 32 entries each.
inline constexpr FieldSpec portOptions{156, 96};       // 3 bytes a port
inline constexpr FieldSpec portTable{252, 96};         // {inUse, baudCode, deviceType}
inline constexpr FieldSpec portRecords{348, 1344};     // 42 bytes a port
inline constexpr FieldSpec commsTimeouts{1692, 52};    // 13 ints

// When a loaded file lacks tag 52, 53 or 54, ApplyLoadFallBacks copies generalPair1, 2 or 3 into
// the matching copy, so older files start with equal pairs.
inline constexpr FieldSpec generalPair1Copy{1744, 2};
inline constexpr FieldSpec generalPair2Copy{1746, 2};
inline constexpr FieldSpec generalPair3Copy{1748, 2};

// Block k starts at 2726 + k*334: block 2 at 3394 and block 35 at 14416, ending at 14750 as
// asserted.
inline constexpr FieldSpec exportFormats{2726, 36 * 334};  // 36 blocks of 334 bytes
inline constexpr FieldSpec defaultLoggerType{14854, 1};
inline constexpr FieldSpec defaultSiteGroup{15097, 20};
inline constexpr FieldSpec dialPrefix{15660, 11};
inline constexpr FieldSpec fixedTimeOffset{15672, 4};   // int seconds
inline constexpr FieldSpec identityMatchMode{15676, 1};
inline constexpr FieldSpec functionFolder{16319, 129};
// Holds up to 257 bytes of path. SaveUserDataPath refuses a value of 258 bytes or more rather than
// store a cut path, and writes this field alone as tag 40.
inline constexpr FieldSpec userDataPath{16448, 258};
inline constexpr FieldSpec noTimeOffset{21270, 1};

// modemSettings (slice 51)
inline constexpr FieldSpec modemSettings{21532, 2788};
// The modem fields lie back to back: 21532+31 = 21563, then +51 = 21614, then two single bytes,
// then the init texts at 21616.
inline constexpr FieldSpec modemNumberText{21532, 31};
inline constexpr FieldSpec modemSessionText{21563, 51};
inline constexpr FieldSpec modemBaudCode{21614, 1};
inline constexpr FieldSpec modemLineFormat{21615, 1};
// 32*39 = 1248 bytes, so the init texts end at 22864, where the port texts begin. Those end at
// 24112, where the wait seconds begin.
inline constexpr FieldSpec modemInitTexts{21616, 32 * 39};  // 39 bytes a port
inline constexpr FieldSpec modemPortTexts{22864, 32 * 39};  // 39 bytes a port
inline constexpr FieldSpec modemWaitSeconds{24112, 8};      // two ints

inline constexpr FieldSpec phoneDigits{24320, 1};
inline constexpr FieldSpec useOffices{24376, 1};
inline constexpr FieldSpec officeEnabled{24378, 100};
inline constexpr FieldSpec exportIdPadding{24478, 1};

// emailSettings (slice 63)
inline constexpr FieldSpec emailSettings{24482, 701};
inline constexpr FieldSpec smtpHost{24483, 90};
inline constexpr FieldSpec fromAddress{24843, 90};
// When a file lacks tag 109, ApplyLoadFallBacks widens this byte into smtpCopyInt, and
// oldSmtpPortByte into smtpPort.
inline constexpr FieldSpec oldSmtpCopyByte{24934, 1};   // older one-byte copy of the int at 46866
inline constexpr FieldSpec customSmtpPort{24935, 1};
inline constexpr FieldSpec oldSmtpPortByte{24936, 1};   // older one-byte SMTP port
inline constexpr FieldSpec smtpUser{24937, 90};
inline constexpr FieldSpec smtpPassword{25027, 90};     // clear text: the suite's format
inline constexpr FieldSpec smtpAuthenticate{25118, 1};
// 25121+62 = 25183, so this is the last field of emailSettings.
inline constexpr FieldSpec mailFolder{25121, 62};

inline constexpr FieldSpec exportPrefixChars{25207, 2};
// Entry p starts at 30101 + p*31. Its byte 0 is the flag and bytes 1-30 are the text, read by
// PortTextFlag and PortTextOf.
inline constexpr FieldSpec portTexts{30101, 32 * 31};   // {flag, text of 30 bytes} a port
// 3*329 = 987 bytes, ending at 32131, where secondDataFolderEnabled starts.
inline constexpr FieldSpec forwardFileFormats{31144, 3 * 329};

inline constexpr FieldSpec secondDataFolderEnabled{32131, 1};
inline constexpr FieldSpec secondDataFolder{32132, 129};
inline constexpr FieldSpec showHelpBar{33561, 1};
inline constexpr FieldSpec shortSplash{33562, 1};

// Per-name data folder (slice 99)
inline constexpr FieldSpec perNameFolderEnabled{33582, 1};
// The per-name fields follow each other: 33583+201 = 33784 and +123 = 33907. loadedDataFolder then
// ends at 34036, six bytes before perNameSuffix2.
inline constexpr FieldSpec perNameText{33583, 201};
inline constexpr FieldSpec perNameSuffix1{33784, 123};
inline constexpr FieldSpec loadedDataFolder{33907, 129};
inline constexpr FieldSpec perNameSuffix2{34042, 32};

inline constexpr FieldSpec useDstTable{34090, 1};
inline constexpr FieldSpec smtpCopyInt{46866, 4};       // newer int copy of byte 24934
inline constexpr FieldSpec smtpPort{46870, 4};
inline constexpr FieldSpec exportBaseFolder{46938, 756};
// When a file lacks tag 111, ApplyLoadFallBacks sets this to the data folder plus "/Maps" if that
// is shorter than 260 bytes, else to "Maps".
inline constexpr FieldSpec mapsFolder{47694, 260};
// 32 entries of 503 bytes end at 65546, the first byte of dstTable.
inline constexpr FieldSpec webApiBaseUrls{49450, 32 * 503};
// 3952 bytes hold 141 whole periods of 28 bytes, using 3948 bytes; the last 4 bytes belong to no
// period.
inline constexpr FieldSpec dstTable{65546, 3952};

}  // namespace SettingsField

// Layouts of the elements of the array fields above.
namespace PortTableLayout {
inline constexpr std::size_t entrySize = 3;
inline constexpr std::size_t inUse = 0;
inline constexpr std::size_t baudCode = 1;
inline constexpr std::size_t deviceType = 2;
}  // namespace PortTableLayout

namespace PortRecordLayout {
inline constexpr std::size_t entrySize = 42;
inline constexpr std::size_t pulseDial = 0;
inline constexpr FieldSpec initText{1, 39};
// For each of the four old ports, LoadOldPortSettings zeroes this byte, turns byte41 into 1 only
// when it was exactly 1, and turns any nonzero byte40 into 1.
inline constexpr std::size_t byte39 = 39;  // last byte of the init text field, cleared by the old-port load
inline constexpr std::size_t byte40 = 40;
inline constexpr std::size_t byte41 = 41;
}  // namespace PortRecordLayout

namespace PortOptionsLayout {
inline constexpr std::size_t entrySize = 3;
inline constexpr std::size_t keepWebApiUrl = 0;  // nonzero keeps the port's web API URL
}  // namespace PortOptionsLayout

namespace PortTextLayout {
inline constexpr std::size_t entrySize = 31;
inline constexpr std::size_t flag = 0;
inline constexpr FieldSpec text{1, 30};
}  // namespace PortTextLayout

inline constexpr std::size_t kModemTextSize = 39;  // modemInitTexts and modemPortTexts entries

namespace ExportFormatLayout {
inline constexpr int count = 36;
inline constexpr std::size_t blockSize = 334;
inline constexpr FieldSpec folder{0, 130};
inline constexpr std::size_t oldSliceSize = 129;  // old read-only slices hold the folder only
}  // namespace ExportFormatLayout

namespace ForwardFileLayout {
inline constexpr int count = 3;
inline constexpr std::size_t entrySize = 329;
inline constexpr FieldSpec folder{0, 129};
}  // namespace ForwardFileLayout

namespace WebApiLayout {
inline constexpr std::size_t entrySize = 503;
inline constexpr FieldSpec url{0, 303};
inline constexpr std::size_t mode = 303;          // 0..2
// The shared range starts at byte 303, so it includes the mode byte. Copying it from entry 0 also
// copies entry 0's mode.
inline constexpr FieldSpec shared{303, 118};      // bytes 303-420, copied from entry 0 to the others
}  // namespace WebApiLayout

namespace DstPeriodLayout {
// 141*28 = 3948 bytes fit the 3952-byte dstTable. Indexes 134 to 140 lie in the slice, but the
// defaults do not fill them.
inline constexpr int count = 141;                 // periods that fit the slice
inline constexpr int used = 134;                  // periods that the defaults fill and the offset uses
inline constexpr std::size_t entrySize = 28;
inline constexpr std::size_t day = 0;
inline constexpr std::size_t month = 2;
inline constexpr std::size_t year = 4;
// The four values are int16 at bytes 0, 2, 4 and 6. GetDstPeriod and SetDstPeriod never touch
// bytes 8-27 of an entry.
inline constexpr std::size_t offsetMinutes = 6;
}  // namespace DstPeriodLayout

inline constexpr int kCommsTimeoutCount = 13;

// ---- typed accessors ---------------------------------------------------------------------

inline Bytes FieldBytes(SettingsRecord& r, FieldSpec f) {
  // An absent element (offset 84604, size 0) gives an empty span whichever branch runs.
  return FitsIn(r, f.offset, f.size) ? Bytes(r).subspan(f.offset, f.size) : Bytes{};
}
inline ConstBytes FieldBytes(const SettingsRecord& r, FieldSpec f) {
  return FitsIn(r, f.offset, f.size) ? ConstBytes(r).subspan(f.offset, f.size) : ConstBytes{};
}

// Texts stop at the field's end; writes are cut to the field and zero-filled.
inline std::string SettingText(const SettingsRecord& r, FieldSpec f) {
  return ReadFixedText(r, f.offset, f.size);
}
inline void SetSettingText(SettingsRecord& r, FieldSpec f, std::string_view text) {
  WriteFixedText(r, f.offset, f.size, text);
}

// The numeric accessors use only f.offset; the width comes from the accessor chosen. A 4-byte
// field such as smtpPort must go through SettingI32, and a 1-byte field through SettingU8.
inline std::uint8_t SettingU8(const SettingsRecord& r, FieldSpec f) { return ReadU8(r, f.offset); }
inline std::int8_t SettingI8(const SettingsRecord& r, FieldSpec f) { return ReadI8(r, f.offset); }
inline std::int16_t SettingI16(const SettingsRecord& r, FieldSpec f) { return ReadI16(r, f.offset); }
inline std::uint16_t SettingU16(const SettingsRecord& r, FieldSpec f) { return ReadU16(r, f.offset); }
inline std::int32_t SettingI32(const SettingsRecord& r, FieldSpec f) { return ReadI32(r, f.offset); }
inline std::uint32_t SettingU32(const SettingsRecord& r, FieldSpec f) { return ReadU32(r, f.offset); }

inline void SetSettingU8(SettingsRecord& r, FieldSpec f, std::uint8_t v) { WriteU8(r, f.offset, v); }
inline void SetSettingI16(SettingsRecord& r, FieldSpec f, std::int16_t v) { WriteI16(r, f.offset, v); }
inline void SetSettingU16(SettingsRecord& r, FieldSpec f, std::uint16_t v) { WriteU16(r, f.offset, v); }
inline void SetSettingI32(SettingsRecord& r, FieldSpec f, std::int32_t v) { WriteI32(r, f.offset, v); }
inline void SetSettingU32(SettingsRecord& r, FieldSpec f, std::uint32_t v) { WriteU32(r, f.offset, v); }

// Element i of an array field made of equal entries; an index outside the field gives an empty
// field (offset past the record), which every accessor treats as absent.
inline constexpr FieldSpec ElementOf(FieldSpec array, std::size_t entrySize, int index) {
  // The count is array.size / entrySize rounded down. For portTable, 96/3 gives 32, so index 32 is
  // absent while index 31 starts at 252+93 = 345.
  if (index < 0 || static_cast<std::size_t>(index) >= array.size / entrySize) {
    // The offset sits at the record's end with size 0. Within and the DST helpers recognise an
    // absent element by its zero size.
    return FieldSpec{kSettingsRecordSize, 0};
  }
  // For example, index 5 of portRecords gives 348 + 5*42 = 558, size 42.
  return FieldSpec{array.offset + static_cast<std::size_t>(index) * entrySize, entrySize};
}
// A sub-field inside an element.
inline constexpr FieldSpec Within(FieldSpec element, FieldSpec sub) {
  // Without this, an absent element would give offset 84604 plus the sub-field's offset with a
  // nonzero size, reaching past the record. Returning the element keeps it absent.
  if (element.size == 0) return element;
  return FieldSpec{element.offset + sub.offset, sub.size};
}
// PortTableField(2) starts at 258, so ByteWithin(e, 1) is {259, 1}, the baud code of port 2.
inline constexpr FieldSpec ByteWithin(FieldSpec element, std::size_t at) { return Within(element, {at, 1}); }

// ---- per-port helpers --------------------------------------------------------------------

struct PortTableEntry {
  std::uint8_t inUse = 0;
  std::uint8_t baudCode = 0;
  std::uint8_t deviceType = 0;
};

inline constexpr FieldSpec PortTableField(int port) {
  return ElementOf(SettingsField::portTable, PortTableLayout::entrySize, port);
}
inline constexpr FieldSpec PortRecordField(int port) {
  return ElementOf(SettingsField::portRecords, PortRecordLayout::entrySize, port);
}
inline constexpr FieldSpec PortOptionsField(int port) {
  return ElementOf(SettingsField::portOptions, PortOptionsLayout::entrySize, port);
}
inline constexpr FieldSpec PortTextField(int port) {
  return ElementOf(SettingsField::portTexts, PortTextLayout::entrySize, port);
}

inline PortTableEntry GetPortTableEntry(const SettingsRecord& r, int port) {
  FieldSpec e = PortTableField(port);
  return {SettingU8(r, ByteWithin(e, PortTableLayout::inUse)),
          SettingU8(r, ByteWithin(e, PortTableLayout::baudCode)),
          SettingU8(r, ByteWithin(e, PortTableLayout::deviceType))};
}
// Writes the same three bytes that GetPortTableEntry reads, so a round trip keeps all three
// values.
inline void SetPortTableEntry(SettingsRecord& r, int port, const PortTableEntry& v) {
  FieldSpec e = PortTableField(port);
  SetSettingU8(r, ByteWithin(e, PortTableLayout::inUse), v.inUse);
  SetSettingU8(r, ByteWithin(e, PortTableLayout::baudCode), v.baudCode);
  SetSettingU8(r, ByteWithin(e, PortTableLayout::deviceType), v.deviceType);
}

// Any nonzero byte counts as pulse dialling, not only 1.
inline bool PortPulseDial(const SettingsRecord& r, int port) {
  return SettingU8(r, ByteWithin(PortRecordField(port), PortRecordLayout::pulseDial)) != 0;
}
inline std::string PortInitText(const SettingsRecord& r, int port) {
  return SettingText(r, Within(PortRecordField(port), PortRecordLayout::initText));
}
inline void SetPortInitText(SettingsRecord& r, int port, std::string_view text) {
  SetSettingText(r, Within(PortRecordField(port), PortRecordLayout::initText), text);
}

inline std::uint8_t PortTextFlag(const SettingsRecord& r, int port) {
  return SettingU8(r, ByteWithin(PortTextField(port), PortTextLayout::flag));
}
inline std::string PortTextOf(const SettingsRecord& r, int port) {
  return SettingText(r, Within(PortTextField(port), PortTextLayout::text));
}

inline constexpr FieldSpec ModemInitTextField(int port) {
  return ElementOf(SettingsField::modemInitTexts, kModemTextSize, port);
}
inline std::string ModemInitText(const SettingsRecord& r, int port) {
  return SettingText(r, ModemInitTextField(port));
}

inline constexpr FieldSpec WebApiEntryField(int port) {
  return ElementOf(SettingsField::webApiBaseUrls, WebApiLayout::entrySize, port);
}
inline std::string WebApiBaseUrl(const SettingsRecord& r, int port) {
  return SettingText(r, Within(WebApiEntryField(port), WebApiLayout::url));
}

// ---- other array fields ------------------------------------------------------------------

inline std::int32_t CommsTimeout(const SettingsRecord& r, int index) {
  // The field is 52 bytes, and 52/4 = 13 matches kCommsTimeoutCount, so only indexes 0-12 exist
  // and index 13 is absent.
  return SettingI32(r, ElementOf(SettingsField::commsTimeouts, 4, index));
}
inline void SetCommsTimeout(SettingsRecord& r, int index, std::int32_t v) {
  SetSettingI32(r, ElementOf(SettingsField::commsTimeouts, 4, index), v);
}
inline std::int32_t ModemWaitSeconds(const SettingsRecord& r, int index) {
  // Only indexes 0 and 1 exist, since the field is 8 bytes.
  return SettingI32(r, ElementOf(SettingsField::modemWaitSeconds, 4, index));
}

inline constexpr FieldSpec ExportFormatField(int kind) {
  return ElementOf(SettingsField::exportFormats, ExportFormatLayout::blockSize, kind);
}
inline std::string ExportFormatFolder(const SettingsRecord& r, int kind) {
  return SettingText(r, Within(ExportFormatField(kind), ExportFormatLayout::folder));
}

inline constexpr FieldSpec ForwardFileFormatField(int entry) {
  return ElementOf(SettingsField::forwardFileFormats, ForwardFileLayout::entrySize, entry);
}
inline std::string ForwardFileFolder(const SettingsRecord& r, int entry) {
  return SettingText(r, Within(ForwardFileFormatField(entry), ForwardFileLayout::folder));
}

inline bool OfficeEnabled(const SettingsRecord& r, int office) {
  // One byte per office, indexes 0-99; any nonzero byte counts as enabled.
  return SettingU8(r, ElementOf(SettingsField::officeEnabled, 1, office)) != 0;
}

struct DstPeriod {
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  std::int16_t offsetMinutes = 0;
};

inline constexpr FieldSpec DstPeriodField(int index) {
  return ElementOf(SettingsField::dstTable, DstPeriodLayout::entrySize, index);
}
inline DstPeriod GetDstPeriod(const SettingsRecord& r, int index) {
  FieldSpec e = DstPeriodField(index);
  // An index outside 0-140 gives the all-zero period instead of reading at the absent offset.
  if (e.size == 0) return {};
  return {ReadI16(r, e.offset + DstPeriodLayout::day), ReadI16(r, e.offset + DstPeriodLayout::month),
          ReadI16(r, e.offset + DstPeriodLayout::year),
          ReadI16(r, e.offset + DstPeriodLayout::offsetMinutes)};
}
inline void SetDstPeriod(SettingsRecord& r, int index, const DstPeriod& p) {
  FieldSpec e = DstPeriodField(index);
  // An index outside 0-140 writes nothing.
  if (e.size == 0) return;
  WriteI16(r, e.offset + DstPeriodLayout::day, p.day);
  WriteI16(r, e.offset + DstPeriodLayout::month, p.month);
  WriteI16(r, e.offset + DstPeriodLayout::year, p.year);
  WriteI16(r, e.offset + DstPeriodLayout::offsetMinutes, p.offsetMinutes);
}

// These asserts check that the sizes and offsets above add up. An edit that moves a checked block
// end fails the build.
static_assert(sizeof(SettingsRecord) == 84604, "the suite's settings record is 84,604 bytes");
static_assert(SettingsField::dstTable.end() == 69498);
static_assert(SettingsField::webApiBaseUrls.end() == 65546);
static_assert(SettingsField::exportFormats.end() == 14750);
// portRecords and commsTimeouts meet at 1692 with no gap.
static_assert(SettingsField::portRecords.end() == SettingsField::commsTimeouts.offset);
// 21532+2788 = 24320, the offset of phoneDigits, so the modem block ends where phoneDigits begins.
static_assert(SettingsField::modemSettings.end() == 24320);
static_assert(SettingsField::emailSettings.end() == 25183);

}  // namespace korv
