#pragma once
// The vocabulary of the grid: cell ids, the item record with its mask, cell states and text
// formats. Row 0 is the fixed header row; data rows count from 1.

#include <QString>
#include <cstdint>

namespace korv {

struct CCellID {
  int row = -1;
  int col = -1;
  bool IsValid() const { return row >= 0 && col >= 0; }
  bool operator==(const CCellID&) const = default;
};

// Which attributes of an item record a SetItem writes or a GetItem reads.
enum GridItemMask : unsigned {
  GVIF_TEXT = 0x01,
  GVIF_IMAGE = 0x02,
  GVIF_PARAM = 0x04,
  GVIF_STATE = 0x08,
  GVIF_FORMAT = 0x20,
  GVIF_FGCLR = 0x40,
};

enum GridCellState : unsigned {
  GVIS_FOCUSED = 0x01,
  GVIS_SELECTED = 0x02,
};

// Text format flags of a cell, as the grid draws and prints them.
enum GridTextFormat : unsigned {
  DT_LEFT = 0x000,
  DT_CENTER = 0x001,
  DT_RIGHT = 0x002,
  DT_VCENTER = 0x004,
  DT_WORDBREAK = 0x010,
  DT_SINGLELINE = 0x020,
  DT_NOPREFIX = 0x800,
  DT_END_ELLIPSIS = 0x8000,
};

// A colour as red, green and blue bytes (red in the low byte).
using GridColour = std::uint32_t;
constexpr GridColour GridRgb(int r, int g, int b) {
  return static_cast<GridColour>(r & 0xFF) | static_cast<GridColour>(g & 0xFF) << 8 |
         static_cast<GridColour>(b & 0xFF) << 16;
}
constexpr GridColour kGridBlack = GridRgb(0, 0, 0);

// The item data of a cell: an opaque pointer-sized value (the alarm grid keeps the row's node).
using GridParam = std::intptr_t;

struct GV_ITEM {
  int row = 0;
  int col = 0;
  unsigned mask = 0;
  unsigned state = 0;
  unsigned format = 0;
  int image = -1;
  GridColour textColour = kGridBlack;
  GridParam lParam = 0;
  QString text;
};

}  // namespace korv
