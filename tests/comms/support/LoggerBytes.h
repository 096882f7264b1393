#pragma once
// What a logger puts on the line and what it hears back, as byte strings for the tests: HEX
// records, SYN/DLE blocks and their answers, line frames. Built with the protocols' own
// builders, whose bytes are pinned by the frame tests.

#include <cstdint>
#include <string>
#include <vector>

namespace korv::test {

using Bytes = std::vector<std::uint8_t>;

std::string Str(const Bytes& b);
// s, n times over.
std::string Times(const std::string& s, int n);
// n bytes of a pattern that holds every value in time (the line's special bytes among them).
Bytes Pattern(std::size_t n, int seed = 0);

// HEX records of data from address on (each followed by CR LF as a logger sends them); with
// `end` the end record follows.
std::string HexRecords(const Bytes& data, std::uint16_t address, bool end = false);
// The same record with its checksum spoiled.
std::string SpoiledHexRecord(const Bytes& data, std::uint16_t address);
// The 'A' record that acknowledges `address` (no CR).
std::string ARecord(std::uint16_t address);
// A data reply: a record at address 0, type 0, whose first data byte is the reply letter.
std::string DataReply(char letter, const Bytes& data);
inline const std::string kEndRecord = ":00000001FF\r\n";

// A SYN/DLE block as the logger sends it (escaped, check bytes behind the data).
std::string Block(std::uint8_t type, std::uint32_t address, const Bytes& data);
// The record of the records capture file that a good block becomes (its address as sent).
std::string StoredBlock(std::uint8_t type, std::uint32_t address, const Bytes& data);
// The same block with a check byte spoiled.
std::string SpoiledBlock(std::uint8_t type, std::uint32_t address, const Bytes& data);
// The receiver's answer block to a data block (6 taken, 21 refused), with its EOT and CR.
std::string BlockAnswer(std::uint32_t address, std::uint8_t code);
// The receiver's 'D' answer to an announcement, with its EOT and CR.
std::string AnnouncementAnswer();

// The request frame of a line-frame read of length bytes at position.
std::string ReadRequest(std::uint32_t position, std::uint16_t length);
// The logger's reply frame to command (lead-in of one LF).
std::string ReplyFrame(std::uint8_t command, const Bytes& payload);

}  // namespace korv::test
