#pragma once
// The help bar's search: every occurrence of a text in the shown help, without regard to case,
// listed under the topic it belongs to, each with a little of the text around it.

#include <QString>
#include <vector>

#include "app/gui/dialogs/HelpText.h"

namespace korv {

// One row of the result list. A topic row carries the bitwise complement of its topic's
// position (so it is negative), a hit row the hit's position.
struct HelpResultRow {
  QString text;
  int data = 0;
  bool IsTopic() const { return data < 0; }
};

// Topics are matched by position in the shown text; their titles arrive as display texts.
struct ShownTopic {
  QString title;
  int position = 0;
};

// The topic holding position: the last that starts at or before it; none before the first topic.
const ShownTopic* TopicAt(const std::vector<ShownTopic>& topics, int position);

std::vector<HelpResultRow> SearchHelp(const QString& shown, const QString& wanted, const std::vector<ShownTopic>& topics);

// The row text of one hit: a few characters before it (from the last line end or full stop among
// them, with "..." when the hit is cut out of a sentence), the hit and what follows up to a line end.
QString HitRowText(const QString& shown, int hit, int length);

}  // namespace korv
