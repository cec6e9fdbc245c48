#pragma once
// Memory the allocator keeps after a burst of short-lived allocations (a parse done by threads
// that have ended since, say) stays resident, and the process end releases it page by page.

namespace korvane::kit {

// Gives the free memory of every allocator arena back to the operating system. Costs a walk
// over the free lists; call it off the GUI thread, after the burst.
void return_free_memory();

}  // namespace korvane::kit
