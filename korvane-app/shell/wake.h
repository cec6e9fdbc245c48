#pragma once
// Waking the event loop from another thread: a background result that the next frame must
// show reaches an idle window at once instead of at the next input.

namespace korvane::shell {

// Safe from any thread. Wakes a sleeping event loop for one more frame; wakes asked for while
// one is still pending fold into it. Nothing happens when no event loop runs.
void wake_event_loop();
// The loop took the wake: the next request wakes it again.
void wake_taken();

}  // namespace korvane::shell
