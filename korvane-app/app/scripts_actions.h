#pragma once
// The Scripts window's requests carried out after it is drawn: the record is taken whole and
// emptied, so no request outlives its frame.
#include <chrono>

namespace korvane::app {

struct App;

struct ScriptsActionsOutcome {
  bool quit = false;  // the user declined the platform disclaimer: end through the normal exit
};

ScriptsActionsOutcome process_scripts_ui_actions(App& app, std::chrono::steady_clock::time_point now);

}  // namespace korvane::app
