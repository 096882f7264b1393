#pragma once
// How the settings record is cut into the tagged records of molvey.cfg. Each slice is one record
// with tag1 '@' and tag2 = the slice number, holding the slice's bytes as they lie in the record.
// The tables below are the one description of that cut: load and save walk them, the defaults
// use the export-kind table for their folders, and the static checks prove the cut is whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/settings/SettingsRecord.h"

namespace korv {

inline constexpr std::uint8_t kSettingsTag1 = '@';

struct SettingsSlice {
  std::uint8_t tag = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The 36 export kinds: block m lies at exportFormats + 334 m; oldTag is the 129-byte slice of the
// older layout that is still read over the start of the block (0: none).
struct ExportKind {
  std::uint8_t tag;
  std::string_view subFolder;
  std::uint8_t oldTag;
};

inline constexpr std::array<ExportKind, ExportFormatLayout::count> kExportKinds{{
    {69, "ASCII", 11},       {82, "ASCII", 0},      {70, "SUMMARY", 12},    {83, "SUMMARY", 0},
    {71, "BINARY", 13},      {72, "PRESSURE", 14},  {74, "QORLIN", 16},     {73, "BRUNE", 15},
    {84, "PRESSURE", 0},     {77, "ZLT", 41},       {85, "ZLT", 0},         {88, "ZLT", 0},
    {89, "ZLT", 0},          {78, "FENDO", 45},     {79, "DAILYMIN", 48},   {86, "SUMMARY", 0},
    {80, "TOLF", 60},        {87, "SUMMARY", 0},    {75, "HOST", 24},       {76, "BILLING", 25},
    {92, "JRD", 0},          {100, "KELDON", 0},    {101, "FLOWSURVEY", 0}, {106, "ASCIIALL", 0},
    {113, "XLSALL", 0},      {115, "JRD2", 0},      {116, "ASCIIALL2", 0},  {117, "ORVIK", 0},
    {118, "DailySummary", 0}, {120, "DAILYMIN", 0}, {121, "ZLT", 0},        {122, "BG", 0},
    {123, "ASCIIALL3", 0},   {125, "JMT", 0},       {128, "ASCIIALL4", 0},  {131, "ASCIIALL5", 0},
}};

// Every slice that is not an export block, in record order.
inline constexpr std::array<SettingsSlice, 72> kPlainSlices{{
    {0, 0, 150},         {1, 150, 2},         {2, 152, 2},         {46, 154, 2},
    {36, 156, 96},       {37, 252, 96},       {38, 348, 1344},     {47, 1692, 52},
    {52, 1744, 2},       {53, 1746, 2},       {54, 1748, 2},       {56, 1750, 2},
    {57, 1752, 2},       {58, 1754, 960},     {66, 2714, 2},       {67, 2716, 2},
    {107, 2718, 2},      {108, 2720, 2},      {129, 2722, 2},      {130, 2724, 2},
    {18, 14750, 54},     {127, 14804, 50},    {19, 14854, 1},      {20, 14856, 192},
    {23, 15048, 48},     {21, 15096, 1},      {22, 15097, 20},     {26, 15118, 20},
    {35, 15138, 522},    {31, 15660, 11},     {32, 15672, 4},      {33, 15676, 1},
    {34, 15678, 640},    {39, 16318, 130},    {40, 16448, 258},    {42, 16706, 1280},
    {43, 17986, 1280},   {44, 19266, 2000},   {50, 21266, 36},     {49, 21302, 230},
    {51, 21532, 2788},   {55, 24320, 56},     {59, 24376, 102},    {61, 24478, 1},
    {62, 24480, 2},      {63, 24482, 701},    {64, 25183, 24},     {65, 25207, 2},
    {68, 25210, 4854},   {81, 30064, 16},     {90, 30080, 21},     {91, 30101, 992},
    {93, 31093, 51},     {94, 31144, 329},    {95, 31473, 329},    {96, 31802, 329},
    {97, 32131, 1430},   {98, 33561, 21},     {99, 33582, 508},    {102, 34090, 624},
    {103, 34714, 57},    {104, 34771, 62},    {105, 34834, 12032}, {109, 46866, 72},
    {110, 46938, 756},   {111, 47694, 476},   {112, 48170, 1280},  {114, 49450, 16096},
    {119, 65546, 3952},  {124, 69498, 14592}, {126, 84090, 512},   {132, 84602, 1},
}};

// Save order: these slices first, then every tag from 69 to 132 ascending.
inline constexpr std::array<std::uint8_t, 44> kSaveOrderHead{
    0,  1,  2,  18, 19, 20, 21, 23, 22, 26, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43,
    44, 46, 47, 50, 49, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68};
inline constexpr std::uint8_t kSaveOrderTailFirst = 69;
inline constexpr std::uint8_t kSaveOrderTailLast = 132;

// The old read-only export slices are chained into a load behind these slices.
struct OldSliceGroup {
  std::uint8_t after;
  std::array<std::uint8_t, 10> oldTags;
  int count;
};
inline constexpr std::array<OldSliceGroup, 3> kOldSliceGroups{{
    {2, {11, 12, 13, 14, 15, 16, 24, 25, 41, 45}, 10},
    {47, {48}, 1},
    {59, {60}, 1},
}};

inline constexpr std::size_t kSettingsSliceCount = 108;
inline constexpr std::size_t kOldSliceCount = 12;

// Offsets that no slice covers: never stored.
inline constexpr std::array<std::size_t, 8> kUncoveredBytes{14855, 15117, 15671, 15677,
                                                            24479, 25209, 34833, 84603};

inline constexpr SettingsSlice ExportSlice(int kind) {
  return {kExportKinds[kind].tag, ExportFormatField(kind).offset, ExportFormatLayout::blockSize};
}

// The slice with a tag (size 0 when the tag names none).
inline constexpr SettingsSlice FindSlice(std::uint8_t tag) {
  for (const SettingsSlice& s : kPlainSlices) {
    if (s.tag == tag) return s;
  }
  for (int m = 0; m < ExportFormatLayout::count; ++m) {
    if (kExportKinds[m].tag == tag) return ExportSlice(m);
  }
  return {tag, 0, 0};
}

// An old read-only slice: the first 129 bytes of its export block.
inline constexpr SettingsSlice FindOldSlice(std::uint8_t oldTag) {
  for (int m = 0; m < ExportFormatLayout::count; ++m) {
    if (oldTag != 0 && kExportKinds[m].oldTag == oldTag) {
      return {oldTag, ExportFormatField(m).offset, ExportFormatLayout::oldSliceSize};
    }
  }
  return {oldTag, 0, 0};
}

// Every slice in save order.
inline constexpr std::array<SettingsSlice, kSettingsSliceCount> SaveOrderSlices() {
  std::array<SettingsSlice, kSettingsSliceCount> out{};
  std::size_t n = 0;
  for (std::uint8_t tag : kSaveOrderHead) out[n++] = FindSlice(tag);
  for (int tag = kSaveOrderTailFirst; tag <= kSaveOrderTailLast; ++tag) {
    out[n++] = FindSlice(static_cast<std::uint8_t>(tag));
  }
  return out;
}

inline constexpr std::array<SettingsSlice, kSettingsSliceCount> kSaveOrder = SaveOrderSlices();

namespace slice_checks {

constexpr bool EverySliceFound() {
  for (const SettingsSlice& s : kSaveOrder) {
    if (s.size == 0) return false;
  }
  for (const OldSliceGroup& g : kOldSliceGroups) {
    for (int i = 0; i < g.count; ++i) {
      if (FindOldSlice(g.oldTags[i]).size == 0) return false;
    }
  }
  return true;
}

constexpr std::size_t TotalSliceBytes() {
  std::size_t total = 0;
  for (const SettingsSlice& s : kSaveOrder) total += s.size;
  return total;
}

}  // namespace slice_checks

static_assert(slice_checks::EverySliceFound(), "every tag of the save order names a slice");
static_assert(slice_checks::TotalSliceBytes() + kUncoveredBytes.size() == kSettingsRecordSize);

}  // namespace korv
