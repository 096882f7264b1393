/*
 * Keeps the watched files newest first, each with the stamp last taken as settled and a counter of
 * polls that saw a later write.
 */
#include "store/files/WatchedFileList.h"

namespace korv {

void CWatchedFileList::Add(const std::string& path, bool force) {
  if (path.empty()) return;
  Node node{path, StampOf(path), 0};
  if (force) node.stamp = FileStamp{};
  nodes_.insert(nodes_.begin(), std::move(node));
}

std::string CWatchedFileList::GetName(std::size_t index) const {
  return index < nodes_.size() ? nodes_[index].name : std::string();
}

int CWatchedFileList::Poll() {
  if (!enabled_) return 0;
  int any = 0;
  for (Node& node : nodes_) {
    FileStamp now = StampOf(node.name);
    if (!WrittenLater(now, node.stamp)) continue;
    // Until the fourth sighting the old stamp stays; only then is the new stamp taken and the
    // counter cleared.
    if (++node.counter < kPollsToSettle) continue;
    node.stamp = now;
    node.counter = 0;
    any = 1;
  }
  return any;
}

}  // namespace korv
