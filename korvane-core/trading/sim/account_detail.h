// Internals shared by the account's source files.
#pragma once

#include <cstddef>

#include "korvane-core/trading/sim/account.h"

namespace korvane::trading {

// Tries the order at `orders[index]` against price x.
void try_fill_at(SimAccount& account, std::size_t index, double x);

// The position a completely filled bracket parent booked into: the one it joined, or the
// one its fill opened. Falls back to the parent's id, so a child of a parent whose
// position is already gone cancels itself on trigger instead of opening a new one.
Uuid bracket_position_of(const SimAccount& account, const SimOrder& parent);

}  // namespace korvane::trading
