#pragma once
// Ending the program from inside a frame, the way closing the main window does.

namespace korvane::shell {

// Asks the event loop to end as if the main window were closed: it saves and calls on_exit.
// Nothing happens when no event loop runs.
void request_quit();

}  // namespace korvane::shell
