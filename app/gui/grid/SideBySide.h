#pragma once
// A walk over a million rows of the grid's reload, split into pieces that run side by side: the
// GUI thread waits a few milliseconds instead of walking alone for many.

#include <cstddef>
#include <functional>

#include "app/core/WorkCrew.h"  // PartStart: where each piece begins

namespace korv {

// How many pieces a walk over items splits into: asked when not 0 (at most one an item), else
// one for each 65,536 items, no more than the machine's cores or eight.
unsigned PiecesFor(std::size_t items, unsigned asked);

// Runs work(0) .. work(pieces - 1) side by side, work(0) on the calling thread; returns when all
// have. A piece no thread can be had for runs on the calling thread.
void RunSideBySide(unsigned pieces, const std::function<void(unsigned)>& work);

}  // namespace korv
