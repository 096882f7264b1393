/*
 * SearchHelp walks the shown text for case-insensitive matches, resuming after each one. Whenever
 * a hit's topic, as found by TopicAt, differs from the last, it adds a topic row, then a hit row
 * whose text HitRowText builds from the characters around the hit.
 */
#include "app/gui/dialogs/HelpSearch.h"

namespace korv {

namespace {

constexpr int kContext = 20;

}  // namespace

const ShownTopic* TopicAt(const std::vector<ShownTopic>& topics, int position) {
  const ShownTopic* found = nullptr;
  for (const ShownTopic& topic : topics) {
    // Topics are taken to be in ascending position order; the scan stops at the first topic that
    // starts past position.
    if (topic.position > position) break;
    found = &topic;
  }
  return found;
}

QString HitRowText(const QString& shown, int hit, int length) {
  const int from = std::max(0, hit - kContext);
  QString before = shown.mid(from, hit - from);
  // The row begins after the last line end among the 20 characters before the hit, or after a full
  // stop later than it: "ops. The pump " leaves " The pump ", and its leading space is then
  // dropped.
  int cut = before.lastIndexOf(QLatin1Char('\n')) + 1;
  const int dot = before.lastIndexOf(QLatin1Char('.'));
  if (dot > cut) cut = dot + 1;
  before = before.mid(cut);
  while (!before.isEmpty() && before.front().isSpace()) before.remove(0, 1);
  // Six spaces indent hit rows under their topic rows.
  QString row = QString(6, QLatin1Char(' '));
  if (cut == 0) row += QStringLiteral("...");
  row += before;
  const QString after = shown.mid(hit, length + kContext);
  const int lineEnd = after.indexOf(QLatin1Char('\n'));
  // When no line end follows within the hit and 20 characters, the row ends with "...".
  row += lineEnd >= 0 ? after.left(lineEnd) : after + QStringLiteral("...");
  row.replace(QLatin1Char('\n'), QLatin1Char(' '));
  row.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return row;
}

std::vector<HelpResultRow> SearchHelp(const QString& shown, const QString& wanted, const std::vector<ShownTopic>& topics) {
  std::vector<HelpResultRow> rows;
  if (wanted.isEmpty()) return rows;
  const int length = static_cast<int>(wanted.size());
  int lastTopic = -1;
  for (int from = 0;;) {
    const int hit = static_cast<int>(shown.indexOf(wanted, from, Qt::CaseInsensitive));
    if (hit < 0) break;
    from = hit + length;
    // A hit before the first title belongs to no topic and gets no topic row.
    if (const ShownTopic* topic = TopicAt(topics, hit + length); topic && topic->position != lastTopic) {
      // The complement keeps position 0 apart from hits: a title at 0 becomes -1.
      rows.push_back({topic->title, ~topic->position});
      lastTopic = topic->position;
    }
    rows.push_back({HitRowText(shown, hit, length), hit});
  }
  return rows;
}

}  // namespace korv
