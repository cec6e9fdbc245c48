#pragma once
// Ending the program from inside a frame, the way closing the main window does, and on the
// desktop's quit signals.
#include <chrono>

namespace korvane::shell {

// Asks the event loop to end as if the main window were closed: it saves and calls on_exit.
// Nothing happens when no event loop runs.
void request_quit();

// After a quit signal, the orderly exit (the save, the exit's own bounded waits) gets this long
// before the process is ended as the signal would end it.
inline constexpr std::chrono::seconds kQuitSignalExitBound{3};

// SIGTERM and SIGINT from now on: before the first frame is shown the process ends at once
// (its start may be held by a call that never returns, and it has nothing to save yet); after
// it, the event loop is asked to end (request_quit), and a second signal or the exit bound
// passing ends the process. Run once, first thing at start, before the video subsystem (whose
// own handler only queues a quit event, which a held start never reads).
void install_quit_signals();
// The first frame is shown: a quit signal asks the event loop to end from now on.
void quit_signals_reach_the_loop();

}  // namespace korvane::shell
