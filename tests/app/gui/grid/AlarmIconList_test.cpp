// The icon list: image index to icon number, 155 slots of 16 x 16, and a slot kept blank when its
// icon cannot be made, so that no later index moves.

#include <gtest/gtest.h>

#include "app/gui/grid/AlarmIconList.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

// Indexes -1 and 155, which lie outside the list, give the same id as index 0. So do indexes 85,
// 100, 104 and 117 inside it. The loop names the index of any pair that fails.
TEST(AlarmIconId, MapsEveryIndexAsTheTableGives) {
  const std::pair<int, int> cases[] = {
      {0, 139},   {1, 141},   {4, 142},   {5, 144},   {22, 161},  {23, 163},  {25, 162},  {26, 165},  {29, 238},
      {34, 146},  {35, 171},  {39, 174},  {40, 179},  {45, 184},  {46, 186},  {47, 185},  {49, 188},  {50, 191},
      {51, 192},  {52, 195},  {55, 200},  {56, 132},  {57, 133},  {58, 201},  {59, 189},  {60, 190},  {61, 197},
      {64, 193},  {65, 202},  {68, 205},  {69, 222},  {70, 221},  {71, 224},  {75, 228},  {76, 232},  {80, 233},
      {81, 236},  {84, 235},  {85, 139},  {100, 139}, {101, 259}, {103, 258}, {104, 139}, {105, 261}, {106, 264},
      {110, 242}, {111, 262}, {112, 263}, {113, 265}, {116, 268}, {117, 139}, {134, 250}, {137, 242}, {144, 253},
      {147, 254}, {153, 156}, {154, 188}, {155, 139}, {-1, 139}};
  for (auto [index, id] : cases) EXPECT_EQ(AlarmIconId(index), id) << "index " << index;
}

// The default list draws every icon itself. Valid indexes run 0 to 154, so Image(155) is a null
// image rather than an out-of-range access.
TEST(AlarmIconList, HasEveryImageAndKeepsTheSlotOfAnIconThatFails) {
  const CAlarmIconList drawn;
  ASSERT_EQ(drawn.ImageCount(), 155);
  for (int i = 0; i < 155; ++i) {
    EXPECT_EQ(drawn.Image(i).size(), QSize(16, 16));
    EXPECT_TRUE(drawn.Loaded(i));
  }
  EXPECT_TRUE(drawn.Image(155).isNull());
  EXPECT_NE(drawn.Image(50).toImage(), drawn.Image(51).toImage()) << "new and acknowledged differ";

  // The drawing function fails only for id 191, which the table above gives to index 50. That slot
  // is still filled, with a transparent 16 x 16 image, and only Loaded tells it apart. Index 51
  // (id 192) still matches the normal list.
  const CAlarmIconList failing([](int id) { return id == 191 ? QImage() : DrawAlarmIcon(id); });
  ASSERT_EQ(failing.ImageCount(), 155);
  EXPECT_FALSE(failing.Loaded(50));
  EXPECT_EQ(failing.Image(50).size(), QSize(16, 16));
  EXPECT_EQ(failing.Image(50).toImage().pixelColor(8, 8).alpha(), 0) << "a blank image";
  EXPECT_EQ(failing.Image(51).toImage(), drawn.Image(51).toImage()) << "later indexes keep their icons";
}

}  // namespace
}  // namespace korv
