/*
 * Maps each image index to an icon number through fixed ranges and runs, and builds the whole list
 * once in the constructor, so later lookups only index two parallel vectors.
 */
#include "app/gui/grid/AlarmIconList.h"

#include <array>

namespace korv {
namespace {

constexpr int kDefaultIconId = 139;

struct IconRun {
  int firstIndex;
  std::array<int, 6> ids;  // icon numbers of consecutive indexes; 0 ends the run
};

// Runs of consecutive image indexes and their icon numbers.
constexpr IconRun kIconRuns[] = {
    {1, {141, 140, 143, 142}},
    {23, {163, 164, 162}},
    {26, {165, 166, 167}},
    {29, {238, 169, 170, 176, 177, 146}},
    {35, {171, 172, 175, 173, 174}},
    {46, {186, 185, 187, 188}},
    {50, {191, 192, 195, 198, 199, 200}},
    {56, {132, 133, 201, 189, 190}},
    {61, {197, 196, 194, 193}},
    {69, {222, 221}},
    {76, {232, 229, 231, 230, 233}},
    {81, {236, 234, 237, 235}},
    {101, {259, 260, 258}},
    {105, {261, 264, 239, 240, 241, 242}},
    {111, {262, 263}},
    {134, {250, 249, 241, 242}},
    {144, {253, 251, 255, 254}},
    {153, {156, 188}},
};

// Ranges where the icon number is the index plus a constant.
struct IconRange {
  int first;
  int last;
  int offset;
};
constexpr IconRange kIconRanges[] = {
    {5, 22, 139}, {40, 45, 139}, {65, 68, 137}, {71, 75, 153}, {113, 116, 152},
};

}  // namespace

int AlarmIconId(int index) {
  // Ranges are tried before runs; index 10 falls in 5..22 and gives 10 + 139 = 149.
  for (const IconRange& r : kIconRanges) {
    if (index >= r.first && index <= r.last) return index + r.offset;
  }
  // A run covers its first index and the following ones up to the first 0 in ids: index 3 is
  // position 2 of the run at 1, icon 143; index 0 matches nothing and gets 139.
  for (const IconRun& run : kIconRuns) {
    const int k = index - run.firstIndex;
    if (k >= 0 && k < static_cast<int>(run.ids.size()) && run.ids[static_cast<std::size_t>(k)] != 0)
      return run.ids[static_cast<std::size_t>(k)];
  }
  return kDefaultIconId;
}

CAlarmIconList::CAlarmIconList(const IconLoader& loader) {
  const IconLoader load = loader ? loader : IconLoader(DrawAlarmIcon);
  images_.reserve(kAlarmIconCount);
  for (int i = 0; i < kAlarmIconCount; ++i) {
    QImage image = load(AlarmIconId(i));
    const bool ok = !image.isNull();
    // A null image becomes a transparent 16 x 16 square with loaded_ false; an image of any other
    // size is stretched to 16 x 16, aspect ignored.
    if (!ok) {
      image = QImage(kAlarmIconSize, kAlarmIconSize, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
    } else if (image.size() != QSize(kAlarmIconSize, kAlarmIconSize)) {
      image = image.scaled(kAlarmIconSize, kAlarmIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    images_.push_back(QPixmap::fromImage(image));
    loaded_.push_back(ok);
  }
}

QPixmap CAlarmIconList::Image(int index) const {
  // The constructor fills exactly kAlarmIconCount slots, so any index outside 0..154 gives a null
  // pixmap instead of reading past the vector.
  if (index < 0 || index >= ImageCount()) return {};
  return images_[static_cast<std::size_t>(index)];
}

bool CAlarmIconList::Loaded(int index) const {
  return index >= 0 && index < ImageCount() && loaded_[static_cast<std::size_t>(index)];
}

}  // namespace korv
